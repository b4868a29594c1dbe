#include "script_compare.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <string>
#include <string_view>

#include "edit_script.hpp"
#include "zeltlist.hpp"

namespace zelt {

namespace {

constexpr std::size_t UnitLineBound = 70;
constexpr std::size_t ContextSteps = 3;  // common instructions shown before and after a change

std::string HexOffset(std::size_t offset) { return MakeLabel("", static_cast<ImageOffset>(offset)); }

const std::vector<std::uint8_t>& ImageOf(const ScriptPair& pair, Side side)
{
    return *pair.images[static_cast<int>(side)];
}

// An empty script (git's side of an added or deleted file) has no code:
// no unit runs a program there and no event runs anything.
bool HasScript(const ScriptPair& pair, Side side) { return pair.images[static_cast<int>(side)] != nullptr; }

// The class of an event that a side does not run: no class of code.
constexpr std::int32_t NoCode = -1;

// The nodes that an event starts at on either side; none on an empty side.
struct EventStarts {
    NodeId old;
    NodeId now;
};

NodeId EventNode(const ScriptPair& pair, Side side, UnitId unit, EventSlot slot)
{
    if (!HasScript(pair, side)) return NoNode;
    const auto& image = ImageOf(pair, side);
    return NodeAt(pair.graph, side, EventStartOf(image, ProgramOf(image, unit), slot));
}

NodeId GlobalNode(const ScriptPair& pair, Side side, int global)
{
    if (!HasScript(pair, side)) return NoNode;
    return NodeAt(pair.graph, side, GlobalStartOf(ImageOf(pair, side), static_cast<std::size_t>(global)));
}

EventStarts UnitEventStarts(const ScriptPair& pair, UnitId unit, EventSlot slot)
{
    return {EventNode(pair, Side::Old, unit, slot), EventNode(pair, Side::New, unit, slot)};
}

EventStarts GlobalEventStarts(const ScriptPair& pair, int global)
{
    return {GlobalNode(pair, Side::Old, global), GlobalNode(pair, Side::New, global)};
}

// Each unit's program on a side; all alike in an empty script, whose units
// are then grouped by the other side's programs alone.
std::array<ImageOffset, UnitCount> ProgramsOf(const ScriptPair& pair, Side side)
{
    std::array<ImageOffset, UnitCount> programs{};
    if (!HasScript(pair, side)) return programs;
    for (UnitId unit = 0; unit < UnitCount; ++unit) programs[unit] = ProgramOf(ImageOf(pair, side), unit);
    return programs;
}

std::int32_t ClassOf(const ScriptPair& pair, NodeId node)
{
    return node == NoNode ? NoCode : pair.graph.nodes[node].codeClass;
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
    std::vector<SlotChange> changes;
    for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot) {
        const EventStarts starts = UnitEventStarts(pair, unit, slot);
        const std::int32_t oldClass = ClassOf(pair, starts.old);
        const std::int32_t newClass = ClassOf(pair, starts.now);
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

// Which nodes and classes the walks have met, kept for all events so that
// long walks take their memory once. Every walk marks what it meets with a
// stamp of its own, which it takes as it starts: the marks of the walks
// before it read as unmet, and nothing is ever cleared.
struct ClassMet {
    std::uint32_t stamp = 0;
    std::uint32_t step = 0;
};

struct WalkMarks {
    explicit WalkMarks(std::size_t nodeCount) : nodeMet(nodeCount), newStepOfClass(nodeCount) {}

    std::uint32_t lastStamp = 0;
    std::vector<std::uint32_t> nodeMet;    // per node: the stamp of the last walk that met it
    std::vector<ClassMet> newStepOfClass;  // per class: the new walk that met it first, and at which step
};

// Both walks of an event, each with the keys of its steps, and where from
// on they run the same code for ever: the old and the new step of one class
// that are nearest to the start together; the walks' lengths where no
// class is in both. The keys stop there; the steps go on to where the walk
// repeats, for the common lines after a change.
struct EventWalks {
    std::vector<NodeId> old;
    std::vector<NodeId> now;
    std::vector<std::uint32_t> oldKeys;
    std::vector<std::uint32_t> newKeys;
    bool alike = false;  // some old and new step run the same code for ever
    std::size_t oldAlike = 0;
    std::size_t newAlike = 0;
};

// Empty walks in the memory of spent ones: long walks take their memory
// once, not once for each event. A part of the walks left out here starts
// empty all the same.
EventWalks EmptiedWalks(EventWalks&& spent)
{
    EventWalks walks;
    walks.old = std::move(spent.old);
    walks.now = std::move(spent.now);
    walks.oldKeys = std::move(spent.oldKeys);
    walks.newKeys = std::move(spent.newKeys);
    walks.old.clear();
    walks.now.clear();
    walks.oldKeys.clear();
    walks.newKeys.clear();
    return walks;
}

// The nodes that one side runs from an event's start, up to the first one
// whose successor was met before: from there on the walk repeats. Their
// keys are taken on the way, and `meet` sees each step while its node is
// at hand. An empty side, which starts at no node, has no steps.
template <typename Meet>
void WalkFrom(const CodeGraph& graph, NodeId start, std::uint32_t stamp, WalkMarks& marks, std::vector<NodeId>& steps,
              std::vector<std::uint32_t>& keys, Meet meet)
{
    if (start == NoNode) return;
    for (NodeId node = start; marks.nodeMet[static_cast<std::size_t>(node)] != stamp;) {
        const CodeNode& code = graph.nodes[node];
        marks.nodeMet[static_cast<std::size_t>(node)] = stamp;
        meet(steps.size(), static_cast<std::size_t>(code.codeClass));
        steps.push_back(node);
        keys.push_back(code.key);
        node = code.next;
    }
}

// The new side is walked first, noting the step at which each class was
// first met; the old side's walk then finds the nearest pair. The walks
// take the memory of `spent`.
EventWalks WalkEvent(const CodeGraph& graph, EventStarts starts, WalkMarks& marks, EventWalks&& spent)
{
    const std::uint32_t stamp = ++marks.lastStamp;
    EventWalks walks = EmptiedWalks(std::move(spent));
    WalkFrom(graph, starts.now, stamp, marks, walks.now, walks.newKeys,
             [&](std::size_t step, std::size_t codeClass) {
                 ClassMet& met = marks.newStepOfClass[codeClass];
                 if (met.stamp != stamp) met = {stamp, static_cast<std::uint32_t>(step)};
             });
    constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
    std::size_t nearest = None;
    WalkFrom(graph, starts.old, stamp, marks, walks.old, walks.oldKeys,
             [&](std::size_t step, std::size_t codeClass) {
                 const ClassMet& met = marks.newStepOfClass[codeClass];
                 if (met.stamp == stamp && step + met.step < nearest) {
                     nearest = step + met.step;
                     walks.oldAlike = step;
                     walks.newAlike = met.step;
                 }
             });
    walks.alike = nearest != None;
    if (!walks.alike) {
        walks.oldAlike = walks.old.size();
        walks.newAlike = walks.now.size();
    }
    walks.oldKeys.resize(walks.oldAlike);
    walks.newKeys.resize(walks.newAlike);
    return walks;
}

std::size_t ChangesOf(const std::vector<Edit>& script)
{
    return static_cast<std::size_t>(
        std::count_if(script.begin(), script.end(), [](const Edit& edit) { return edit.kind != EditKind::Common; }));
}

// Runs on the shorter walk beyond where it repeats, to the other walk's
// length: it goes round its loop once more.
void Unroll(const CodeGraph& graph, std::vector<NodeId>& steps, std::vector<std::uint32_t>& keys, std::size_t length)
{
    assert(!steps.empty() && keys.size() == steps.size());
    while (steps.size() < length) {
        steps.push_back(graph.nodes[steps.back()].next);
        keys.push_back(graph.nodes[steps.back()].key);
    }
}

// Walks that never run the same code again and repeat after different
// numbers of steps, as a loop written out once more against the loop
// written once, may compare better with the shorter one run round its
// loop again: changes at the end that only the unrolled steps make are
// left out, and the script with fewer changes is kept, unless it has none
// at all, as then the walks part only beyond it.
void TryUnrolled(const CodeGraph& graph, EventWalks& walks, std::vector<Edit>& script)
{
    assert(!walks.alike);
    const std::size_t oldOwn = walks.old.size(), newOwn = walks.now.size();
    const std::size_t length = std::max(oldOwn, newOwn);
    Unroll(graph, walks.old, walks.oldKeys, length);
    Unroll(graph, walks.now, walks.newKeys, length);
    std::vector<Edit> unrolled;
    FindEditScript(walks.oldKeys, walks.newKeys, unrolled);
    while (!unrolled.empty() && ((unrolled.back().kind == EditKind::Deleted && unrolled.back().oldIndex >= oldOwn) ||
                                 (unrolled.back().kind == EditKind::Added && unrolled.back().newIndex >= newOwn)))
        unrolled.pop_back();
    const std::size_t changes = ChangesOf(unrolled);
    if (changes > 0 && changes < ChangesOf(script)) {
        script = std::move(unrolled);
        walks.oldAlike = walks.newAlike = length;
        return;
    }
    walks.old.resize(oldOwn);
    walks.now.resize(newOwn);
    walks.oldKeys.resize(oldOwn);
    walks.newKeys.resize(newOwn);
}

// Walks of the same instructions that never run the same code again
// differ in where they loop back: then their last steps, the GOTOs or the
// instructions that fall into code met before, are the change.
void MarkLoopsThatDiffer(const EventWalks& walks, std::vector<Edit>& script)
{
    if (walks.alike || script.empty()) return;
    for (const Edit& edit : script)
        if (edit.kind != EditKind::Common) return;
    const Edit last = script.back();
    script.back() = {EditKind::Deleted, last.oldIndex, last.newIndex};
    script.push_back({EditKind::Added, last.oldIndex + 1, last.newIndex});
}

// The edit script of an event's walks: up to where they run the same code
// for ever, and then as many common steps as the context after a change
// can show. It takes the memory of `spent`.
std::vector<Edit> FindEventScript(const CodeGraph& graph, EventWalks& walks, std::vector<Edit>&& spent)
{
    std::vector<Edit> script = std::move(spent);
    FindEditScript(walks.oldKeys, walks.newKeys, script);
    // The walk of an empty side has no loop to run round again.
    const bool bothRun = !walks.old.empty() && !walks.now.empty();
    if (bothRun && !walks.alike && walks.old.size() != walks.now.size()) TryUnrolled(graph, walks, script);
    MarkLoopsThatDiffer(walks, script);
    // Within each run of changes the deletions come first, as diff shows them.
    for (auto run = script.begin(); run != script.end();) {
        auto isChange = [](const Edit& edit) { return edit.kind != EditKind::Common; };
        run = std::find_if(run, script.end(), isChange);
        const auto end = std::find_if_not(run, script.end(), isChange);
        std::stable_partition(run, end, [](const Edit& edit) { return edit.kind == EditKind::Deleted; });
        run = end;
    }
    for (std::size_t i = walks.oldAlike, j = walks.newAlike;
         i < walks.old.size() && j < walks.now.size() && i < walks.oldAlike + ContextSteps; ++i, ++j)
        script.push_back({EditKind::Common, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
    return script;
}


// The label that a side's file gives the block that `offset` lies in (the
// last label at or before it), and its offset; none before every label.
const std::pair<ImageOffset, std::string>* BlockLabel(const SideView& view, ImageOffset offset)
{
    const auto& labels = view.places.labels;
    auto after = std::upper_bound(labels.begin(), labels.end(), offset,
                                  [](ImageOffset value, const auto& label) { return value < label.first; });
    return after == labels.begin() ? nullptr : &*(after - 1);
}

// A GOTO's target as its side's file names it: the first label there.
std::string TargetName(const SideView& view, ImageOffset target)
{
    const auto& labels = view.places.labels;
    auto first = std::lower_bound(labels.begin(), labels.end(), target,
                                  [](const auto& label, ImageOffset value) { return label.first < value; });
    return first != labels.end() && first->first == target ? first->second : "#" + HexOffset(target);
}

// How many instructions of its block stand before the one at `offset`.
std::size_t StepsIntoBlock(const SideView& view, const std::vector<std::uint8_t>& image, ImageOffset block,
                           ImageOffset offset)
{
    if (view.isSource) {
        const auto& lines = view.places.lines;
        auto firstOf = [&](ImageOffset at) {
            return std::lower_bound(lines.begin(), lines.end(), at,
                                    [](const auto& line, ImageOffset value) { return line.first < value; });
        };
        return static_cast<std::size_t>(firstOf(offset) - firstOf(block));
    }
    // A block label inside an instruction (a jump into its operands) may
    // lead over bytes that are no instruction: the count stops there.
    std::size_t steps = 0;
    for (std::size_t at = block; at < offset && IsOpcode(image[at]); at += InstructionLength(image[at])) ++steps;
    return steps;
}

// Where a side's step stands in its file, as a heading shows it: a
// source's file name and line (`lineLength` the bytes of the two, `line`
// the line), an image's name and offset; then the block's label and the
// step into it.
struct StepPlace {
    std::string text;
    std::size_t lineLength = 0;  // none: no line named
    std::uint64_t line = 0;
};

StepPlace PlaceOf(const ScriptPair& pair, const SideView& view, Side side, NodeId node)
{
    const ImageOffset offset = pair.graph.offsets[static_cast<std::size_t>(node)];
    StepPlace place{view.name};
    if (view.isSource) {
        const auto& lines = view.places.lines;
        auto line = std::lower_bound(lines.begin(), lines.end(), offset,
                                     [](const auto& entry, ImageOffset value) { return entry.first < value; });
        if (line != lines.end() && line->first == offset) {
            place.text += ":" + std::to_string(line->second);
            place.lineLength = place.text.size();
            place.line = line->second;
        }
    } else {
        place.text += " " + HexOffset(offset);
    }
    if (const auto* label = BlockLabel(view, offset)) {
        place.text += " " + label->second;
        const std::size_t steps = StepsIntoBlock(view, ImageOf(pair, side), label->first, offset);
        if (steps > 0) place.text += "+" + std::to_string(steps);
    }
    return place;
}

// An instruction as the listing shows it; a GOTO names its target as the
// side's file does.
std::string InstructionText(const ScriptPair& pair, const SideView& view, NodeId node)
{
    const CodeNode& code = pair.graph.nodes[node];
    const Opcode op = OpcodeOfKey(code.key);
    std::string text;
    const std::array<std::uint8_t, 2> operands = {OperandOfKey(code.key, 0), OperandOfKey(code.key, 1)};
    AppendListedInstruction(text, op, std::span(operands).first(OperandCounts[op]));
    if (op == GotoOpcode) text += TargetName(view, pair.graph.offsets[static_cast<std::size_t>(code.next)]);
    return text;
}

constexpr std::string_view Red = "\x1b[31m";
constexpr std::string_view Green = "\x1b[32m";

void WriteStyled(TextOutput& out, const ReportStyle& style, std::string_view colour, const std::string& line)
{
    if (!style.colour) {
        WriteLine(out, line);
        return;
    }
    WriteLine(out, std::string(colour) + line + std::string(PlainText));
}

struct EventReport {
    const ScriptPair& pair;
    const SideViews& views;
    const ReportStyle& style;
    TextOutput& out;
    std::vector<ReportPlace>& places;
};

// One line of the script: a common line shows both sides' GOTO targets
// where their files name them differently.
void PrintEdit(const EventReport& report, const EventWalks& walks, const Edit& edit)
{
    const SideView& oldView = *report.views[0];
    const SideView& newView = *report.views[1];
    // Each side that has a step in the line has it in its walk.
    assert(edit.kind == EditKind::Added || edit.oldIndex < walks.old.size());
    assert(edit.kind == EditKind::Deleted || edit.newIndex < walks.now.size());
    switch (edit.kind) {
    case EditKind::Deleted:
        WriteStyled(report.out, report.style, Red, "-" + InstructionText(report.pair, oldView, walks.old[edit.oldIndex]));
        return;
    case EditKind::Added:
        WriteStyled(report.out, report.style, Green, "+" + InstructionText(report.pair, newView, walks.now[edit.newIndex]));
        return;
    case EditKind::Common: break;
    }
    const std::string oldText = InstructionText(report.pair, oldView, walks.old[edit.oldIndex]);
    const std::string newText = InstructionText(report.pair, newView, walks.now[edit.newIndex]);
    if (oldText == newText) {
        WriteLine(report.out, " " + oldText);
        return;
    }
    const NodeId target = report.pair.graph.nodes[walks.now[edit.newIndex]].next;
    WriteLine(report.out, " " + oldText + " | " + TargetName(newView, report.pair.graph.offsets[static_cast<std::size_t>(target)]));
}

// A side's place in a hunk heading: that of the step at `index` of its
// walk, or of its last step where none follows; an empty side, which has
// no steps, by its name alone.
StepPlace HunkPlace(const EventReport& report, Side side, const std::vector<NodeId>& walk, std::size_t index)
{
    const SideView& view = *report.views[static_cast<int>(side)];
    if (walk.empty()) return {view.name};
    return PlaceOf(report.pair, view, side, walk[std::min(index, walk.size() - 1)]);
}

// A side's line in a heading, `at` bytes into the output, as a place of
// the report.
void KeepPlace(const EventReport& report, Side side, const StepPlace& place, std::size_t at)
{
    if (place.lineLength > 0) report.places.push_back({at, place.lineLength, side, place.line});
}

// The heading of a hunk: the event, then for each side the place of its
// first line in the hunk, or where it has none, of the step that follows.
void PrintHunkHeading(const EventReport& report, std::string_view heading, const EventWalks& walks,
                      std::span<const Edit> hunk)
{
    assert(!hunk.empty());
    auto firstOf = [&](EditKind own, std::uint32_t Edit::*index) -> std::size_t {
        for (const Edit& edit : hunk)
            if (edit.kind == own || edit.kind == EditKind::Common) return edit.*index;
        return hunk.front().*index;
    };
    const StepPlace oldPlace = HunkPlace(report, Side::Old, walks.old, firstOf(EditKind::Deleted, &Edit::oldIndex));
    const StepPlace newPlace = HunkPlace(report, Side::New, walks.now, firstOf(EditKind::Added, &Edit::newIndex));
    const std::string lead = std::string(heading) + ": ", between = " | ";
    const std::size_t lineStart =
        report.out.handedOn + report.out.text.size() + (report.style.colour ? BoldText.size() : 0);
    KeepPlace(report, Side::Old, oldPlace, lineStart + lead.size());
    KeepPlace(report, Side::New, newPlace, lineStart + lead.size() + oldPlace.text.size() + between.size());
    WriteStyled(report.out, report.style, BoldText, lead + oldPlace.text + between + newPlace.text);
}

// Every change of the script with up to three common lines around it;
// changes with at most twice that many common lines between them are one
// hunk.
void PrintHunks(const EventReport& report, std::string_view heading, const EventWalks& walks,
                const std::vector<Edit>& script)
{
    std::vector<std::size_t> changes;
    for (std::size_t at = 0; at < script.size(); ++at)
        if (script[at].kind != EditKind::Common) changes.push_back(at);
    for (std::size_t c = 0; c < changes.size();) {
        std::size_t last = c;
        while (last + 1 < changes.size() && changes[last + 1] - changes[last] - 1 <= 2 * ContextSteps) ++last;
        const std::size_t begin = changes[c] >= ContextSteps ? changes[c] - ContextSteps : 0;
        const std::size_t end = std::min(script.size(), changes[last] + 1 + ContextSteps);
        PrintHunkHeading(report, heading, walks, std::span<const Edit>(script).subspan(begin, end - begin));
        for (std::size_t at = begin; at < end; ++at) PrintEdit(report, walks, script[at]);
        c = last + 1;
    }
}

// What the report of one event leaves for the next to reuse.
struct SpentEvent {
    EventWalks walks;
    std::vector<Edit> script;
};

void PrintEventDifference(const EventReport& report, std::string_view heading, EventStarts starts, WalkMarks& marks,
                          SpentEvent& spent)
{
    EventWalks walks = WalkEvent(report.pair.graph, starts, marks, std::move(spent.walks));
    std::vector<Edit> script = FindEventScript(report.pair.graph, walks, std::move(spent.script));
    PrintHunks(report, heading, walks, script);
    spent = {std::move(walks), std::move(script)};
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

}  // namespace

ScriptPair PairScripts(ListedImage oldImage, ListedImage newImage)
{
    ScriptPair pair{{oldImage.bytes, newImage.bytes}, {}};
    std::size_t bytes = 0;
    for (const std::vector<std::uint8_t>* image : pair.images) bytes += image == nullptr ? 0 : image->size();
    // At most a node for every byte of each image, so the nodes never move.
    pair.graph.nodes.reserve(bytes);
    pair.graph.offsets.reserve(pair.graph.nodes.capacity());
    if (HasScript(pair, Side::Old)) AddImageCode(pair.graph, Side::Old, oldImage);
    if (HasScript(pair, Side::New)) AddImageCode(pair.graph, Side::New, newImage);
    ClassifyCode(pair.graph);
    return pair;
}

ScriptDifferences FindDifferences(const ScriptPair& pair)
{
    const std::array<ImageOffset, UnitCount> oldPrograms = ProgramsOf(pair, Side::Old);
    const std::array<ImageOffset, UnitCount> newPrograms = ProgramsOf(pair, Side::New);
    // Units share programs, and lose or gain partners, only between two
    // scripts that have programs.
    const bool bothHavePrograms = HasScript(pair, Side::Old) && HasScript(pair, Side::New);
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
        for (UnitId unit = 0; unit < UnitCount && bothHavePrograms; ++unit) {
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
        if (const EventStarts starts = GlobalEventStarts(pair, global);
            ClassOf(pair, starts.old) != ClassOf(pair, starts.now))
            differences.globals.push_back(global);
    return differences;
}

std::vector<ReportPlace> PrintDifferences(const ScriptPair& pair, const ScriptDifferences& differences,
                                          const SideViews& views, const ReportStyle& style, TextOutput& out)
{
    std::vector<ReportPlace> places;
    const EventReport report{pair, views, style, out, places};
    // Only a report that shows code walks it.
    const bool walked = !differences.groups.empty() || !differences.globals.empty();
    WalkMarks marks(walked ? pair.graph.nodes.size() : 0);
    SpentEvent spent;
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
            PrintEventDifference(report, heading, UnitEventStarts(pair, unit, slot), marks, spent);
        }
        WriteLine(out);
    }
    for (int global : differences.globals) {
        PrintEventDifference(report, "Global event " + std::to_string(global),
                             GlobalEventStarts(pair, global), marks, spent);
        WriteLine(out);
    }
    if (units == 0 && events == 0) {
        WriteLine(out, "the scripts say the same");
        return places;
    }
    WriteLine(out, CountedText(units, "unit") + " and " + CountedText(events, "event") + " differ");
    return places;
}

SideView ImageView(std::string name, const std::vector<std::uint8_t>& image)
{
    SideView view{std::move(name), false, {}};
    for (const OffsetEntry& entry : ListingLabels(image))
        view.places.labels.emplace_back(entry.Offset, MakeLabel(LabelPrefix(entry.Kind), entry.Offset));
    return view;
}

std::vector<std::string> ListingGaps(const ScriptPair& pair, Side side)
{
    if (!HasScript(pair, side)) return {};  // no code, so none that a listing would lose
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
        gaps.push_back(CountedText(unreached, "byte") + " of the last 16 " + (unreached == 1 ? "is" : "are") +
                       " reached by no event (from " + HexOffset(firstUnreached) + " on)");
    return gaps;
}

}  // namespace zelt
