// The diagnostics of a source: what zeltmake says of it, on the ranges the
// messages are about, and the warnings of the service itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source_model.hpp"

namespace zelt {

// zeltmake's verdict on a text: its message (lines joined by "\n") and the
// line it names (from 1; 0 for none), or success with its warnings.
struct AssemblyVerdict {
    bool assembled = false;
    std::string message;
    std::uint64_t lineNumber = 0;
    std::vector<std::string> warnings;
};

AssemblyVerdict JudgeAssembly(std::string_view text);

// The most errors given for one text: each further one costs a run of
// zeltmake.
inline constexpr int MostErrors = 10;

// Fills `model.diagnostics`: zeltmake's errors in the order it finds them,
// its warnings, and the service's own warnings.
void AddDiagnostics(SourceModel& model);

}  // namespace zelt
