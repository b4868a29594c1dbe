#pragma once

#include <string>
#include <string_view>

namespace zelt {

// A fatal error of the assembler: the driver prints the message, then the
// line context when a source line is current, and ends the run with exit
// code 1. A message with a variable middle part has its first step written
// to the output before the rest is passed here.
struct AssemblyStopped {
    std::string message;
};

// Keeps the first 255 characters of the message.
[[noreturn]] void AbortAssembly(std::string_view message);

}  // namespace zelt
