#include "zeltmake.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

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

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Everything one run builds; it outlives the passes so that an error
// report can still name the current line.
struct Assembly {
    std::unique_ptr<std::FILE, CloseFile> sourceFile;
    SourceReader Source;
    SourceLayout Layout;  // and the image in it
};

int Stopped(const Assembly& run, const AssemblyStopped& stop, TextOutput& out)
{
    WriteLine(out, stop.message);
    if (run.Source.LineNumber > 0)
        WriteLine(out, "at line " + std::to_string(run.Source.LineNumber) + ": " + std::string(run.Source.RawLine));
    return 1;
}

void ReadWholeFile(std::FILE* file, std::string& bytes)
{
    std::array<char, 1 << 16> chunk;
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) bytes.append(chunk.data(), got);
    if (std::ferror(file) != 0) AbortAssembly("Error: Cannot open source file.");
}

// The size of a file that can be read from its start again; none for one
// that cannot, such as a pipe.
std::optional<std::uint64_t> SizeOfFile(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
    const bool sized = std::fseek(file, 0, SEEK_END) == 0;
    const long size = sized ? std::ftell(file) : 0;
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// A source file that can be read from its start again is read in pieces,
// and from its start again only to show the line of an error; one that
// cannot (a pipe) is read whole, once. The layout is readied for the
// file's size before the first piece is read into its memory.
void OpenSourceByName(Assembly& run, const std::string& name)
{
    run.sourceFile.reset(OpenFileForReading(name));
    if (run.sourceFile == nullptr) AbortAssembly("Error: Cannot open source file.");
    // The source is read in large pieces straight into the reader's own
    // buffer; a buffer of the stream would only copy them once more.
    std::setvbuf(run.sourceFile.get(), nullptr, _IONBF, 0);
    if (const std::optional<std::uint64_t> size = SizeOfFile(run.sourceFile.get())) {
        PrepareLayout(run.Layout, *size);
        OpenSourceFile(run.Source, run.sourceFile.get(), *size, TableMemory(run.Layout.Labels));
        return;
    }
    std::string bytes;
    ReadWholeFile(run.sourceFile.get(), bytes);
    OpenSource(run.Source, std::move(bytes));
}

void CloseSource(Assembly& run)
{
    run.Source.file = nullptr;
    run.sourceFile.reset();
}

// The output is written beside its final name and takes that name only
// when the run has succeeded, so a failed run leaves an old file as it was.
TempFile CreateOutput(const std::string& name)
{
    TempFile temp;
    if (!IsFolder(name)) temp = CreateFileBeside(name);
    if (temp.file == nullptr) AbortAssembly("Error: Cannot open output file.");
    // The image is written in one piece: a buffer of the stream would only
    // take memory and a second write for its last bytes.
    std::setvbuf(temp.file, nullptr, _IONBF, 0);
    return temp;
}

bool StoreOutput(TempFile& temp, std::span<const std::uint8_t> image, const std::string& name)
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

void Assemble(Assembly& run, const std::vector<std::string>& args, TempFile& temp, TextOutput& out)
{
    const std::string& sourceName = args[0];
    const std::string& outputName = args[1];
    OpenSourceByName(run, sourceName);
    RunPass1(run.Source, run.Layout, out);

    run.Source.LineNumber = 0;
    temp = CreateOutput(outputName);
    RunPass2(run.Source, run.Layout, out);
    // The source is closed before the image takes the output name, which
    // may be the source's own: Windows does not replace an open file.
    CloseSource(run);
    if (!StoreOutput(temp, run.Layout.Image, outputName)) {
        run.Source.LineNumber = 0;
        AbortAssembly("Error writing output file.");
    }
    temp.name.clear();
}

}  // namespace

AssemblyResult AssembleSource(std::string_view sourceBytes, TextOutput& out)
{
    Assembly run;
    try {
        OpenSource(run.Source, std::string(sourceBytes));
        RunPass1(run.Source, run.Layout, out);
        RunPass2(run.Source, run.Layout, out);
        return {0, std::vector<std::uint8_t>(run.Layout.Image.begin(), run.Layout.Image.end())};
    } catch (const AssemblyStopped& stop) {
        return {Stopped(run, stop, out), {}};
    }
}

int RunZeltmake(const std::vector<std::string>& args, TextOutput& out)
{
    if (args.size() != 2) {
        PrintUsage(out);
        return 1;
    }
    Assembly run;
    TempFile temp;
    try {
        Assemble(run, args, temp, out);
        return 0;
    } catch (const AssemblyStopped& stop) {
        DiscardOutput(temp);
        return Stopped(run, stop, out);
    }
}

}  // namespace zelt
