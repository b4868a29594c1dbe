#include "pass2.hpp"

#include <algorithm>
#include <string>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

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

// Makes the instruction line that pass 1 counted as `instruction` the
// current line again, for an error that stops the run there.
void ReadInstructionLineAgain(SourceReader& source, const SourceLayout& layout, std::size_t instruction)
{
    std::size_t step = 0;
    InstructionLine where;
    for (std::size_t i = 0; i <= instruction; ++i) NextInstructionLine(layout.Instructions, step, where);
    RewindSource(source);
    SkipToOffset(source, where.offset);
    source.LineNumber = where.lineNumber - 1;
    ReadSourceLine(source);
}

[[noreturn]] void StopAtJump(SourceReader& source, const SourceLayout& layout, const JumpUse& jump,
                             const LabelEntry& target)
{
    ReadInstructionLineAgain(source, layout, jump.instruction);
    const std::string name(RestOfLine(source.SourceLine));
    AbortAssembly("Error: Label " + name + (target.onlyJumpedTo ? ": not found." : " has zero value."));
}

// The instructions as pass 1 encoded them, and the target of each GOTO, in
// the order of their lines; the first instruction that cannot be written
// stops the run at its line.
void WriteInstructions(SourceReader& source, const SourceLayout& layout, std::vector<std::uint8_t>& image)
{
    if (layout.EventsStart == 0) {
        source.LineNumber = 0;
        AbortAssembly("Error: cannot find EVENTS: label.");
    }
    if (layout.Code.empty()) return;
    MakeRoom(image, layout.EventsStart + layout.Code.size());
    std::copy(layout.Code.begin(), layout.Code.end(), image.begin() + layout.EventsStart);
    for (const JumpUse& jump : layout.Jumps) {
        if (jump.instruction > layout.FaultyInstruction) break;
        const LabelEntry& target = LabelAt(layout.Labels, jump.label);
        if (target.onlyJumpedTo || target.value == 0) StopAtJump(source, layout, jump, target);
        WriteWord(image, jump.at, target.value);
    }
    if (layout.FaultyInstruction != NoInstruction) {
        ReadInstructionLineAgain(source, layout, layout.FaultyInstruction);
        AbortAssembly(layout.FaultMessage);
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
    WriteInstructions(source, layout, image);
    CheckEventLabelsDefined(source, layout);
}

}  // namespace zelt
