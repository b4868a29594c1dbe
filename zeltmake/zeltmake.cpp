#include "zeltmake.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

#include "code_flow.hpp"
#include "file_kind.hpp"
#include "info_request.hpp"
#include "output_file.hpp"
#include "pass1.hpp"
#include "pass2.hpp"
#include "platform.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"

namespace zelt {

const AssemblyFault* FirstError(const std::vector<AssemblyFault>& faults)
{
    for (const AssemblyFault& fault : faults)
        if (fault.kind == FaultKind::Error) return &fault;
    return nullptr;
}

namespace {

constexpr std::array<std::string_view, 2> UsageLines = {
    "Usage: ZELTMAKE <source-file> <output-file>",
    "To use a compiled file import it to #278 of maindat.war.",
};

void PrintHelp(TextOutput& out)
{
    WriteUsage(out, UsageLines);
    WriteLine(out, "zeltmake assembles a unit-script source into a script image; its manual: " + ManualReference("zeltmake") + ".");
}

constexpr std::string_view CannotOpenSource = "Error: Cannot open source file.";

// Everything one run builds; it outlives the passes so that the error
// that is printed can still name its line.
struct Assembly {
    SourceReader source;
    SourceLayout layout;
    std::optional<std::string> sourceName;  // none: the source was given in memory
    std::optional<OutputFile> output;       // none: the image stays in memory
    std::optional<std::string> kindNote;    // what the source file is, where it is of the wrong kind
};

// An error of the run itself, which names no line: a file, the memory.
void AddRunError(SourceLayout& layout, std::string_view message, std::string reason = {})
{
    AssemblyFault fault;
    fault.subject = FaultSubject::Run;
    fault.message = ShortText(message);
    fault.reason = std::move(reason);
    AddFault(layout, std::move(fault));
}

// Prints the error that wins, with its line as read, or hands the warnings
// of a run that succeeded to the output; gives the exit code.
int Report(Assembly& run, TextOutput& out)
{
    const AssemblyFault* error = FirstError(run.layout.faults);
    if (error == nullptr) {
        for (const AssemblyFault& fault : run.layout.faults) out.warnings.push_back(fault.message);
        return 0;
    }
    run.output.reset();
    WriteErrorMessage(out, error->message);
    if (error->place) {
        ReturnToLine(run.source, {error->lineStart});
        const std::string line = std::to_string(error->place->line);
        WriteErrorMessage(out, "at line " + line + ": " + std::string(run.source.RawLine));
    }
    if (!error->reason.empty()) out.notes.push_back(error->reason);
    if (run.kindNote) out.notes.push_back(*run.kindNote);
    return 1;
}

// What a source file that cannot be read as a source is, where its bytes
// tell: a script image, or a text saved as UTF-16, which is never read.
std::optional<std::string> SourceKindNote(const std::string& name, std::string_view bytes)
{
    if (StartsWithUtf16Mark(bytes) || IsUtf16ScriptSource(bytes)) return Utf16SourceNote(name);
    if (HasImageHeader(bytes)) return QuotedFileName(name) + " is a binary script image, no source: zeltlist lists it";
    return std::nullopt;
}

// The whole source file, read once; false when it cannot be read.
bool ReadSourceFile(Assembly& run, std::string& bytes)
{
    const std::string& name = *run.sourceName;
    const FileRead read = ReadWholeFile(name, AnySize, bytes);
    if (read.opened && read.error == 0) return true;
    AddRunError(run.layout, CannotOpenSource,
                FileNote(read.opened ? "cannot read" : "cannot open", name, SystemReason(read.error)));
    return false;
}

// The image is written beside the file it replaces and takes its place
// only when the run has succeeded.
void CreateOutput(Assembly& run)
{
    const std::string name = run.output->name;
    const std::string* source = run.sourceName ? &*run.sourceName : nullptr;
    if (const OutputFault fault = OpenOutputFile(*run.output, name, source, "source"))
        AddRunError(run.layout, CannotOpenOutput, *fault);
}

void StoreOutput(Assembly& run)
{
    const std::vector<std::uint8_t>& image = run.layout.image;
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    if (const OutputFault fault = StoreOutputFile(*run.output, bytes))
        AddRunError(run.layout, ErrorWritingOutput, *fault);
}

const GlobalLabel* FindGlobalLabelNamed(const SourceLayout& layout, std::size_t named)
{
    for (const GlobalLabel& label : layout.globalLabels)
        if (label.named == named) return &label;
    return nullptr;
}

// The three global events are found by their places in the last 16 bytes
// of the image: a source that does not list their blocks last has other
// code there, which the game runs as those events. What the source means
// as those events is the code of its labels named as a listing names them,
// whose lowest name is where the last 16 bytes of the listed image began;
// a source without such labels must at least start a block at each place.
std::optional<AssemblyFault> CheckGlobalEvents(const SourceLayout& layout)
{
    // An image that assembles holds its unit table: it is longer than 16 bytes.
    const std::size_t globalArea = layout.image.size() - GlobalAreaSize;
    std::optional<std::size_t> listedArea;
    for (const GlobalLabel& label : layout.globalLabels)
        listedArea = std::min<std::size_t>(listedArea.value_or(label.named), label.named);
    std::string misplaced;  // the source's labels that stand elsewhere
    std::string noBlock;    // the places that no block starts
    const GlobalLabel* first = nullptr;  // the first label out of place
    for (std::size_t offset : GlobalEventOffsets) {
        const std::size_t wanted = globalArea + offset;
        const std::string wantedText = MakeLabel("", static_cast<ImageOffset>(wanted));
        const GlobalLabel* meant = listedArea ? FindGlobalLabelNamed(layout, *listedArea + offset) : nullptr;
        if (meant != nullptr && meant->at != wanted) {
            if (!misplaced.empty()) misplaced += "; ";
            misplaced += std::string(meant->name) + " of line " + std::to_string(meant->line) + " is at " +
                         MakeLabel("", meant->at) + ", not at " + wantedText;
            if (first == nullptr) first = meant;
        } else if (meant == nullptr && !(wanted < layout.blockStarts.size() && layout.blockStarts[wanted])) {
            noBlock += noBlock.empty() ? "no block starts at " : ", ";
            noBlock += wantedText;
        }
    }
    if (!misplaced.empty() && !noBlock.empty()) misplaced += "; ";
    misplaced += noBlock;
    if (misplaced.empty()) return std::nullopt;
    AssemblyFault warning;
    warning.kind = FaultKind::Warning;
    warning.message = "the global events are not at their places in the last 16 bytes; list them last, as "
                      "zeltlist does (" + misplaced + ")";
    if (first != nullptr) {
        warning.place = SourcePlace{first->line, 0, 0};
        warning.lineStart = first->lineStart;
    } else {
        warning.subject = FaultSubject::EventsSection;
    }
    return warning;
}

// A GOTO of the current line that leads to `target`, where the image's
// code has no instruction.
AssemblyFault StrayJumpWarning(const SourceReader& source, ImageOffset target)
{
    const std::string_view name = RestOfLine(source.SourceLine);
    std::string text = "GOTO " + std::string(name) + " leads to " + MakeLabel("", target) +
                       ", which is no instruction of the code; the image will not list back, at line " +
                       std::to_string(source.LineNumber) + ": " + std::string(source.RawLine);
    return FaultOfLine(source, FaultKind::Warning, std::move(text), name);
}

// A GOTO to a label line of the EVENTS section with an instruction behind
// it lands on an instruction of the source, which the code from there runs
// in step. Only a source with another GOTO has its image's code walked:
// the walk costs a tenth of a run on the worst case.
bool JumpsOnlyToBlocks(const SourceLayout& layout)
{
    for (const Jump& jump : layout.jumps) {
        const ImageOffset target = ReadWord(layout.image, jump.at + 1u);
        if (target >= layout.image.size() || !layout.blockStarts[target]) return false;
    }
    return true;
}

// The GOTOs that the model of the image's code finds leading nowhere (into
// a program's event pointers, past the end, to no opcode, inside an
// instruction): the image is written, as the format allows it, but it
// does not list as this source. Their lines are found in one more reading
// of the source, which only such a source takes.
void WarnOfStrayJumps(const SourceReader& source, SourceLayout& layout)
{
    if (JumpsOnlyToBlocks(layout)) return;
    const std::vector<FlowJump> stray = StrayJumps(layout.image, BuildCodeFlow(layout.image));
    if (stray.empty()) return;
    // The line of each stray GOTO and its target, in the order of their
    // offsets, which is the order of the lines.
    std::vector<std::pair<std::size_t, ImageOffset>> lines;
    for (const FlowJump& jump : stray) {
        const auto found = std::lower_bound(layout.jumps.begin(), layout.jumps.end(), jump.at,
                                            [](const Jump& line, ImageOffset at) { return line.at < at; });
        if (found != layout.jumps.end() && found->at == jump.at) lines.emplace_back(found->line.start, jump.target);
    }
    SourceReader reader;
    OpenSource(reader, source.text);
    for (std::size_t next = 0; next < lines.size() && !AtEndOfSource(reader);) {
        ReadSourceLine(reader);
        if (reader.lineStart != lines[next].first) continue;
        AddFault(layout, StrayJumpWarning(reader, lines[next].second));
        ++next;
    }
}

// The one sequence of every run, with a file or in memory: pass 1, the
// output file (so that a pass-1 error leaves no trace of it), pass 2, the
// image stored under the output name, and the checks of a run that
// succeeded: the global events, and the GOTOs that lead to no instruction.
// Pass 2 follows a pass 1 that read to the end whatever it found, so that
// one run records every fault it can tell.
void Assemble(Assembly& run)
{
    SourceLayout& layout = run.layout;
    if (!RunPass1(run.source, layout)) return;
    run.source.LineNumber = 0;
    if (run.output && !HasError(layout)) {
        CreateOutput(run);
        if (HasError(layout)) return;
    }
    RunPass2(run.source, layout);
    run.source.LineNumber = 0;
    if (HasError(layout)) return;
    if (run.output) StoreOutput(run);
    if (HasError(layout)) return;
    if (std::optional<AssemblyFault> global = CheckGlobalEvents(layout)) AddFault(layout, std::move(*global));
    WarnOfStrayJumps(run.source, layout);
}

// A run that could not get the memory it needed ends with that alone, at
// the line that was current.
void StopForMemory(Assembly& run)
{
    run.layout.faults.clear();
    if (run.source.LineNumber > 0) {
        AddFault(run.layout, FaultOfLine(run.source, FaultKind::Error, std::string(OutOfMemory), std::nullopt));
    } else {
        AddRunError(run.layout, OutOfMemory);
    }
}

// Runs Assemble on the named source file, or on `sourceBytes` when no
// name is given; every run ends here with its report.
int RunAssembly(Assembly& run, std::string_view sourceBytes, TextOutput& out)
{
    try {
        std::string bytes;
        if (!run.sourceName) {
            bytes = sourceBytes;
        } else if (!ReadSourceFile(run, bytes)) {
            return Report(run, out);
        }
        if (run.sourceName) run.kindNote = SourceKindNote(*run.sourceName, bytes);
        OpenSource(run.source, std::move(bytes));
        Assemble(run);
    } catch (const std::bad_alloc&) {
        StopForMemory(run);
    } catch (const std::length_error&) {  // a store asked for more than it can ever hold
        StopForMemory(run);
    }
    return Report(run, out);
}

}  // namespace

AssemblyResult AssembleSource(std::string_view sourceBytes, TextOutput& out, bool keepPlaces)
{
    Assembly run;
    run.layout.keepPlaces = keepPlaces;
    const int exitCode = RunAssembly(run, sourceBytes, out);
    if (exitCode != 0) return {exitCode, {}, std::move(run.layout.faults), {}};
    return {0, std::move(run.layout.image), std::move(run.layout.faults), std::move(run.layout.places)};
}

bool StartsAsScriptSource(std::string_view bytes)
{
    SourceReader source;
    OpenSource(source, std::string(bytes));
    while (!AtEndOfSource(source)) {
        ReadSourceLine(source);
        if (source.lineFault) return false;  // a line that no source can hold
        if (!source.SourceLine.empty()) return IsSectionLabel(source.SourceLine, "UNITS");
    }
    return false;
}

bool IsUtf16ScriptSource(std::string_view bytes)
{
    const std::optional<std::string> text = NarrowUtf16(bytes);
    return text && StartsAsScriptSource(*text);
}

int RunZeltmake(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: PrintHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltmake"); return 0;
    case InfoRequest::None: break;
    }
    if (args.size() != 2) {
        WriteUsageAfterWrongArguments(out, UsageLines);
        return 1;
    }
    Assembly run;
    run.sourceName = args[0];
    run.output.emplace();
    run.output->name = args[1];
    return RunAssembly(run, {}, out);
}

}  // namespace zelt
