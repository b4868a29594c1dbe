// The merge of three scripts by what they make the units do, as a program
// and as git's merge driver. A caller without files (the page) hands over
// the three sides' bytes and gets the merged source, the image it makes
// when no conflict is left, the conflicts as data and the summary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltdiff.hpp"

namespace zelt {

// Exit codes, as those of zeltdiff: a merge without conflicts, one with
// conflicts, and trouble.
inline constexpr int MergedClean = 0;
inline constexpr int MergedWithConflicts = 1;
inline constexpr int MergeTrouble = 2;

// A conflict as the merged source holds it: the line of its first marker,
// and what it is about: the units of an event and its slot, a global
// event, or the units whose sharing of programs the sides changed apart.
struct ConflictPlace {
    std::uint64_t line = 0;
    std::vector<UnitId> units;
    EventSlot slot = 0;
    int global = -1;
    bool sharing = false;
};

struct MergeOutcome {
    int exitCode = MergeTrouble;
    // The merged source: the listing of the merged image when the merge is
    // clean, else a source with each conflict between its markers.
    std::string source;
    std::vector<std::uint8_t> image;  // the merged image; only when clean
    std::vector<ConflictPlace> conflicts;
    // For the modder: each conflict, where it stands and what each side did.
    std::vector<std::string> summary;
};

// The sides in the order base, ours, theirs, each an image or a source as
// zeltdiff reads it. The message that stops the merge goes to `out`, with
// its notes and the warnings on the sides.
MergeOutcome MergeSides(const std::array<ScriptInput, 3>& sides, std::size_t markerLength, TextOutput& out);

// One run of the merger: `args` are the words after the program's name.
int RunZeltmerge(const std::vector<std::string>& args, TextOutput& out);

}  // namespace zelt
