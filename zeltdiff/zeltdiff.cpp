#include "zeltdiff.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "code_flow.hpp"
#include "info_request.hpp"
#include "platform.hpp"
#include "script_compare.hpp"
#include "script_defs.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 4> UsageLines = {
    "Usage: ZELTDIFF [--color=always|never|auto] <old-script> <new-script>",
    "Each script is an image or a source; exit code 0: they say the same,",
    "1: they differ, 2: trouble. With git's seven or nine arguments of an",
    "external diff it compares the two files for git and exits 0.",
};

void ShowHelp(TextOutput& out)
{
    WriteUsage(out, UsageLines);
    WriteLine(out, "zeltdiff tells what differs between two unit scripts; its manual: " + ManualReference("zeltdiff") + ".");
}

// The name that git gives the missing side of an added or deleted file,
// on every system (also on Windows, where no file of that name opens).
constexpr std::string_view GitsMissingSide = "/dev/null";

// The side that stops the comparison is named first, then its message
// follows as zeltlist or zeltmake gives it.
void NameTroubledSide(const ScriptInput& input, TextOutput& out)
{
    WriteErrorMessage(out, "In " + QuotedFileName(input.name) + ":");
}

// The line of a source's first GOTO that leads to no instruction of the
// code, as the model of its image's code finds it; 0 where none does.
std::uint64_t StrayJumpLine(std::string_view source, const std::vector<std::uint8_t>& image)
{
    const std::vector<FlowJump> stray = StrayJumps(image, BuildCodeFlow(image));
    if (stray.empty()) return 0;
    TextOutput discarded;
    discarded.discard = true;
    const SourcePlaces places = AssembleSource(source, discarded, true).places;
    const ImageOffset at = stray.front().at;
    const auto found = std::lower_bound(places.lines.begin(), places.lines.end(), at,
                                        [](const auto& line, ImageOffset offset) { return line.first < offset; });
    return found != places.lines.end() && found->first == at ? found->second : 0;
}

// Where a side's file says its code, looked for only when the report
// shows code: an image's labels, or a source's lines and labels, which its
// assembly gives once more.
void TakeView(const ScriptInput& input, SideImage& side)
{
    if (input.emptyScript) {
        side.view.name = input.name;
        return;
    }
    if (!side.view.isSource) {
        side.view = ImageView(input.name, *side.listed->bytes);
        return;
    }
    TextOutput discarded;
    discarded.discard = true;
    const std::string_view bytes(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
    side.view = {input.name, true, AssembleSource(bytes, discarded, true).places};
}

void WarnOfGaps(const ScriptPair& pair, Side side, const std::string& name, TextOutput& out)
{
    for (const std::string& gap : ListingGaps(pair, side))
        out.warnings.push_back(QuotedFileName(name) + ": " + gap + ", which a listing cannot carry");
}

// Both files as sides, named as the report shows them; none when either
// cannot be read, with the message of the first that cannot.
std::optional<std::array<ScriptInput, 2>> ReadSides(const std::array<std::string, 2>& files,
                                                    const std::array<std::string, 2>& shownNames, TextOutput& out)
{
    std::optional<ScriptInput> oldScript = ReadSide(files[0], out);
    if (!oldScript) return std::nullopt;
    std::optional<ScriptInput> newScript = ReadSide(files[1], out);
    if (!newScript) return std::nullopt;
    oldScript->name = shownNames[0];
    newScript->name = shownNames[1];
    return std::array<ScriptInput, 2>{std::move(*oldScript), std::move(*newScript)};
}

// The Windows console prints the terminal's escapes as text unless a
// program turns them on, so there the report is coloured only when asked.
#ifdef _WIN32
constexpr bool TerminalsShowColour = false;
#else
constexpr bool TerminalsShowColour = true;
#endif

// Colour by the option's word, or by where the report goes: to a terminal,
// or to the pager that git started for one; never where NO_COLOR is set.
std::optional<bool> ColourOf(std::string_view word)
{
    if (word == "--color" || word == "--color=always") return true;
    if (word == "--color=never") return false;
    if (word != "--color=auto") return std::nullopt;
    if (!TerminalsShowColour) return false;
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && *noColour != '\0') return false;
    return StandardOutputIsTerminal() || std::getenv("GIT_PAGER_IN_USE") != nullptr;
}

// The words that git gives every external diff.
constexpr std::size_t GitWordCount = 7;

// git's external diff: the path, then the old file, its hash and mode,
// and the new file, its hash and mode; on a rename or a copy the new path
// and git's lines of similarity follow, and words a later git may add
// after those are not this report's. The report is headed by the old path
// and the new one, or /dev/null for the missing side of a file added or
// deleted, which is the empty script. A side that is no script leaves
// only the line that git gives two binary files. git takes any exit code
// but 0 as a failure and stops the whole diff at it: so only a file that
// cannot be read, which is one, gives another.
int CompareForGit(const std::vector<std::string>& words, const ReportStyle& style, TextOutput& out)
{
    const std::string& oldPath = words[0];
    const std::string& newPath = words.size() > GitWordCount ? words[GitWordCount] : oldPath;
    const std::array<std::string, 2> names = {words[1] == GitsMissingSide ? words[1] : "a/" + oldPath,
                                              words[4] == GitsMissingSide ? words[4] : "b/" + newPath};
    std::optional<std::array<ScriptInput, 2>> sides = ReadSides({words[1], words[4]}, names, out);
    if (!sides) return CompareTrouble;
    TextOutput report;
    if (CompareScripts((*sides)[0], (*sides)[1], report, style) == CompareTrouble) {
        WriteLine(out, "Binary files " + names[0] + " and " + names[1] + " differ");
        return 0;
    }
    const std::string heading = "zeltdiff " + names[0] + " " + names[1];
    WriteLine(out, style.colour ? std::string(BoldText) + heading + std::string(PlainText) : heading);
    Write(out, report.text);
    out.warnings.insert(out.warnings.end(), report.warnings.begin(), report.warnings.end());
    return 0;
}

}  // namespace

void ImageOfSide(const ScriptInput& input, SideImage& side, TextOutput& out)
{
    if (input.emptyScript) {
        side.listed = ListedImage{};
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size());
    const bool fromSource = StartsAsScriptSource(bytes);
    if (fromSource) {
        TextOutput messages;
        AssemblyResult assembled = AssembleSource(bytes, messages);
        for (const std::string& warning : messages.warnings) out.warnings.push_back(QuotedFileName(input.name) + ": " + warning);
        if (assembled.exitCode != 0) {
            NameTroubledSide(input, out);
            ForwardMessage(out, messages);
            out.notes.insert(out.notes.end(), messages.notes.begin(), messages.notes.end());
            return;
        }
        side.assembled = std::move(assembled.image);
        side.view.isSource = true;
    }
    // An assembled image is checked as an image file is: a source can say
    // code that cannot be walked (a last block without a GOTO, a global
    // event that starts on an operand byte).
    std::variant<ListedImage, std::string> checked = ListedImageOf(fromSource ? side.assembled : input.bytes);
    if (const ListedImage* listed = std::get_if<ListedImage>(&checked)) {
        side.listed = *listed;
        return;
    }
    NameTroubledSide(input, out);
    WriteErrorMessage(out, std::get<std::string>(checked));
    if (fromSource) {
        std::string note = QuotedFileName(input.name) + " assembles, but zeltlist cannot list the image it makes";
        if (const std::uint64_t line = StrayJumpLine(bytes, side.assembled))
            note += ": the GOTO of line " + std::to_string(line) + " leads to no instruction of the code";
        out.notes.push_back(std::move(note));
    } else if (std::optional<std::string> note = WrongKindNote(input.name, input.bytes, &StartsAsScriptSource)) {
        out.notes.push_back(std::move(*note));
    }
}

// A file as a side; none when it cannot be read, with zeltlist's message.
// A side is read no further than the program that reads its kind of file
// would: zeltlist reads one byte past the largest image, which tells a
// file that is too large, and zeltmake reads a source whole. git's
// missing side is the empty script, and is not read.
std::optional<ScriptInput> ReadSide(const std::string& name, TextOutput& out)
{
    ScriptInput input{name, {}};
    if (name == GitsMissingSide) {
        input.emptyScript = true;
        return input;
    }
    FileRead read;
    try {
        read = ReadWholeFile(name, MaxImageSize, input.bytes, &StartsAsScriptSource);
    } catch (const std::bad_alloc&) {  // a source larger than the memory
        NameTroubledSide(input, out);
        WriteErrorMessage(out, OutOfMemory);
        return std::nullopt;
    }
    if (read.opened && read.error == 0) return input;
    NameTroubledSide(input, out);
    if (!read.opened) {
        WriteErrorMessage(out, CannotOpenInputFile(name));
        out.notes.push_back(FileNote("cannot open", name, SystemReason(read.error)));
    } else {
        WriteErrorMessage(out, ErrorReadingInputFile);
        out.notes.push_back(FileNote("cannot read", name, SystemReason(read.error)));
    }
    return std::nullopt;
}

int CompareScripts(const ScriptInput& oldScript, const ScriptInput& newScript, TextOutput& out, const ReportStyle& style,
                   std::vector<ReportPlace>* places)
{
    SideImage oldSide, newSide;
    ImageOfSide(oldScript, oldSide, out);
    if (!oldSide.listed) return CompareTrouble;
    ImageOfSide(newScript, newSide, out);
    if (!newSide.listed) return CompareTrouble;
    const ScriptPair pair = PairScripts(*oldSide.listed, *newSide.listed);
    WarnOfGaps(pair, Side::Old, oldScript.name, out);
    WarnOfGaps(pair, Side::New, newScript.name, out);
    const ScriptDifferences differences = FindDifferences(pair);
    const bool same = SayTheSame(differences);
    if (!same) {
        TakeView(oldScript, oldSide);
        TakeView(newScript, newSide);
    }
    std::vector<ReportPlace> named = PrintDifferences(pair, differences, {&oldSide.view, &newSide.view}, style, out);
    if (places != nullptr) *places = std::move(named);
    return same ? ScriptsSame : ScriptsDiffer;
}

bool ScriptsSayTheSame(ListedImage oldImage, ListedImage newImage)
{
    return SayTheSame(FindDifferences(PairScripts(oldImage, newImage)));
}

int RunZeltdiff(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: ShowHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltdiff"); return 0;
    case InfoRequest::None: break;
    }
    std::vector<std::string> words = args;
    std::optional<bool> colour = ColourOf("--color=auto");
    if (!words.empty() && (words.front() == "--color" || words.front().starts_with("--color="))) {
        colour = ColourOf(words.front());
        words.erase(words.begin());
    }
    if (!colour || (words.size() != 2 && words.size() < GitWordCount)) {
        WriteUsageAfterWrongArguments(out, UsageLines);
        return CompareTrouble;
    }
    const ReportStyle style{*colour};
    try {
        if (words.size() >= GitWordCount) return CompareForGit(words, style, out);
        std::optional<std::array<ScriptInput, 2>> sides = ReadSides({words[0], words[1]}, {words[0], words[1]}, out);
        if (!sides) return CompareTrouble;
        return CompareScripts((*sides)[0], (*sides)[1], out, style);
    } catch (const std::bad_alloc&) {
        WriteErrorMessage(out, OutOfMemory);
    } catch (const std::length_error&) {  // a store asked for more than it can ever hold
        WriteErrorMessage(out, OutOfMemory);
    }
    return CompareTrouble;
}

}  // namespace zelt
