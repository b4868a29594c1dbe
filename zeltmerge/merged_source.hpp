// The source of a merge, as zeltmake reads it: the units, the programs and
// the code that the merge says, each conflict written once for each side
// between the marker lines of git's diff3 style, so that keeping one side
// of each (and deleting the markers and the other two) leaves a source
// that assembles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script_merge.hpp"
#include "zeltlist.hpp"

namespace zelt {

struct MergedSource {
    std::string text;
    // The line of each conflict's first marker, in the order of the
    // conflicts (every conflict has one).
    std::vector<std::uint64_t> conflictLines;
};

// The names and comments of each side's own listing (base, ours, theirs),
// found by the offsets of its image, where the merge's code comes from.
struct SideNames {
    std::array<ListingNames, 3> sides;
    std::array<const std::vector<std::uint8_t>*, 3> images{};
};

// The labels name the offsets that the lines take when the source is
// assembled as it stands, as a listing names them; with `names`, a line
// of a side's code takes that side's name and comments where its listing
// has them (a unit's line and a program's those of ours, else theirs),
// all sides of a conflict the name ours gives the event's start, and
// every name is unique, ours's first. The code is written
// ours first, then theirs, the base and the merge's new code, each side's
// in the order of its image, the conflicts, and the last 16 bytes last.
MergedSource WriteMergedSource(const MergedScript& merged, std::size_t markerLength, const SideNames* names = nullptr);

}  // namespace zelt
