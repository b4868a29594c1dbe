#pragma once

#include <string>
#include <string_view>

#include "script_defs.hpp"

namespace zelt {

// A fatal error of the disassembler: the driver prints the message (one or
// two lines) as the last of the output and ends the run with exit code 1.
// The reason, for standard error only, names a file and what the system
// said of it.
struct ListingStopped {
    std::string message;
    std::string reason;
};

[[noreturn]] void FatalError(std::string_view message);
[[noreturn]] void FatalErrorOverFile(std::string_view message, std::string reason);

inline constexpr std::string_view InvalidInputFile = "Error: Invalid input file.";
inline constexpr std::string_view ErrorReadingInputFile = "Error reading input file.";
inline constexpr std::string_view InputFileTooLarge = "Error: Input file too large.";

// The message of an image file that cannot be opened, in its first 255
// characters like every message.
inline std::string CannotOpenInputFile(std::string_view name)
{
    return ShortText("Error: Cannot open input file \"" + std::string(name) + "\".");
}

}  // namespace zelt
