#include "diagnostics.hpp"

#include <charconv>

#include "code_reach.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

constexpr std::string_view AtLine = "at line ";

// zeltmake names the line of an error in a note "at line N: ...".
std::uint64_t LineOfNote(std::string_view note)
{
    if (!note.starts_with(AtLine)) return 0;
    std::uint64_t number = 0;
    const char* first = note.data() + AtLine.size();
    const auto [end, error] = std::from_chars(first, note.data() + note.size(), number);
    return error == std::errc() && end != first && *end == ':' ? number : 0;
}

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

// What a message on a line is about: the label of a label line or of a
// GOTO, the operands of a command, the command word, the whole line.
Span SpanOnLine(const ModelLine& line, std::string_view message)
{
    const bool aboutLabel = message.find("abel") != std::string_view::npos;
    const bool aboutOperand = message.find("parameter") != std::string_view::npos;
    switch (line.kind) {
    case LineKind::Instruction:
        if ((aboutLabel || aboutOperand) && line.operands.begin != line.operands.end) return line.operands;
        return line.firstWord;
    case LineKind::BlockLabel:
    case LineKind::ProgramLabel: return line.labelSpan;
    case LineKind::UnitLine:
    case LineKind::EventLine:
        if (aboutLabel && line.label != NoIndex) return line.labelSpan;
        return line.firstWord.begin == line.firstWord.end ? LineCode(line) : line.firstWord;
    case LineKind::UnknownCommand: return line.firstWord;
    default: return LineCode(line);
    }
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
    if (message.find("EVENTS") != std::string_view::npos) return {model.text.size(), model.text.size()};
    return model.lines.empty() ? Span{} : LineCode(model.lines.front());
}

void AddDiagnostic(SourceModel& model, Span span, Severity severity, std::string message)
{
    model.diagnostics.push_back({RangeOf(model, span), severity, std::move(message)});
}

// An instruction can go: the lines after it are read as they were, so
// zeltmake goes on to the next error it finds, as it would once the line
// is mended.
bool ReaderCanGoOn(const SourceModel& model, std::uint64_t lineNumber)
{
    return lineNumber > 0 && lineNumber <= model.lines.size() &&
           model.lines[lineNumber - 1].section == Section::Events &&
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
        const std::uint64_t lineNumber = verdict.lineNumber;
        const bool onLine = lineNumber > 0 && lineNumber <= model.lines.size();
        const Span span = onLine ? SpanOnLine(model.lines[lineNumber - 1], verdict.message)
                                 : SpanWithoutLine(model, verdict.message);
        AddDiagnostic(model, span, Severity::Error, std::move(verdict.message));
        if (count + 1 == MostErrors || !ReaderCanGoOn(model, lineNumber)) return;
        if (mended.empty()) mended = model.text;
        BlankLine(mended, model.lines[lineNumber - 1].whole);
        verdict = JudgeAssembly(mended);
        if (verdict.assembled || (verdict.lineNumber > 0 && verdict.lineNumber <= lineNumber)) return;
    }
}

// A block that starts a global event is used by the game itself.
void AddUnusedLabels(SourceModel& model)
{
    std::vector<bool> used(model.labels.size());
    for (const LabelMention& mention : model.mentions)
        if (!mention.definition) used[mention.label] = true;
    std::vector<bool> startsEvent(model.lines.size());
    for (std::uint32_t start : EventStarts(model)) startsEvent[start] = true;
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

void AddUnreachedBlocks(SourceModel& model)
{
    const std::vector<bool> reached = ReachedLines(model);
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

AssemblyVerdict JudgeAssembly(std::string_view text)
{
    TextOutput out;
    out.discard = true;
    AssemblyVerdict verdict;
    verdict.assembled = AssembleSource(text, out).exitCode == 0;
    verdict.warnings = std::move(out.warnings);
    for (const std::string& note : out.errorNotes) {
        if (const std::uint64_t line = LineOfNote(note)) {
            verdict.lineNumber = line;
            continue;
        }
        if (!verdict.message.empty()) verdict.message += '\n';
        verdict.message += note;
    }
    return verdict;
}

void AddDiagnostics(SourceModel& model)
{
    AssemblyVerdict verdict = JudgeAssembly(model.text);
    model.assembles = verdict.assembled;
    for (const std::string& warning : verdict.warnings)
        AddDiagnostic(model, EventsSectionLine(model), Severity::Warning, warning);
    if (!verdict.assembled) AddAssemblyErrors(model, std::move(verdict));
    AddUnreachedBlocks(model);
    AddUnusedLabels(model);
}

}  // namespace zelt
