// Hover and completion.
#include <unordered_map>

#include "code_reach.hpp"
#include "language_service.hpp"
#include "source_lines.hpp"

namespace zelt {

namespace {

constexpr std::size_t MostReachersShown = 12;

bool Inside(Span span, std::size_t offset) { return span.begin != span.end && offset >= span.begin && offset <= span.end; }

std::string Code(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string CommandHover(Opcode op)
{
    const CommandRow& row = CommandTable[op];
    std::string text = Code(row.names[2]) + ", also " + Code(row.names[1]) + " and " + Code(row.names[0]) +
                       ": opcode " + std::to_string(op) + ", ";
    if (op == GotoOpcode) return text + "2 operand bytes: the offset of the label it jumps to.";
    if (row.operandCount == 0) return text + "no operand bytes.";
    return text + std::to_string(row.operandCount) + (row.operandCount == 1 ? " operand byte" : " operand bytes") +
           ", each 0 to 255.";
}

// Every event that runs a block: "Footman (U0) Attack (E4)" for each unit
// of each program whose event line names a block at an event start that
// reaches it, and the global events.
std::vector<std::string> ReachersOf(const SourceModel& model, std::uint32_t start)
{
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> unitsOfProgram;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> eventLinesOfStart;
    for (std::uint32_t at = 0; at < model.lines.size(); ++at) {
        const ModelLine& line = model.lines[at];
        if (line.number < 0 || line.label == NoIndex) continue;
        if (line.kind == LineKind::UnitLine) unitsOfProgram[line.label].push_back(static_cast<std::uint32_t>(line.number));
        const std::uint32_t definition = model.labels[line.label].definition;
        if (line.kind == LineKind::EventLine && definition != NoIndex)
            eventLinesOfStart[FirstInstructionFrom(model, definition)].push_back(at);
    }
    std::vector<std::string> reachers;
    for (std::uint32_t eventStart : StartsReaching(model, start)) {
        const auto events = eventLinesOfStart.find(eventStart);
        if (events == eventLinesOfStart.end()) {
            reachers.push_back("the global event at " + MakeLabel("$", model.lines[eventStart].address));
            continue;
        }
        for (std::uint32_t at : events->second) {
            const ModelLine& line = model.lines[at];
            for (std::uint32_t unit : unitsOfProgram[line.program])
                reachers.push_back(std::string(UnitNames[unit]) + " (U" + std::to_string(unit) + ") " +
                                   std::string(EventNames[line.number][1]) + " (E" + std::to_string(line.number) + ")");
        }
    }
    return reachers;
}

std::string ReachText(const std::vector<std::string>& reachers)
{
    if (reachers.empty()) return "No event reaches it.";
    std::string text = "Run by: ";
    for (std::size_t i = 0; i < reachers.size() && i < MostReachersShown; ++i) text += (i > 0 ? ", " : "") + reachers[i];
    if (reachers.size() > MostReachersShown)
        text += " and " + std::to_string(reachers.size() - MostReachersShown) + " more";
    return text + ".";
}

std::string LabelHover(const SourceModel& model, std::uint32_t label)
{
    const ModelLabel& entry = model.labels[label];
    std::string text = "Label " + Code(entry.name);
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
    if (start == NoIndex) return text;
    return text + "\n\n" + ReachText(ReachersOf(model, start));
}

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
        for (int column = CommandColumnCount - 1; column >= 0; --column) {
            bool repeated = false;
            for (int later = column + 1; later < CommandColumnCount; ++later) repeated |= row.names[later] == row.names[column];
            if (!repeated) items.push_back({std::string(row.names[column]), detail, CompletionKind::Command});
        }
    }
}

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

std::optional<HoverText> HoverAt(const SourceModel& model, TextPosition position)
{
    if (const LabelMention* mention = MentionAt(model, position))
        return HoverText{RangeOf(model, mention->span), LabelHover(model, mention->label)};
    if (position.line >= model.lines.size()) return std::nullopt;
    const ModelLine& line = model.lines[position.line];
    const std::size_t offset = OffsetOf(model, position);
    if (!Inside(line.firstWord, offset)) return std::nullopt;
    const TextRange range = RangeOf(model, line.firstWord);
    if (line.kind == LineKind::Instruction) return HoverText{range, CommandHover(line.op)};
    if (line.kind == LineKind::UnitLine && line.number >= 0)
        return HoverText{range, "Unit " + std::to_string(line.number) + ": " + Code(UnitNames[line.number])};
    if (line.kind == LineKind::EventLine && line.number >= 0)
        return HoverText{range, "Event " + std::to_string(line.number) + ": " + std::string(EventNames[line.number][1])};
    return std::nullopt;
}

std::vector<Completion> CompleteAt(const SourceModel& model, TextPosition position)
{
    std::vector<Completion> items;
    if (model.lines.empty()) return items;
    const bool pastEnd = position.line >= model.lines.size();
    const ModelLine& line = model.lines[pastEnd ? model.lines.size() - 1 : position.line];
    const Section section = pastEnd ? SectionAfter(line) : line.section;
    const std::size_t offset = OffsetOf(model, position);
    const bool inFirstWord = pastEnd || line.firstWord.begin == line.firstWord.end || offset <= line.firstWord.end;
    if (inFirstWord) {
        if (section == Section::Events && (pastEnd || line.kind != LineKind::BlockLabel)) AddCommands(items);
        return items;
    }
    const std::string_view word = TextOf(model, line.firstWord);
    if (section == Section::Events && NamesGoto(word)) AddLabels(model, LabelRole::Block, items);
    if (section == Section::Programs && FoldCase(word.front()) == 'E') AddLabels(model, LabelRole::Block, items);
    if (section == Section::Units && FoldCase(word.front()) == 'U') AddLabels(model, LabelRole::Program, items);
    return items;
}

}  // namespace zelt
