#include "pass2.hpp"

#include <string>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

// The image grows to the furthest byte written.
void PutWord(SourceLayout& layout, std::size_t offset, ImageOffset value)
{
    GrowImage(layout, offset + 2);
    WriteWord(layout.image, offset, value);
}

void WriteUnitTable(SourceLayout& layout)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelNumber program = layout.UnitProgramLabels[unit];
        if (program == NoLabel) AbortAssembly("Error: Program for unit " + std::to_string(unit) + " not defined.");
        PutWord(layout, UnitTableOffset + 2 * static_cast<std::size_t>(unit), LabelAt(layout.labels, program).value);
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
    while (count < EventSlotCount && events[count] != NoLabel) ++count;
    return count;
}

// A program that several units share is written once for each of them,
// with the same bytes at the same place.
void WritePrograms(SourceLayout& layout)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelNumber program = layout.UnitProgramLabels[unit];
        const EventLabels& events = EventLabelsOf(layout, program);
        const int count = CountEvents(events);
        // Two lines and an empty third.
        if (count != EventCounts[unit])
            AbortAssembly("Error: Wrong number of events for unit " + std::to_string(unit) + ".\r\n" +
                          std::to_string(EventCounts[unit]) + " events were expected, but " + std::to_string(count) +
                          " defined.\r\n");
        const std::size_t start = LabelAt(layout.labels, program).value;
        for (int slot = 0; slot < count; ++slot)
            PutWord(layout, start + 2 * static_cast<std::size_t>(slot), LabelAt(layout.labels, events[slot]).value);
    }
}

// Pass 1 starts the EVENTS section at its "EVENTS:" line; without one
// there are no instructions to write.
void CheckEventsSectionFound(SourceReader& source, const SourceLayout& layout)
{
    if (layout.EventsStart != 0) return;
    source.LineNumber = 0;
    AbortAssembly("Error: cannot find EVENTS: label.");
}

[[noreturn]] void StopAtFault(SourceReader& source, const Fault& fault)
{
    ReturnToLine(source, fault.line);
    AbortAssemblyAt(fault.message, source.SourceLine.substr(fault.operandStart, fault.operandLength));
}

// The message names the target as the normalised line writes it.
[[noreturn]] void StopAtJump(SourceReader& source, const Jump& jump, std::string_view problem)
{
    ReturnToLine(source, jump.line);
    const std::string_view target = RestOfLine(source.SourceLine);
    AbortAssemblyAt("Error: Label " + std::string(target) + std::string(problem), target);
}

// Points every GOTO that pass 1 encoded at its label, in the order of
// their lines; the first instruction that cannot be written, a GOTO or the
// first one with wrong operands, stops the run at its line.
void WriteJumpTargets(SourceReader& source, SourceLayout& layout)
{
    const std::optional<Fault>& fault = layout.firstFault;
    for (const Jump& jump : layout.jumps) {
        if (fault && fault->at < jump.at) break;
        if (jump.target == NoLabel || LabelAt(layout.labels, jump.target).onlyJumpedTo)
            StopAtJump(source, jump, ": not found.");
        const ImageOffset value = LabelAt(layout.labels, jump.target).value;
        if (value == 0) StopAtJump(source, jump, " has zero value.");
        WriteWord(layout.image, jump.at + 1, value);
    }
    if (fault) StopAtFault(source, *fault);
}

// An event pointer of 0 would send the game to the start of the image:
// every event label a program uses must be defined.
void CheckEventLabelsDefined(SourceReader& source, const SourceLayout& layout)
{
    source.LineNumber = 0;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const EventLabels& events = EventLabelsOf(layout, layout.UnitProgramLabels[unit]);
        for (int slot = 0; slot < EventCounts[unit]; ++slot) {
            const LabelEntry& event = LabelAt(layout.labels, events[slot]);
            if (event.value == 0) AbortAssembly("Error: Label " + std::string(event.name) + " has zero value.");
        }
    }
}

}  // namespace

void RunPass2(SourceReader& source, SourceLayout& layout)
{
    source.LineNumber = 0;
    WriteUnitTable(layout);
    WriteHeaderWords(layout);
    WritePrograms(layout);
    CheckEventsSectionFound(source, layout);
    WriteJumpTargets(source, layout);
    CheckEventLabelsDefined(source, layout);
}

}  // namespace zelt
