// Hover and completion.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "code_reach.hpp"
#include "language_service.hpp"
#include "source_lines.hpp"

namespace zelt {

namespace {

constexpr std::size_t MostReachersShown = 12;

// The end counts as inside, so a caret right behind the last letter still hits the word: of a span
// 4 to 7, offset 7 is in and 8 is out. An empty span holds no offset.
bool Inside(Span span, std::size_t offset) { return span.begin != span.end && offset >= span.begin && offset <= span.end; }

// A name as written. In Markdown a code span, whose fence is one backtick
// longer than the longest run of backticks in the name, with a blank
// inside it where the name starts or ends with one (the blanks are not
// shown), so the whole name stays in the span.
std::string Code(std::string_view name, HoverFormat format)
{
    if (format == HoverFormat::PlainText) return std::string(name);
    std::size_t longest = 0;
    for (std::size_t at = 0, run = 0; at < name.size(); ++at) {
        run = name[at] == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Two backticks in a row inside the name give longest = 2 and a fence of three.
    const std::string fence(longest + 1, '`');
    const bool padded = !name.empty() && (name.front() == '`' || name.back() == '`');
    // Both sides get the blank even if only one end is a backtick, as Markdown strips the blanks
    // only as a pair.
    const std::string pad = padded ? " " : "";
    return fence + pad + std::string(name) + pad + fence;
}

std::string CommandHover(Opcode op, HoverFormat format)
{
    const CommandRow& row = CommandTable[op];
    std::string text = Code(row.names[2], format) + ", also " + Code(row.names[1], format) + " and " +
                       Code(row.names[0], format) + ": opcode " + std::to_string(op) + ", ";
    // Answered before the general wording, as GOTO's two bytes form one offset and not two values
    // of 0 to 255.
    if (op == GotoOpcode) return text + "2 operand bytes: the offset of the label it jumps to.";
    if (row.operandCount == 0) return text + "no operand bytes.";
    return text + std::to_string(row.operandCount) + (row.operandCount == 1 ? " operand byte" : " operand bytes") +
           ", each 0 to 255.";
}

// The runs of a block: those shown by name, and how many there are in all.
// Only the first MostReachersShown are named, so that a block run by the
// events of many unit lines costs their count, not a string each.
struct Reachers {
    std::vector<std::string> shown;
    std::size_t count = 0;
};

void AddReacher(Reachers& reachers, std::string text)
{
    if (reachers.shown.size() < MostReachersShown) reachers.shown.push_back(std::move(text));
    ++reachers.count;
}

// Every event that runs a block: "Footman (U0) Attack (E4)" for each unit
// of each program whose event line names a block at an event start that
// reaches it, and the global events.
Reachers ReachersOf(const SourceModel& model, std::uint32_t start)
{
    // One pass over the lines builds both indexes, so that each event start found later needs a
    // lookup and not another scan: units by their program's label, event lines by the first
    // instruction of the block they name.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> unitsOfProgram;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> eventLinesOfStart;
    for (std::uint32_t at = 0; at < model.lines.size(); ++at) {
        const ModelLine& line = model.lines[at];
        // The label indexes model.labels below and the number is later an index into the name
        // tables, so lines lacking either are left out.
        if (line.number < 0 || line.label == NoIndex) continue;
        if (line.kind == LineKind::UnitLine) unitsOfProgram[line.label].push_back(static_cast<std::uint32_t>(line.number));
        const std::uint32_t definition = model.labels[line.label].definition;
        if (line.kind == LineKind::EventLine && definition != NoIndex)
            eventLinesOfStart[FirstInstructionFrom(model, definition)].push_back(at);
    }
    Reachers reachers;
    for (std::uint32_t eventStart : StartsReaching(model, start)) {
        // A start under which no event line is filed is put down to a global event, and named by
        // its address.
        const auto events = eventLinesOfStart.find(eventStart);
        if (events == eventLinesOfStart.end()) {
            AddReacher(reachers, "the global event at " + MakeLabel("$", model.lines[eventStart].address));
            continue;
        }
        for (std::uint32_t at : events->second) {
            const ModelLine& line = model.lines[at];
            const std::vector<std::uint32_t>& units = unitsOfProgram[line.program];
            // With the list full only the count grows. If 10 runs are shown and a program of 5
            // units comes, the loop below names 2 and counts all 5; a second event of that program
            // then adds 5 here, and ReachText ends with "and 8 more" for the 20.
            if (reachers.shown.size() >= MostReachersShown) {
                reachers.count += units.size();
                continue;
            }
            for (std::uint32_t unit : units)
                AddReacher(reachers, std::string(UnitNames[unit]) + " (U" + std::to_string(unit) + ") " +
                                         std::string(EventNames[line.number][1]) + " (E" + std::to_string(line.number) + ")");
        }
    }
    return reachers;
}

std::string ReachText(const Reachers& reachers)
{
    if (reachers.count == 0) return "No event reaches it.";
    std::string text = "Run by: ";
    for (std::size_t i = 0; i < reachers.shown.size(); ++i) text += (i > 0 ? ", " : "") + reachers.shown[i];
    if (reachers.count > reachers.shown.size())
        text += " and " + std::to_string(reachers.count - reachers.shown.size()) + " more";
    return text + ".";
}

std::string LabelHover(const SourceModel& model, std::uint32_t label, HoverFormat format)
{
    const ModelLabel& entry = model.labels[label];
    std::string text = "Label " + Code(entry.name, format);
    if (entry.definition == NoIndex) return text + ": not defined.";
    text += model.assembles ? ": offset " + MakeLabel("$", entry.value) + " when assembled now."
                            : ": offset " + MakeLabel("$", entry.value) + " by the lines above it (the text does not assemble now).";
    if (entry.role == LabelRole::Program) {
        std::string units;
        for (const ModelLine& line : model.lines)
            if (line.kind == LineKind::UnitLine && line.label == label && line.number >= 0)
                units += (units.empty() ? "" : ", ") + std::string(UnitNames[line.number]);
        return text + "\n\n" + (units.empty() ? "No unit runs it." : "The program of: " + units + ".");
    }
    const std::uint32_t start = FirstInstructionFrom(model, entry.definition);
    // ReachersOf uses start as a line index, so a label with no instruction behind it must end
    // here, with its offset alone.
    if (start == NoIndex) return text;
    return text + "\n\n" + ReachText(ReachersOf(model, start));
}

// A section label's line carries the section that it ends, so the line behind it is in the next
// one: after the "EVENTS:" line, which carries Programs, comes Events. Any other line leaves the
// section as it is.
Section SectionAfter(const ModelLine& line)
{
    if (line.kind != LineKind::SectionLabel) return line.section;
    switch (line.section) {
    case Section::BeforeUnits: return Section::Units;
    case Section::Units: return Section::Programs;
    default: return Section::Events;
    }
}

void AddCommands(std::vector<Completion>& items)
{
    for (int op = 0; op < OpcodeCount; ++op) {
        const CommandRow& row = CommandTable[op];
        const std::string detail = "opcode " + std::to_string(op) + ", " + std::to_string(row.operandCount) +
                                   (op == GotoOpcode ? " operand bytes (a label)" : " operand bytes");
        // Runs from the last column to the first and skips a name that a later column already
        // gave: names A, B, B in columns 0 to 2 yield B, then A.
        for (int column = CommandColumnCount - 1; column >= 0; --column) {
            bool repeated = false;
            for (int later = column + 1; later < CommandColumnCount; ++later) repeated |= row.names[later] == row.names[column];
            if (!repeated) items.push_back({std::string(row.names[column]), detail, CompletionKind::Command});
        }
    }
}

// Offers only labels with a definition; one that is merely mentioned, perhaps half typed at the
// caret, stays out.
void AddLabels(const SourceModel& model, LabelRole role, std::vector<Completion>& items)
{
    for (const ModelLabel& label : model.labels)
        if (label.role == role && label.definition != NoIndex)
            items.push_back({label.name, MakeLabel("$", label.value), CompletionKind::Label});
}

bool NamesGoto(std::string_view word)
{
    for (std::string_view name : CommandNames[GotoOpcode])
        if (SameTextNoCase(word, name)) return true;
    return false;
}

}  // namespace

// A label mention is looked for first and wins over the line's first word. Failing that, the first
// word is explained by the line's kind, and a caret elsewhere gets no hover.
std::optional<HoverText> HoverAt(const SourceModel& model, TextPosition position, HoverFormat format)
{
    if (const LabelMention* mention = MentionAt(model, position))
        return HoverText{RangeOf(model, mention->span), LabelHover(model, mention->label, format)};
    if (position.line >= model.lines.size()) return std::nullopt;
    const ModelLine& line = model.lines[position.line];
    const std::size_t offset = OffsetOf(model, position);
    if (!Inside(line.firstWord, offset)) return std::nullopt;
    const TextRange range = RangeOf(model, line.firstWord);
    if (line.kind == LineKind::Instruction) return HoverText{range, CommandHover(line.op, format)};
    if (line.kind == LineKind::UnitLine && line.number >= 0)
        return HoverText{range, "Unit " + std::to_string(line.number) + ": " + Code(UnitNames[line.number], format)};
    if (line.kind == LineKind::EventLine && line.number >= 0)
        return HoverText{range, "Event " + std::to_string(line.number) + ": " + std::string(EventNames[line.number][1])};
    return std::nullopt;
}

// Completes by place in the line: in the first word commands, behind it labels of the role that
// the first word calls for. A position past the last line is taken as a new line under it.
std::vector<Completion> CompleteAt(const SourceModel& model, TextPosition position)
{
    std::vector<Completion> items;
    // Without lines, size() - 1 below would wrap round.
    if (model.lines.empty()) return items;
    const bool pastEnd = position.line >= model.lines.size();
    const ModelLine& line = model.lines[pastEnd ? model.lines.size() - 1 : position.line];
    const Section section = pastEnd ? SectionAfter(line) : line.section;
    const std::size_t offset = OffsetOf(model, position);
    // A line with no first word and a caret right behind the word both count as being in it, so a
    // name being typed keeps its command list.
    const bool inFirstWord = pastEnd || line.firstWord.begin == line.firstWord.end || offset <= line.firstWord.end;
    if (inFirstWord) {
        if (section == Section::Events && (pastEnd || line.kind != LineKind::BlockLabel)) AddCommands(items);
        return items;
    }
    // An empty first word has returned above, so front() has a character to read.
    const std::string_view word = TextOf(model, line.firstWord);
    if (section == Section::Events && NamesGoto(word)) AddLabels(model, LabelRole::Block, items);
    if (section == Section::Programs && FoldCase(word.front()) == 'E') AddLabels(model, LabelRole::Block, items);
    if (section == Section::Units && FoldCase(word.front()) == 'U') AddLabels(model, LabelRole::Program, items);
    return items;
}

}  // namespace zelt
