#include "diagnostics.hpp"

#include <algorithm>

#include "code_reach.hpp"
#include "conflict_markers.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

Span LineCode(const ModelLine& line) { return line.code.begin == line.code.end ? line.whole : line.code; }

// The word zeltmake names on a line, or the line's code where the
// message is about the line as a whole.
Span SpanOfPlace(const SourceModel& model, const SourcePlace& place)
{
    const ModelLine& line = model.lines[place.line - 1];
    if (place.column == 0 && place.length == 0) return LineCode(line);
    const std::size_t begin = std::min<std::size_t>(line.whole.begin + place.column, line.whole.end);
    return MakeSpan(begin, std::min<std::size_t>(begin + place.length, line.whole.end));
}

bool OnModelLine(const SourceModel& model, const std::optional<SourcePlace>& place)
{
    return place && place->line > 0 && place->line <= model.lines.size();
}

void AddDiagnostic(SourceModel& model, Span span, Severity severity, std::string message)
{
    model.diagnostics.push_back({RangeOf(model, span), severity, std::move(message)});
}

// A block that starts a global event is used by the game itself.
void AddUnusedLabels(SourceModel& model, const std::vector<std::uint32_t>& eventStarts)
{
    std::vector<bool> used(model.labels.size());
    for (const LabelMention& mention : model.mentions)
        if (!mention.definition) used[mention.label] = true;
    std::vector<bool> startsEvent(model.lines.size());
    for (std::uint32_t start : eventStarts) startsEvent[start] = true;
    for (std::uint32_t label = 0; label < model.labels.size(); ++label) {
        const std::uint32_t definition = model.labels[label].definition;
        if (definition == NoIndex || model.lines[definition].kind != LineKind::BlockLabel) continue;
        const std::uint32_t start = FirstInstructionFrom(model, definition);
        if (start != NoIndex && startsEvent[start]) used[label] = true;
    }
    for (std::uint32_t label = 0; label < model.labels.size(); ++label) {
        const ModelLabel& entry = model.labels[label];
        if (used[label] || entry.definition == NoIndex) continue;
        AddDiagnostic(model, model.lines[entry.definition].labelSpan, Severity::Warning,
                      "Label " + entry.name + " is defined but never used.");
    }
}

void AddUnreachedBlocks(SourceModel& model, const std::vector<std::uint32_t>& eventStarts)
{
    const std::vector<bool> reached = ReachedLines(model, eventStarts);
    for (std::uint32_t line = 0; line < model.lines.size(); ++line) {
        if (model.lines[line].kind != LineKind::BlockLabel) continue;
        const std::uint32_t start = FirstInstructionFrom(model, line);
        if (start == NoIndex || reached[start]) continue;
        AddDiagnostic(model, model.lines[line].labelSpan, Severity::Warning,
                      "Block " + model.labels[model.lines[line].label].name +
                          " is reached by no event: zeltlist will not list it again.");
    }
}

Span EventsSectionLine(const SourceModel& model)
{
    for (const ModelLine& line : model.lines)
        if (line.kind == LineKind::SectionLabel && line.section == Section::Programs) return LineCode(line);
    return {};
}

// A fault that names no line is shown where what it is about is written:
// its unit's line, the first event line that names its label, the end of
// the text, or the "EVENTS:" line for the code as a whole; else the first
// line.
Span SpanOfSubject(const SourceModel& model, const AssemblyFault& fault)
{
    switch (fault.subject) {
    case FaultSubject::Unit:
        for (const ModelLine& line : model.lines)
            if (line.kind == LineKind::UnitLine && line.number == fault.unit) return LineCode(line);
        break;
    case FaultSubject::Label: {
        const std::uint32_t label = FindModelLabel(model, fault.label);
        for (const ModelLine& line : model.lines)
            if (line.kind == LineKind::EventLine && line.label == label && label != NoIndex) return line.labelSpan;
        break;
    }
    case FaultSubject::EndOfText: return MakeSpan(model.text.size(), model.text.size());
    case FaultSubject::EventsSection: return EventsSectionLine(model);
    case FaultSubject::Line:
    case FaultSubject::Run: break;
    }
    return model.lines.empty() ? Span{} : LineCode(model.lines.front());
}

Span SpanOfFault(const SourceModel& model, const AssemblyFault& fault)
{
    return OnModelLine(model, fault.place) ? SpanOfPlace(model, *fault.place) : SpanOfSubject(model, fault);
}

// The fault as an editor shows it: zeltmake's message, its lines apart by
// "\n", and on the line behind it what explains it.
std::string EditorText(const AssemblyFault& fault)
{
    std::string text;
    for (const std::string& line : MessageLines(fault.message)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (!fault.reason.empty()) text += "\n" + fault.reason;
    return text;
}

// zeltmake's errors of one run, in the order in which it ranks them (the
// first is the one it prints), up to the cap, then its warnings.
void AddAssemblyFaults(SourceModel& model, const std::vector<AssemblyFault>& faults)
{
    int errors = 0;
    for (const AssemblyFault& fault : faults)
        if (fault.kind == FaultKind::Error && errors++ < MostErrors)
            AddDiagnostic(model, SpanOfFault(model, fault), Severity::Error, EditorText(fault));
    for (const AssemblyFault& fault : faults)
        if (fault.kind == FaultKind::Warning)
            AddDiagnostic(model, SpanOfFault(model, fault), Severity::Warning, EditorText(fault));
}

// zeltmake stops at a merge's first conflict, as no line behind it reads
// as code; an editor shows every conflict, each where its first marker
// line stands, with zeltmake's message of the first, so that the modder
// goes from one to the next as from fault to fault.
void AddLaterConflicts(SourceModel& model, const std::vector<AssemblyFault>& faults)
{
    const AssemblyFault* first = FirstError(faults);
    if (first == nullptr || !OnModelLine(model, first->place)) return;
    const auto opensConflict = [&](const ModelLine& line) {
        return ConflictMarkerOf(TextOf(model, line.whole)) == ConflictMarker::Ours;
    };
    const std::size_t stop = first->place->line - 1;
    if (!opensConflict(model.lines[stop])) return;
    const std::string text = EditorText(*first);
    for (std::size_t line = stop + 1; line < model.lines.size(); ++line)
        if (opensConflict(model.lines[line])) AddDiagnostic(model, LineCode(model.lines[line]), Severity::Error, text);
}

}  // namespace

void AddDiagnostics(SourceModel& model)
{
    TextOutput out;
    out.discard = true;
    AssemblyResult result = AssembleSource(model.text, out, true);
    model.assembles = result.exitCode == 0;
    if (model.assembles) model.reach = MapCodeReach(model.lines.size(), result.image, result.places);
    AddAssemblyFaults(model, result.faults);
    AddLaterConflicts(model, result.faults);
    // What the events reach is known of an image alone.
    if (!model.assembles) return;
    const std::vector<std::uint32_t> starts = EventStarts(model);
    AddUnreachedBlocks(model, starts);
    AddUnusedLabels(model, starts);
}

}  // namespace zelt
