#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "text_output.hpp"

namespace zelt {

// One run of the language server: `args` are the words after the
// program's name. The protocol's messages come from `input` and go to
// `output`, and with --log the server's log goes to standard error;
// --help and --version are written to `out`. Gives the exit code.
int RunZeltls(const std::vector<std::string>& args, std::FILE* input, std::FILE* output, TextOutput& out);

}  // namespace zelt
