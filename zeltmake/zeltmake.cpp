#include "zeltmake.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

#include "abort_assembly.hpp"
#include "info_request.hpp"
#include "pass1.hpp"
#include "pass2.hpp"
#include "platform.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"

namespace zelt {

void AbortAssembly(std::string_view message)
{
    throw AssemblyStopped{ShortText(message), {}};
}

void AbortAssembly(std::string_view start, std::string_view name)
{
    throw AssemblyStopped{std::string(start) + ShortText(name), {}};
}

void AbortAssemblyOverFile(std::string_view message, std::string reason)
{
    throw AssemblyStopped{ShortText(message), std::move(reason)};
}

namespace {

constexpr std::array<std::string_view, 2> UsageLines = {
    "Usage: ZELTMAKE <source-file> <output-file>",
    "To use a compiled file import it to #278 of maindat.war.",
};

void PrintUsage(TextOutput& out)
{
    for (std::string_view line : UsageLines) WriteLine(out, line);
}

void PrintHelp(TextOutput& out)
{
    PrintUsage(out);
    WriteLine(out, "zeltmake assembles a unit-script source into a script image; its manual: man zeltmake.");
}

constexpr std::string_view CannotOpenSource = "Error: Cannot open source file.";
constexpr std::string_view CannotOpenOutput = "Error: Cannot open output file.";
constexpr std::string_view ErrorWritingOutput = "Error writing output file.";

// Where the image goes: a new file beside the file that the output name
// stands for, renamed over it at the end, or for an existing file that is
// no regular file (a device, a pipe) that file itself, written as it is.
struct Output {
    std::string name;    // as the command line gives it
    std::string target;  // the file replaced or written
    TempFile temp;       // no name when the target is written in place
};

// Everything one run builds; it outlives the passes so that an error
// report can still name the current line.
struct Assembly {
    SourceReader source;
    SourceLayout layout;
    std::optional<std::string> sourceName;  // none: the source was given in memory
    std::optional<Output> output;           // none: the image stays in memory
};

int Stopped(const Assembly& run, const AssemblyStopped& stop, TextOutput& out)
{
    WriteErrorMessage(out, stop.message);
    const SourceReader& source = run.source;
    if (source.LineNumber > 0)
        WriteErrorMessage(out, "at line " + std::to_string(source.LineNumber) + ": " + std::string(source.RawLine));
    if (!stop.reason.empty()) NoteError(out, stop.reason);
    return 1;
}

// The whole source file, read once.
std::string ReadSourceFile(const std::string& name)
{
    WholeFile whole = ReadWholeFile(name);
    if (whole.error != 0)
        AbortAssemblyOverFile(CannotOpenSource,
                              FileNote(whole.opened ? "cannot read" : "cannot open", name, SystemReason(whole.error)));
    return std::move(whole.bytes);
}

[[noreturn]] void CannotCreate(const std::string& name, std::string_view why)
{
    AbortAssemblyOverFile(CannotOpenOutput, FileNote("cannot create", name, why));
}

// The output is written beside the file it replaces and takes its place
// only when the run has succeeded, so a failed run leaves an old file as it
// was. A symbolic link stays and has the file it leads to replaced.
Output CreateOutput(const std::string& name, const std::optional<std::string>& sourceName)
{
    if (name.empty()) CannotCreate(name, SystemReason(ENOENT));
    const std::optional<std::string> target = FollowLinks(name);
    if (!target) CannotCreate(name, SystemReason(ELOOP));
    Output output{name, *target, {}};
    const FileKind kind = KindOfFile(output.target);
    if (kind == FileKind::Folder) CannotCreate(name, SystemReason(EISDIR));
    // The image is made under another name and takes this one at the end:
    // a name that cannot be made must stop the run here.
    if (kind == FileKind::None)
        if (const int error = CheckNewFileName(output.target)) CannotCreate(name, SystemReason(error));
    if (sourceName && kind != FileKind::None && IsSameFile(*sourceName, output.target))
        AbortAssemblyOverFile(CannotOpenOutput, "the output file is the source file");
    if (kind == FileKind::Other) {
        output.temp.file = OpenFileForWriting(output.target);
    } else {
        output.temp = CreateFileBeside(output.target);
    }
    if (output.temp.file == nullptr) CannotCreate(name, SystemReason(errno));
    return output;
}

void StoreOutput(Output& output, const std::vector<std::uint8_t>& image)
{
    std::FILE* const file = output.temp.file;
    output.temp.file = nullptr;
    // The reason is that of the first step that failed: the write, or the close.
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        AbortAssemblyOverFile(ErrorWritingOutput, FileNote("cannot write", output.name, SystemReason(error)));
    }
    if (output.temp.name.empty()) return;
    if (const std::error_code error = ReplaceFile(output.temp.name, output.target))
        AbortAssemblyOverFile(ErrorWritingOutput, FileNote("cannot replace", output.name, error.message()));
    output.temp.name.clear();
}

void DiscardOutput(std::optional<Output>& output)
{
    if (!output) return;
    TempFile& temp = output->temp;
    if (temp.file != nullptr) std::fclose(temp.file);
    temp.file = nullptr;
    if (!temp.name.empty()) RemoveFile(temp.name);
    temp.name.clear();
}

// The three global events are found by their places in the last 16 bytes
// of the image: a source that does not list their blocks last has other
// code there, which the game runs as those events.
void CheckGlobalEvents(const SourceLayout& layout, TextOutput& out)
{
    // An image that assembles holds its unit table: it is longer than 16 bytes.
    const std::size_t globalArea = layout.image.size() - GlobalAreaSize;
    std::string missing;
    for (std::size_t place : GlobalEventOffsets) {
        const std::size_t offset = globalArea + place;
        if (offset < layout.blockStarts.size() && layout.blockStarts[offset]) continue;
        if (!missing.empty()) missing += ", ";
        missing += MakeLabel(LabelPrefix(LabelKind::Global), static_cast<ImageOffset>(offset));
    }
    if (missing.empty()) return;
    out.warnings.push_back(
        "the global events are not at their places in the last 16 bytes; list them last, as zeltlist does "
        "(no block starts at " + missing + ")");
}

// The one sequence of every run, with a file or in memory: pass 1, the
// output file (so that a pass-1 error leaves no trace of it), pass 2, the
// image stored under the output name, and the check of the global events.
void Assemble(Assembly& run, TextOutput& out)
{
    RunPass1(run.source, run.layout);
    run.source.LineNumber = 0;
    if (run.output) run.output = CreateOutput(run.output->name, run.sourceName);
    RunPass2(run.source, run.layout);
    run.source.LineNumber = 0;
    if (run.output) StoreOutput(*run.output, run.layout.image);
    CheckGlobalEvents(run.layout, out);
}

// Runs Assemble on the named source file, or on `sourceBytes` when no
// name is given; every way a run can stop ends here with its message.
int RunAssembly(Assembly& run, std::string_view sourceBytes, TextOutput& out)
{
    try {
        OpenSource(run.source, run.sourceName ? ReadSourceFile(*run.sourceName) : std::string(sourceBytes));
        Assemble(run, out);
        return 0;
    } catch (const AssemblyStopped& stop) {
        DiscardOutput(run.output);
        return Stopped(run, stop, out);
    } catch (const std::bad_alloc&) {
        DiscardOutput(run.output);
        return Stopped(run, {std::string(OutOfMemory), {}}, out);
    } catch (const std::length_error&) {  // a store asked for more than it can ever hold
        DiscardOutput(run.output);
        return Stopped(run, {std::string(OutOfMemory), {}}, out);
    }
}

}  // namespace

AssemblyResult AssembleSource(std::string_view sourceBytes, TextOutput& out, bool keepPlaces)
{
    Assembly run;
    run.layout.keepPlaces = keepPlaces;
    const int exitCode = RunAssembly(run, sourceBytes, out);
    if (exitCode != 0) return {exitCode, {}, {}};
    return {0, std::move(run.layout.image), std::move(run.layout.places)};
}

bool StartsAsScriptSource(std::string_view bytes)
{
    SourceReader source;
    try {
        OpenSource(source, std::string(bytes));
        while (!AtEndOfSource(source)) {
            ReadSourceLine(source);
            if (!source.SourceLine.empty()) return IsSectionLabel(source.SourceLine, "UNITS");
        }
    } catch (const AssemblyStopped&) {  // a line that no source can hold
    }
    return false;
}

int RunZeltmake(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: PrintHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltmake"); return 0;
    case InfoRequest::None: break;
    }
    if (args.size() != 2) {
        PrintUsage(out);
        return 1;
    }
    Assembly run;
    run.sourceName = args[0];
    run.output = Output{args[1], {}, {}};
    return RunAssembly(run, {}, out);
}

}  // namespace zelt
