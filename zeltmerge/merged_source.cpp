#include "merged_source.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "conflict_markers.hpp"
#include "naming.hpp"
#include "zeltlist.hpp"

namespace zelt {

namespace {

constexpr std::size_t NoLine = std::numeric_limits<std::size_t>::max();

// A line of the EVENTS section: an instruction of the merged code, with
// the label line in front of it where one is needed.
struct CodeLine {
    std::uint32_t key = 0;
    std::size_t jump = NoLine;  // where a GOTO leads: a line, or a slot of `Emission::resolved`
    bool jumpResolved = false;  // `jump` is a slot still to be looked up
    bool labelled = false;
    LabelKind kind = LabelKind::Label;
    int conflict = -1;  // the first line of a conflict's side: it carries the conflict's label
    int global = -1;    // the first line of a global event's piece
    NodeId node = NoNode;  // the code it writes, for its side's name and comments
};

// A marker line in front of the code line `before`.
struct MarkerAt {
    std::size_t before = 0;
    ConflictMarker marker = ConflictMarker::Ours;
    int conflict = -1;
};

// Which code is written, and where: the nodes of the merged code that the
// events reach, each run written once where its side's image has it; code
// that runs what written code runs is not written again, but its entry
// leads to the written code of its class.
struct Emission {
    const MergedScript& merged;
    std::vector<bool> emitted;
    std::vector<bool> labelled;
    std::vector<LabelKind> kinds;
    std::vector<NodeId> home;            // per class: the written node of that class
    std::vector<std::size_t> jumpSlot;   // per GOTO node written: its slot in `resolved`
    std::vector<NodeId> resolved;        // what each entry leads to
    struct Entry {
        NodeId node;
        std::size_t slot;
    };
    std::array<std::vector<Entry>, 4> pending;  // by the rank of the node entered
    std::array<std::size_t, 4> taken{};
};

const CodeNode& NodeOf(const Emission& run, NodeId node) { return run.merged.code.nodes[static_cast<std::size_t>(node)]; }

std::size_t ClassIndex(const Emission& run, NodeId node) { return static_cast<std::size_t>(NodeOf(run, node).codeClass); }

bool IsGotoNode(const Emission& run, NodeId node) { return NodeOf(run, node).key == GotoOpcode; }

std::size_t Enqueue(Emission& run, NodeId node)
{
    const std::size_t slot = run.resolved.size();
    run.resolved.push_back(NoNode);
    run.pending[static_cast<std::size_t>(RankOfNode(run.merged, node))].push_back({node, slot});
    return slot;
}

// Marks a node written; the first written node of a class is its home,
// unless it stays without one (`homeless`).
void MarkWritten(Emission& run, NodeId node, bool homeless = false)
{
    run.emitted[static_cast<std::size_t>(node)] = true;
    NodeId& home = run.home[ClassIndex(run, node)];
    if (home == NoNode && !homeless) home = node;
    if (IsGotoNode(run, node)) run.jumpSlot[static_cast<std::size_t>(node)] = Enqueue(run, NodeOf(run, node).next);
}

// The node that an entry leads to: the home of its class, or the node
// itself, written with the run that follows it up to its GOTO.
NodeId Enter(Emission& run, NodeId node)
{
    if (const NodeId home = run.home[ClassIndex(run, node)]; home != NoNode) {
        run.labelled[static_cast<std::size_t>(home)] = true;
        return home;
    }
    for (NodeId at = node; !run.emitted[static_cast<std::size_t>(at)]; at = NodeOf(run, at).next) {
        MarkWritten(run, at);
        if (IsGotoNode(run, at)) break;
    }
    run.labelled[static_cast<std::size_t>(node)] = true;
    return node;
}

// Entries are taken ours first, so that code all sides run is written as
// ours has it.
void EnterAll(Emission& run)
{
    for (;;) {
        std::size_t rank = 0;
        while (rank < run.pending.size() && run.taken[rank] == run.pending[rank].size()) ++rank;
        if (rank == run.pending.size()) return;
        const Emission::Entry entry = run.pending[rank][run.taken[rank]++];
        run.resolved[entry.slot] = Enter(run, entry.node);
    }
}

struct Layout {
    std::vector<CodeLine> lines;
    std::vector<MarkerAt> markers;
    std::vector<std::size_t> lineOfNode;  // per node written in the main code
};

CodeLine LineOf(const Emission& run, NodeId node)
{
    CodeLine line;
    line.key = NodeOf(run, node).key;
    line.node = node;
    line.labelled = run.labelled[static_cast<std::size_t>(node)];
    line.kind = run.kinds[static_cast<std::size_t>(node)];
    if (IsGotoNode(run, node)) {
        line.jump = run.jumpSlot[static_cast<std::size_t>(node)];
        line.jumpResolved = true;
    }
    return line;
}

void AddNodeLine(Layout& layout, const Emission& run, NodeId node)
{
    layout.lineOfNode[static_cast<std::size_t>(node)] = layout.lines.size();
    layout.lines.push_back(LineOf(run, node));
}

// Ours, theirs and the base by the offsets of their images, then the new
// code in the order it was made.
void LayOutMainCode(Layout& layout, const Emission& run)
{
    const MergedScript& merged = run.merged;
    for (const int side : {1, 2, 0}) {
        std::vector<NodeId> nodes;
        for (NodeId node = merged.sideNodes[static_cast<std::size_t>(side)]; node < merged.sideNodes[static_cast<std::size_t>(side) + 1]; ++node)
            if (run.emitted[static_cast<std::size_t>(node)]) nodes.push_back(node);
        std::sort(nodes.begin(), nodes.end(), [&](NodeId a, NodeId b) {
            return merged.code.offsets[static_cast<std::size_t>(a)] < merged.code.offsets[static_cast<std::size_t>(b)];
        });
        for (NodeId node : nodes) AddNodeLine(layout, run, node);
    }
    for (NodeId node = merged.sideNodes[3]; node < merged.regionNodes; ++node)
        if (run.emitted[static_cast<std::size_t>(node)]) AddNodeLine(layout, run, node);
}

// One side of a conflicting event: its code from the event's start up to
// its first GOTO, which leads back into these lines or to code written
// outside the conflict, where the rest of the side's code stands among the
// code of the clean events. Its lines are its own, so that deleting the
// other sides leaves it whole, and the conflict takes no more lines than
// the runs that start its events: code that the sides' events go on to
// is written once, however many conflicts reach it.
void LayOutConflictSide(Layout& layout, Emission& run, NodeId start, int conflict)
{
    const std::size_t first = layout.lines.size();
    std::unordered_map<NodeId, std::size_t> lineOf;
    NodeId node = start;
    for (; !IsGotoNode(run, node); node = NodeOf(run, node).next) {
        lineOf.emplace(node, layout.lines.size());
        layout.lines.push_back({NodeOf(run, node).key});
        layout.lines.back().node = node;
    }
    CodeLine jump{GotoOpcode};
    jump.node = node;
    const NodeId target = NodeOf(run, node).next;
    if (const auto found = lineOf.find(target); found != lineOf.end()) {
        jump.jump = found->second;
        layout.lines[found->second].labelled = true;
    } else if (target == node) {
        jump.jump = layout.lines.size();
    } else {
        jump.jump = Enqueue(run, target);
        jump.jumpResolved = true;
    }
    layout.lines.push_back(jump);
    layout.lines[first].labelled = true;
    layout.lines[first].conflict = conflict;
}

// A conflict's side whose run up to its first GOTO is longer than a
// conflict is shown in full.
constexpr std::size_t LongestConflictRun = 64;

bool RunIsLong(const Emission& run, NodeId start)
{
    std::size_t steps = 1;
    for (NodeId node = start; !IsGotoNode(run, node) && steps <= LongestConflictRun; node = NodeOf(run, node).next) ++steps;
    return steps > LongestConflictRun;
}

// The piece of the last 16 bytes that a side gives a global event: its
// code from the start as it runs on, up to the piece's size or its GOTO.
void LayOutConflictPiece(Layout& layout, Emission& run, NodeId start, std::size_t global, int conflict)
{
    const std::size_t end = global + 1 < GlobalEventOffsets.size() ? GlobalEventOffsets[global + 1] : GlobalAreaSize;
    const std::size_t size = end - GlobalEventOffsets[global];
    const std::size_t first = layout.lines.size();
    std::size_t bytes = 0;
    for (NodeId node = start; bytes < size; node = NodeOf(run, node).next) {
        CodeLine line;
        line.key = NodeOf(run, node).key;
        line.node = node;
        bytes += static_cast<std::size_t>(InstructionLength(OpcodeOfKey(line.key)));
        if (IsGotoNode(run, node)) {
            line.jump = Enqueue(run, NodeOf(run, node).next);
            line.jumpResolved = true;
        }
        layout.lines.push_back(line);
        if (IsGotoNode(run, node)) break;
    }
    layout.lines[first].labelled = true;
    layout.lines[first].kind = LabelKind::Global;
    layout.lines[first].conflict = conflict;
    layout.lines[first].global = static_cast<int>(global);
}

void AddMarker(Layout& layout, ConflictMarker marker, int conflict)
{
    layout.markers.push_back({layout.lines.size(), marker, conflict});
}

// The three sides of a conflict between its markers, each laid out by `side`.
template <typename LayOutSide>
void LayOutConflict(Layout& layout, int conflict, LayOutSide side)
{
    AddMarker(layout, ConflictMarker::Ours, conflict);
    side(MergeSide::Ours);
    AddMarker(layout, ConflictMarker::Base, conflict);
    side(MergeSide::Base);
    AddMarker(layout, ConflictMarker::Theirs, conflict);
    side(MergeSide::Theirs);
    AddMarker(layout, ConflictMarker::End, conflict);
}

// The lines of the last 16 bytes: each global event's piece, or a
// conflict's three. Laid out before the code is entered, as a piece's
// GOTOs are entries; placed behind all other code.
Layout LayOutRegion(Emission& run)
{
    const MergedScript& merged = run.merged;
    Layout region;
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global) {
        const MergedEvent& event = merged.globals[global];
        if (event.conflict < 0) {
            const std::vector<NodeId>& piece = merged.region[global];
            // Only the starts: code that an event runs elsewhere is
            // written where its side has it, not inside a global piece.
            for (NodeId node : piece) MarkWritten(run, node, node != piece.front());
            run.labelled[static_cast<std::size_t>(piece.front())] = true;
            run.kinds[static_cast<std::size_t>(piece.front())] = LabelKind::Global;
            continue;
        }
        const MergeConflict& conflict = merged.conflicts[static_cast<std::size_t>(event.conflict)];
        LayOutConflict(region, event.conflict, [&](MergeSide side) {
            LayOutConflictPiece(region, run, conflict.starts[static_cast<std::size_t>(side)], global, event.conflict);
        });
    }
    return region;
}

// Appends the region behind the code: clean pieces from their nodes, the
// conflicts' lines as laid out before, in the order of the global events.
void AppendRegion(Layout& layout, const Emission& run, const Layout& region)
{
    const MergedScript& merged = run.merged;
    std::size_t row = 0, marker = 0;
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global) {
        if (merged.globals[global].conflict < 0) {
            const std::vector<NodeId>& piece = merged.region[global];
            for (NodeId node : piece) AddNodeLine(layout, run, node);
            layout.lines[layout.lineOfNode[static_cast<std::size_t>(piece.front())]].global = static_cast<int>(global);
            continue;
        }
        const int conflict = merged.globals[global].conflict;
        for (; marker < region.markers.size() && region.markers[marker].conflict == conflict; ++marker) {
            for (; row < region.markers[marker].before; ++row) layout.lines.push_back(region.lines[row]);
            AddMarker(layout, region.markers[marker].marker, conflict);
        }
    }
}

// Appends the conflicts' sides behind the main code, their jumps within a
// side moved along.
void AppendSections(Layout& layout, const Layout& sections)
{
    const std::size_t base = layout.lines.size();
    for (CodeLine line : sections.lines) {
        if (line.jump != NoLine && !line.jumpResolved) line.jump += base;
        layout.lines.push_back(line);
    }
    for (MarkerAt marker : sections.markers) {
        marker.before += base;
        layout.markers.push_back(marker);
    }
}

struct Writer {
    std::string text;
    std::uint64_t lines = 0;
};

void Put(Writer& writer, std::string_view line)
{
    writer.text += line;
    writer.text += "\r\n";
    ++writer.lines;
}

std::string MarkerLine(ConflictMarker marker, std::size_t length)
{
    const ConflictMarkerRow& row = ConflictMarkers[static_cast<std::size_t>(marker)];
    std::string line(length, row.sign);
    if (!row.side.empty()) line += " " + std::string(row.side);
    return line;
}

std::string UnitList(const std::vector<UnitId>& units)
{
    std::string text;
    for (UnitId unit : units) {
        if (!text.empty()) text += ", ";
        text += "U" + std::to_string(unit) + " " + std::string(UnitNames[unit]);
    }
    return text;
}

std::string SharingText(const std::vector<UnitId>& partners)
{
    return partners.empty() ? "runs a program of its own" : "shares its program with " + UnitList(partners);
}

// The names of the labels, by the offsets the lines take as the source
// stands, as a listing names them. All sides of a conflict carry one name
// at their first lines, that of ours; a global event's piece the name of
// its place behind the start of the last 16 bytes, whichever side of a
// conflict before it is kept.
std::vector<std::string> NameLabels(const Layout& layout, std::size_t eventsStart, std::size_t regionStart,
                                    std::vector<std::string>& conflictNames)
{
    std::vector<std::string> names(layout.lines.size());
    std::size_t offset = eventsStart;
    std::size_t regionOffset = 0;
    for (std::size_t at = 0; at < layout.lines.size(); ++at) {
        const CodeLine& line = layout.lines[at];
        if (at == regionStart) regionOffset = offset;
        auto label = [&](LabelKind kind, std::size_t place) {
            return MakeLabel(LabelPrefix(kind), static_cast<ImageOffset>(std::min(place, MaxImageSize)));
        };
        const std::size_t place = line.global >= 0 ? regionOffset + GlobalEventOffsets[static_cast<std::size_t>(line.global)] : offset;
        if (line.conflict >= 0) {
            std::string& name = conflictNames[static_cast<std::size_t>(line.conflict)];
            if (name.empty()) name = label(line.global >= 0 ? LabelKind::Global : LabelKind::Event, place);
            names[at] = name;
        } else if (line.labelled) {
            names[at] = label(line.kind, place);
        }
        offset += static_cast<std::size_t>(InstructionLength(OpcodeOfKey(line.key)));
    }
    return names;
}

// Where a line's name and comments come from: the side whose image holds
// its code, and the offset there; a global event's piece made for the
// merge from ours's place of that event. Nowhere for other new code.
struct Origin {
    const ListingNames* names = nullptr;
    ImageOffset offset = 0;
};

Origin OriginOf(const MergedScript& merged, const SideNames& sides, const CodeLine& line)
{
    if (line.node != NoNode && line.node < merged.sideNodes[3]) {
        const std::size_t side = line.node >= merged.sideNodes[2] ? 2 : line.node >= merged.sideNodes[1] ? 1 : 0;
        return {&sides.sides[side], merged.code.offsets[static_cast<std::size_t>(line.node)]};
    }
    if (line.global >= 0) return {&sides.sides[1], GlobalStartOf(*sides.images[1], static_cast<std::size_t>(line.global))};
    return {};
}

template <class T>
const T* FindAt(const Origin& origin, const ByOffset<T> ListingNames::*list)
{
    return origin.names != nullptr ? FindByOffset(origin.names->*list, origin.offset) : nullptr;
}

// Per class of code, the first node that its side's listing labels, of
// ours, theirs, then the base: a label line whose own code no side
// labels (code the merge enters where another copy of it was labelled)
// takes that name and its comments, as code that runs the same.
std::vector<Origin> LabelledClasses(const MergedScript& merged, const SideNames& sides)
{
    std::vector<Origin> labelled(merged.code.nodes.size());
    for (std::size_t side : {1, 2, 0})
        for (NodeId node = merged.sideNodes[side]; node < merged.sideNodes[side + 1]; ++node) {
            const Origin origin{&sides.sides[side], merged.code.offsets[static_cast<std::size_t>(node)]};
            Origin& first = labelled[static_cast<std::size_t>(merged.code.nodes[static_cast<std::size_t>(node)].codeClass)];
            if (first.names == nullptr && FindAt(origin, &ListingNames::blocks) != nullptr) first = origin;
        }
    return labelled;
}

// Where each line's comments come from, and its label's: its own code's
// place, or where a side labels a copy of that code.
void FindLineOrigins(const MergedScript& merged, const SideNames& sides, const Layout& layout, std::vector<Origin>& lineOrigins,
                     std::vector<Origin>& labelOrigins)
{
    const std::vector<Origin> classes = LabelledClasses(merged, sides);
    for (std::size_t at = 0; at < layout.lines.size(); ++at) {
        const CodeLine& line = layout.lines[at];
        lineOrigins[at] = labelOrigins[at] = OriginOf(merged, sides, line);
        if (FindAt(lineOrigins[at], &ListingNames::blocks) == nullptr && line.node != NoNode)
            labelOrigins[at] = classes[static_cast<std::size_t>(merged.code.nodes[static_cast<std::size_t>(line.node)].codeClass)];
    }
}

// Per unit, whether it comes first among the units of its program.
std::vector<bool> FirstOfPrograms(const std::vector<std::uint8_t>& image)
{
    std::vector<bool> first(UnitCount, false);
    std::unordered_set<ImageOffset> seen;
    for (UnitId unit = 0; unit < UnitCount; ++unit) first[static_cast<std::size_t>(unit)] = seen.insert(ProgramOf(image, unit)).second;
    return first;
}

// A merged program is named as the program of ours, else of theirs, that
// its first unit comes first in, as a kept source names a program.
std::vector<Origin> ProgramOrigins(const MergedScript& merged, const SideNames& sides)
{
    std::array<std::vector<bool>, 3> first;
    for (std::size_t side : {1, 2}) first[side] = FirstOfPrograms(*sides.images[side]);
    std::vector<Origin> origins(merged.programs.size());
    for (std::size_t p = 0; p < merged.programs.size(); ++p) {
        const UnitId unit = merged.programs[p].units.front();
        for (std::size_t side : {2, 1})
            if (first[side][static_cast<std::size_t>(unit)]) origins[p] = {&sides.sides[side], ProgramOf(*sides.images[side], unit)};
    }
    return origins;
}

// The sides' names in place of the offsets' labels wherever a side names
// the line's code, a conflict's label the one of its first line (ours's
// start), all then made unique in the order of their claim: the
// conflicts, the programs, the lines.
void NameBySides(const Layout& layout, const std::vector<Origin>& labelOrigins, const std::vector<Origin>& programOrigins,
                 std::vector<std::string>& programNames, std::vector<std::string>& conflictNames, std::vector<std::string>& names)
{
    auto named = [](const Origin& origin, const std::string& name) {
        const std::string* found = name.empty() ? nullptr : FindAt(origin, &ListingNames::blocks);
        return found != nullptr ? *found : name;
    };
    std::vector<std::string> wanted(conflictNames.size());
    for (std::size_t at = 0; at < layout.lines.size(); ++at)
        if (const int conflict = layout.lines[at].conflict; conflict >= 0 && wanted[static_cast<std::size_t>(conflict)].empty())
            wanted[static_cast<std::size_t>(conflict)] = named(labelOrigins[at], names[at]);
    for (std::size_t p = 0; p < programNames.size(); ++p) {
        const std::string* found = FindAt(programOrigins[p], &ListingNames::programs);
        wanted.push_back(found != nullptr ? *found : programNames[p]);
    }
    for (std::size_t at = 0; at < layout.lines.size(); ++at)
        if (layout.lines[at].conflict < 0) wanted.push_back(named(labelOrigins[at], names[at]));
    const std::vector<std::string> unique = UniqueLabelNames(wanted);
    auto next = unique.begin();
    for (std::string& name : conflictNames) name = *next++;
    for (std::string& name : programNames) name = *next++;
    for (std::size_t at = 0; at < layout.lines.size(); ++at) {
        const int conflict = layout.lines[at].conflict;
        names[at] = conflict >= 0 ? conflictNames[static_cast<std::size_t>(conflict)] : *next++;
    }
}

// A line with the comment lines above it and the comment behind it, as
// the lister writes one; `own` behind it when the modder wrote none.
void PutCommented(Writer& writer, std::string text, const LineComments* comments, std::string_view own = {})
{
    if (comments != nullptr)
        for (const std::string& line : comments->above) Put(writer, line);
    const std::string_view behind = comments != nullptr && !comments->atEnd.empty() ? std::string_view(comments->atEnd) : own;
    if (!behind.empty()) {
        text += '\t';
        text += behind;
    }
    Put(writer, text);
}

// A unit's comments: those of ours's line, else of theirs's.
const LineComments* UnitComments(const SideNames* names, UnitId unit)
{
    if (names == nullptr) return nullptr;
    for (std::size_t side : {1, 2}) {
        const LineComments& comments = names->sides[side].units[static_cast<std::size_t>(unit)];
        if (!comments.above.empty() || !comments.atEnd.empty()) return &comments;
    }
    return nullptr;
}

std::string InstructionLine(const CodeLine& line, const std::vector<std::string>& names)
{
    const Opcode op = OpcodeOfKey(line.key);
    const std::array<std::uint8_t, 2> operands = {OperandOfKey(line.key, 0), OperandOfKey(line.key, 1)};
    std::string text;
    AppendListedInstruction(text, op, std::span(operands).first(OperandCounts[op]));
    if (op == GotoOpcode) text += names[line.jump];
    return text;
}

}  // namespace

MergedSource WriteMergedSource(const MergedScript& merged, std::size_t markerLength, const SideNames* sideNames)
{
    const std::size_t nodes = merged.code.nodes.size();
    Emission run{merged, std::vector<bool>(nodes, false), std::vector<bool>(nodes, false),
                 std::vector<LabelKind>(nodes, LabelKind::Label), std::vector<NodeId>(nodes, NoNode),
                 std::vector<std::size_t>(nodes, NoLine), {}, {}, {}};
    // The last 16 bytes come first, so that an event that runs what a
    // global event runs leads there.
    const Layout region = LayOutRegion(run);
    std::vector<std::array<std::size_t, EventSlotCount>> eventSlots(merged.programs.size());
    for (std::size_t p = 0; p < merged.programs.size(); ++p)
        for (int slot = 0; slot < merged.programs[p].eventCount; ++slot)
            if (const MergedEvent& event = merged.programs[p].events[static_cast<std::size_t>(slot)]; event.conflict < 0)
                eventSlots[p][static_cast<std::size_t>(slot)] = Enqueue(run, event.node);
    // The conflicts' sides, whose GOTOs are entries too. A side whose
    // first run is long is not copied: the event lines of the conflict
    // stand between the markers instead, each naming its side's code,
    // which is written once among the rest, so that events that start
    // one after another in a long run cost that run once, not once each.
    Layout sections;
    std::vector<std::array<std::size_t, 3>> sideEntries(merged.conflicts.size(), {NoLine, NoLine, NoLine});
    for (std::size_t c = 0; c < merged.conflicts.size(); ++c) {
        const MergeConflict& conflict = merged.conflicts[c];
        if (conflict.sharing || conflict.global >= 0) continue;
        if (std::any_of(conflict.starts.begin(), conflict.starts.end(),
                        [&](NodeId start) { return RunIsLong(run, start); })) {
            for (std::size_t side = 0; side < 3; ++side) sideEntries[c][side] = Enqueue(run, conflict.starts[side]);
            continue;
        }
        LayOutConflict(sections, static_cast<int>(c), [&](MergeSide side) {
            LayOutConflictSide(sections, run, conflict.starts[static_cast<std::size_t>(side)], static_cast<int>(c));
        });
    }
    EnterAll(run);
    auto eventNode = [&](std::size_t p, int slot) {
        return run.resolved[eventSlots[p][static_cast<std::size_t>(slot)]];
    };
    auto markEvent = [&](NodeId node) {
        LabelKind& kind = run.kinds[static_cast<std::size_t>(node)];
        kind = std::min(kind, LabelKind::Event);
    };
    for (std::size_t p = 0; p < merged.programs.size(); ++p)
        for (int slot = 0; slot < merged.programs[p].eventCount; ++slot)
            if (merged.programs[p].events[static_cast<std::size_t>(slot)].conflict < 0) markEvent(eventNode(p, slot));
    for (const auto& entries : sideEntries)
        for (std::size_t entry : entries)
            if (entry != NoLine) markEvent(run.resolved[entry]);

    Layout layout;
    layout.lineOfNode.assign(nodes, NoLine);
    LayOutMainCode(layout, run);
    AppendSections(layout, sections);
    const std::size_t regionStart = layout.lines.size();
    AppendRegion(layout, run, region);
    // The GOTOs of the main code and of the conflicting pieces were entries.
    for (CodeLine& line : layout.lines) {
        if (!line.jumpResolved) continue;
        line.jump = layout.lineOfNode[static_cast<std::size_t>(run.resolved[line.jump])];
        line.jumpResolved = false;
    }
    for (std::size_t at = 0; at < layout.lines.size(); ++at)
        if (OpcodeOfKey(layout.lines[at].key) == GotoOpcode) layout.lines[layout.lines[at].jump].labelled = true;

    std::vector<std::string> programNames;
    std::size_t eventsStart = ProgramsOffset;
    for (const MergedProgram& program : merged.programs) {
        programNames.push_back(MakeLabel(ProgramPrefix, static_cast<ImageOffset>(eventsStart)));
        eventsStart += 2 * static_cast<std::size_t>(program.eventCount);
    }
    std::vector<std::string> conflictNames(merged.conflicts.size());
    std::vector<std::string> names = NameLabels(layout, eventsStart, regionStart, conflictNames);
    std::vector<Origin> lineOrigins(layout.lines.size());
    std::vector<Origin> labelOrigins(layout.lines.size());
    std::vector<Origin> programOrigins(merged.programs.size());
    if (sideNames != nullptr) {
        FindLineOrigins(merged, *sideNames, layout, lineOrigins, labelOrigins);
        programOrigins = ProgramOrigins(merged, *sideNames);
        NameBySides(layout, labelOrigins, programOrigins, programNames, conflictNames, names);
    }

    Writer writer;
    MergedSource source;
    source.conflictLines.assign(merged.conflicts.size(), 0);
    auto putMarker = [&](ConflictMarker marker, int conflict) {
        std::uint64_t& line = source.conflictLines[static_cast<std::size_t>(conflict)];
        if (line == 0) line = writer.lines + 1;
        Put(writer, MarkerLine(marker, markerLength));
    };
    std::vector<std::size_t> programOfUnit(UnitCount, 0);
    for (std::size_t p = 0; p < merged.programs.size(); ++p)
        for (UnitId unit : merged.programs[p].units) programOfUnit[static_cast<std::size_t>(unit)] = p;
    Put(writer, "UNITS:");
    Put(writer, "");
    for (UnitId unit = 0; unit < UnitCount; ++unit)
        PutCommented(writer, "\tU" + std::to_string(unit) + "\t" + programNames[programOfUnit[static_cast<std::size_t>(unit)]],
                     UnitComments(sideNames, unit), "; " + std::string(UnitNames[unit]));
    // A sharing conflict says in comments what each side shares; each
    // unit of it has a program of its own meanwhile.
    for (std::size_t c = 0; c < merged.conflicts.size(); ++c) {
        const MergeConflict& conflict = merged.conflicts[c];
        if (!conflict.sharing) continue;
        Put(writer, "");
        for (const auto& [marker, side] : {std::pair{ConflictMarker::Ours, 1}, std::pair{ConflictMarker::Base, 0},
                                           std::pair{ConflictMarker::Theirs, 2}}) {
            putMarker(marker, static_cast<int>(c));
            Put(writer, "; " + UnitList(conflict.units) + " " + SharingText(conflict.partners[static_cast<std::size_t>(side)]));
        }
        putMarker(ConflictMarker::End, static_cast<int>(c));
    }
    Put(writer, "");
    Put(writer, "PROGRAMS:");
    for (std::size_t p = 0; p < merged.programs.size(); ++p) {
        const MergedProgram& program = merged.programs[p];
        Put(writer, "");
        PutCommented(writer, programNames[p] + ":", FindAt(programOrigins[p], &ListingNames::programLines));
        for (int slot = 0; slot < program.eventCount; ++slot) {
            const MergedEvent& event = program.events[static_cast<std::size_t>(slot)];
            const Origin eventOrigin{programOrigins[p].names, static_cast<ImageOffset>(programOrigins[p].offset + 2 * slot)};
            auto eventLine = [&](const std::string& label) {
                PutCommented(writer, "\tE" + std::to_string(slot) + "\t" + label, FindAt(eventOrigin, &ListingNames::eventLines),
                             "; " + std::string(EventNames[static_cast<std::size_t>(slot)][1]));
            };
            if (event.conflict >= 0 && sideEntries[static_cast<std::size_t>(event.conflict)][0] != NoLine) {
                const auto& entries = sideEntries[static_cast<std::size_t>(event.conflict)];
                for (const auto& [marker, side] : {std::pair{ConflictMarker::Ours, 1}, std::pair{ConflictMarker::Base, 0},
                                                   std::pair{ConflictMarker::Theirs, 2}}) {
                    putMarker(marker, event.conflict);
                    eventLine(names[layout.lineOfNode[static_cast<std::size_t>(run.resolved[entries[static_cast<std::size_t>(side)]])]]);
                }
                putMarker(ConflictMarker::End, event.conflict);
                continue;
            }
            const std::string& label = event.conflict >= 0 ? conflictNames[static_cast<std::size_t>(event.conflict)]
                                                           : names[layout.lineOfNode[static_cast<std::size_t>(eventNode(p, slot))]];
            eventLine(label);
        }
    }
    Put(writer, "");
    Put(writer, "EVENTS:");
    std::size_t nextMarker = 0;
    for (std::size_t at = 0; at <= layout.lines.size(); ++at) {
        bool afterMarker = false;
        for (; nextMarker < layout.markers.size() && layout.markers[nextMarker].before == at; ++nextMarker) {
            if (layout.markers[nextMarker].marker == ConflictMarker::Ours) Put(writer, "");
            putMarker(layout.markers[nextMarker].marker, layout.markers[nextMarker].conflict);
            afterMarker = true;
        }
        if (at == layout.lines.size()) break;
        const bool afterEnd = afterMarker && layout.markers[nextMarker - 1].marker == ConflictMarker::End;
        if (!names[at].empty()) {
            if (!afterMarker || afterEnd) Put(writer, "");
            PutCommented(writer, names[at] + ":", FindAt(labelOrigins[at], &ListingNames::blockLines));
        }
        PutCommented(writer, InstructionLine(layout.lines[at], names), FindAt(lineOrigins[at], &ListingNames::instructionLines));
    }
    source.text = std::move(writer.text);
    return source;
}

}  // namespace zelt
