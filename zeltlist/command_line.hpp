// zeltlist's command line: the listing of an image to standard output or
// into a file, and --dot, the graph of its events' code, which sits above
// the lister's library on the graph and the language service.
#pragma once

#include <string>
#include <vector>

#include "text_output.hpp"

namespace zelt {

// One run of the disassembler: `args` are the words after the program's
// name; the script source and every message go to `out`. Gives the exit code.
int RunZeltlist(const std::vector<std::string>& args, TextOutput& out);

}  // namespace zelt
