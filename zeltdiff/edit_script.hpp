// The lines that two runs of instructions keep, drop and add, as diff
// shows them: an edit script over two sequences of instruction keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelt {

enum class EditKind : std::uint8_t { Common, Deleted, Added };

// One line of the script: a step of the old run, of the new run, or of
// both; the index of the side that has no step is that of its next one.
struct Edit {
    EditKind kind;
    std::uint32_t oldIndex;
    std::uint32_t newIndex;
};

// How far ahead of a place where the runs part the next place where they
// run alike again is looked for, on each side. A longer change is shown
// as replaced pieces of at most this many steps.
inline constexpr std::size_t LookAheadSteps = 256;
// Where the runs part, they run alike again once this many steps agree (or
// both runs end together within them).
inline constexpr std::size_t AlikeSteps = 3;

// A short edit script from `old` to `now`: the steps that agree up to where
// they part, then the nearest place, within the look-ahead, where they run
// alike again, and between the two a minimal script; on from there to the
// next place where they part. The cost stays linear in the lengths times
// the look-ahead at worst, and near linear where changes are few.
// The script replaces what `script` held.
void FindEditScript(std::span<const std::uint32_t> old, std::span<const std::uint32_t> now, std::vector<Edit>& script);

}  // namespace zelt
