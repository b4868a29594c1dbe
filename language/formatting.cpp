// Formatting into the listing's layout: a tab, the long command name
// padded to its field, the operands; unit and event lines as zeltlist
// writes them; a comment kept behind a tab.
#include "language_service.hpp"
#include "source_lines.hpp"

namespace zelt {

namespace {

std::string LaidOut(const SourceModel& model, const ModelLine& line)
{
    const std::string_view first = TextOf(model, line.firstWord);
    const std::string_view operands = TextOf(model, line.operands);
    std::string text;
    switch (line.kind) {
    case LineKind::SectionLabel:
    case LineKind::ProgramLabel:
    case LineKind::BlockLabel: text = TextOf(model, line.code); break;
    case LineKind::UnitLine:
    case LineKind::EventLine: text = "\t" + std::string(first) + (operands.empty() ? "" : "\t") + std::string(operands); break;
    case LineKind::Instruction:
        text = "\t" + std::string(CommandNames[line.op][ListingNameColumn]) + std::string(NamePads[line.op][ListingNameColumn]) +
               std::string(operands);
        break;
    default: return std::string(TextOf(model, line.whole));
    }
    const Span comment{line.code.end, line.whole.end};
    const std::string_view behind = TextOf(model, comment);
    const std::size_t start = behind.find(';');
    if (start != std::string_view::npos) text += "\t" + std::string(behind.substr(start));
    return text;
}

// zeltmake reads both lines alike: the same words, and for an instruction
// the same opcode and operands.
bool ReadAlike(std::string_view original, std::string_view laidOut, LineKind kind)
{
    LineBuffer before;
    LineBuffer after;
    const NormalLine was = NormalizeLine(original, before);
    const NormalLine now = NormalizeLine(laidOut, after);
    if (was.fault || now.fault) return false;
    if (kind != LineKind::Instruction) return was.text == now.text;
    const std::optional<Opcode> op = LookupCommand(was.text);
    return op && op == LookupCommand(now.text) && RestOfLine(was.text) == RestOfLine(now.text);
}

}  // namespace

std::vector<TextEdit> FormatSource(const SourceModel& model)
{
    std::vector<TextEdit> edits;
    for (const ModelLine& line : model.lines) {
        const std::string_view original = TextOf(model, line.whole);
        if (original.size() > ShortTextCapacity) continue;  // zeltmake reads only the start of it
        std::string laidOut;
        if (line.kind == LineKind::Blank) {
            if (line.code.begin != line.code.end || original.find(';') != std::string_view::npos) continue;
        } else {
            laidOut = LaidOut(model, line);
        }
        if (laidOut == original || laidOut.size() > ShortTextCapacity || !ReadAlike(original, laidOut, line.kind))
            continue;
        edits.push_back({RangeOf(model, line.whole), std::move(laidOut)});
    }
    return edits;
}

}  // namespace zelt
