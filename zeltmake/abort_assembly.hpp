#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelt {

// A fatal error of the assembler: the driver prints the message (which may
// take more than one line), then the line context when a source line is
// current, and ends the run with exit code 1. The reason, for standard
// error only, explains what the message cannot say: a file and what the
// system said of it, or the lines that a message without a line is about.
struct AssemblyStopped {
    std::string message;
    std::string reason;
    // What on the current line the message is about: a view into its raw
    // text or into its normalised form (empty for a place between
    // characters); none for the line as a whole.
    std::optional<std::string_view> focus;
};

// Stops the run with the first 255 characters of `message`.
[[noreturn]] void AbortAssembly(std::string_view message);
// The same about `focus`, a part of the current line.
[[noreturn]] void AbortAssemblyAt(std::string_view message, std::string_view focus);
// The same for a message of a fixed start and a name of the current line,
// of which the first 255 characters are kept.
[[noreturn]] void AbortAssembly(std::string_view start, std::string_view name);
// Stops the run with `message` for standard output and `reason`, what
// explains it (a file and what the system said of it), for standard error.
[[noreturn]] void AbortAssemblyWithNote(std::string_view message, std::string reason,
                                        std::optional<std::string_view> focus = std::nullopt);

}  // namespace zelt
