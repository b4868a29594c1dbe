// The source of a merge, as zeltmake reads it: the units, the programs and
// the code that the merge says, each conflict written once for each side
// between the marker lines of git's diff3 style, so that keeping one side
// of each (and deleting the markers and the other two) leaves a source
// that assembles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script_merge.hpp"

namespace zelt {

struct MergedSource {
    std::string text;
    // The line of each conflict's first marker, in the order of the
    // conflicts (every conflict has one).
    std::vector<std::uint64_t> conflictLines;
};

// The labels name the offsets that the lines take when the source is
// assembled as it stands, as a listing names them; the code is written
// ours first, then theirs, the base and the merge's new code, each side's
// in the order of its image, the conflicts, and the last 16 bytes last.
MergedSource WriteMergedSource(const MergedScript& merged, std::size_t markerLength);

}  // namespace zelt
