#include "script_merge.hpp"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>
#include <span>

#include "code_flow.hpp"
#include "edit_script.hpp"
#include "zeltlist.hpp"

// How two sides' changes of one event are merged. Each side's walk is
// compared with the base's walk as zeltdiff compares them: up to the
// nearest steps from which both run the same code for ever, or, where they
// never do (a loop changed inside), the whole walks, which then must loop
// back to steps that the edit script keeps in common. The edit script's
// runs of changes are hunks over the base's steps; the hunks of both sides
// are taken where they lie apart, and a hunk of one side that overlaps one
// of the other, or an insertion where the other's hunk begins or ends, is
// a conflict, unless the two are the same. The merged walk is then new
// code: its steps written out one after the other, each GOTO leading to
// the next, and behind the last the base's code from the step where both
// sides run it again, or, for a loop, the step it loops back to.

namespace zelt {

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& ImageOf(const std::array<const Bytes*, 3>& images, MergeSide side)
{
    return *images[static_cast<int>(side)];
}

// The steps that a walk from a node takes up to the first whose successor
// was met before, and which step that successor is.
struct Walk {
    std::vector<NodeId> steps;
    std::size_t loopBack = 0;
};

// Marks for the walks, kept for all events so that each walk costs its own
// length: a stamp per node and per class of the walk that met it last.
struct WalkMarks {
    explicit WalkMarks(std::size_t nodes) : nodeStamp(nodes, 0), stepOfNode(nodes, 0), classStamp(nodes, 0), stepOfClass(nodes, 0) {}
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> nodeStamp, stepOfNode, classStamp, stepOfClass;
};

// The walk into `walk`, whose memory long walks take once for all events.
void WalkFrom(const CodeGraph& graph, NodeId start, WalkMarks& marks, Walk& walk)
{
    walk.steps.clear();
    const std::uint32_t stamp = ++marks.stamp;
    NodeId node = start;
    while (marks.nodeStamp[static_cast<std::size_t>(node)] != stamp) {
        marks.nodeStamp[static_cast<std::size_t>(node)] = stamp;
        marks.stepOfNode[static_cast<std::size_t>(node)] = static_cast<std::uint32_t>(walk.steps.size());
        walk.steps.push_back(node);
        node = graph.nodes[node].next;
    }
    walk.loopBack = marks.stepOfNode[static_cast<std::size_t>(node)];
}

void KeysOf(const CodeGraph& graph, std::span<const NodeId> steps, std::vector<std::uint32_t>& keys)
{
    keys.clear();
    for (NodeId node : steps) keys.push_back(graph.nodes[node].key);
}

// The memory of the walks and their keys, taken once for all events.
struct WalkBuffers {
    std::array<Walk, 3> walks;
    std::array<std::vector<std::uint32_t>, 2> keys;
    std::vector<Edit> script;
};

// The base's and the side's steps nearest to their starts, together, from
// which both run the same code for ever; none where no step of one runs
// what a step of the other does.
struct Alike {
    std::size_t base = 0;
    std::size_t side = 0;
};

std::optional<Alike> NearestAlike(const CodeGraph& graph, const Walk& base, const Walk& side, WalkMarks& marks)
{
    const std::uint32_t stamp = ++marks.stamp;
    for (std::size_t step = 0; step < side.steps.size(); ++step) {
        const auto codeClass = static_cast<std::size_t>(graph.nodes[side.steps[step]].codeClass);
        if (marks.classStamp[codeClass] == stamp) continue;
        marks.classStamp[codeClass] = stamp;
        marks.stepOfClass[codeClass] = static_cast<std::uint32_t>(step);
    }
    std::optional<Alike> nearest;
    for (std::size_t step = 0; step < base.steps.size(); ++step) {
        const auto codeClass = static_cast<std::size_t>(graph.nodes[base.steps[step]].codeClass);
        if (marks.classStamp[codeClass] != stamp) continue;
        const std::size_t other = marks.stepOfClass[codeClass];
        if (!nearest || step + other < nearest->base + nearest->side) nearest = Alike{step, other};
    }
    return nearest;
}

// A run of changes: the base's steps from `begin` up to `end` give way to
// the side's steps `with`.
struct Hunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<NodeId> with;
    MergeSide side = MergeSide::Ours;
};

bool SameHunk(const CodeGraph& graph, const Hunk& a, const Hunk& b)
{
    if (a.begin != b.begin || a.end != b.end || a.with.size() != b.with.size()) return false;
    for (std::size_t i = 0; i < a.with.size(); ++i)
        if (graph.nodes[a.with[i]].key != graph.nodes[b.with[i]].key) return false;
    return true;
}

// What one side did to an event's walk: its hunks, and how its walk ends:
// from base step `alikeFrom` on it runs the base's code (`alike`), or it
// loops back where the base does (`loopsAlike`: the script has a place
// where the steps before it are those before both loops' first steps), or
// it loops otherwise. Steps that the side inserts in front of the base's
// first step of the loop run before the loop or in it.
struct SideChange {
    std::vector<Hunk> hunks;
    bool alike = false;
    std::size_t alikeFrom = 0;
    bool loopsAlike = false;
    bool insertedBeforeLoop = true;
};

// Where the script's steps before a place are those before both walks'
// loops: none where the side loops back to other code, or into the midst
// of a run of changes, which cannot be taken apart.
void FindLoopPlace(SideChange& change, const std::vector<Edit>& script, const Walk& base, const Walk& side)
{
    std::size_t baseSteps = 0, sideSteps = 0;
    for (std::size_t at = 0; at <= script.size(); ++at) {
        if (baseSteps == base.loopBack && sideSteps == side.loopBack) {
            const bool changeBefore = at > 0 && script[at - 1].kind != EditKind::Common;
            const bool changeAfter = at < script.size() && script[at].kind != EditKind::Common;
            change.loopsAlike = !(changeBefore && changeAfter);
            change.insertedBeforeLoop = changeBefore;
            return;
        }
        if (at == script.size()) break;
        if (script[at].kind != EditKind::Added) ++baseSteps;
        if (script[at].kind != EditKind::Deleted) ++sideSteps;
    }
}

std::vector<Hunk> HunksOf(const std::vector<Edit>& script, const Walk& side, MergeSide which)
{
    std::vector<Hunk> hunks;
    for (std::size_t at = 0; at < script.size();) {
        if (script[at].kind == EditKind::Common) {
            ++at;
            continue;
        }
        Hunk hunk{script[at].oldIndex, script[at].oldIndex, {}, which};
        for (; at < script.size() && script[at].kind != EditKind::Common; ++at) {
            if (script[at].kind == EditKind::Deleted) ++hunk.end;
            else hunk.with.push_back(side.steps[script[at].newIndex]);
        }
        hunks.push_back(std::move(hunk));
    }
    return hunks;
}

SideChange ChangeOf(const CodeGraph& graph, const Walk& base, const Walk& side, MergeSide which, WalkMarks& marks,
                    WalkBuffers& buffers)
{
    SideChange change;
    const std::optional<Alike> alike = NearestAlike(graph, base, side, marks);
    const std::size_t baseSteps = alike ? alike->base : base.steps.size();
    const std::size_t sideSteps = alike ? alike->side : side.steps.size();
    KeysOf(graph, std::span(base.steps).first(baseSteps), buffers.keys[0]);
    KeysOf(graph, std::span(side.steps).first(sideSteps), buffers.keys[1]);
    FindEditScript(buffers.keys[0], buffers.keys[1], buffers.script);
    change.hunks = HunksOf(buffers.script, side, which);
    change.alike = alike.has_value();
    change.alikeFrom = baseSteps;
    if (!alike) FindLoopPlace(change, buffers.script, base, side);
    return change;
}

// The hunks of both sides in the order of the base's steps, each taken
// once; none where two of different sides overlap or touch.
std::optional<std::vector<Hunk>> JoinHunks(const CodeGraph& graph, std::vector<Hunk> hunks)
{
    std::stable_sort(hunks.begin(), hunks.end(), [](const Hunk& a, const Hunk& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    std::vector<Hunk> joined;
    for (Hunk& hunk : hunks) {
        if (!joined.empty()) {
            const Hunk& before = joined.back();
            if (SameHunk(graph, before, hunk)) continue;
            const bool overlap = hunk.begin < before.end;
            const bool touch = hunk.begin == before.end && (hunk.begin == hunk.end || before.begin == before.end);
            if (overlap || touch) return std::nullopt;
        }
        joined.push_back(std::move(hunk));
    }
    return joined;
}

// The merged walk: its steps, then either the base's node that it runs on
// into, or the step it loops back to.
struct MergedWalk {
    std::vector<NodeId> steps;
    NodeId tail = NoNode;
    std::size_t loopBack = 0;
};

std::optional<MergedWalk> MergeWalks(const CodeGraph& graph, const Walk& base, const SideChange& ours,
                                     const SideChange& theirs)
{
    const bool tail = ours.alike && theirs.alike;
    std::size_t end = base.steps.size();
    if (tail) {
        end = std::max(ours.alikeFrom, theirs.alikeFrom);
    } else {
        // A side that loops back elsewhere than the base changed the loop itself.
        for (const SideChange* change : {&ours, &theirs})
            if (change->alike ? base.loopBack < change->alikeFrom : !change->loopsAlike) return std::nullopt;
    }
    std::vector<Hunk> all = ours.hunks;
    all.insert(all.end(), theirs.hunks.begin(), theirs.hunks.end());
    std::optional<std::vector<Hunk>> hunks = JoinHunks(graph, std::move(all));
    if (!hunks) return std::nullopt;
    MergedWalk merged;
    std::optional<std::size_t> loopBack;
    std::size_t step = 0;
    auto takeBase = [&](std::size_t until) {
        for (; step < until; ++step) {
            if (step == base.loopBack) loopBack = merged.steps.size();
            merged.steps.push_back(base.steps[step]);
        }
    };
    for (const Hunk& hunk : *hunks) {
        takeBase(hunk.begin);
        const SideChange& change = hunk.side == MergeSide::Ours ? ours : theirs;
        const bool beforeLoop = hunk.begin == hunk.end && change.insertedBeforeLoop;
        if (hunk.begin == base.loopBack && !beforeLoop && !loopBack) loopBack = merged.steps.size();
        merged.steps.insert(merged.steps.end(), hunk.with.begin(), hunk.with.end());
        step = hunk.end;
    }
    takeBase(end);
    if (tail) {
        merged.tail = base.steps[end];
        return merged;
    }
    if (!loopBack) return std::nullopt;  // the step looped back to was changed
    merged.loopBack = *loopBack;
    // The loop must hold a GOTO: code that runs on into itself cannot be written.
    const bool jumps = std::any_of(merged.steps.begin() + static_cast<std::ptrdiff_t>(merged.loopBack), merged.steps.end(),
                                   [&](NodeId node) { return graph.nodes[node].key == GotoOpcode; });
    if (!jumps) return std::nullopt;
    return merged;
}

// Appends a node made by hand, unclassed.
NodeId AddNode(CodeGraph& code, std::uint32_t key, NodeId next)
{
    code.nodes.push_back({key, next, -1});
    code.offsets.push_back(0);
    return static_cast<NodeId>(code.nodes.size() - 1);
}

bool IsGoto(const CodeGraph& code, NodeId node) { return code.nodes[node].key == GotoOpcode; }

// Writes the merged walk as new code and gives its first node. A step that
// is no GOTO runs on into the node made after it, so a walk whose last
// step is none goes on with copies of what follows, up to a GOTO.
NodeId WriteWalk(CodeGraph& code, const MergedWalk& walk)
{
    if (walk.steps.empty()) return walk.tail;
    const auto first = static_cast<NodeId>(code.nodes.size());
    const auto made = [&](std::size_t step) { return first + static_cast<NodeId>(step); };
    for (std::size_t step = 0; step < walk.steps.size(); ++step)
        AddNode(code, code.nodes[walk.steps[step]].key, made(step + 1));
    const NodeId last = made(walk.steps.size() - 1);
    if (walk.tail != NoNode) {
        code.nodes[last].next = walk.tail;
        for (NodeId copied = last, from = walk.tail; !IsGoto(code, copied); from = code.nodes[from].next) {
            code.nodes[copied].next = static_cast<NodeId>(code.nodes.size());
            copied = AddNode(code, code.nodes[from].key, code.nodes[from].next);
        }
        return first;
    }
    code.nodes[last].next = made(walk.loopBack);
    for (NodeId copied = last, step = static_cast<NodeId>(walk.loopBack); !IsGoto(code, copied);) {
        code.nodes[copied].next = static_cast<NodeId>(code.nodes.size());
        const std::size_t after = static_cast<std::size_t>(step) + 1 < walk.steps.size() ? static_cast<std::size_t>(step) + 1 : walk.loopBack;
        copied = AddNode(code, code.nodes[walk.steps[static_cast<std::size_t>(step)]].key, made(after));
        step = static_cast<NodeId>(after);
    }
    return first;
}

// An instruction as zeltdiff's report writes it; a GOTO without its target,
// which each side names in its own way.
std::string StepText(const CodeGraph& code, NodeId node)
{
    const std::uint32_t key = code.nodes[node].key;
    const Opcode op = OpcodeOfKey(key);
    const std::array<std::uint8_t, 2> operands = {OperandOfKey(key, 0), OperandOfKey(key, 1)};
    std::string text;
    AppendListedInstruction(text, op, std::span(operands).first(OperandCounts[op]));
    return text;
}

// The first MostChangeLines lines of a side's change, and how many more
// there are.
std::vector<std::string> ChangeLines(const CodeGraph& code, const Walk& base, const SideChange& change)
{
    std::vector<std::string> lines;
    std::size_t more = 0;
    auto add = [&](char sign, NodeId node) {
        if (lines.size() < MostChangeLines) lines.push_back(sign + StepText(code, node));
        else ++more;
    };
    for (const Hunk& hunk : change.hunks) {
        for (std::size_t step = hunk.begin; step < hunk.end; ++step) add('-', base.steps[step]);
        for (NodeId node : hunk.with) add('+', node);
    }
    if (more > 0) lines.push_back("(and " + std::to_string(more) + " lines more)");
    if (!change.alike && !change.loopsAlike) lines.push_back("(and loops back to another instruction)");
    return lines;
}

struct Merger {
    MergedScript& merged;
    const CodeGraph& graph;  // the three images' code, classed alone
    WalkMarks marks;
    // The conflict of each slot and the classes of its three starts: units
    // of other programs that run the same three codes there share it, as
    // zeltdiff reports code that several programs share once.
    std::map<std::array<std::int32_t, 4>, int> conflictOf;
    WalkBuffers buffers;
};

std::int32_t ClassOf(const CodeGraph& graph, NodeId node) { return graph.nodes[node].codeClass; }

// One event: the node of the merged code it runs, or its conflict.
MergedEvent MergeEvent(Merger& run, const std::array<NodeId, 3>& starts, MergeConflict where)
{
    const CodeGraph& graph = run.graph;
    const std::int32_t base = ClassOf(graph, starts[0]), ours = ClassOf(graph, starts[1]),
                       theirs = ClassOf(graph, starts[2]);
    if (theirs == base || ours == theirs) return {starts[1], -1};
    if (ours == base) return {starts[2], -1};
    const std::array<std::int32_t, 4> key = {where.global >= 0 ? -1 - where.global : where.slot, base, ours, theirs};
    if (const auto known = run.conflictOf.find(key); known != run.conflictOf.end()) {
        std::vector<UnitId>& units = run.merged.conflicts[static_cast<std::size_t>(known->second)].units;
        units.insert(units.end(), where.units.begin(), where.units.end());
        std::sort(units.begin(), units.end());
        return {NoNode, known->second};
    }
    auto& [baseWalk, oursWalk, theirsWalk] = run.buffers.walks;
    WalkFrom(graph, starts[0], run.marks, baseWalk);
    WalkFrom(graph, starts[1], run.marks, oursWalk);
    WalkFrom(graph, starts[2], run.marks, theirsWalk);
    const SideChange oursChange = ChangeOf(graph, baseWalk, oursWalk, MergeSide::Ours, run.marks, run.buffers);
    const SideChange theirsChange = ChangeOf(graph, baseWalk, theirsWalk, MergeSide::Theirs, run.marks, run.buffers);
    if (std::optional<MergedWalk> walk = MergeWalks(graph, baseWalk, oursChange, theirsChange))
        return {WriteWalk(run.merged.code, *walk), -1};
    where.starts = starts;
    where.changes = {ChangeLines(graph, baseWalk, oursChange), ChangeLines(graph, baseWalk, theirsChange)};
    run.merged.conflicts.push_back(std::move(where));
    const int conflict = static_cast<int>(run.merged.conflicts.size() - 1);
    run.conflictOf.emplace(key, conflict);
    return {NoNode, conflict};
}

NodeId EventNodeOf(const CodeGraph& graph, const Bytes& image, MergeSide side, UnitId unit, EventSlot slot)
{
    return NodeAt(graph, GraphSide(side), EventStartOf(image, ProgramOf(image, unit), slot));
}

using Programs = std::array<std::array<ImageOffset, UnitCount>, 3>;

// True when the unit shares its program with the same units on both sides.
bool SameSharing(const Programs& programs, MergeSide a, MergeSide b, UnitId unit)
{
    const auto& left = programs[static_cast<int>(a)];
    const auto& right = programs[static_cast<int>(b)];
    for (UnitId other = 0; other < UnitCount; ++other)
        if ((left[other] == left[unit]) != (right[other] == right[unit])) return false;
    return true;
}

// The side whose sharing a unit takes; none where ours and theirs change
// it differently.
std::optional<MergeSide> SharingSide(const Programs& programs, UnitId unit)
{
    if (SameSharing(programs, MergeSide::Theirs, MergeSide::Base, unit)) return MergeSide::Ours;
    if (SameSharing(programs, MergeSide::Ours, MergeSide::Base, unit)) return MergeSide::Theirs;
    if (SameSharing(programs, MergeSide::Ours, MergeSide::Theirs, unit)) return MergeSide::Ours;
    return std::nullopt;
}

bool SameEvents(const CodeGraph& code, const MergedProgram& a, const MergedProgram& b)
{
    for (int slot = 0; slot < a.eventCount; ++slot) {
        const MergedEvent& left = a.events[static_cast<std::size_t>(slot)];
        const MergedEvent& right = b.events[static_cast<std::size_t>(slot)];
        if (left.conflict != right.conflict) return false;
        if (left.conflict < 0 && ClassOf(code, left.node) != ClassOf(code, right.node)) return false;
    }
    return true;
}

// Every unit's events, merged once for the units that share programs on
// all three sides alike.
std::vector<MergedProgram> MergeUnitEvents(Merger& run, const std::array<const Bytes*, 3>& images, const Programs& programs)
{
    std::vector<MergedProgram> perUnit(UnitCount);
    std::vector<int> doneBy(UnitCount, -1);
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        for (UnitId before = 0; before < unit && doneBy[unit] < 0; ++before)
            if (programs[0][before] == programs[0][unit] && programs[1][before] == programs[1][unit] &&
                programs[2][before] == programs[2][unit])
                doneBy[unit] = before;
        MergedProgram& program = perUnit[static_cast<std::size_t>(unit)];
        program.units = {unit};
        program.eventCount = EventCounts[unit];
        if (doneBy[unit] >= 0) {
            program.events = perUnit[static_cast<std::size_t>(doneBy[unit])].events;
            continue;
        }
        std::vector<UnitId> runners;
        for (UnitId other = unit; other < UnitCount; ++other)
            if (programs[0][other] == programs[0][unit] && programs[1][other] == programs[1][unit] &&
                programs[2][other] == programs[2][unit])
                runners.push_back(other);
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot) {
            std::array<NodeId, 3> starts{};
            for (MergeSide side : {MergeSide::Base, MergeSide::Ours, MergeSide::Theirs})
                starts[static_cast<int>(side)] = EventNodeOf(run.graph, ImageOf(images, side), side, unit, slot);
            MergeConflict where;
            where.units = runners;
            where.slot = slot;
            program.events[static_cast<std::size_t>(slot)] = MergeEvent(run, starts, std::move(where));
        }
    }
    return perUnit;
}

// The units grouped into programs as the merged sharing says; units whose
// sharing the sides change differently, or that would share a program but
// run different merged events, each get one of their own, and a conflict.
void GroupPrograms(MergedScript& merged, std::vector<MergedProgram> perUnit, const Programs& programs)
{
    std::vector<bool> placed(UnitCount, false);
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        if (placed[unit]) continue;
        const std::optional<MergeSide> side = SharingSide(programs, unit);
        std::vector<UnitId> group;
        bool agreed = side.has_value();
        if (side) {
            const auto& taken = programs[static_cast<int>(*side)];
            for (UnitId other = unit; other < UnitCount; ++other) {
                if (taken[other] != taken[unit]) continue;
                group.push_back(other);
                const std::optional<MergeSide> its = SharingSide(programs, other);
                agreed = agreed && !placed[other] && its && SameSharing(programs, *its, *side, other) &&
                         SameEvents(merged.code, perUnit[static_cast<std::size_t>(other)], perUnit[static_cast<std::size_t>(unit)]);
            }
        }
        if (!agreed) {
            MergeConflict conflict;
            conflict.sharing = true;
            conflict.units = {unit};
            for (int each = 0; each < 3; ++each)
                for (UnitId other = 0; other < UnitCount; ++other)
                    if (other != unit && programs[static_cast<std::size_t>(each)][other] == programs[static_cast<std::size_t>(each)][unit])
                        conflict.partners[static_cast<std::size_t>(each)].push_back(other);
            merged.conflicts.push_back(std::move(conflict));
            group = {unit};
        }
        MergedProgram program = perUnit[static_cast<std::size_t>(unit)];
        program.units = group;
        for (UnitId member : group) placed[member] = true;
        merged.programs.push_back(std::move(program));
    }
}

// Copies the piece of the last 16 bytes that a global event starts, as its
// side's image lays it out: each node that runs on into the next copy runs
// into it. None where the piece holds no whole instructions.
std::optional<std::vector<NodeId>> CopyPiece(MergedScript& merged, const Bytes& image, Side side, std::size_t global)
{
    const std::size_t start = GlobalStartOf(image, global);
    const std::size_t end = global + 1 < GlobalEventOffsets.size() ? GlobalStartOf(image, global + 1) : image.size();
    std::vector<NodeId> piece;
    for (std::size_t at = start; at < end;) {
        const NodeId node = merged.code.nodeAt[static_cast<int>(side)][at];
        if (node == NoNode) return std::nullopt;
        if (!piece.empty() && !IsGoto(merged.code, piece.back())) merged.code.nodes[piece.back()].next = static_cast<NodeId>(merged.code.nodes.size());
        piece.push_back(AddNode(merged.code, merged.code.nodes[node].key, merged.code.nodes[node].next));
        at += static_cast<std::size_t>(InstructionLength(OpcodeOfKey(merged.code.nodes[node].key)));
    }
    if (piece.empty() || (end == image.size() && !IsGoto(merged.code, piece.back()))) return std::nullopt;
    return piece;
}

// The side whose own global event a merged global event is, so that its
// piece can be copied; none for new code.
std::optional<Side> SideOfGlobal(const MergedScript& merged, const std::array<const Bytes*, 3>& images, NodeId node,
                                 std::size_t global)
{
    for (MergeSide side : {MergeSide::Ours, MergeSide::Theirs, MergeSide::Base})
        if (node == NodeAt(merged.code, GraphSide(side), GlobalStartOf(ImageOf(images, side), global)))
            return GraphSide(side);
    return std::nullopt;
}

void MergeGlobals(Merger& run, const std::array<const Bytes*, 3>& images)
{
    MergedScript& merged = run.merged;
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global) {
        std::array<NodeId, 3> starts{};
        for (MergeSide side : {MergeSide::Base, MergeSide::Ours, MergeSide::Theirs})
            starts[static_cast<int>(side)] = NodeAt(run.graph, GraphSide(side), GlobalStartOf(ImageOf(images, side), global));
        MergeConflict where;
        where.global = static_cast<int>(global);
        merged.globals[global] = MergeEvent(run, starts, where);
    }
    merged.regionNodes = static_cast<NodeId>(merged.code.nodes.size());
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global) {
        MergedEvent& event = merged.globals[global];
        if (event.conflict >= 0) continue;
        const std::optional<Side> side = SideOfGlobal(merged, images, event.node, global);
        std::optional<std::vector<NodeId>> piece;
        if (side) piece = CopyPiece(merged, *images[static_cast<int>(*side)], *side, global);
        if (piece) {
            merged.region[global] = std::move(*piece);
            continue;
        }
        // Merged steps of a global event have no piece of the right size.
        MergeConflict conflict;
        conflict.global = static_cast<int>(global);
        for (MergeSide each : {MergeSide::Base, MergeSide::Ours, MergeSide::Theirs})
            conflict.starts[static_cast<int>(each)] =
                NodeAt(run.graph, GraphSide(each), GlobalStartOf(ImageOf(images, each), global));
        conflict.changes[0] = {"(its merged code does not fit its place in the last 16 bytes)"};
        merged.conflicts.push_back(std::move(conflict));
        event = {NoNode, static_cast<int>(merged.conflicts.size() - 1)};
    }
}

// A piece that runs on into the next must run on into the code that the
// next global event runs, as its own side's image has it; else the two
// global events cannot stand side by side, and the first is a conflict.
void JoinPieces(MergedScript& merged)
{
    for (std::size_t global = 0; global + 1 < GlobalEventOffsets.size(); ++global) {
        std::vector<NodeId>& piece = merged.region[global];
        if (piece.empty() || IsGoto(merged.code, piece.back())) continue;
        const std::vector<NodeId>& next = merged.region[global + 1];
        CodeNode& last = merged.code.nodes[piece.back()];
        if (!next.empty() && ClassOf(merged.code, last.next) == ClassOf(merged.code, next.front())) {
            last.next = next.front();
            continue;
        }
        MergeConflict conflict;
        conflict.global = static_cast<int>(global);
        conflict.changes[0] = {"(runs on into the next global event, which the merge changes)"};
        merged.conflicts.push_back(std::move(conflict));
        merged.globals[global] = {NoNode, static_cast<int>(merged.conflicts.size() - 1)};
        piece.clear();
    }
}

}  // namespace

int RankOfNode(const MergedScript& merged, NodeId node)
{
    if (node >= merged.sideNodes[3]) return 3;
    if (node >= merged.sideNodes[2]) return 1;  // theirs
    if (node >= merged.sideNodes[1]) return 0;  // ours
    return 2;                                   // base
}

MergedScript MergeScripts(const std::array<const Bytes*, 3>& images)
{
    MergedScript merged;
    CodeGraph graph;
    std::size_t bytes = 0;
    for (const Bytes* image : images) bytes += image->size();
    graph.nodes.reserve(bytes);
    graph.offsets.reserve(bytes);
    for (MergeSide side : {MergeSide::Base, MergeSide::Ours, MergeSide::Theirs}) {
        merged.sideNodes[static_cast<int>(side)] = static_cast<NodeId>(graph.nodes.size());
        AddImageCode(graph, GraphSide(side), ListedImage{images[static_cast<int>(side)]});
    }
    merged.sideNodes[3] = static_cast<NodeId>(graph.nodes.size());
    ClassifyCode(graph);
    merged.code = graph;
    Merger run{merged, graph, WalkMarks(graph.nodes.size()), {}, {}};
    Programs programs{};
    for (MergeSide side : {MergeSide::Base, MergeSide::Ours, MergeSide::Theirs})
        for (UnitId unit = 0; unit < UnitCount; ++unit)
            programs[static_cast<int>(side)][unit] = ProgramOf(ImageOf(images, side), unit);
    std::vector<MergedProgram> perUnit = MergeUnitEvents(run, images, programs);
    MergeGlobals(run, images);
    // The merged code is classed as one graph: new code that runs what
    // some other code runs is found the same.
    for (CodeNode& node : merged.code.nodes) node.codeClass = -1;
    ClassifyCode(merged.code);
    JoinPieces(merged);
    GroupPrograms(merged, std::move(perUnit), programs);
    return merged;
}

}  // namespace zelt
