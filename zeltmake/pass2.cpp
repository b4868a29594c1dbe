#include "pass2.hpp"

#include <string>

#include "fault_notes.hpp"

namespace zelt {

namespace {

// Where the lines of the source name a label and define it, found by
// reading the source again, as only an error that names no line does.
// Pass 1 has read it to its end, so its sections stand in their order.
struct LabelLines {
    std::vector<std::uint64_t> uses;  // unit, event and GOTO lines
    std::uint64_t definition = 0;     // 0: no label line
};

LabelLines FindLabelLines(const SourceReader& source, std::string_view name)
{
    SourceReader reader;
    OpenSource(reader, source.text);
    LabelLines found;
    Section section = Section::BeforeUnits;
    while (!AtEndOfSource(reader)) {
        ReadSourceLine(reader);
        const std::string_view line = reader.SourceLine;
        if (line.empty()) continue;
        section = SectionOpenedBy(section, line);
        if (IsLabelLine(line)) {
            if (SameTextNoCase(LabelLineName(line), name)) found.definition = reader.LineNumber;
        } else if (section == Section::Events ? LookupCommand(line) == GotoOpcode && SameTextNoCase(RestOfLine(line), name)
                            : SameTextNoCase(SecondWord(line), name)) {
            found.uses.push_back(reader.LineNumber);
        }
    }
    return found;
}

// "line 12" or "lines 12, 40 and 41": the first ten of them, and how many
// more there are.
std::string LinesText(const std::vector<std::uint64_t>& lines)
{
    constexpr std::size_t Shown = 10;
    std::string text = lines.size() == 1 ? "line " : "lines ";
    const std::size_t shown = std::min(lines.size(), Shown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += i + 1 == shown && lines.size() <= Shown ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    if (lines.size() > Shown) text += " and " + std::to_string(lines.size() - Shown) + " more";
    return text;
}

// The labels of the EVENTS section, where GOTOs and events lead.
std::string NearEventsLabels(const SourceLayout& layout, std::string_view name)
{
    if (layout.EventsStart == 0) return {};
    return NearLabelsQuestion(layout.labels, name, layout.EventsStart, MaxImageSize + 1);
}

// What the modder needs to mend a label that no label line defines: the
// lines that name it, the labels whose names lie near, and the line that
// would define it.
std::string UndefinedLabelNote(const SourceReader& source, const SourceLayout& layout, std::string_view name)
{
    const LabelLines lines = FindLabelLines(source, name);
    std::string note = "no label line defines " + std::string(name);
    if (!lines.uses.empty()) note += ", which " + LinesText(lines.uses) + (lines.uses.size() == 1 ? " names" : " name");
    const std::string near = NearEventsLabels(layout, name);
    note += near.empty() ? "; define it" : "; " + near + " If not, define it";
    return note + " with a label line \"" + std::string(name) + ":\" in the EVENTS section";
}

// The image grows to the furthest byte written.
void PutWord(SourceLayout& layout, std::size_t offset, ImageOffset value)
{
    GrowImage(layout, offset + 2);
    WriteWord(layout.image, offset, value);
}

// An error that names no line, about `subject`. Its note, where it has
// one, reads the source again: it is made only for the error that is
// printed, the first.
AssemblyFault ErrorAbout(FaultSubject subject, std::string_view message)
{
    AssemblyFault fault;
    fault.subject = subject;
    fault.message = ShortText(message);
    return fault;
}

// A program label that no label line defines has no offset; 0 stands in
// for it, as WritePrograms then finds its unit's program without events.
// False when a unit has no program: the source ended in the UNITS section.
bool WriteUnitTable(SourceLayout& layout)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelNumber program = layout.UnitProgramLabels[unit];
        if (program == NoLabel) {
            AssemblyFault fault =
                ErrorAbout(FaultSubject::Unit, "Error: Program for unit " + std::to_string(unit) + " not defined.");
            fault.unit = unit;
            AddFault(layout, std::move(fault));
            return false;
        }
        PutWord(layout, UnitTableOffset + 2 * static_cast<std::size_t>(unit),
                LabelAt(layout.labels, program).value.value_or(0));
    }
    return true;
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

// The lines of a unit's program: the unit line that names it and the
// label line that its event lines follow, or the program labels whose
// names lie near.
std::string ProgramLinesNote(const SourceReader& source, const SourceLayout& layout, UnitId unit,
                             std::string_view program)
{
    const LabelLines lines = FindLabelLines(source, program);
    std::string note = "unit " + std::to_string(unit) + " runs " + std::string(program);
    if (lines.definition != 0)
        return note + ", whose event lines follow its label line, line " + std::to_string(lines.definition);
    note += ", which no label line of the PROGRAMS section defines";
    const std::size_t programsEnd = layout.EventsStart == 0 ? MaxImageSize + 1 : layout.EventsStart;
    const std::string near = NearLabelsQuestion(layout.labels, program, 0, programsEnd);
    return near.empty() ? note : note + "; " + near;
}

// A program that several units share is written once for each of them,
// with the same bytes at the same place. Only a program label that a label
// line defines has event lines. An event label that none defines gets 0,
// and CheckEventLabelsDefined keeps the image from being kept. The lowest
// unit with another number of events than it takes is recorded, and no
// program is written behind it.
void WritePrograms(const SourceReader& source, SourceLayout& layout)
{
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const LabelNumber program = layout.UnitProgramLabels[unit];
        const EventLabels& events = EventLabelsOf(layout, program);
        const int count = CountEvents(events);
        // Two lines and an empty third.
        if (count != EventCounts[unit]) {
            const std::string message = "Error: Wrong number of events for unit " + std::to_string(unit) + ".\r\n" +
                                        std::to_string(EventCounts[unit]) + " events were expected, but " +
                                        std::to_string(count) + " defined.\r\n";
            AssemblyFault fault = ErrorAbout(FaultSubject::Unit, message);
            fault.unit = unit;
            const std::string_view name = LabelName(LabelAt(layout.labels, program));
            if (!HasError(layout)) fault.reason = ProgramLinesNote(source, layout, unit, name);
            AddFault(layout, std::move(fault));
            return;
        }
        const std::size_t start = LabelAt(layout.labels, program).value.value_or(0);
        for (int slot = 0; slot < count; ++slot)
            PutWord(layout, start + 2 * static_cast<std::size_t>(slot),
                    LabelAt(layout.labels, events[slot]).value.value_or(0));
    }
}

// Pass 1 starts the EVENTS section at its "EVENTS:" line; without one
// there are no instructions to write, and every event label is undefined.
bool CheckEventsSectionFound(SourceLayout& layout)
{
    if (layout.EventsStart != 0) return true;
    AddFault(layout, ErrorAbout(FaultSubject::EndOfText, "Error: cannot find EVENTS: label."));
    return false;
}

// The message names the target as the normalised line writes it; the
// line's number is counted on from the GOTO reported before.
void AddJumpError(SourceReader& source, SourceLayout& layout, const Jump& jump, LineCount& counted,
                  std::string_view problem)
{
    ReturnToLine(source, jump.line, counted);
    const std::string_view target = RestOfLine(source.SourceLine);
    AddLineError(layout, source, ShortText("Error: Label " + std::string(target) + std::string(problem)), target);
}

// A GOTO to a label that no label line defines: "not found" where only
// GOTOs name it, else "has zero value". Only the error that is printed
// gets its note, which reads the source again.
void AddJumpToUndefined(SourceReader& source, SourceLayout& layout, const Jump& jump, LineCount& counted,
                        std::string_view problem)
{
    const bool printed = !HasError(layout);
    AddJumpError(source, layout, jump, counted, problem);
    if (printed) layout.faults.back().reason = UndefinedLabelNote(source, layout, RestOfLine(source.SourceLine));
}

// A GOTO whose target holds a blank, which no label name does.
void AddJumpToWords(SourceReader& source, SourceLayout& layout, const Jump& jump, LineCount& counted)
{
    AddJumpError(source, layout, jump, counted, ": not found.");
    layout.faults.back().reason = "a label name holds no blank: GOTO takes one name, and a comment starts with \";\"";
}

// Points every GOTO that pass 1 encoded at its label, in the order of
// their lines, and records the instructions that cannot be written (item
// 4 of the order in pass1.hpp): a GOTO, or one with wrong operands.
void WriteJumpTargets(SourceReader& source, SourceLayout& layout)
{
    LineCount counted;
    auto operandFault = layout.operandFaults.begin();
    const auto operandFaultsEnd = layout.operandFaults.end();
    for (const Jump& jump : layout.jumps) {
        for (; operandFault != operandFaultsEnd && operandFault->lineStart < jump.line.start; ++operandFault)
            AddFault(layout, std::move(*operandFault));
        if (jump.target == NoLabel) {
            AddJumpToWords(source, layout, jump, counted);
            continue;
        }
        const LabelEntry& target = LabelAt(layout.labels, jump.target);
        switch (target.state) {
        case LabelState::JumpedTo: AddJumpToUndefined(source, layout, jump, counted, ": not found."); break;
        case LabelState::Used: AddJumpToUndefined(source, layout, jump, counted, " has zero value."); break;
        case LabelState::Defined: WriteWord(layout.image, jump.at + 1, *target.value); break;
        }
    }
    for (; operandFault != operandFaultsEnd; ++operandFault) AddFault(layout, std::move(*operandFault));
    layout.operandFaults.clear();
}

// An event pointer of 0 would send the game to the start of the image:
// every event label a program uses must be defined. Each label that none
// defines is recorded once, as the lowest unit and slot meet it.
void CheckEventLabelsDefined(const SourceReader& source, SourceLayout& layout)
{
    std::vector<bool> recorded(layout.labels.entries.size());
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const EventLabels& events = EventLabelsOf(layout, layout.UnitProgramLabels[unit]);
        for (int slot = 0; slot < EventCounts[unit]; ++slot) {
            // A slot that no event line fills has had its error already.
            if (events[slot] == NoLabel || recorded[events[slot]]) continue;
            const LabelEntry& event = LabelAt(layout.labels, events[slot]);
            if (event.state == LabelState::Defined) continue;
            recorded[events[slot]] = true;
            const std::string_view name = LabelName(event);
            AssemblyFault fault =
                ErrorAbout(FaultSubject::Label, "Error: Label " + std::string(name) + " has zero value.");
            fault.label = name;
            if (!HasError(layout)) fault.reason = UndefinedLabelNote(source, layout, name);
            AddFault(layout, std::move(fault));
        }
    }
}

}  // namespace

// The steps in the order in which their errors win (pass1.hpp).
void RunPass2(SourceReader& source, SourceLayout& layout)
{
    if (!WriteUnitTable(layout)) return;
    WriteHeaderWords(layout);
    WritePrograms(source, layout);
    if (!CheckEventsSectionFound(layout)) return;
    WriteJumpTargets(source, layout);
    CheckEventLabelsDefined(source, layout);
}

}  // namespace zelt
