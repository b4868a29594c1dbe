#include "pass1.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

const EventLabels NoEventLabels{};

}  // namespace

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

const EventLabels& EventLabelsOf(const SourceLayout& layout, const LabelEntry& program)
{
    const auto found = layout.ProgramEventLabels.find(&program);
    return found == layout.ProgramEventLabels.end() ? NoEventLabels : found->second;
}

namespace {

// A listing holds about one label for every 40 characters; expecting one
// for every 64 gives the index its final size for a listing, without
// making it large for a source that holds much else. The listing of the
// largest image holds about 22,000 labels: a larger source than that
// lets the index grow as it fills.
constexpr std::uint64_t CharactersPerLabel = 64;
constexpr std::uint64_t MostLabelsExpected = 1 << 15;

enum class SectionState { BeforeUnits, InUnits, InPrograms, InEvents };

struct PassOne {
    SourceLayout& layout;
    TextOutput& out;
    SectionState state = SectionState::BeforeUnits;
    LabelEntry* CurrentProgram = nullptr;
    std::size_t instructionCount = 0;  // in the EVENTS section so far
    // The command word of the last instruction line and its opcode: a
    // listing writes most of its lines with one command.
    PackedWord lastWord{};
    Opcode lastOp = 0;
};

bool IsSectionLabel(std::string_view line, std::string_view name)
{
    return IsLabelLine(line) && SameTextNoCase(FirstWordTail(line), name);
}

// Checked last on each line that takes bytes: the image may not outgrow
// the largest offset.
void AddToAddress(SourceLayout& layout, std::size_t bytes)
{
    if (layout.AddressCounter + bytes > MaxImageSize) AbortAssembly("Error: Script image too large.");
    layout.AddressCounter += bytes;
}

ImageOffset CurrentAddress(const SourceLayout& layout)
{
    return static_cast<ImageOffset>(layout.AddressCounter);
}

[[gnu::noinline]] void HandleBeforeUnits(PassOne& pass, std::string_view line)
{
    if (!IsSectionLabel(line, "UNITS")) AbortAssembly("Error: invalid line. \"UNITS:\" expected.");
    pass.state = SectionState::InUnits;
}

[[gnu::noinline]] void CloseUnitsSection(PassOne& pass)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        if (pass.layout.UnitProgramLabels[unit] != nullptr) continue;
        Write(pass.out, "Error: \"U" + std::to_string(unit));
        AbortAssembly("\" line missing in UNITS section.");
    }
    pass.state = SectionState::InPrograms;
    pass.layout.AddressCounter = ProgramsOffset;
    pass.CurrentProgram = nullptr;
}

[[gnu::noinline]] void HandleUnitsLine(PassOne& pass, std::string_view line)
{
    if (IsSectionLabel(line, "PROGRAMS")) {
        CloseUnitsSection(pass);
        return;
    }
    if (FoldCase(line.front()) != 'U') AbortAssembly("Error: invalid line in UNITS section.");

    const ParsedNumber unit = ParseNumber(FirstWordTail(line));
    if (!unit.valid || unit.value < 0 || unit.value >= UnitCount) AbortAssembly("Error: invalid unit number.");
    LabelEntry*& program = pass.layout.UnitProgramLabels[unit.value];
    if (program != nullptr) {
        Write(pass.out, "Error: duplicate program assignment for unit " + std::to_string(unit.value));
        AbortAssembly("");
    }
    const std::string_view label = SecondWord(line);
    if (label.empty()) AbortAssembly("Error: missing program label.");
    program = &EnterLabel(pass.layout.Labels, label, 0, pass.out);
}

[[gnu::noinline]] void StartEventsSection(PassOne& pass)
{
    SourceLayout& layout = pass.layout;
    pass.state = SectionState::InEvents;
    layout.EventsStart = CurrentAddress(layout);
    const std::size_t mostJumps = (MaxImageSize - layout.EventsStart) / InstructionLength(GotoOpcode);
    void* jumps = TableMemory(layout.Labels).allocate(mostJumps * sizeof(std::uint32_t), alignof(std::uint32_t));
    layout.JumpTargets = {static_cast<std::uint32_t*>(jumps), mostJumps};
}

// The image grows in steps of a few pages and takes its final size at the
// end of the pass.
constexpr std::size_t ImageStep = 1 << 12;

void GrowImageInSteps(SourceLayout& layout, std::size_t end)
{
    if (layout.Image.size() < end) GrowImage(layout, std::min(MaxImageSize, end + ImageStep));
}

[[gnu::noinline]] void NoteFault(PassOne& pass, std::string_view message)
{
    SourceLayout& layout = pass.layout;
    if (layout.FaultyInstruction == NoInstruction) {
        layout.FaultyInstruction = pass.instructionCount;
        layout.FaultMessage = message;
    }
}

// Encodes an instruction that ends at the address counter. A GOTO's target
// is written in pass 2, once every label has its offset.
void EncodeInstruction(PassOne& pass, Opcode op, std::string_view operands)
{
    SourceLayout& layout = pass.layout;
    const std::size_t length = InstructionLength(op);
    const std::size_t at = layout.AddressCounter - length;
    GrowImageInSteps(layout, layout.AddressCounter);
    const std::span<std::uint8_t> image = layout.Image;
    image[at] = op;
    if (op != GotoOpcode) {
        const std::string_view fault = TakeByteOperands(operands, image.subspan(at + 1, length - 1));
        if (!fault.empty()) NoteFault(pass, fault);
    } else if (operands.empty()) {
        NoteFault(pass, ParameterExpected);
    } else {
        layout.JumpTargets[layout.JumpCount++] = NoteJumpTarget(layout.Labels, operands);
    }
    ++pass.instructionCount;
}

[[gnu::noinline]] void HandleProgramsLine(PassOne& pass, std::string_view line)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        if (SameTextNoCase(FirstWordTail(line), "EVENTS")) {
            StartEventsSection(pass);
        } else {
            pass.CurrentProgram = &EnterLabel(layout.Labels, LabelLineName(line), CurrentAddress(layout), pass.out);
        }
        return;
    }
    if (pass.CurrentProgram == nullptr) AbortAssembly("Error: invalid line. Label expected.");
    if (FoldCase(line.front()) != 'E') AbortAssembly("Error: invalid line in PROGRAMS section.");

    const ParsedNumber slot = ParseNumber(FirstWordTail(line));
    if (!slot.valid || slot.value < 0 || slot.value >= EventSlotCount) AbortAssembly("Error: invalid event number.");
    const std::string_view label = SecondWord(line);
    if (label.empty()) AbortAssembly("Error: missing event label.");
    layout.ProgramEventLabels[pass.CurrentProgram][slot.value] = &EnterLabel(layout.Labels, label, 0, pass.out);
    AddToAddress(layout, 2);
}

Opcode CommandOf(PassOne& pass, std::string_view word)
{
    if (word.empty() || word.size() > LongestCommandName) return LookupCommandWord(word);
    const PackedWord packed = PackWord(word);
    if (packed == pass.lastWord) return pass.lastOp;
    pass.lastOp = LookupPackedCommand(packed);
    pass.lastWord = packed;
    return pass.lastOp;
}

// The reader found the first blank of the line as it read it: the command
// word stands in front of it, the operands behind it.
void HandleEventsLine(PassOne& pass, std::string_view line, std::size_t blank)
{
    SourceLayout& layout = pass.layout;
    if (IsLabelLine(line)) {
        EnterLabel(layout.Labels, LabelLineName(line), CurrentAddress(layout), pass.out);
        return;
    }
    const Opcode op = CommandOf(pass, line.substr(0, blank));
    AddToAddress(layout, InstructionLength(op));
    EncodeInstruction(pass, op, blank == line.size() ? std::string_view() : line.substr(blank + 1));
}

}  // namespace

void GrowImage(SourceLayout& layout, std::size_t end)
{
    if (layout.Image.size() >= end) return;
    // The offsets that pass 1 gives and checks keep every byte written
    // within the largest image; the room ends there all the same.
    if (end > MaxImageSize) AbortAssembly("Error: Script image too large.");
    std::uint8_t* room = layout.Image.data();
    if (room == nullptr) room = static_cast<std::uint8_t*>(TableMemory(layout.Labels).allocate(MaxImageSize, 1));
    std::fill(room + layout.Image.size(), room + end, std::uint8_t{0});
    layout.Image = {room, end};
}

void PrepareLayout(SourceLayout& layout, std::uint64_t size)
{
    const std::uint64_t expected = std::min(size / CharactersPerLabel, MostLabelsExpected);
    ReserveLabels(layout.Labels, static_cast<std::size_t>(expected));
}

// Reading a line and entering its label take most of the pass: the loop
// is compiled with the reader and the label table built into it, so that
// a line costs no calls. What runs for few lines of a large source (the
// sections before EVENTS, a fault, a new piece of the file, a larger label
// index) is marked noinline and stays out of the loop, which then keeps
// its values in registers.
[[gnu::flatten]] void RunPass1(SourceReader& source, SourceLayout& layout, TextOutput& out)
{
    PassOne pass{layout, out};
    // A caller that read a file has readied the layout already; then this
    // finds everything in place.
    PrepareLayout(layout, source.textSize);
    while (!AtEndOfSource(source)) {
        ReadSourceLine(source);
        const std::string_view line = source.SourceLine;
        if (line.empty()) continue;
        switch (pass.state) {
        case SectionState::BeforeUnits: HandleBeforeUnits(pass, line); break;
        case SectionState::InUnits: HandleUnitsLine(pass, line); break;
        case SectionState::InPrograms: HandleProgramsLine(pass, line); break;
        case SectionState::InEvents: HandleEventsLine(pass, line, source.FirstBlank); break;
        }
    }
    if (layout.Image.size() > layout.AddressCounter) layout.Image = layout.Image.first(layout.AddressCounter);
}

}  // namespace zelt
