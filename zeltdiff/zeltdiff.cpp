#include "zeltdiff.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "fatal_error.hpp"
#include "info_request.hpp"
#include "platform.hpp"
#include "script_compare.hpp"
#include "script_defs.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 3> UsageLines = {
    "Usage: ZELTDIFF <old-script> <new-script>",
    "Each script is an image or a source; exit code 0: they say the same,",
    "1: they differ, 2: trouble.",
};

void ShowUsage(TextOutput& out)
{
    for (std::string_view line : UsageLines) WriteLine(out, line);
}

void ShowHelp(TextOutput& out)
{
    ShowUsage(out);
    WriteLine(out, "zeltdiff tells what differs between two unit scripts; its manual: " + ManualReference("zeltdiff") + ".");
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The side that stops the comparison is named first, then its message
// follows as zeltlist or zeltmake gives it.
void NameTroubledSide(const ScriptInput& input, TextOutput& out)
{
    WriteErrorMessage(out, "In " + Quoted(input.name) + ":");
}

// The image that a side says: the side's own bytes, or its source
// assembled in memory. Not usable when it lists or assembles with a
// message, which is written.
struct SideImage {
    bool usable = false;
    bool assembledFromSource = false;
    std::vector<std::uint8_t> assembled;
};

// The images are not copied: an image side's image is its own bytes.
const std::vector<std::uint8_t>& ImageBytes(const SideImage& side, const ScriptInput& input)
{
    return side.assembledFromSource ? side.assembled : input.bytes;
}

SideImage ImageOfSide(const ScriptInput& input, TextOutput& out)
{
    const std::string_view bytes(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
    SideImage side;
    if (StartsAsScriptSource(bytes)) {
        TextOutput messages;
        AssemblyResult assembled = AssembleSource(bytes, messages);
        for (const std::string& warning : messages.warnings) out.warnings.push_back(Quoted(input.name) + ": " + warning);
        if (assembled.exitCode == 0) return {true, true, std::move(assembled.image)};
        NameTroubledSide(input, out);
        Write(out, messages.text);
        out.errorNotes.insert(out.errorNotes.end(), messages.errorNotes.begin(), messages.errorNotes.end());
        out.notes.insert(out.notes.end(), messages.notes.begin(), messages.notes.end());
        return side;
    }
    const std::optional<std::string> fault = ListingFault(input.bytes);
    if (!fault) return {true, false, {}};
    NameTroubledSide(input, out);
    WriteErrorMessage(out, *fault);
    if (std::optional<std::string> note = WrongKindNote(input.name, input.bytes)) out.notes.push_back(std::move(*note));
    return side;
}

void WarnOfGaps(const ScriptPair& pair, Side side, const std::string& name, TextOutput& out)
{
    for (const std::string& gap : ListingGaps(pair, side))
        out.warnings.push_back(Quoted(name) + ": " + gap + ", which a listing cannot carry");
}

// A file as a side; none when it cannot be read, with zeltlist's message.
std::optional<ScriptInput> ReadSide(const std::string& name, TextOutput& out)
{
    WholeFile file = ReadWholeFile(name);
    if (file.error == 0) return ScriptInput{name, std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end())};
    NameTroubledSide({name, {}}, out);
    if (file.opened) {
        WriteErrorMessage(out, ErrorReadingInputFile);
        out.notes.push_back(FileNote("cannot read", name, SystemReason(file.error)));
    } else {
        WriteErrorMessage(out, CannotOpenInputFile(name));
        out.notes.push_back(FileNote("cannot open", name, SystemReason(file.error)));
    }
    return std::nullopt;
}

}  // namespace

int CompareScripts(const ScriptInput& oldScript, const ScriptInput& newScript, TextOutput& out)
{
    const SideImage oldSide = ImageOfSide(oldScript, out);
    if (!oldSide.usable) return CompareTrouble;
    const SideImage newSide = ImageOfSide(newScript, out);
    if (!newSide.usable) return CompareTrouble;
    const ScriptPair pair = PairScripts(ImageBytes(oldSide, oldScript), ImageBytes(newSide, newScript));
    WarnOfGaps(pair, Side::Old, oldScript.name, out);
    WarnOfGaps(pair, Side::New, newScript.name, out);
    const ScriptDifferences differences = FindDifferences(pair);
    PrintDifferences(pair, differences, out);
    return differences.groups.empty() && differences.globals.empty() ? ScriptsSame : ScriptsDiffer;
}

int RunZeltdiff(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: ShowHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltdiff"); return 0;
    case InfoRequest::None: break;
    }
    if (args.size() != 2) {
        WriteUsageAfterWrongArguments(out, UsageLines);
        return CompareTrouble;
    }
    const std::optional<ScriptInput> oldScript = ReadSide(args[0], out);
    if (!oldScript) return CompareTrouble;
    const std::optional<ScriptInput> newScript = ReadSide(args[1], out);
    if (!newScript) return CompareTrouble;
    return CompareScripts(*oldScript, *newScript, out);
}

}  // namespace zelt
