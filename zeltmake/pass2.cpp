#include "pass2.hpp"

#include <span>
#include <string>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

constexpr std::string_view ParameterExpected = "Error: parameter expected.";

// The image grows to the furthest byte written, zero-filled behind its end.
void MakeRoom(std::vector<std::uint8_t>& image, std::size_t end)
{
    if (image.size() < end) image.resize(end);
}

void PutWord(std::vector<std::uint8_t>& image, std::size_t offset, ImageOffset value)
{
    MakeRoom(image, offset + 2);
    WriteWord(image, offset, value);
}

void WriteUnitTable(const SourceLayout& layout, std::vector<std::uint8_t>& image, TextOutput& out)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelEntry* program = layout.UnitProgramLabels[unit];
        if (program == nullptr) {
            Write(out, "Error: Program for unit " + std::to_string(unit) + " not defined.");
            AbortAssembly("");
        }
        PutWord(image, UnitTableOffset + 2 * static_cast<std::size_t>(unit), program->value);
    }
}

void WriteHeaderWords(std::vector<std::uint8_t>& image)
{
    for (std::size_t i = 0; i < HeaderWords.size(); ++i) PutWord(image, HeaderWordsOffset + 2 * i, HeaderWords[i]);
}

// The leading run of filled event slots.
int CountEvents(const EventLabels& events)
{
    int count = 0;
    while (count < EventSlotCount && events[count] != nullptr) ++count;
    return count;
}

// A program that several units share is written once for each of them,
// with the same bytes at the same place.
void WritePrograms(const SourceLayout& layout, std::vector<std::uint8_t>& image, TextOutput& out)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelEntry& program = *layout.UnitProgramLabels[unit];
        const EventLabels& events = EventLabelsOf(layout, program);
        const int count = CountEvents(events);
        if (count != EventCounts[unit]) {
            WriteLine(out, "Error: Wrong number of events for unit " + std::to_string(unit) + ".");
            WriteLine(out, std::to_string(EventCounts[unit]) + " events were expected, but " + std::to_string(count) +
                               " defined.");
            AbortAssembly("");
        }
        for (int slot = 0; slot < count; ++slot)
            PutWord(image, program.value + 2 * static_cast<std::size_t>(slot), events[slot]->value);
    }
}

// Reads up to and including the "EVENTS:" line, which pass 1 has already
// found in the same text.
void FindEventsLine(SourceReader& source)
{
    RewindSource(source);
    for (;;) {
        if (AtEndOfSource(source)) {
            source.LineNumber = 0;
            AbortAssembly("Error: cannot find EVENTS: label.");
        }
        ReadSourceLine(source);
        const std::string_view line = source.SourceLine;
        if (IsLabelLine(line) && SameTextNoCase(FirstWordTail(line), "EVENTS")) return;
    }
}

ImageOffset GotoTarget(const SourceLayout& layout, std::string_view operands)
{
    if (operands.empty()) AbortAssembly(ParameterExpected);
    const LabelEntry* target = FindLabel(layout.Labels, operands);
    if (target == nullptr) AbortAssembly("Error: Label " + std::string(operands) + ": not found.");
    if (target->value == 0) AbortAssembly("Error: Label " + std::string(operands) + " has zero value.");
    return target->value;
}

// Byte operands "a,b"; text behind the last operand the command takes is
// ignored.
void TakeByteOperands(std::string_view operands, std::span<std::uint8_t> bytes)
{
    for (std::uint8_t& byte : bytes) {
        if (operands.empty() || operands.front() == ',') AbortAssembly(ParameterExpected);
        const std::size_t comma = operands.find(',');
        const ParsedNumber number = ParseNumber(operands.substr(0, comma));
        if (!number.valid || number.value < 0 || number.value > 255) AbortAssembly("Error: parameter invalid.");
        byte = static_cast<std::uint8_t>(number.value);
        operands = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
    }
}

// Encodes one instruction line at `offset`; gives the offset behind it.
std::size_t WriteInstruction(const SourceLayout& layout, std::string_view line, std::vector<std::uint8_t>& image,
                             std::size_t offset)
{
    const Opcode op = LookupCommand(line);
    const std::string_view operands = RestOfLine(line);
    const std::size_t length = InstructionLength(op);
    MakeRoom(image, offset + length);
    image[offset] = op;
    if (op == GotoOpcode) {
        WriteWord(image, offset + 1, GotoTarget(layout, operands));
    } else {
        TakeByteOperands(operands, std::span<std::uint8_t>(image).subspan(offset + 1, length - 1));
    }
    return offset + length;
}

// The instruction lines that pass 1 found behind "EVENTS:", each read
// again as it was then; label lines and empty lines take no bytes.
void WriteInstructions(SourceReader& source, const SourceLayout& layout, std::vector<std::uint8_t>& image)
{
    std::size_t offset = layout.EventsStart;
    // The instructions end where pass 1 counted them to.
    if (!layout.Instructions.steps.empty()) MakeRoom(image, layout.AddressCounter);
    std::size_t step = 0;
    InstructionLine where;
    while (NextInstructionLine(layout.Instructions, step, where)) {
        SkipToOffset(source, where.offset);
        source.LineNumber = where.lineNumber - 1;
        ReadSourceLine(source);
        offset = WriteInstruction(layout, source.SourceLine, image, offset);
    }
}

// An event pointer of 0 would send the game to the start of the image:
// every event label a program uses must be defined.
void CheckEventLabelsDefined(SourceReader& source, const SourceLayout& layout)
{
    source.LineNumber = 0;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const EventLabels& events = EventLabelsOf(layout, *layout.UnitProgramLabels[unit]);
        for (int slot = 0; slot < EventCounts[unit]; ++slot) {
            const LabelEntry& event = *events[slot];
            if (event.value == 0)
                AbortAssembly("Error: Label " + std::string(LabelName(layout.Labels, event)) + " has zero value.");
        }
    }
}

}  // namespace

void RunPass2(SourceReader& source, const SourceLayout& layout, std::vector<std::uint8_t>& image, TextOutput& out)
{
    source.LineNumber = 0;
    image.clear();
    image.reserve(layout.AddressCounter);
    WriteUnitTable(layout, image, out);
    WriteHeaderWords(image);
    WritePrograms(layout, image, out);
    FindEventsLine(source);
    WriteInstructions(source, layout, image);
    CheckEventLabelsDefined(source, layout);
}

}  // namespace zelt
