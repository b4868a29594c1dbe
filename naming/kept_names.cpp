#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

#include "code_graph.hpp"
#include "naming.hpp"
#include "naming_rules.hpp"
#include "source_model.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

bool IsBlankText(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The comments of a line of the old source: the comment lines right above
// it (up to an empty line or a line of code), and its comment from its ';'.
LineComments CommentsOf(const SourceModel& model, std::uint32_t line)
{
    LineComments comments;
    std::uint32_t first = line;
    while (first > 0 && model.lines[first - 1].kind == LineKind::Blank &&
           !IsBlankText(TextOf(model, model.lines[first - 1].whole)))
        --first;
    for (std::uint32_t above = first; above < line; ++above)
        comments.above.emplace_back(TextOf(model, model.lines[above].whole));
    const ModelLine& at = model.lines[line];
    const std::string_view behind = TextOf(model, {at.code.end, at.whole.end});
    if (const std::size_t start = behind.find(';'); start != std::string_view::npos) {
        comments.atEnd = behind.substr(start);
    }
    return comments;
}

// Counts the comments kept for a line: none of them when the old line
// said no more than the listing says anyway (`own`, behind a unit's or
// event's line). False when none are left.
bool CountKept(KeptNames& kept, LineComments& comments, std::string_view own)
{
    if (comments.atEnd == own) comments.atEnd.clear();
    const std::size_t count = comments.above.size() + (comments.atEnd.empty() ? 0 : 1);
    kept.keptComments += count;
    return count > 0;
}

void Keep(KeptNames& kept, ByOffset<LineComments>& list, ImageOffset offset, LineComments comments,
          std::string_view own = {})
{
    if (CountKept(kept, comments, own)) list.emplace_back(offset, std::move(comments));
}

// What the old source says, by the offsets of its image.
struct OldSource {
    SourceModel model;
    std::vector<std::uint8_t> image;
    std::vector<std::uint32_t> instructionLine;  // by offset: the line of the instruction there, or NoIndex
    std::vector<std::uint32_t> programLine;      // by offset: the label line of the program there, or NoIndex
    std::array<std::uint32_t, UnitCount> unitLine{};
    // By program offset: its event lines by slot.
    std::unordered_map<ImageOffset, std::array<std::uint32_t, EventSlotCount>> eventLines;
};

void MapOldLines(OldSource& old)
{
    old.instructionLine.assign(OffsetSpace, NoIndex);
    old.programLine.assign(OffsetSpace, NoIndex);
    old.unitLine.fill(NoIndex);
    std::uint32_t program = NoIndex;  // the label line above
    for (std::uint32_t line = 0; line < old.model.lines.size(); ++line) {
        const ModelLine& at = old.model.lines[line];
        switch (at.kind) {
        case LineKind::Instruction: old.instructionLine[at.address] = line; break;
        case LineKind::UnitLine:
            if (at.number >= 0 && old.unitLine[at.number] == NoIndex) old.unitLine[at.number] = line;
            break;
        case LineKind::ProgramLabel:
            if (old.programLine[at.address] == NoIndex) old.programLine[at.address] = line;
            program = line;
            break;
        case LineKind::EventLine:
            if (program != NoIndex && at.number >= 0) {
                auto [entry, added] = old.eventLines.try_emplace(old.model.lines[program].address);
                if (added) entry->second.fill(NoIndex);
                if (entry->second[at.number] == NoIndex) entry->second[at.number] = line;
            }
            break;
        default: break;
        }
    }
}

// The old source's labelled blocks that its events reach, in the order of
// the text: the first label line of an offset, with the comment lines
// above all label lines there.
struct OldBlock {
    std::uint32_t line = 0;
    LineComments comments;
    std::int32_t codeClass = -1;
    bool paired = false;
};

std::vector<OldBlock> OldBlocksOf(const OldSource& old, const CodeGraph& graph)
{
    std::vector<OldBlock> blocks;
    const std::vector<ModelLine>& lines = old.model.lines;
    for (std::uint32_t line = 0; line < lines.size(); ++line) {
        if (lines[line].kind != LineKind::BlockLabel) continue;
        const NodeId node = graph.nodeAt[static_cast<int>(Side::Old)][lines[line].address];
        if (node == NoNode) continue;
        OldBlock block{line, CommentsOf(old.model, line), graph.nodes[node].codeClass, false};
        // Further labels of the same offset give their comments to the first.
        while (line + 1 < lines.size() && lines[line + 1].kind == LineKind::BlockLabel &&
               lines[line + 1].address == lines[line].address) {
            LineComments more = CommentsOf(old.model, ++line);
            block.comments.above.insert(block.comments.above.end(), more.above.begin(), more.above.end());
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

constexpr std::size_t NoBlock = SIZE_MAX;

// By offset of the image's blocks: the old block whose label each keeps.
// Code that runs the same may stand in several blocks of each side (two
// loops of one WAIT): a block pairs first with the old block of its own
// name by meaning, which an edit elsewhere leaves as it is, the rest in
// the order of their offsets.
std::vector<std::size_t> PairBlocks(const OldSource& old, const std::vector<std::uint8_t>& image,
                                    const std::vector<OffsetEntry>& blocks, const CodeGraph& graph,
                                    std::vector<OldBlock>& oldBlocks)
{
    std::vector<std::size_t> pairs(OffsetSpace, NoBlock);
    auto classOf = [&](Side side, ImageOffset offset) { return graph.nodes[NodeAt(graph, side, offset)].codeClass; };
    std::vector<std::size_t> oldAt(OffsetSpace, NoBlock);
    std::unordered_map<std::int32_t, std::deque<std::size_t>> byClass;
    for (std::size_t at = 0; at < oldBlocks.size(); ++at) {
        oldAt[old.model.lines[oldBlocks[at].line].address] = at;
        byClass[oldBlocks[at].codeClass].push_back(at);
    }
    std::unordered_map<std::string, ImageOffset> oldByMeaning;
    for (auto& [offset, name] : NamesByMeaning(old.image).blocks) oldByMeaning.emplace(std::move(name), offset);
    auto pair = [&](ImageOffset block, std::size_t match) {
        pairs[block] = match;
        oldBlocks[match].paired = true;
    };
    for (const auto& [offset, name] : NamesByMeaning(image).blocks) {
        const auto found = oldByMeaning.find(name);
        if (found == oldByMeaning.end()) continue;
        const std::size_t match = oldAt[found->second];
        if (match != NoBlock && oldBlocks[match].codeClass == classOf(Side::New, offset)) pair(offset, match);
    }
    for (const OffsetEntry& block : blocks) {
        if (pairs[block.Offset] != NoBlock) continue;
        const auto found = byClass.find(classOf(Side::New, block.Offset));
        if (found == byClass.end()) continue;
        std::deque<std::size_t>& candidates = found->second;
        while (!candidates.empty() && oldBlocks[candidates.front()].paired) candidates.pop_front();
        if (candidates.empty()) continue;
        pair(block.Offset, candidates.front());
        candidates.pop_front();
    }
    return pairs;
}

// A kept block's instructions take the comments of the old block's, which
// run the same from the same distance on, up to its GOTO or the next block.
void KeepInstructionComments(const OldSource& old, const std::vector<std::uint8_t>& image, const std::vector<bool>& isBlock,
                             ImageOffset block, ImageOffset oldBlock, KeptNames& kept)
{
    for (std::size_t offset = block;;) {
        const std::uint32_t line = old.instructionLine[oldBlock + (offset - block)];
        if (line != NoIndex)
            Keep(kept, kept.names.instructionLines, static_cast<ImageOffset>(offset), CommentsOf(old.model, line));
        const Instruction instruction = DecodeInstruction(image, offset);
        offset += instruction.length;
        if (instruction.op == GotoOpcode || isBlock[offset]) return;
    }
}

void KeepBlocks(const OldSource& old, const std::vector<std::uint8_t>& image, const std::vector<OffsetEntry>& blocks,
                NameSet& taken, KeptNames& kept)
{
    CodeGraph graph;
    AddImageCode(graph, Side::Old, ListedImage{&old.image});
    AddImageCode(graph, Side::New, ListedImage{&image});
    ClassifyCode(graph);
    std::vector<OldBlock> oldBlocks = OldBlocksOf(old, graph);
    const std::vector<std::size_t> pairs = PairBlocks(old, image, blocks, graph, oldBlocks);
    std::vector<bool> isBlock(OffsetSpace, false);
    for (const OffsetEntry& block : blocks) isBlock[block.Offset] = true;
    for (const OffsetEntry& block : blocks) {
        if (pairs[block.Offset] == NoBlock) {
            ++kept.newBlocks;
            continue;
        }
        OldBlock& match = oldBlocks[pairs[block.Offset]];
        const ModelLine& label = old.model.lines[match.line];
        std::string name(TextOf(old.model, label.labelSpan));
        TakeName(taken, name);
        kept.names.blocks.emplace_back(block.Offset, std::move(name));
        ++kept.keptNames;
        Keep(kept, kept.names.blockLines, block.Offset, std::move(match.comments));
        KeepInstructionComments(old, image, isBlock, block.Offset, label.address, kept);
    }
}

// Units keep their lines' comments; a program keeps the name and comments
// of the old program of its first unit, unless a program before it did.
void KeepUnitsAndPrograms(const OldSource& old, const std::vector<std::uint8_t>& image, NameSet& taken, KeptNames& kept)
{
    std::map<ImageOffset, UnitId> firstUnits;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        firstUnits.emplace(ProgramOf(image, unit), unit);
        if (old.unitLine[unit] == NoIndex) continue;
        LineComments comments = CommentsOf(old.model, old.unitLine[unit]);
        if (CountKept(kept, comments, "; " + std::string(UnitNames[unit]))) kept.names.units[unit] = std::move(comments);
    }
    std::vector<bool> used(OffsetSpace, false);
    for (const auto& [program, unit] : firstUnits) {
        const ImageOffset oldProgram = ProgramOf(old.image, unit);
        const std::uint32_t line = old.programLine[oldProgram];
        if (line == NoIndex || used[oldProgram]) continue;
        used[oldProgram] = true;
        const std::string name(TextOf(old.model, old.model.lines[line].labelSpan));
        if (!TakeName(taken, name)) continue;
        kept.names.programs.emplace_back(program, name);
        ++kept.keptNames;
        Keep(kept, kept.names.programLines, program, CommentsOf(old.model, line));
        const auto events = old.eventLines.find(oldProgram);
        if (events == old.eventLines.end()) continue;
        // An event line keeps the comment behind it: above the first stand
        // the names of the program's units, which the listing writes anew.
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot) {
            if (events->second[slot] == NoIndex) continue;
            LineComments comments = CommentsOf(old.model, events->second[slot]);
            comments.above.clear();
            Keep(kept, kept.names.eventLines, static_cast<ImageOffset>(program + 2 * slot), std::move(comments),
                 "; " + std::string(EventNames[slot][1]));
        }
    }
    // Programs whose event pointers overlap give an offset twice: the first keeps it.
    auto& lines = kept.names.eventLines;
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    lines.erase(std::unique(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                lines.end());
}

}  // namespace

int KeepNamesOf(std::string_view oldName, std::string_view oldSource, const std::vector<std::uint8_t>& image,
                KeptNames& kept, TextOutput& out)
{
    OldSource old;
    // The old source's warnings are its own, which this run does not show.
    TextOutput assembly;
    AssemblyResult assembled = AssembleSource(oldSource, assembly);
    if (assembled.exitCode != 0) {
        ForwardMessage(out, assembly);
        out.notes.insert(out.notes.end(), assembly.notes.begin(), assembly.notes.end());
        return 1;
    }
    if (std::optional<ListingStop> stop = FindListingStop(assembled.image)) {
        WriteErrorMessage(out, "Error: " + std::string(oldName) + " assembles to an image that does not list.");
        out.notes.push_back(stop->message);
        return 1;
    }
    old.image = std::move(assembled.image);
    old.model = AnalyzeSource(std::string(oldSource));
    MapOldLines(old);

    kept = {};
    NameSet taken = MakeNameSet();
    const std::vector<OffsetEntry> blocks = ListingLabels(image);
    KeepUnitsAndPrograms(old, image, taken, kept);
    KeepBlocks(old, image, blocks, taken, kept);
    NameTheRest(image, blocks, taken, kept.names);
    return 0;
}

std::string KeptNamesNote(std::string_view oldName, const KeptNames& kept)
{
    auto counted = [](std::size_t count, std::string_view one, std::string_view many) {
        return CountText(count) + " " + std::string(count == 1 ? one : many);
    };
    return "kept " + counted(kept.keptNames, "name", "names") + " and " + counted(kept.keptComments, "comment", "comments") +
           " of " + std::string(oldName) + "; " + counted(kept.newBlocks, "block is", "blocks are") + " new";
}

}  // namespace zelt
