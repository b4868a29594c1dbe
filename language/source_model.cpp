#include "source_model.hpp"

#include <algorithm>

#include "diagnostics.hpp"
#include "source_lines.hpp"

namespace zelt {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The end of the line that goes on at `at`: its carriage return or line
// feed, or the end of the text.
std::size_t LineEndFrom(std::string_view text, std::size_t at)
{
    while (at < text.size() && !IsLineEnd(text[at])) ++at;
    return at;
}

// The editor's lines: each ends at a carriage return, a carriage return
// and line feed, or a line feed, as zeltmake's reader ends them.
void FindLineStarts(std::string_view text, std::vector<std::size_t>& starts)
{
    starts.assign(1, 0);
    for (std::size_t at = LineEndFrom(text, 0); at < text.size(); at = LineEndFrom(text, at)) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        starts.push_back(++at);
    }
}

// Empties every store of the model, each keeping its room.
void ClearModel(SourceModel& model)
{
    model.lines.clear();
    model.labels.clear();
    model.labelIndex.entries.clear();
    model.labelIndex.places.clear();
    model.mentions.clear();
    model.nextInstruction.clear();
    model.diagnostics.clear();
    model.reach = {};
    model.imageSize = 0;
    model.assembles = false;
    model.tooLarge = false;
}

struct ModelReader {
    SourceModel& model;
    SourceReader source;
    Section section = Section::BeforeUnits;
    std::size_t address = 0;
    std::uint32_t program = NoIndex;
};

Span SpanIn(const ModelReader& reader, std::string_view word)
{
    const std::size_t begin = static_cast<std::size_t>(word.data() - reader.source.text.data());
    return MakeSpan(begin, begin + word.size());
}

// The raw line's words up to its comment, and the first of them.
void FindCode(ModelReader& reader, ModelLine& line)
{
    const std::string_view raw = reader.source.RawLine;
    const std::size_t start = reader.source.lineStart;
    std::size_t end = std::min(raw.find(';'), raw.size());
    while (end > 0 && IsBlank(raw[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsBlank(raw[begin])) ++begin;
    line.code = MakeSpan(start + begin, start + end);
    std::size_t wordEnd = begin;
    while (wordEnd < end && !IsBlank(raw[wordEnd])) ++wordEnd;
    line.firstWord = MakeSpan(start + begin, start + wordEnd);
    std::size_t operands = wordEnd;
    while (operands < end && IsBlank(raw[operands])) ++operands;
    line.operands = MakeSpan(start + operands, start + end);
}

void Mention(ModelReader& reader, ModelLine& line, std::string_view normalizedName, LabelRole role, bool definition)
{
    SourceModel& model = reader.model;
    line.labelSpan = SpanIn(reader, InSourceText(reader.source, normalizedName));
    // The table keeps a view of the model's own text, at the same place.
    // It serves as an index of names only: every mention, a definition
    // too, is noted as a use, and as none defines a label, none is refused.
    const std::string_view name = TextOf(model, line.labelSpan);
    const LabelNumber number = NoteLabelUse(model.labelIndex, name);
    if (number == model.labels.size()) model.labels.push_back({std::string(name), NoIndex, role, 0});
    ModelLabel& label = model.labels[number];
    if (definition && label.definition == NoIndex) {
        label.definition = static_cast<std::uint32_t>(model.lines.size());
        label.role = role;
        label.value = line.address;
    }
    line.label = number;
    model.mentions.push_back({number, static_cast<std::uint32_t>(model.lines.size()), line.labelSpan, definition});
}

int NumberInRange(std::string_view text, int count)
{
    const ParsedNumber number = ParseNumber(text);
    return number.valid && number.value >= 0 && number.value < count ? number.value : -1;
}

ImageOffset AddressNow(const ModelReader& reader)
{
    return static_cast<ImageOffset>(std::min(reader.address, MaxImageSize));
}

void ReadUnitsLine(ModelReader& reader, ModelLine& line, std::string_view text)
{
    if (FoldCase(text.front()) != 'U') return;
    line.kind = LineKind::UnitLine;
    line.number = NumberInRange(FirstWordTail(text), UnitCount);
    if (!SecondWord(text).empty()) Mention(reader, line, SecondWord(text), LabelRole::Program, false);
}

void ReadProgramsLine(ModelReader& reader, ModelLine& line, std::string_view text)
{
    if (IsLabelLine(text)) {
        line.address = AddressNow(reader);
        line.kind = LineKind::ProgramLabel;
        Mention(reader, line, LabelLineName(text), LabelRole::Program, true);
        reader.program = line.label;
        return;
    }
    if (FoldCase(text.front()) != 'E') return;
    line.kind = LineKind::EventLine;
    line.program = reader.program;
    line.number = NumberInRange(FirstWordTail(text), EventSlotCount);
    line.address = AddressNow(reader);
    reader.address += 2;
    if (!SecondWord(text).empty()) Mention(reader, line, SecondWord(text), LabelRole::Block, false);
}

void ReadEventsLine(ModelReader& reader, ModelLine& line, std::string_view text)
{
    line.address = AddressNow(reader);
    if (IsLabelLine(text)) {
        line.kind = LineKind::BlockLabel;
        Mention(reader, line, LabelLineName(text), LabelRole::Block, true);
        return;
    }
    // A word that names no command takes no bytes, as zeltmake reads on.
    const std::optional<Opcode> op = LookupCommand(text);
    if (!op) {
        line.kind = LineKind::UnknownCommand;
        return;
    }
    line.kind = LineKind::Instruction;
    line.op = *op;
    reader.address += InstructionLength(line.op);
    const std::string_view operands = RestOfLine(text);
    if (line.op == GotoOpcode && !operands.empty() && operands.find(' ') == std::string_view::npos)
        Mention(reader, line, operands, LabelRole::Block, false);
}

// A section's label line: the programs' event pointers start at their
// offset, and the EVENTS label has the address of the events' code.
void EnterModelSection(ModelReader& reader, ModelLine& line, Section section)
{
    line.kind = LineKind::SectionLabel;
    reader.section = section;
    if (section == Section::Programs) reader.address = ProgramsOffset;
    if (section == Section::Events) line.address = AddressNow(reader);
}

// One line, in the section that zeltmake would be in; a line of a form
// that zeltmake refuses is unreadable, and the reading goes on in the same
// section.
void ReadModelLine(ModelReader& reader)
{
    ModelLine line;
    line.kind = LineKind::Unreadable;
    line.section = reader.section;
    ReadSourceLine(reader.source);
    FindCode(reader, line);
    const std::string_view text = reader.source.SourceLine;
    if (reader.source.lineFault) {
        line.kind = LineKind::Unreadable;
    } else if (text.empty()) {
        line.kind = LineKind::Blank;
    } else if (const Section opened = SectionOpenedBy(reader.section, text); opened != reader.section) {
        EnterModelSection(reader, line, opened);
    } else {
        switch (reader.section) {
        case Section::BeforeUnits: break;
        case Section::Units: ReadUnitsLine(reader, line, text); break;
        case Section::Programs: ReadProgramsLine(reader, line, text); break;
        case Section::Events: ReadEventsLine(reader, line, text); break;
        }
    }
    const std::size_t start = reader.source.lineStart;
    line.whole = MakeSpan(start, LineEndFrom(reader.source.text, start));
    reader.model.lines.push_back(line);
}

// From the last line back, so that a run of label and blank lines takes
// its instruction from the line behind it: every block start is then one
// look-up, however many labels stand in front of its code.
void FindNextInstructions(SourceModel& model)
{
    model.nextInstruction.resize(model.lines.size());
    std::uint32_t next = NoIndex;
    for (std::size_t line = model.lines.size(); line-- > 0;) {
        const LineKind kind = model.lines[line].kind;
        if (kind == LineKind::Instruction)
            next = static_cast<std::uint32_t>(line);
        else if (kind != LineKind::Blank && kind != LineKind::BlockLabel)
            next = NoIndex;
        model.nextInstruction[line] = next;
    }
}

void ReadModel(SourceModel& model)
{
    ModelReader reader{model, {}};
    OpenSource(reader.source, model.text);
    model.labels.reserve(model.text.size() / 40);
    ReserveLabels(model.labelIndex, model.text.size() / 40);
    model.lines.reserve(model.lineStarts.size());
    model.mentions.reserve(model.lineStarts.size());
    while (!AtEndOfSource(reader.source)) ReadModelLine(reader);
    model.imageSize = reader.address;
    FindNextInstructions(model);
}

}  // namespace

SourceModel AnalyzeSource(std::string text)
{
    SourceModel model;
    Reanalyze(model, std::move(text));
    return model;
}

void Reanalyze(SourceModel& model, std::string text)
{
    ClearModel(model);
    model.text = std::move(text);
    // On the heap even when short, so that the label table's views of it
    // survive a move of the model.
    model.text.reserve(sizeof(std::string));
    // Before any work on the text: its line starts alone take eight bytes
    // for each line feed. A document that is not read has none.
    if (model.text.size() > LargestDocument) {
        model.tooLarge = true;
        model.lineStarts.clear();
        model.diagnostics.push_back({{}, Severity::Error,
                                     "The document is larger than any script source (" +
                                         std::to_string(LargestDocument >> 20) + " MB); it is not read."});
        return;
    }
    FindLineStarts(model.text, model.lineStarts);
    ReadModel(model);
    AddDiagnostics(model);
}

TextPosition PositionOf(const SourceModel& model, std::size_t offset)
{
    const auto after = std::upper_bound(model.lineStarts.begin(), model.lineStarts.end(), offset);
    const auto line = static_cast<std::size_t>(after - model.lineStarts.begin()) - 1;
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(offset - model.lineStarts[line])};
}

TextRange RangeOf(const SourceModel& model, Span span)
{
    return {PositionOf(model, span.begin), PositionOf(model, span.end)};
}

std::size_t OffsetOf(const SourceModel& model, TextPosition position)
{
    if (position.line >= model.lineStarts.size()) return model.text.size();
    const std::size_t start = model.lineStarts[position.line];
    const std::size_t next = position.line + 1 < model.lineStarts.size() ? model.lineStarts[position.line + 1]
                                                                          : model.text.size();
    std::size_t end = next;
    while (end > start && (model.text[end - 1] == '\n' || model.text[end - 1] == '\r')) --end;
    return std::min(start + position.column, end);
}

std::string_view TextOf(const SourceModel& model, Span span)
{
    return std::string_view(model.text).substr(span.begin, span.end - span.begin);
}

std::uint32_t FindModelLabel(const SourceModel& model, std::string_view name)
{
    const LabelEntry* entry = FindLabel(model.labelIndex, name);
    return entry == nullptr ? NoIndex : static_cast<std::uint32_t>(entry - model.labelIndex.entries.data());
}

const LabelMention* MentionAt(const SourceModel& model, TextPosition position)
{
    const std::size_t offset = OffsetOf(model, position);
    const auto after = std::upper_bound(model.mentions.begin(), model.mentions.end(), offset,
                                        [](std::size_t at, const LabelMention& mention) { return at < mention.span.begin; });
    if (after == model.mentions.begin()) return nullptr;
    const LabelMention& mention = *(after - 1);
    return offset <= mention.span.end ? &mention : nullptr;
}

std::uint32_t FirstInstructionFrom(const SourceModel& model, std::uint32_t line)
{
    return line < model.nextInstruction.size() ? model.nextInstruction[line] : NoIndex;
}

}  // namespace zelt
