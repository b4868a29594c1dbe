#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script_defs.hpp"

namespace zelt {

// A fatal error of the disassembler: the driver prints the message (one or
// two lines) as the last of the output and ends the run with exit code 1.
// The reason, for standard error only, names a file and what the system
// said of it; the fault says what in the bytes is no part of a script
// image, in a modder's words, for a note on a file of the wrong kind.
struct ListingStopped {
    std::string message;
    std::string reason;
    std::string fault;
};

[[noreturn]] void FatalError(std::string_view message);
[[noreturn]] void FatalErrorOverFile(std::string_view message, std::string reason);
[[noreturn]] void FatalErrorAbout(std::string_view message, std::string fault);

// "8,431 bytes": a size as a modder reads it.
std::string ByteCountText(std::size_t size);
// "0150": an offset as the listing's labels write it.
std::string OffsetText(std::size_t offset);
// The fault of a byte that the code from `blockStart` reaches as a command.
std::string NoCommandFault(std::uint8_t byte, std::size_t offset, std::size_t blockStart);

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
