#include "zeltmerge.hpp"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "code_flow.hpp"
#include "conflict_markers.hpp"
#include "info_request.hpp"
#include "merged_source.hpp"
#include "naming.hpp"
#include "output_file.hpp"
#include "script_merge.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 5> UsageLines = {
    "Usage: ZELTMERGE [--image] <base> <ours> <theirs> [-o <merged>]",
    "Each script is an image or a source; the merged source goes to standard",
    "output or to <merged>, the image it makes with --image or a <merged>",
    "whose name does not end in .src. Exit code 0: merged, 1: conflicts, 2:",
    "trouble. As git's merge driver: zeltmerge --git %O %A %B %L %P.",
};

void ShowHelp(TextOutput& out)
{
    WriteUsage(out, UsageLines);
    WriteLine(out, "zeltmerge merges two changes of a unit script by what they do; its manual: " +
                       ManualReference("zeltmerge") + ".");
}

// Longer markers than git's are taken as a repository sets them, up to a
// length that still leaves a marker line readable.
constexpr std::size_t MostMarkerLength = 64;

constexpr std::string_view NoScriptOnASide = "Error: A merge needs a script on each side.";
constexpr std::string_view MergedSourceFaulty = "Error: Internal error - the merged source does not assemble.";

std::string EventName(const ConflictPlace& place)
{
    if (place.global >= 0) return "Global event " + std::to_string(place.global);
    if (place.sharing) return "the program it shares";
    return "E" + std::to_string(place.slot) + " " + std::string(EventNames[static_cast<std::size_t>(place.slot)][1]);
}

std::string UnitsText(const std::vector<UnitId>& units)
{
    std::string text;
    for (UnitId unit : units) text += (text.empty() ? "U" : ", U") + std::to_string(unit) + " " + std::string(UnitNames[unit]);
    return text;
}

// Each conflict in the summary: where it stands, what it is about, and
// what each side did there, as zeltdiff shows a change.
std::vector<std::string> Summary(const MergedScript& merged, const std::vector<ConflictPlace>& places)
{
    std::vector<std::string> lines;
    for (std::size_t c = 0; c < places.size(); ++c) {
        const ConflictPlace& place = places[c];
        const MergeConflict& conflict = merged.conflicts[c];
        std::string about = place.units.empty() ? EventName(place) : UnitsText(place.units) + ": " + EventName(place);
        lines.push_back("conflict at line " + std::to_string(place.line) + ": " + about);
        if (place.sharing) {
            for (const auto& [word, side] : {std::pair{"ours", 1}, std::pair{"base", 0}, std::pair{"theirs", 2}}) {
                const auto& partners = conflict.partners[static_cast<std::size_t>(side)];
                lines.push_back(std::string(word) + ": " + (partners.empty() ? "a program of its own" : "shares with " + UnitsText(partners)));
            }
            continue;
        }
        for (const auto& [word, side] : {std::pair{"ours", 0}, std::pair{"theirs", 1}}) {
            const auto& change = conflict.changes[static_cast<std::size_t>(side)];
            if (change.empty()) continue;
            lines.push_back(std::string(word) + ":");
            lines.insert(lines.end(), change.begin(), change.end());
        }
    }
    return lines;
}

std::vector<ConflictPlace> PlacesOf(const MergedScript& merged, const MergedSource& source)
{
    std::vector<ConflictPlace> places;
    for (std::size_t c = 0; c < merged.conflicts.size(); ++c) {
        const MergeConflict& conflict = merged.conflicts[c];
        places.push_back({source.conflictLines[c], conflict.units, conflict.slot, conflict.global, conflict.sharing});
    }
    return places;
}

std::string_view TextOf(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A name as zeltmake compares labels: the letters a to z taken as A to Z.
std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}

// The entries of ours and theirs (each in order of offsets) joined block
// by block: theirs's inside the blocks that take theirs's name, ours's
// elsewhere; a block runs up to the next one. One pass over each list.
template <class T>
ByOffset<T> JoinByBlock(const ByOffset<T>& ours, const ByOffset<T>& theirs, const ByOffset<std::string>& blocks,
                        const std::vector<bool>& fromTheirs)
{
    ByOffset<T> joined;
    auto ourEntry = ours.begin();
    auto theirEntry = theirs.begin();
    for (std::size_t next = 0; next <= blocks.size(); ++next) {
        const std::size_t end = next < blocks.size() ? blocks[next].first : OffsetSpace;
        const bool takeTheirs = next > 0 && fromTheirs[next - 1];
        for (; ourEntry != ours.end() && ourEntry->first < end; ++ourEntry)
            if (!takeTheirs) joined.push_back(*ourEntry);
        for (; theirEntry != theirs.end() && theirEntry->first < end; ++theirEntry)
            if (takeTheirs) joined.push_back(*theirEntry);
    }
    return joined;
}

// Ours's names and comments where the merged code is ours's; where ours
// kept no name of a block but theirs did, theirs's name (unless ours uses
// it elsewhere) and the comments of its lines.
ListingNames JoinNames(const std::vector<std::uint8_t>& image, ListingNames ours, const ListingNames& theirs)
{
    const ListingNames meaning = NamesByMeaning(image);
    std::unordered_set<std::string> taken;
    for (const auto& list : {&ours.programs, &ours.blocks})
        for (const auto& [offset, name] : *list) taken.insert(FoldedName(name));
    std::vector<bool> fromTheirs(ours.blocks.size());
    for (std::size_t at = 0; at < ours.blocks.size(); ++at) {
        std::string& name = ours.blocks[at].second;
        const std::string* theirsName = FindByOffset(theirs.blocks, ours.blocks[at].first);
        const std::string* meaningName = FindByOffset(meaning.blocks, ours.blocks[at].first);
        if (theirsName == nullptr || meaningName == nullptr || name != *meaningName || *theirsName == *meaningName ||
            !taken.insert(FoldedName(*theirsName)).second)
            continue;
        name = *theirsName;
        fromTheirs[at] = true;
    }
    ours.blockLines = JoinByBlock(ours.blockLines, theirs.blockLines, ours.blocks, fromTheirs);
    ours.instructionLines = JoinByBlock(ours.instructionLines, theirs.instructionLines, ours.blocks, fromTheirs);
    return ours;
}

// The names of a side that is a source, kept for `image`; none for an
// image, or a source whose names cannot be kept.
std::optional<KeptNames> NamesKeptOf(const ScriptInput& side, bool isSource, const std::vector<std::uint8_t>& image)
{
    if (!isSource) return std::nullopt;
    KeptNames kept;
    TextOutput discarded;
    if (KeepNamesOf(side.name, TextOf(side.bytes), image, kept, discarded) != 0) return std::nullopt;
    return kept;
}

// The names of a side that is a source, kept for the merged image.
std::optional<ListingNames> NamesForMergedImage(const ScriptInput& side, bool isSource, const std::vector<std::uint8_t>& image,
                                      TextOutput& out)
{
    std::optional<KeptNames> kept = NamesKeptOf(side, isSource, image);
    if (!kept) return std::nullopt;
    out.notes.push_back(KeptNamesNote(side.name, *kept));
    return std::move(kept->names);
}

// For a conflicted merge, each side's names of its own image: ours's and
// theirs's own where they are sources, the rest by meaning; none when
// neither is a source, as a clean merge of images is listed as it stands.
std::optional<SideNames> OwnNamesOfSides(const std::array<ScriptInput, 3>& sides, const std::array<SideImage, 3>& images)
{
    if (!images[1].view.isSource && !images[2].view.isSource) return std::nullopt;
    SideNames names;
    for (std::size_t side = 0; side < sides.size(); ++side) {
        const std::vector<std::uint8_t>& image = *images[side].listed->bytes;
        std::optional<KeptNames> kept = side == 0 ? std::nullopt : NamesKeptOf(sides[side], images[side].view.isSource, image);
        names.sides[side] = kept ? std::move(kept->names) : NamesByMeaning(image);
        names.images[side] = &image;
    }
    return names;
}

// The listing of the merged image: with the names and comments of ours and
// theirs where they are sources, else as zeltlist lists it.
std::string MergedListing(const std::vector<std::uint8_t>& image, const std::array<ScriptInput, 3>& sides,
                          const std::array<bool, 3>& isSource, TextOutput& out)
{
    std::optional<ListingNames> ours = NamesForMergedImage(sides[1], isSource[1], image, out);
    std::optional<ListingNames> theirs = NamesForMergedImage(sides[2], isSource[2], image, out);
    TextOutput listing;
    if (ours && theirs) {
        ListImageNamed(image, JoinNames(image, std::move(*ours), *theirs), listing);
    } else if (ours || theirs) {
        ListImageNamed(image, ours ? *ours : *theirs, listing);
    } else {
        ListImage(image, listing);
    }
    return std::move(listing.text);
}

// A clean merge is given as the listing of the image its source makes.
bool AssembleClean(const MergedSource& source, const std::array<ScriptInput, 3>& sides,
                   const std::array<bool, 3>& isSource, MergeOutcome& outcome, TextOutput& out)
{
    TextOutput messages;
    AssemblyResult assembled = AssembleSource(source.text, messages);
    out.warnings.insert(out.warnings.end(), messages.warnings.begin(), messages.warnings.end());
    if (assembled.exitCode != 0 || FindListingStop(assembled.image)) {
        WriteErrorMessage(out, MergedSourceFaulty);
        return false;
    }
    outcome.source = MergedListing(assembled.image, sides, isSource, out);
    outcome.image = std::move(assembled.image);
    return true;
}

// The side whose script is the merge's as it is, bytes and all: ours when
// theirs says what the base says, theirs when ours does. A merge that has
// only one side's changes to take must not lay the code out anew: the
// modder gets the very image that side made.
std::optional<std::size_t> SideTakenWhole(const std::array<const std::vector<std::uint8_t>*, 3>& listed)
{
    for (const auto& [unchanged, taken] : {std::pair<std::size_t, std::size_t>{2, 1}, {1, 2}}) {
        if (ScriptsSayTheSame(ListedImage{listed[0]}, ListedImage{listed[unchanged]})) return taken;
    }
    return std::nullopt;
}

// Writes the file in one step, or gives zeltmake's message on it.
bool StoreFile(const std::string& name, std::string_view bytes, TextOutput& out)
{
    OutputFile file;
    OutputFault fault = OpenOutputFile(file, name, nullptr, "");
    const std::string_view message = fault ? CannotOpenOutput : ErrorWritingOutput;
    if (!fault) fault = StoreOutputFile(file, bytes);
    if (!fault) return true;
    WriteErrorMessage(out, message);
    out.notes.push_back(*fault);
    return false;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && SameTextNoCase(text.substr(text.size() - tail.size()), tail);
}

// The file beside an image that takes the source of a conflicted merge.
std::string ConflictSourceName(const std::string& image) { return image + ".conflict.src"; }

// What a run writes and where: the merged source or image to a file or to
// standard output; a conflicted merge, which has no image, writes its
// source, beside the image's file where one was asked for.
struct Destination {
    std::optional<std::string> file;
    bool image = false;
};

int WriteOutcome(const MergeOutcome& outcome, const Destination& to, TextOutput& out)
{
    const bool clean = outcome.exitCode == MergedClean;
    const bool image = to.image && clean;
    const std::string_view bytes = image ? TextOf(outcome.image) : std::string_view(outcome.source);
    std::optional<std::string> file = to.file;
    if (file && to.image && !clean) file = ConflictSourceName(*file);
    if (file ? !StoreFile(*file, bytes, out) : (Write(out, bytes), false)) return MergeTrouble;
    for (const std::string& line : outcome.summary) out.notes.push_back(line);
    if (!clean)
        out.notes.push_back(std::to_string(outcome.conflicts.size()) + (outcome.conflicts.size() == 1 ? " conflict" : " conflicts") +
                            " in " + (file ? "\"" + *file + "\"" : std::string("the merged source")) +
                            ": keep one side of each, then zeltmake assembles it");
    return outcome.exitCode;
}

std::optional<std::array<ScriptInput, 3>> ReadThree(const std::array<std::string, 3>& files, TextOutput& out)
{
    std::array<ScriptInput, 3> sides;
    for (std::size_t side = 0; side < files.size(); ++side) {
        std::optional<ScriptInput> read = ReadSide(files[side], out);
        if (!read) return std::nullopt;
        sides[side] = std::move(*read);
    }
    return sides;
}

// git's words %O %A %B %L %P: the base, ours (which the merge replaces),
// theirs, the conflict markers' length and the file's path. Ours tells
// whether the file is a source or an image; a conflicted image keeps ours
// and gets its source beside the path.
int MergeForGit(const std::vector<std::string>& words, TextOutput& out)
{
    std::optional<std::array<ScriptInput, 3>> sides = ReadThree({words[0], words[1], words[2]}, out);
    if (!sides) return MergeTrouble;
    const std::string& path = words[4];
    const std::array<std::string, 3> shown = {"base of " + path, "ours of " + path, "theirs of " + path};
    for (std::size_t side = 0; side < 3; ++side) (*sides)[side].name = shown[side];
    std::size_t markerLength = MarkerLength;
    const std::string& length = words[3];
    if (std::size_t asked = 0; std::from_chars(length.data(), length.data() + length.size(), asked).ptr == length.data() + length.size() &&
                               asked > MarkerLength && asked <= MostMarkerLength)
        markerLength = asked;
    const bool image = !StartsAsScriptSource(TextOf((*sides)[1].bytes));
    const MergeOutcome outcome = MergeSides(*sides, markerLength, out);
    if (outcome.exitCode == MergeTrouble) return MergeTrouble;
    if (outcome.exitCode == MergedClean || !image) return WriteOutcome(outcome, {words[1], image}, out);
    return WriteOutcome(outcome, {ConflictSourceName(path), false}, out);
}

Destination DestinationOf(std::vector<std::string>& words, bool& wrong)
{
    Destination to;
    for (auto word = words.begin(); word != words.end();) {
        if (*word == "--image") {
            to.image = true;
            word = words.erase(word);
        } else if (*word == "-o" && word + 1 != words.end()) {
            to.file = *(word + 1);
            word = words.erase(word, word + 2);
        } else if (*word == "-o") {
            wrong = true;
            ++word;
        } else {
            ++word;
        }
    }
    if (to.file && !EndsWithNoCase(*to.file, ".src")) to.image = true;
    return to;
}

}  // namespace

MergeOutcome MergeSides(const std::array<ScriptInput, 3>& sides, std::size_t markerLength, TextOutput& out)
{
    MergeOutcome outcome;
    std::array<SideImage, 3> images;
    std::array<const std::vector<std::uint8_t>*, 3> listed{};
    for (std::size_t side = 0; side < sides.size(); ++side) {
        if (sides[side].emptyScript) {
            WriteErrorMessage(out, NoScriptOnASide);
            return outcome;
        }
        ImageOfSide(sides[side], images[side], out);
        if (!images[side].listed) return outcome;
        listed[side] = images[side].listed->bytes;
    }
    const std::array<bool, 3> isSource = {images[0].view.isSource, images[1].view.isSource, images[2].view.isSource};
    if (const std::optional<std::size_t> taken = SideTakenWhole(listed)) {
        outcome.image = *listed[*taken];
        outcome.source = MergedListing(outcome.image, sides, isSource, out);
        outcome.exitCode = MergedClean;
        return outcome;
    }
    const MergedScript merged = MergeScripts(listed);
    const std::optional<SideNames> names =
        merged.conflicts.empty() ? std::nullopt : OwnNamesOfSides(sides, images);
    const MergedSource source = WriteMergedSource(merged, markerLength, names ? &*names : nullptr);
    outcome.conflicts = PlacesOf(merged, source);
    outcome.summary = Summary(merged, outcome.conflicts);
    if (!merged.conflicts.empty()) {
        outcome.source = source.text;
        outcome.exitCode = MergedWithConflicts;
        return outcome;
    }
    if (AssembleClean(source, sides, isSource, outcome, out)) outcome.exitCode = MergedClean;
    return outcome;
}

int RunZeltmerge(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: ShowHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltmerge"); return 0;
    case InfoRequest::None: break;
    }
    try {
        if (!args.empty() && args.front() == "--git") {
            if (args.size() != 6) {
                WriteUsageAfterWrongArguments(out, UsageLines);
                return MergeTrouble;
            }
            return MergeForGit({args.begin() + 1, args.end()}, out);
        }
        std::vector<std::string> words = args;
        bool wrong = false;
        const Destination to = DestinationOf(words, wrong);
        if (wrong || words.size() != 3) {
            WriteUsageAfterWrongArguments(out, UsageLines);
            return MergeTrouble;
        }
        std::optional<std::array<ScriptInput, 3>> sides = ReadThree({words[0], words[1], words[2]}, out);
        if (!sides) return MergeTrouble;
        const MergeOutcome outcome = MergeSides(*sides, MarkerLength, out);
        if (outcome.exitCode == MergeTrouble) return MergeTrouble;
        return WriteOutcome(outcome, to, out);
    } catch (const std::bad_alloc&) {
        WriteErrorMessage(out, OutOfMemory);
    } catch (const std::length_error&) {  // a store asked for more than it can ever hold
        WriteErrorMessage(out, OutOfMemory);
    }
    return MergeTrouble;
}

}  // namespace zelt
