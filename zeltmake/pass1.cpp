#include "pass1.hpp"

#include <algorithm>
#include <string>

#include "abort_assembly.hpp"

namespace zelt {

std::string_view TakeByteOperands(std::string_view operands, std::span<std::uint8_t> bytes)
{
    for (std::uint8_t& byte : bytes) {
        if (operands.empty() || operands.front() == ',') return ParameterExpected;
        const std::size_t comma = operands.find(',');
        const ParsedNumber number = ParseNumber(operands.substr(0, comma));
        if (!number.valid || number.value < 0 || number.value > 255) return "Error: parameter invalid.";
        byte = static_cast<std::uint8_t>(number.value);
        operands = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
    }
    return {};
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

// A label named on the current line, entered under its name as it stands
// in the source text.
LabelNumber EnterLineLabel(PassOne& pass, std::string_view name, ImageOffset value)
{
    return EnterLabel(pass.layout.labels, InSourceText(pass.source, name), value);
}

// Checked last on each line that takes bytes: the image may not outgrow
// the largest offset.
void AddToAddress(SourceLayout& layout, std::size_t bytes)
{
    if (layout.AddressCounter + bytes > MaxImageSize) AbortAssembly("Error: Script image too large.");
    layout.AddressCounter += bytes;
}

ImageOffset CurrentAddress(const SourceLayout& layout) { return static_cast<ImageOffset>(layout.AddressCounter); }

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
    if (FoldCase(line.front()) != 'U') AbortAssembly("Error: invalid line in UNITS section.");

    const ParsedNumber unit = ParseNumber(FirstWordTail(line));
    if (!unit.valid || unit.value < 0 || unit.value >= UnitCount) AbortAssembly("Error: invalid unit number.");
    LabelNumber& program = pass.layout.UnitProgramLabels[unit.value];
    if (program != NoLabel) AbortAssembly("Error: duplicate program assignment for unit " + std::to_string(unit.value));
    const std::string_view label = SecondWord(line);
    if (label.empty()) AbortAssembly("Error: missing program label.");
    program = EnterLineLabel(pass, label, 0);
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
            pass.CurrentProgram = EnterLineLabel(pass, LabelLineName(line), CurrentAddress(layout));
        }
        return;
    }
    if (pass.CurrentProgram == NoLabel) AbortAssembly("Error: invalid line. Label expected.");
    if (FoldCase(line.front()) != 'E') AbortAssembly("Error: invalid line in PROGRAMS section.");

    const ParsedNumber slot = ParseNumber(FirstWordTail(line));
    if (!slot.valid || slot.value < 0 || slot.value >= EventSlotCount) AbortAssembly("Error: invalid event number.");
    const std::string_view label = SecondWord(line);
    if (label.empty()) AbortAssembly("Error: missing event label.");
    const LabelNumber event = EnterLineLabel(pass, label, 0);
    layout.programEventLabels.try_emplace(pass.CurrentProgram, NoEventLabels).first->second[slot.value] = event;
    AddToAddress(layout, 2);
}

void NoteFault(PassOne& pass, std::size_t at, std::string_view message)
{
    if (!pass.layout.firstFault) pass.layout.firstFault = Fault{at, message, CurrentLine(pass.source)};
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
        const std::string_view fault = TakeByteOperands(operands, bytes);
        if (!fault.empty()) NoteFault(pass, at, fault);
    } else if (operands.empty()) {
        NoteFault(pass, at, ParameterExpected);
    } else {
        const bool oneWord = operands.find(' ') == std::string_view::npos;
        const LabelNumber target = oneWord ? NoteJumpTarget(layout.labels, InSourceText(pass.source, operands)) : NoLabel;
        layout.jumps.push_back({CurrentLine(pass.source), target, static_cast<ImageOffset>(at)});
    }
}

void HandleEventsLine(PassOne& pass, std::string_view line)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        EnterLineLabel(pass, LabelLineName(line), CurrentAddress(layout));
        layout.blockStarts[layout.AddressCounter] = true;
        if (layout.keepPlaces)
            layout.places.labels.emplace_back(CurrentAddress(layout), InSourceText(pass.source, LabelLineName(line)));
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
