#include "pass1.hpp"

#include <algorithm>
#include <string>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

// An operand as the modder sees it: without blanks around it.
std::string_view WithoutBlanks(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

OperandsRead TakeByteOperands(std::string_view operands, std::span<std::uint8_t> bytes)
{
    std::string_view rest = operands;
    for (std::size_t taken = 0; taken < bytes.size(); ++taken) {
        if (taken > 0 && !rest.empty()) rest.remove_prefix(1);  // the comma behind the operand before
        if (rest.empty() || rest.front() == ',') return {ParameterExpected, rest.substr(0, 0), {}};
        const std::string_view operand = rest.substr(0, rest.find(','));
        const ParsedNumber number = ParseNumber(operand);
        if (!number.valid || number.value < 0 || number.value > 255)
            return {"Error: parameter invalid.", WithoutBlanks(operand), {}};
        bytes[taken] = static_cast<std::uint8_t>(number.value);
        rest.remove_prefix(operand.size());
    }
    return {{}, {}, rest};
}

const EventLabels& EventLabelsOf(const SourceLayout& layout, LabelNumber program)
{
    const auto found = layout.programEventLabels.find(program);
    return found == layout.programEventLabels.end() ? NoEventLabels : found->second;
}

void GrowImage(SourceLayout& layout, std::size_t end)
{
    if (layout.image.size() < end) layout.image.resize(end);
}

namespace {

// A listing holds about one label for every 40 characters: the table is
// made ready for that many at once, up to the labels of the listing of
// the largest image. A larger source lets the table grow as it fills.
constexpr std::size_t CharactersPerLabel = 40;
constexpr std::size_t MostLabelsExpected = 1 << 15;

enum class SectionState { BeforeUnits, InUnits, InPrograms, InEvents };

struct PassOne {
    SourceReader& source;
    SourceLayout& layout;
    SectionState state = SectionState::BeforeUnits;
    LabelNumber CurrentProgram = NoLabel;
};

// A label that the current line names or defines, entered under its name
// as it stands in the source text.
LabelNumber NoteLineLabelUse(PassOne& pass, std::string_view name)
{
    return NoteLabelUse(pass.layout.labels, InSourceText(pass.source, name));
}

LabelNumber DefineLineLabel(PassOne& pass, std::string_view name, ImageOffset offset)
{
    return DefineLabel(pass.layout.labels, InSourceText(pass.source, name), offset);
}

// Checked last on each line that takes bytes: the image may not outgrow
// the largest offset.
void AddToAddress(SourceLayout& layout, std::size_t bytes)
{
    if (layout.AddressCounter + bytes > MaxImageSize) AbortAssembly("Error: Script image too large.");
    layout.AddressCounter += bytes;
}

ImageOffset CurrentAddress(const SourceLayout& layout) { return static_cast<ImageOffset>(layout.AddressCounter); }

// The number of a unit or event line ("12" of "U12"), or its whole first
// word where no number follows the letter.
std::string_view NumberOfFirstWord(std::string_view line)
{
    const std::string_view number = FirstWordTail(line);
    return number.empty() ? FirstWord(line) : number;
}

// The place behind the last word of a line, where a missing word belongs.
std::string_view EndOf(std::string_view line) { return line.substr(line.size()); }

void HandleBeforeUnits(PassOne& pass, std::string_view line)
{
    if (!IsSectionLabel(line, "UNITS")) AbortAssembly("Error: invalid line. \"UNITS:\" expected.");
    pass.state = SectionState::InUnits;
}

void CloseUnitsSection(PassOne& pass)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        if (pass.layout.UnitProgramLabels[unit] != NoLabel) continue;
        AbortAssembly("Error: \"U" + std::to_string(unit) + "\" line missing in UNITS section.");
    }
    pass.state = SectionState::InPrograms;
    pass.layout.AddressCounter = ProgramsOffset;
    pass.CurrentProgram = NoLabel;
}

void HandleUnitsLine(PassOne& pass, std::string_view line)
{
    if (IsSectionLabel(line, "PROGRAMS")) {
        CloseUnitsSection(pass);
        return;
    }
    if (FoldCase(line.front()) != 'U') AbortAssemblyAt("Error: invalid line in UNITS section.", FirstWord(line));

    const ParsedNumber unit = ParseNumber(FirstWordTail(line));
    if (!unit.valid || unit.value < 0 || unit.value >= UnitCount)
        AbortAssemblyAt("Error: invalid unit number.", NumberOfFirstWord(line));
    LabelNumber& program = pass.layout.UnitProgramLabels[unit.value];
    if (program != NoLabel)
        AbortAssemblyAt("Error: duplicate program assignment for unit " + std::to_string(unit.value), FirstWord(line));
    const std::string_view label = SecondWord(line);
    if (label.empty()) AbortAssemblyAt("Error: missing program label.", EndOf(line));
    program = NoteLineLabelUse(pass, label);
}

// The image and its GOTOs get room for the most that the rest of the image
// can hold at once, so that they never move while they grow: the system
// backs only the part that is used.
void StartEventsSection(PassOne& pass)
{
    SourceLayout& layout = pass.layout;
    pass.state = SectionState::InEvents;
    layout.EventsStart = CurrentAddress(layout);
    layout.image.reserve(MaxImageSize);
    layout.jumps.reserve((MaxImageSize - layout.EventsStart) / InstructionLength(GotoOpcode));
    layout.blockStarts.assign(MaxImageSize + 1, false);
}

void HandleProgramsLine(PassOne& pass, std::string_view line)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        if (SameTextNoCase(LabelLineName(line), "EVENTS")) {
            StartEventsSection(pass);
        } else {
            pass.CurrentProgram = DefineLineLabel(pass, LabelLineName(line), CurrentAddress(layout));
        }
        return;
    }
    if (pass.CurrentProgram == NoLabel) AbortAssembly("Error: invalid line. Label expected.");
    if (FoldCase(line.front()) != 'E') AbortAssemblyAt("Error: invalid line in PROGRAMS section.", FirstWord(line));

    const ParsedNumber slot = ParseNumber(FirstWordTail(line));
    if (!slot.valid || slot.value < 0 || slot.value >= EventSlotCount)
        AbortAssemblyAt("Error: invalid event number.", NumberOfFirstWord(line));
    const std::string_view label = SecondWord(line);
    if (label.empty()) AbortAssemblyAt("Error: missing event label.", EndOf(line));
    const LabelNumber event = NoteLineLabelUse(pass, label);
    layout.programEventLabels.try_emplace(pass.CurrentProgram, NoEventLabels).first->second[slot.value] = event;
    AddToAddress(layout, 2);
}

void NoteFault(PassOne& pass, std::size_t at, const OperandsRead& fault)
{
    if (pass.layout.firstFault) return;
    const std::string_view line = pass.source.SourceLine;
    const auto operandStart = static_cast<std::size_t>(fault.operand.data() - line.data());
    pass.layout.firstFault = Fault{at, fault.message, CurrentLine(pass.source), operandStart, fault.operand.size()};
}

// "NEUTRALIZE 200" assembles as NEUTRALIZE alone, and "WAIT 5,6" as WAIT
// 5: what a command does not take is dropped, and the modder is told.
void WarnOfIgnoredText(PassOne& pass, Opcode op, std::string_view ignored)
{
    const SourceReader& source = pass.source;
    const int count = OperandCounts[op];
    const std::string takes = count == 0 ? "no operand" : count == 1 ? "1 operand" : std::to_string(count) + " operands";
    std::string text = std::string(FirstWord(source.SourceLine)) + " takes " + takes + "; \"" + std::string(ignored) +
                       "\" behind " + (count < 2 ? "it" : "them") + " is ignored, at line " +
                       std::to_string(source.LineNumber) + ": " + std::string(source.RawLine);
    const std::optional<LineSpan> span = SpanInRawLine(source, ignored);
    std::optional<SourcePlace> place;
    if (span) place = SourcePlace{source.LineNumber, span->column, span->length};
    pass.layout.warnings.push_back({std::move(text), place});
}

// Encodes the instruction of the current line, which ends at the address
// counter. A GOTO's target is written in pass 2, once every label has its
// offset.
void EncodeInstruction(PassOne& pass, Opcode op, std::string_view operands)
{
    SourceLayout& layout = pass.layout;
    const std::size_t length = InstructionLength(op);
    const std::size_t at = layout.AddressCounter - length;
    GrowImage(layout, layout.AddressCounter);
    layout.image[at] = op;
    if (op != GotoOpcode) {
        const std::span<std::uint8_t> bytes = std::span(layout.image).subspan(at + 1, length - 1);
        const OperandsRead read = TakeByteOperands(operands, bytes);
        if (!read.message.empty()) NoteFault(pass, at, read);
        if (!read.ignored.empty()) WarnOfIgnoredText(pass, op, read.ignored);
    } else if (operands.empty()) {
        NoteFault(pass, at, {ParameterExpected, operands, {}});
    } else {
        const bool oneWord = operands.find(' ') == std::string_view::npos;
        const LabelNumber target = oneWord ? NoteJumpTarget(layout.labels, InSourceText(pass.source, operands)) : NoLabel;
        layout.jumps.push_back({CurrentLine(pass.source), target, static_cast<ImageOffset>(at)});
    }
}

// The offset that a label name gives as a listing names a global event
// there: "Global_" (in any case) and four hexadecimal digits.
std::optional<ImageOffset> GlobalEventNamed(std::string_view name)
{
    const std::string_view prefix = LabelPrefix(LabelKind::Global);
    if (name.size() != prefix.size() + 4 || !SameTextNoCase(name.substr(0, prefix.size()), prefix)) return std::nullopt;
    unsigned value = 0;
    for (const char c : name.substr(prefix.size())) {
        const char digit = FoldCase(c);
        if (digit >= '0' && digit <= '9') {
            value = value * 16 + static_cast<unsigned>(digit - '0');
        } else if (digit >= 'A' && digit <= 'F') {
            value = value * 16 + static_cast<unsigned>(digit - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return static_cast<ImageOffset>(value);
}

void HandleEventsLine(PassOne& pass, std::string_view line)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        const std::string_view name = LabelLineName(line);
        DefineLineLabel(pass, name, CurrentAddress(layout));
        layout.blockStarts[layout.AddressCounter] = true;
        if (const std::optional<ImageOffset> named = GlobalEventNamed(name))
            layout.globalLabels.push_back(
                {InSourceText(pass.source, name), *named, CurrentAddress(layout), pass.source.LineNumber});
        if (layout.keepPlaces)
            layout.places.labels.emplace_back(CurrentAddress(layout), InSourceText(pass.source, name));
        return;
    }
    const Opcode op = LookupCommand(line);
    if (layout.keepPlaces) layout.places.lines.emplace_back(CurrentAddress(layout), pass.source.LineNumber);
    AddToAddress(layout, InstructionLength(op));
    EncodeInstruction(pass, op, RestOfLine(line));
}

}  // namespace

void RunPass1(SourceReader& source, SourceLayout& layout)
{
    PassOne pass{source, layout};
    ReserveLabels(layout.labels, std::min(source.text.size() / CharactersPerLabel, MostLabelsExpected));
    while (!AtEndOfSource(source)) {
        ReadSourceLine(source);
        const std::string_view line = source.SourceLine;
        if (line.empty()) continue;
        switch (pass.state) {
        case SectionState::BeforeUnits: HandleBeforeUnits(pass, line); break;
        case SectionState::InUnits: HandleUnitsLine(pass, line); break;
        case SectionState::InPrograms: HandleProgramsLine(pass, line); break;
        case SectionState::InEvents: HandleEventsLine(pass, line); break;
        }
    }
}

}  // namespace zelt
