#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assembly_fault.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"

namespace zelt {

// One run of the assembler: `args` are the words after the program's name
// (the source file and the output file). Messages go to `out`; the output
// file is replaced only when the run succeeds. Gives the exit code.
int RunZeltmake(const std::vector<std::string>& args, TextOutput& out);

// The message of a run that could not get the memory it needed.
inline constexpr std::string_view OutOfMemory = "Error: Out of memory.";

// The messages of an output file that cannot be opened or written, which
// every program that writes a script gives.
inline constexpr std::string_view CannotOpenOutput = "Error: Cannot open output file.";
inline constexpr std::string_view ErrorWritingOutput = "Error writing output file.";

// Where a source says the code of its EVENTS section: every label line's
// offset and name, and every instruction's offset and line number, each in
// the order of the source, which is the order of their offsets.
struct SourcePlaces {
    std::vector<std::pair<ImageOffset, std::string>> labels;
    std::vector<std::pair<ImageOffset, std::uint64_t>> lines;
};

struct AssemblyResult {
    int exitCode = 1;
    std::vector<std::uint8_t> image;  // the complete image on success, else empty
    // Every fault of the run, errors and warnings, in the order that
    // pass1.hpp gives: the first error is the one printed; the warnings of
    // a run that succeeded are also in the output's warnings. A fault's
    // place is the operand, the label or the command word that its message
    // is about, or the line's start where it is about the line as a whole.
    std::vector<AssemblyFault> faults;
    SourcePlaces places;              // only when asked for
};

// Both passes over a source already in memory, with the messages of a run
// that could create its output file; no file is touched. With `keepPlaces`
// the result tells where the source says each instruction.
AssemblyResult AssembleSource(std::string_view sourceBytes, TextOutput& out, bool keepPlaces = false);

// True when the first line of `bytes` that is neither empty nor only a
// comment is the "UNITS:" line, as zeltmake reads lines: how a script source
// is told from an image, which is binary.
bool StartsAsScriptSource(std::string_view bytes);

// True when `bytes` are a script source saved as UTF-16, with a byte order
// mark or without one. Without the mark only a text that reads as a source
// is taken for one: the bytes of an image may look like UTF-16 by chance.
bool IsUtf16ScriptSource(std::string_view bytes);

}  // namespace zelt
