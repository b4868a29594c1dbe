#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script_defs.hpp"
#include "zeltlist.hpp"

namespace zelt {

// What in an image's bytes is no part of a script image. The checks keep
// it as numbers where they find it, on paths that must stay short, and a
// note puts it in words.
enum class ImageFaultKind : std::uint8_t {
    None,
    ShorterThanUnitTable,  // the file ends inside the unit table
    ProgramPastEnd,        // unit `from`'s program pointer `at` lies past the end
    EventPointersPastEnd,  // unit `from`'s program at `at` runs past the end
    SharedProgram,         // units `from` and `detail` share the program at `at`
    CodePastEnd,           // the code from `from` runs past the end
    GotoPastEnd,           // the GOTO at `at` runs past the end
    InstructionPastEnd,    // the instruction at `at`, in the block at `from`
    NoCommand,             // the byte `detail` at `at`, in the code from `from`
};

struct ImageFault {
    ImageFaultKind kind = ImageFaultKind::None;
    std::size_t at = 0;
    std::size_t from = 0;
    unsigned detail = 0;
};

// The fault in a modder's words, for an image of `size` bytes: "unit 0's
// program pointer 5089 lies past the end of its 8,431 bytes".
std::string DescribeImageFault(const ImageFault& fault, std::size_t size);

// A fatal error of the disassembler: the driver prints the message (one or
// two lines) as the last of the output and ends the run with exit code 1.
// The reason, for standard error only, names a file and what the system
// said of it; the fault, where there is one, is what the message is about.
struct ListingStopped {
    std::string message;
    std::string reason;
    ImageFault fault;
    ListingStop where;  // its place, filled in as it leaves the listing
};

[[noreturn]] void FatalError(std::string_view message);
[[noreturn]] void FatalErrorOverFile(std::string_view message, std::string reason);
[[noreturn]] void FatalErrorAbout(std::string_view message, const ImageFault& fault);

}  // namespace zelt
