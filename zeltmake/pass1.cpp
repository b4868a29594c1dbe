#include "pass1.hpp"

#include <algorithm>
#include <string>

#include "conflict_markers.hpp"
#include "fault_notes.hpp"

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
        if (rest.empty() || rest.front() == ',') return {ParameterExpected, rest.substr(0, 0), {}, taken, rest, {}};
        const std::string_view operand = rest.substr(0, rest.find(','));
        const ParsedNumber number = ParseNumber(operand);
        if (!number.valid || number.value < 0 || number.value > 255)
            return {"Error: parameter invalid.", WithoutBlanks(operand), {}, taken, operand, number};
        bytes[taken] = static_cast<std::uint8_t>(number.value);
        rest.remove_prefix(operand.size());
    }
    return {{}, {}, rest, 0, {}, {}};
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

void AddFault(SourceLayout& layout, AssemblyFault fault)
{
    if (fault.kind == FaultKind::Error) layout.failed = true;
    layout.faults.push_back(std::move(fault));
}

void AddLineError(SourceLayout& layout, const SourceReader& source, std::string message,
                  std::optional<std::string_view> focus)
{
    AddFault(layout, FaultOfLine(source, FaultKind::Error, std::move(message), focus));
}

namespace {

// A listing holds about one label for every 40 characters: the table is
// made ready for that many at once, up to the labels of the listing of
// the largest image. A larger source lets the table grow as it fills.
constexpr std::size_t CharactersPerLabel = 40;
constexpr std::size_t MostLabelsExpected = 1 << 15;

struct PassOne {
    SourceReader& source;
    SourceLayout& layout;
    Section section = Section::BeforeUnits;
    LabelNumber CurrentProgram = NoLabel;
    bool stopped = false;  // at a fault behind which no mend is clear
};

// Records an error of the current line (its first 255 characters) and
// stops the reading there.
void Stop(PassOne& pass, std::string_view message, std::optional<std::string_view> focus = std::nullopt)
{
    AddLineError(pass.layout, pass.source, ShortText(message), focus);
    pass.stopped = true;
}

// The label table refused `name` of the current line as a duplicate.
void StopAtDuplicate(PassOne& pass, std::string_view name)
{
    AddLineError(pass.layout, pass.source, DuplicateLabelMessage(name), name);
    pass.stopped = true;
}

// A label that the current line names or defines, entered under its name
// as it stands in the source text; NoLabel for a duplicate, which stops.
LabelNumber NoteLineLabelUse(PassOne& pass, std::string_view name)
{
    const std::string_view written = InSourceText(pass.source, name);
    const LabelNumber number = NoteLabelUse(pass.layout.labels, written);
    if (number == NoLabel) StopAtDuplicate(pass, written);
    return number;
}

LabelNumber DefineLineLabel(PassOne& pass, std::string_view name, ImageOffset offset)
{
    const std::string_view written = InSourceText(pass.source, name);
    const LabelNumber number = DefineLabel(pass.layout.labels, written, offset);
    if (number == NoLabel) StopAtDuplicate(pass, written);
    return number;
}

// Checked last on each line that takes bytes: the image may not outgrow
// the largest offset.
void AddToAddress(PassOne& pass, std::size_t bytes)
{
    SourceLayout& layout = pass.layout;
    if (layout.AddressCounter + bytes > MaxImageSize) return Stop(pass, "Error: Script image too large.");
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

void CloseUnitsSection(PassOne& pass)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        if (pass.layout.UnitProgramLabels[unit] != NoLabel) continue;
        return Stop(pass, "Error: \"U" + std::to_string(unit) + "\" line missing in UNITS section.");
    }
    pass.layout.AddressCounter = ProgramsOffset;
    pass.CurrentProgram = NoLabel;
}

void HandleUnitsLine(PassOne& pass, std::string_view line)
{
    if (FoldCase(line.front()) != 'U') return Stop(pass, "Error: invalid line in UNITS section.", FirstWord(line));

    const ParsedNumber unit = ParseNumber(FirstWordTail(line));
    if (!unit.valid || unit.value < 0 || unit.value >= UnitCount)
        return Stop(pass, "Error: invalid unit number.", NumberOfFirstWord(line));
    LabelNumber& program = pass.layout.UnitProgramLabels[unit.value];
    if (program != NoLabel)
        return Stop(pass, "Error: duplicate program assignment for unit " + std::to_string(unit.value),
                    FirstWord(line));
    const std::string_view label = SecondWord(line);
    if (label.empty()) return Stop(pass, "Error: missing program label.", EndOf(line));
    program = NoteLineLabelUse(pass, label);
}

// The image and its GOTOs get room for the most that the rest of the image
// can hold at once, so that they never move while they grow: the system
// backs only the part that is used.
void StartEventsSection(PassOne& pass)
{
    SourceLayout& layout = pass.layout;
    layout.EventsStart = CurrentAddress(layout);
    layout.image.reserve(MaxImageSize);
    layout.jumps.reserve((MaxImageSize - layout.EventsStart) / InstructionLength(GotoOpcode));
    layout.blockStarts.assign(MaxImageSize + 1, false);
}

void HandleProgramsLine(PassOne& pass, std::string_view line)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        pass.CurrentProgram = DefineLineLabel(pass, LabelLineName(line), CurrentAddress(layout));
        return;
    }
    if (pass.CurrentProgram == NoLabel) return Stop(pass, "Error: invalid line. Label expected.");
    if (FoldCase(line.front()) != 'E') return Stop(pass, "Error: invalid line in PROGRAMS section.", FirstWord(line));

    const ParsedNumber slot = ParseNumber(FirstWordTail(line));
    if (!slot.valid || slot.value < 0 || slot.value >= EventSlotCount)
        return Stop(pass, "Error: invalid event number.", NumberOfFirstWord(line));
    const std::string_view label = SecondWord(line);
    if (label.empty()) return Stop(pass, "Error: missing event label.", EndOf(line));
    const LabelNumber event = NoteLineLabelUse(pass, label);
    if (pass.stopped) return;
    layout.programEventLabels.try_emplace(pass.CurrentProgram, NoEventLabels).first->second[slot.value] = event;
    AddToAddress(pass, 2);
}

// Wrong operands, which pass 2 reports among the GOTOs, with what is
// wrong with them.
void NoteOperandFault(PassOne& pass, const OperandsRead& fault, std::string note)
{
    AssemblyFault recorded = FaultOfLine(pass.source, FaultKind::Error, ShortText(fault.message), fault.operand);
    recorded.reason = std::move(note);
    pass.layout.operandFaults.push_back(std::move(recorded));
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
    AddFault(pass.layout, FaultOfLine(source, FaultKind::Warning, std::move(text), ignored));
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
        if (!read.message.empty())
            NoteOperandFault(pass, read, OperandNote(FirstWord(pass.source.SourceLine), OperandCounts[op], read));
        if (!read.ignored.empty()) WarnOfIgnoredText(pass, op, read.ignored);
    } else if (operands.empty()) {
        NoteOperandFault(pass, {ParameterExpected, operands, {}, 0, operands, {}}, std::string(GotoOperandNote));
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

// A word that names no command: the line takes no bytes, and the lines
// behind it are read as they stand.
void NoteInvalidCommand(PassOne& pass, std::string_view line)
{
    const std::string_view word = FirstWord(line);
    AssemblyFault fault = FaultOfLine(pass.source, FaultKind::Error, std::string(InvalidCommand), word);
    fault.reason = UnknownCommandNote(word);
    AddFault(pass.layout, std::move(fault));
}

void HandleEventsLine(PassOne& pass, std::string_view line)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        const std::string_view name = LabelLineName(line);
        DefineLineLabel(pass, name, CurrentAddress(layout));
        if (pass.stopped) return;
        layout.blockStarts[layout.AddressCounter] = true;
        if (const std::optional<ImageOffset> named = GlobalEventNamed(name))
            layout.globalLabels.push_back(
                {InSourceText(pass.source, name), *named, CurrentAddress(layout), pass.source.LineNumber,
                 pass.source.lineStart});
        if (layout.keepPlaces)
            layout.places.labels.emplace_back(CurrentAddress(layout), InSourceText(pass.source, name));
        return;
    }
    const std::optional<Opcode> op = LookupCommand(line);
    if (!op) return NoteInvalidCommand(pass, line);
    if (layout.keepPlaces) layout.places.lines.emplace_back(CurrentAddress(layout), pass.source.LineNumber);
    AddToAddress(pass, InstructionLength(*op));
    if (!pass.stopped) EncodeInstruction(pass, *op, RestOfLine(line));
}

// A merge left its conflict here: which side to keep is the modder's
// choice, so no line behind it is read as code.
void StopAtConflictMarker(PassOne& pass)
{
    const std::string_view raw = pass.source.RawLine;
    const std::size_t signs = raw.find_first_not_of(raw.front());
    Stop(pass, ConflictNotResolved, raw.substr(0, signs));
    pass.layout.faults.back().reason = std::string(ConflictNote);
}

// A section's label line: the units must all have a program before the
// programs, and the events' code gets its room.
void EnterSection(PassOne& pass, Section section)
{
    pass.section = section;
    if (section == Section::Programs) CloseUnitsSection(pass);
    if (section == Section::Events) StartEventsSection(pass);
}

}  // namespace

bool RunPass1(SourceReader& source, SourceLayout& layout)
{
    PassOne pass{source, layout};
    ReserveLabels(layout.labels, std::min(source.text.size() / CharactersPerLabel, MostLabelsExpected));
    while (!pass.stopped && !AtEndOfSource(source)) {
        ReadSourceLine(source);
        const std::string_view line = source.SourceLine;
        if (ConflictMarkerOf(source.RawLine)) {
            StopAtConflictMarker(pass);
            break;
        }
        if (source.lineFault) {
            Stop(pass, source.lineFault->message, source.lineFault->focus);
            break;
        }
        if (line.empty()) continue;
        const Section opened = SectionOpenedBy(pass.section, line);
        if (opened != pass.section) {
            EnterSection(pass, opened);
            continue;
        }
        switch (pass.section) {
        case Section::BeforeUnits: Stop(pass, "Error: invalid line. \"UNITS:\" expected."); break;
        case Section::Units: HandleUnitsLine(pass, line); break;
        case Section::Programs: HandleProgramsLine(pass, line); break;
        case Section::Events: HandleEventsLine(pass, line); break;
        }
    }
    return !pass.stopped;
}

}  // namespace zelt
