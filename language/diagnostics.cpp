#include "diagnostics.hpp"

#include <algorithm>
#include <charconv>

#include "code_reach.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

Span LineCode(const ModelLine& line) { return line.code.begin == line.code.end ? line.whole : line.code; }

// A number written behind `start` in a message, or -1.
int NumberBehind(std::string_view message, std::string_view start)
{
    const std::size_t at = message.find(start);
    if (at == std::string_view::npos) return -1;
    int number = -1;
    const char* first = message.data() + at + start.size();
    std::from_chars(first, message.data() + message.size(), number);
    return number;
}

// The label a message names between "Label " and `end`.
std::string_view LabelNamed(std::string_view message, std::string_view end)
{
    constexpr std::string_view start = "Label ";
    const std::size_t at = message.find(start);
    const std::size_t stop = message.rfind(end);
    if (at == std::string_view::npos || stop == std::string_view::npos || stop < at + start.size()) return {};
    return message.substr(at + start.size(), stop - at - start.size());
}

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

// Messages that name no line are about a unit, an event label, or the
// end of the text: they are shown where that is written.
Span SpanWithoutLine(const SourceModel& model, std::string_view message)
{
    const int unit = NumberBehind(message, "for unit ");
    const std::string_view label = LabelNamed(message, " has zero value.");
    for (const ModelLine& line : model.lines) {
        if (unit >= 0 && line.kind == LineKind::UnitLine && line.number == unit) return LineCode(line);
        if (!label.empty() && line.kind == LineKind::EventLine && line.label == FindModelLabel(model, label))
            return line.labelSpan;
    }
    if (message.find("EVENTS") != std::string_view::npos) return MakeSpan(model.text.size(), model.text.size());
    return model.lines.empty() ? Span{} : LineCode(model.lines.front());
}

void AddDiagnostic(SourceModel& model, Span span, Severity severity, std::string message)
{
    model.diagnostics.push_back({RangeOf(model, span), severity, std::move(message)});
}

// An instruction can go: the lines after it are read as they were, so
// zeltmake goes on to the next error it finds, as it would once the line
// is mended.
bool ReaderCanGoOn(const SourceModel& model, const std::optional<SourcePlace>& place)
{
    if (!OnModelLine(model, place)) return false;
    const std::uint64_t lineNumber = place->line;
    return model.lines[lineNumber - 1].section == Section::Events &&
           (model.lines[lineNumber - 1].kind == LineKind::Instruction ||
            model.lines[lineNumber - 1].kind == LineKind::UnknownCommand);
}

void BlankLine(std::string& text, Span whole)
{
    for (std::size_t at = whole.begin; at < whole.end; ++at) text[at] = ' ';
}

void AddAssemblyErrors(SourceModel& model, AssemblyVerdict verdict)
{
    std::string mended;
    for (int count = 0;; ++count) {
        const std::optional<SourcePlace> place = verdict.place;
        const Span span = OnModelLine(model, place) ? SpanOfPlace(model, *place) : SpanWithoutLine(model, verdict.message);
        AddDiagnostic(model, span, Severity::Error, std::move(verdict.message));
        if (count + 1 == MostErrors || !ReaderCanGoOn(model, place)) return;
        if (mended.empty()) mended = model.text;
        BlankLine(mended, model.lines[place->line - 1].whole);
        verdict = JudgeAssembly(mended);
        if (verdict.assembled || (verdict.place && verdict.place->line <= place->line)) return;
    }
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
                          " is reached by no event and no jump: zeltlist will not list it again.");
    }
}

Span EventsSectionLine(const SourceModel& model)
{
    for (const ModelLine& line : model.lines)
        if (line.kind == LineKind::SectionLabel && line.section == Section::Programs) return LineCode(line);
    return {};
}

}  // namespace

AssemblyVerdict JudgeAssembly(std::string_view text, bool keepImage)
{
    TextOutput out;
    out.discard = true;
    AssemblyResult result = AssembleSource(text, out, keepImage);
    AssemblyVerdict verdict{result.exitCode == 0, {}, result.faultPlace, std::move(result.warnings), {}, {}};
    if (keepImage) {
        verdict.image = std::move(result.image);
        verdict.places = std::move(result.places);
    }
    // The message's lines and, for a run stopped at a line, the line itself
    // last.
    if (!out.message) return verdict;
    const std::vector<std::string>& lines = out.message->lines;
    std::size_t count = lines.size();
    if (verdict.place && count > 0) --count;
    for (std::size_t line = 0; line < count; ++line) {
        if (line > 0) verdict.message += '\n';
        verdict.message += lines[line];
    }
    return verdict;
}

void AddDiagnostics(SourceModel& model)
{
    AssemblyVerdict verdict = JudgeAssembly(model.text, true);
    model.assembles = verdict.assembled;
    if (verdict.assembled) model.reach = MapCodeReach(model.lines.size(), verdict.image, verdict.places);
    for (AssemblyWarning& warning : verdict.warnings) {
        const Span span = OnModelLine(model, warning.place) ? SpanOfPlace(model, *warning.place) : EventsSectionLine(model);
        AddDiagnostic(model, span, Severity::Warning, std::move(warning.text));
    }
    if (!verdict.assembled) AddAssemblyErrors(model, std::move(verdict));
    // What the events reach is known of an image alone.
    if (!model.assembles) return;
    const std::vector<std::uint32_t> starts = EventStarts(model);
    AddUnreachedBlocks(model, starts);
    AddUnusedLabels(model, starts);
}

}  // namespace zelt
