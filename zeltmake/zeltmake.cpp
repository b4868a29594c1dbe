#include "zeltmake.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "abort_assembly.hpp"
#include "pass1.hpp"
#include "pass2.hpp"
#include "platform.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"

namespace zelt {

void AbortAssembly(std::string_view message)
{
    throw AssemblyStopped{ShortText(message)};
}

namespace {

void PrintUsage(TextOutput& out)
{
    WriteLine(out, "Usage: ZELTMAKE <source-file> <output-file>");
    WriteLine(out, "To use a compiled file import it to #278 of maindat.war.");
}

constexpr std::string_view OutOfMemory = "Error: Out of memory.";

// Everything one run builds; it outlives the passes so that an error
// report can still name the current line.
struct Assembly {
    SourceReader source;
    SourceLayout layout;
    std::optional<std::string> outputName;  // none: the image stays in memory
    TempFile output;
};

int Stopped(const Assembly& run, std::string_view message, TextOutput& out)
{
    WriteLine(out, message);
    if (run.source.LineNumber > 0)
        WriteLine(out, "at line " + std::to_string(run.source.LineNumber) + ": " + std::string(run.source.RawLine));
    return 1;
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, CloseFile>;

// The size of a file that tells it, or 0 (a pipe, which is read to its end).
std::size_t SizeOfFile(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) AbortAssembly("Error: Cannot open source file.");
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// The whole file, read once: in one piece as large as the file says it is
// and one byte more, then on in large pieces while more comes (a pipe, or
// a file that grew).
std::string ReadSourceFile(const std::string& name)
{
    const OpenFile file(OpenFileForReading(name));
    if (file == nullptr) AbortAssembly("Error: Cannot open source file.");
    std::string text;
    std::size_t size = 0;
    std::size_t wanted = SizeOfFile(file.get()) + 1;
    for (;;) {
        text.resize(size + wanted);
        const std::size_t got = std::fread(text.data() + size, 1, wanted, file.get());
        size += got;
        if (got < wanted) break;
        wanted = std::max<std::size_t>(size, 1 << 16);
    }
    text.resize(size);
    if (std::ferror(file.get()) != 0) AbortAssembly("Error: Cannot open source file.");
    return text;
}

// The output is written beside its final name and takes that name only
// when the run has succeeded, so a failed run leaves an old file as it was.
TempFile CreateOutput(const std::string& name)
{
    TempFile temp;
    if (!IsFolder(name)) temp = CreateFileBeside(name);
    if (temp.file == nullptr) AbortAssembly("Error: Cannot open output file.");
    return temp;
}

bool StoreOutput(TempFile& temp, const std::vector<std::uint8_t>& image, const std::string& name)
{
    const bool written = std::fwrite(image.data(), 1, image.size(), temp.file) == image.size();
    const bool closed = std::fclose(temp.file) == 0;
    temp.file = nullptr;
    return written && closed && ReplaceFile(temp.name, name);
}

void DiscardOutput(TempFile& temp)
{
    if (temp.file != nullptr) std::fclose(temp.file);
    temp.file = nullptr;
    if (!temp.name.empty()) RemoveFile(temp.name);
    temp.name.clear();
}

// The one sequence of every run, with a file or in memory: pass 1, the
// output file (so that a pass-1 error leaves no trace of it), pass 2, and
// the image stored under the output name.
void Assemble(Assembly& run, TextOutput& out)
{
    RunPass1(run.source, run.layout, out);
    run.source.LineNumber = 0;
    if (run.outputName) run.output = CreateOutput(*run.outputName);
    RunPass2(run.source, run.layout, out);
    if (run.outputName && !StoreOutput(run.output, run.layout.image, *run.outputName)) {
        run.source.LineNumber = 0;
        AbortAssembly("Error writing output file.");
    }
    run.output.name.clear();
}

// Runs Assemble on the named source file, or on `sourceBytes` when no
// name is given; every way a run can stop ends here with its message.
int RunAssembly(Assembly& run, const std::optional<std::string>& sourceName, std::string_view sourceBytes,
                TextOutput& out)
{
    try {
        OpenSource(run.source, sourceName ? ReadSourceFile(*sourceName) : std::string(sourceBytes));
        Assemble(run, out);
        return 0;
    } catch (const AssemblyStopped& stop) {
        DiscardOutput(run.output);
        return Stopped(run, stop.message, out);
    } catch (const std::bad_alloc&) {
        DiscardOutput(run.output);
        return Stopped(run, OutOfMemory, out);
    } catch (const std::length_error&) {  // a store asked for more than it can ever hold
        DiscardOutput(run.output);
        return Stopped(run, OutOfMemory, out);
    }
}

}  // namespace

AssemblyResult AssembleSource(std::string_view sourceBytes, TextOutput& out)
{
    Assembly run;
    const int exitCode = RunAssembly(run, std::nullopt, sourceBytes, out);
    if (exitCode != 0) return {exitCode, {}};
    return {0, std::move(run.layout.image)};
}

int RunZeltmake(const std::vector<std::string>& args, TextOutput& out)
{
    if (args.size() != 2) {
        PrintUsage(out);
        return 1;
    }
    Assembly run;
    run.outputName = args[1];
    return RunAssembly(run, args[0], {}, out);
}

}  // namespace zelt
