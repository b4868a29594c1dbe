#include "script_compare.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "event_listing.hpp"

namespace zelt {

namespace {

constexpr std::size_t UnitLineBound = 70;
constexpr std::size_t ContextSteps = 3;  // instructions shown before and after a difference
constexpr std::size_t ChangedSteps = 3;  // at most, from each side

const std::vector<std::uint8_t>& ImageOf(const ScriptPair& pair, Side side)
{
    return *pair.images[static_cast<int>(side)];
}

struct EventStarts {
    ImageOffset old;
    ImageOffset now;
};

std::int32_t ClassAt(const ScriptPair& pair, Side side, ImageOffset start)
{
    return pair.graph.nodes[NodeAt(pair.graph, side, start)].codeClass;
}

// What differs in the events of a unit: each slot whose code differs, with
// the classes of its old and its new code.
struct SlotChange {
    EventSlot slot;
    std::int32_t oldClass;
    std::int32_t newClass;
    bool operator==(const SlotChange&) const = default;
};

std::vector<SlotChange> ChangedSlots(const ScriptPair& pair, UnitId unit)
{
    const auto& oldImage = ImageOf(pair, Side::Old);
    const auto& newImage = ImageOf(pair, Side::New);
    std::vector<SlotChange> changes;
    for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot) {
        const std::int32_t oldClass =
            ClassAt(pair, Side::Old, EventStartOf(oldImage, ProgramOf(oldImage, unit), slot));
        const std::int32_t newClass =
            ClassAt(pair, Side::New, EventStartOf(newImage, ProgramOf(newImage, unit), slot));
        if (oldClass != newClass) changes.push_back({slot, oldClass, newClass});
    }
    return changes;
}

// Groups whose programs are shared as before and whose events change in
// the same way are one report: code that several programs share is shown
// once, with all the units that run it.
void MergeAlikeGroups(std::vector<UnitGroup>& groups, std::vector<std::vector<SlotChange>>& changes)
{
    std::vector<UnitGroup> merged;
    std::vector<const std::vector<SlotChange>*> mergedChanges;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        UnitGroup& group = groups[g];
        const bool sharedAsBefore = group.partnersLost.empty() && group.partnersGained.empty();
        std::size_t into = 0;
        while (into < merged.size() &&
               !(sharedAsBefore && merged[into].partnersLost.empty() && merged[into].partnersGained.empty() &&
                 *mergedChanges[into] == changes[g]))
            ++into;
        if (into == merged.size()) {
            merged.push_back(std::move(group));
            mergedChanges.push_back(&changes[g]);
            continue;
        }
        merged[into].units.insert(merged[into].units.end(), group.units.begin(), group.units.end());
        std::sort(merged[into].units.begin(), merged[into].units.end());
    }
    groups = std::move(merged);
}

// For every node, the step at which the walk of an event first met it, 0
// for none. Both sides' walks of one event share it, as their nodes
// differ, and leave it cleared behind them.
using FirstSteps = std::vector<std::uint32_t>;

// The nodes that one side runs from an event's start, step by step: a GOTO
// is shown leading to the step at which its target was first met.
struct Walk {
    std::vector<NodeId> steps;  // steps[0] is instruction 1
    FirstSteps& firstSteps;
};

void Meet(Walk& walk, NodeId node)
{
    walk.steps.push_back(node);
    std::uint32_t& first = walk.firstSteps[static_cast<std::size_t>(node)];
    if (first == 0) first = static_cast<std::uint32_t>(walk.steps.size());
}

void WalkOn(const CodeGraph& graph, Walk& walk, std::size_t count)
{
    while (walk.steps.size() < count) Meet(walk, graph.nodes[walk.steps.back()].next);
}

Walk WalkFrom(NodeId start, FirstSteps& firstSteps)
{
    Walk walk{{}, firstSteps};
    Meet(walk, start);
    return walk;
}

void ClearWalk(Walk& walk)
{
    for (NodeId node : walk.steps) walk.firstSteps[static_cast<std::size_t>(node)] = 0;
}

// Where the GOTO at `step` leads: the step at which its target was first
// met, which is the next step when it had not been met before. The walk
// must be known one step beyond `step`.
std::size_t TargetStep(const CodeGraph& graph, const Walk& walk, std::size_t step)
{
    return walk.firstSteps[static_cast<std::size_t>(graph.nodes[walk.steps[step - 1]].next)];
}

// The same line in both walks: the same instruction, and for a GOTO the
// same place of the walk that it leads to. Both walks must be known one
// step beyond `step`.
bool SameStep(const CodeGraph& graph, const Walk& old, const Walk& now, std::size_t step)
{
    const CodeNode& oldNode = graph.nodes[old.steps[step - 1]];
    if (oldNode.label != graph.nodes[now.steps[step - 1]].label) return false;
    return oldNode.label != GotoOpcode || TargetStep(graph, old, step) == TargetStep(graph, now, step);
}

// The first instruction, counted from 1, at which the walks of two runs of
// different classes differ. Such runs differ within as many steps as both
// images have nodes; the bound only guards that.
std::size_t FirstDifference(const CodeGraph& graph, Walk& old, Walk& now)
{
    std::size_t step = 1;
    for (; step <= graph.nodes.size(); ++step) {
        WalkOn(graph, old, step + 1);
        WalkOn(graph, now, step + 1);
        if (!SameStep(graph, old, now, step)) break;
    }
    return step;
}

// An instruction as the listing shows it, behind a mark of one character;
// a GOTO names the instruction it leads to.
std::string InstructionLine(const CodeGraph& graph, const Walk& walk, std::size_t step, char mark)
{
    const CodeNode& node = graph.nodes[walk.steps[step - 1]];
    const auto op = static_cast<Opcode>(node.label & 0xFF);
    std::string line(1, mark);
    AppendCommandField(line, op);
    if (op == GotoOpcode) {
        line += '#';
        line += std::to_string(TargetStep(graph, walk, step));
        return line;
    }
    std::uint8_t operands[2];
    for (int i = 0; i + 1 < InstructionLength(op); ++i) operands[i] = static_cast<std::uint8_t>(node.label >> (8 * (i + 1)));
    AppendOperands(line, std::span<const std::uint8_t>(operands, static_cast<std::size_t>(InstructionLength(op) - 1)));
    return line;
}

// A GOTO to an instruction met before: from there on the walk repeats
// what it has shown.
bool LoopsBack(const CodeGraph& graph, const Walk& walk, std::size_t step)
{
    return graph.nodes[walk.steps[step - 1]].label == GotoOpcode && TargetStep(graph, walk, step) <= step;
}

// The steps `first` to `end` of one side, up to one that loops back;
// true when one did.
bool PrintChangedSteps(const CodeGraph& graph, const Walk& walk, std::size_t first, std::size_t end, char mark,
                       TextOutput& out)
{
    for (std::size_t step = first; step < end; ++step) {
        WriteLine(out, InstructionLine(graph, walk, step, mark));
        if (LoopsBack(graph, walk, step)) return true;
    }
    return false;
}

// The heading and the instructions around the first difference: the common
// ones before it, up to three that differ from each side, and the common
// ones behind them; each side's lines end where its walk loops back.
void PrintEventLines(const CodeGraph& graph, Walk& old, Walk& now, std::string_view heading, TextOutput& out)
{
    const std::size_t first = FirstDifference(graph, old, now);
    const std::size_t known = first + ChangedSteps + ContextSteps + 1;
    WalkOn(graph, old, known);
    WalkOn(graph, now, known);

    WriteLine(out, std::string(heading) + ", instruction " + std::to_string(first) + ":");
    for (std::size_t step = first > ContextSteps ? first - ContextSteps : 1; step < first; ++step)
        WriteLine(out, InstructionLine(graph, now, step, ' '));
    std::size_t end = first + 1;
    while (end < first + ChangedSteps && !SameStep(graph, old, now, end)) ++end;
    const bool oldLoops = PrintChangedSteps(graph, old, first, end, '-', out);
    const bool newLoops = PrintChangedSteps(graph, now, first, end, '+', out);
    if (oldLoops || newLoops) return;
    for (std::size_t step = end; step < end + ContextSteps && SameStep(graph, old, now, step); ++step) {
        WriteLine(out, InstructionLine(graph, now, step, ' '));
        if (LoopsBack(graph, now, step)) break;
    }
}

void PrintEventDifference(const ScriptPair& pair, std::string_view heading, EventStarts starts,
                          FirstSteps& firstSteps, TextOutput& out)
{
    const CodeGraph& graph = pair.graph;
    Walk old = WalkFrom(NodeAt(graph, Side::Old, starts.old), firstSteps);
    Walk now = WalkFrom(NodeAt(graph, Side::New, starts.now), firstSteps);
    PrintEventLines(graph, old, now, heading, out);
    ClearWalk(old);
    ClearWalk(now);
}

// Units as "U0 Footman, U1 Grunt", cut into lines of about 70 characters;
// every line but the first starts with a tab.
void PrintUnits(std::string_view lead, const std::vector<UnitId>& units, std::string_view tail, TextOutput& out)
{
    std::string line(lead);
    bool firstOnLine = true;
    for (UnitId unit : units) {
        const std::string name = "U" + std::to_string(unit) + " " + std::string(UnitNames[unit]);
        if (!firstOnLine && line.size() + 2 + name.size() > UnitLineBound) {
            WriteLine(out, line + ",");
            line = "\t";
        } else if (!firstOnLine) {
            line += ", ";
        }
        line += name;
        firstOnLine = false;
    }
    WriteLine(out, line + std::string(tail));
}

std::string Counted(std::size_t count, std::string_view what)
{
    return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

std::string HexOffset(std::size_t offset) { return MakeLabel("", static_cast<ImageOffset>(offset)); }

}  // namespace

ScriptPair PairScripts(ListedImage oldImage, ListedImage newImage)
{
    ScriptPair pair{{oldImage.bytes, newImage.bytes}, {}};
    // At most a node for every byte of each image, so the nodes never move.
    pair.graph.nodes.reserve(oldImage.bytes->size() + newImage.bytes->size());
    AddImageCode(pair.graph, Side::Old, oldImage);
    AddImageCode(pair.graph, Side::New, newImage);
    ClassifyCode(pair.graph);
    return pair;
}

ScriptDifferences FindDifferences(const ScriptPair& pair)
{
    const auto& oldImage = ImageOf(pair, Side::Old);
    const auto& newImage = ImageOf(pair, Side::New);
    std::array<ImageOffset, UnitCount> oldPrograms{}, newPrograms{};
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        oldPrograms[unit] = ProgramOf(oldImage, unit);
        newPrograms[unit] = ProgramOf(newImage, unit);
    }
    ScriptDifferences differences;
    std::vector<std::vector<SlotChange>> changes;
    std::vector<bool> grouped(UnitCount, false);
    for (UnitId first = 0; first < UnitCount; ++first) {
        if (grouped[first]) continue;
        UnitGroup group;
        for (UnitId unit = first; unit < UnitCount; ++unit) {
            const bool sameOld = oldPrograms[unit] == oldPrograms[first];
            const bool sameNew = newPrograms[unit] == newPrograms[first];
            if (sameOld && sameNew) {
                group.units.push_back(unit);
                grouped[unit] = true;
            }
        }
        for (UnitId unit = 0; unit < UnitCount; ++unit) {
            const bool sameOld = oldPrograms[unit] == oldPrograms[first];
            const bool sameNew = newPrograms[unit] == newPrograms[first];
            if (sameOld && !sameNew) group.partnersLost.push_back(unit);
            if (sameNew && !sameOld) group.partnersGained.push_back(unit);
        }
        std::vector<SlotChange> changed = ChangedSlots(pair, first);
        for (const SlotChange& change : changed) group.slots.push_back(change.slot);
        if (group.partnersLost.empty() && group.partnersGained.empty() && group.slots.empty()) continue;
        differences.groups.push_back(std::move(group));
        changes.push_back(std::move(changed));
    }
    MergeAlikeGroups(differences.groups, changes);
    for (int global = 0; global < static_cast<int>(GlobalEventOffsets.size()); ++global)
        if (ClassAt(pair, Side::Old, GlobalStartOf(oldImage, global)) !=
            ClassAt(pair, Side::New, GlobalStartOf(newImage, global)))
            differences.globals.push_back(global);
    return differences;
}

void PrintDifferences(const ScriptPair& pair, const ScriptDifferences& differences, TextOutput& out)
{
    const auto& oldImage = ImageOf(pair, Side::Old);
    const auto& newImage = ImageOf(pair, Side::New);
    FirstSteps firstSteps(pair.graph.nodes.size(), 0);
    std::size_t units = 0;
    std::size_t events = differences.globals.size();
    for (const UnitGroup& group : differences.groups) {
        units += group.units.size();
        events += group.slots.size();
        PrintUnits("", group.units, ":", out);
        if (!group.partnersLost.empty()) PrintUnits("no longer share a program with ", group.partnersLost, "", out);
        if (!group.partnersGained.empty()) PrintUnits("now share a program with ", group.partnersGained, "", out);
        const UnitId unit = group.units.front();
        for (EventSlot slot : group.slots) {
            const std::string heading = "E" + std::to_string(slot) + " " + std::string(EventNames[slot][1]);
            PrintEventDifference(pair, heading,
                                 {EventStartOf(oldImage, ProgramOf(oldImage, unit), slot),
                                  EventStartOf(newImage, ProgramOf(newImage, unit), slot)},
                                 firstSteps, out);
        }
        WriteLine(out);
    }
    for (int global : differences.globals) {
        PrintEventDifference(pair, "Global event " + std::to_string(global),
                             {GlobalStartOf(oldImage, global), GlobalStartOf(newImage, global)}, firstSteps, out);
        WriteLine(out);
    }
    if (units == 0 && events == 0) {
        WriteLine(out, "the scripts say the same");
        return;
    }
    WriteLine(out, Counted(units, "unit") + " and " + Counted(events, "event") + " differ");
}

std::vector<std::string> ListingGaps(const ScriptPair& pair, Side side)
{
    const auto& image = ImageOf(pair, side);
    const std::vector<NodeId>& nodeAt = pair.graph.nodeAt[static_cast<int>(side)];
    auto startsAt = [&](std::size_t offset) { return nodeAt[offset] != NoNode; };
    auto lengthAt = [&](std::size_t offset) { return static_cast<std::size_t>(InstructionLength(image[offset])); };
    std::vector<std::string> gaps;
    // One start inside an instruction is enough to tell.
    for (std::size_t offset = 0, inside = 0; offset < image.size() && inside == 0; ++offset) {
        if (!startsAt(offset)) continue;
        for (std::size_t byte = 1; byte < lengthAt(offset) && inside == 0; ++byte)
            if (startsAt(offset + byte)) inside = offset + byte;
        if (inside != 0)
            gaps.push_back("a jump or an event start leads to " + HexOffset(inside) + ", inside the instruction at " +
                           HexOffset(offset));
    }
    // A byte is reached when it is part of an instruction that starts at
    // most two bytes before it.
    auto reached = [&](std::size_t offset) {
        for (std::size_t back = 0; back < 3 && back <= offset; ++back)
            if (startsAt(offset - back) && lengthAt(offset - back) > back) return true;
        return false;
    };
    std::size_t unreached = 0, firstUnreached = 0;
    for (std::size_t offset = image.size() - GlobalAreaSize; offset < image.size(); ++offset) {
        if (reached(offset)) continue;
        if (unreached++ == 0) firstUnreached = offset;
    }
    if (unreached > 0)
        gaps.push_back(Counted(unreached, "byte") + " of the last 16 " + (unreached == 1 ? "is" : "are") +
                       " reached by no event (from " + HexOffset(firstUnreached) + " on)");
    return gaps;
}

}  // namespace zelt
