// The diagnostics of a source: what zeltmake says of it, on the ranges the
// messages are about, and the warnings of the service itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_model.hpp"
#include "source_place.hpp"

namespace zelt {

// zeltmake's verdict on a text: its message (lines joined by "\n") and the
// place on the line it names, or success with its warnings.
struct AssemblyVerdict {
    bool assembled = false;
    std::string message;
    std::optional<SourcePlace> place;
    std::vector<AssemblyWarning> warnings;
    std::vector<std::uint8_t> image;  // with `keepImage`: the image and where the text says its code
    SourcePlaces places;
};

AssemblyVerdict JudgeAssembly(std::string_view text, bool keepImage = false);

// The most errors given for one text: each further one costs a run of
// zeltmake.
inline constexpr int MostErrors = 10;

// Fills `model.diagnostics`: zeltmake's errors in the order it finds them,
// its warnings, and the service's own warnings.
void AddDiagnostics(SourceModel& model);

}  // namespace zelt
