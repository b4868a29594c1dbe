#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_place.hpp"
#include "text_output.hpp"

namespace zelt {

// One run of the assembler: `args` are the words after the program's name
// (the source file and the output file). Messages go to `out`; the output
// file is replaced only when the run succeeds. Gives the exit code.
int RunZeltmake(const std::vector<std::string>& args, TextOutput& out);

struct AssemblyResult {
    int exitCode = 1;
    std::vector<std::uint8_t> image;  // the complete image on success, else empty
    // Where the error stands that stopped a run at a line: the operand, the
    // label or the command word that its message is about, or the line's
    // start where the message is about the line as a whole.
    std::optional<SourcePlace> faultPlace;
    // The warnings of a run that succeeded, also in the output's warnings.
    std::vector<AssemblyWarning> warnings;
};

// Both passes over a source already in memory, with the messages of a run
// that could create its output file; no file is touched.
AssemblyResult AssembleSource(std::string_view sourceBytes, TextOutput& out);

// True when the first line of `bytes` that is neither empty nor only a
// comment is the "UNITS:" line, as zeltmake reads lines: how a script source
// is told from an image, which is binary.
bool StartsAsScriptSource(std::string_view bytes);

}  // namespace zelt
