#pragma once

#include <string>
#include <string_view>

namespace zelt {

// A fatal error of the disassembler: the driver prints the message as the
// last line of the output and ends the run with exit code 1.
struct ListingStopped {
    std::string message;
};

[[noreturn]] void FatalError(std::string_view message);

inline constexpr std::string_view InvalidInputFile = "Error: Invalid input file.";
inline constexpr std::string_view ErrorReadingInputFile = "Error reading input file.";

}  // namespace zelt
