// The one-word command lines that ask a program about itself instead of
// giving it its work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text_output.hpp"

namespace zelt {

enum class InfoRequest { None, Help, Version };

// "--help" or "-h", or "--version", as the only argument; anything else is
// the program's work (a file named "--help" is reached as "./--help").
InfoRequest InfoRequestOf(const std::vector<std::string>& args);

// The program's name and the project's version, on one line.
void PrintVersion(TextOutput& out, std::string_view program);

}  // namespace zelt
