// The one-word command lines that ask a program about itself instead of
// giving it its work.
#pragma once

#include <span>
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

// Where the manual of a program is, as its package ships it: a text file
// beside the program in the Windows package, a manual page elsewhere.
std::string ManualReference(std::string_view program);

// The usage lines of a program, as asked for.
void WriteUsage(TextOutput& out, std::span<const std::string_view> lines);

// The usage lines after a command line that a program cannot take: on
// standard output, and on standard error too where standard output is no
// terminal, as a message that ends the run.
void WriteUsageAfterWrongArguments(TextOutput& out, std::span<const std::string_view> lines);

// The same after a command line whose mistake `lines` do not fit: they go
// to standard output as ever, and standard error, on a terminal too, gets
// `shown`, the usage that fits, in their place.
void WriteUsageAfterWrongArguments(TextOutput& out, std::span<const std::string_view> lines,
                                   std::span<const std::string_view> shown);

}  // namespace zelt
