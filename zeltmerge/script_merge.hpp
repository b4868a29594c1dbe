// Three scripts merged by what they make the units do: for every unit its
// program's sharing, and for every event of every unit and the three
// global events the code run from its start. What one side changed is
// taken from it, a change both made alike once, and changes of both sides
// to one event are merged where they touch different steps of its walk;
// where they overlap, the event is a conflict, and each side's code of it
// is kept for the modder to choose.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "code_graph.hpp"
#include "script_defs.hpp"

namespace zelt {

// The sides as the graph holds them: the base is a comparison's old side,
// ours its new side.
enum class MergeSide : std::uint8_t { Base = 0, Ours = 1, Theirs = 2 };
inline constexpr Side GraphSide(MergeSide side) { return static_cast<Side>(side); }

inline constexpr std::size_t MostChangeLines = 12;

// An event that the sides change in ways that cannot both be taken: a
// unit event (its units, its slot) or a global event; or the units whose
// sharing of programs the sides change differently.
struct MergeConflict {
    std::vector<UnitId> units;
    EventSlot slot = 0;
    int global = -1;       // 0 to 2 for a global event
    bool sharing = false;  // the units' programs, not an event
    // The event's start on each side (base, ours, theirs), in the graph.
    std::array<NodeId, 3> starts{NoNode, NoNode, NoNode};
    // What ours and theirs did, line by line in zeltdiff's words: the
    // first MostChangeLines lines of each, and a line that counts the rest.
    std::array<std::vector<std::string>, 2> changes;
    // Of a sharing conflict: the units that share the unit's program on
    // each side (base, ours, theirs), the unit itself left out.
    std::array<std::vector<UnitId>, 3> partners;
};

// What an event runs in the merge: a node of the merged code, or the
// conflict it is.
struct MergedEvent {
    NodeId node = NoNode;
    int conflict = -1;
};

struct MergedProgram {
    std::vector<UnitId> units;  // in order; each program has one at least
    int eventCount = 0;
    std::array<MergedEvent, EventSlotCount> events{};
};

// The code of the merge: every node of the three images, then the new code
// that merged walks need and the copies that fill the global events' 16
// bytes, all classed as one graph. A node made by hand that is no GOTO runs
// on into the node made after it, as it is written.
struct MergedScript {
    CodeGraph code;
    std::array<NodeId, 4> sideNodes{};  // where each side's nodes start, and where the new ones do
    NodeId regionNodes = 0;             // where the copies for the last 16 bytes start
    std::vector<MergedProgram> programs;
    // The last 16 bytes: per global event the nodes of its piece, in
    // order; none for a conflict, whose sides are copied as they stand.
    std::array<std::vector<NodeId>, 3> region;
    std::array<MergedEvent, 3> globals{};
    std::vector<MergeConflict> conflicts;
};

// The images must list (ListedImageOf) and outlive the result.
MergedScript MergeScripts(const std::array<const std::vector<std::uint8_t>*, 3>& images);

// The side whose image holds a node of the merge's code; none for the new
// code (its rank among the sides, for the order in which code is written:
// ours, theirs, base, new).
int RankOfNode(const MergedScript& merged, NodeId node);

}  // namespace zelt
