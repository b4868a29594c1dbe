#include "pass2.hpp"

#include <string>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

// The image grows to the furthest byte written.
void PutWord(SourceLayout& layout, std::size_t offset, ImageOffset value)
{
    GrowImage(layout, offset + 2);
    WriteWord(layout.Image, offset, value);
}

void WriteUnitTable(SourceLayout& layout, TextOutput& out)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelEntry* program = layout.UnitProgramLabels[unit];
        if (program == nullptr) {
            Write(out, "Error: Program for unit " + std::to_string(unit) + " not defined.");
            AbortAssembly("");
        }
        PutWord(layout, UnitTableOffset + 2 * static_cast<std::size_t>(unit), program->value);
    }
}

void WriteHeaderWords(SourceLayout& layout)
{
    for (std::size_t i = 0; i < HeaderWords.size(); ++i) PutWord(layout, HeaderWordsOffset + 2 * i, HeaderWords[i]);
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
void WritePrograms(SourceLayout& layout, TextOutput& out)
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
            PutWord(layout, program.value + 2 * static_cast<std::size_t>(slot), events[slot]->value);
    }
}

// A source that ends before the line that pass 1 read has changed since.
void ReadLineAgain(SourceReader& source)
{
    if (AtEndOfSource(source)) {
        source.LineNumber = 0;
        AbortAssembly("Error: Cannot reopen source file.");
    }
    ReadSourceLine(source);
}

bool IsEventsLine(std::string_view line) { return IsLabelLine(line) && SameTextNoCase(FirstWordTail(line), "EVENTS"); }

// Reads the source again from its start up to the instruction line that
// pass 1 counted as `instruction` in the EVENTS section, for an error that
// stops the run at that line. Pass 1 went through the text without an
// error, so its first "EVENTS:" line is the one that started the section.
void ReadInstructionLineAgain(SourceReader& source, std::size_t instruction)
{
    RewindSource(source);
    do ReadLineAgain(source);
    while (!IsEventsLine(source.SourceLine));
    std::size_t count = 0;
    for (;;) {
        ReadLineAgain(source);
        const std::string_view line = source.SourceLine;
        if (!line.empty() && !IsLabelLine(line) && count++ == instruction) return;
    }
}

[[noreturn]] void StopAtJump(SourceReader& source, std::size_t instruction, const LabelEntry& target)
{
    ReadInstructionLineAgain(source, instruction);
    const std::string name(RestOfLine(source.SourceLine));
    AbortAssembly("Error: Label " + name + (target.onlyJumpedTo ? ": not found." : " has zero value."));
}

// Pass 1 starts the EVENTS section at its "EVENTS:" line; without one
// there are no instructions to write.
void CheckEventsSectionFound(SourceReader& source, const SourceLayout& layout)
{
    if (layout.EventsStart != 0) return;
    source.LineNumber = 0;
    AbortAssembly("Error: cannot find EVENTS: label.");
}

// Points every GOTO that pass 1 encoded at its label, in the order of
// their lines; the first instruction that cannot be written stops the run
// at its line.
void WriteJumpTargets(SourceReader& source, SourceLayout& layout)
{
    const std::span<std::uint8_t> image = layout.Image;
    auto target = layout.JumpTargets.begin();
    std::size_t instruction = 0;
    for (std::size_t at = layout.EventsStart; at < layout.AddressCounter; at += InstructionLength(image[at])) {
        if (instruction == layout.FaultyInstruction) {
            ReadInstructionLineAgain(source, instruction);
            AbortAssembly(layout.FaultMessage);
        }
        if (image[at] == GotoOpcode) {
            const LabelEntry& label = LabelAt(layout.Labels, *target++);
            if (label.onlyJumpedTo || label.value == 0) StopAtJump(source, instruction, label);
            WriteWord(image, at + 1, label.value);
        }
        ++instruction;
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

void RunPass2(SourceReader& source, SourceLayout& layout, TextOutput& out)
{
    source.LineNumber = 0;
    WriteUnitTable(layout, out);
    WriteHeaderWords(layout);
    WritePrograms(layout, out);
    CheckEventsSectionFound(source, layout);
    WriteJumpTargets(source, layout);
    CheckEventLabelsDefined(source, layout);
}

}  // namespace zelt
