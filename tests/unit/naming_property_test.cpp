#include <gtest/gtest.h>

#include <map>
#include <random>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "code_flow.hpp"
#include "image_model.hpp"
#include "naming.hpp"
#include "round_trip.hpp"
#include "text_output.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

AssemblyResult Assembled(const std::string& source)
{
    TextOutput out;
    return AssembleSource(source, out, true);
}

// A random image as its listing assembles it, which lists as the same
// bytes again: the generator's own layout may differ.
Bytes RandomListedImage(std::mt19937& random)
{
    TextOutput out;
    return AssembleSource(ListingOf(GenerateWellFormedImage(random)), out).image;
}

std::string NamedListing(const Bytes& image, const ListingNames& names)
{
    TextOutput out;
    EXPECT_EQ(ListImageNamed(image, names, out), 0);
    return out.text;
}

// A label of a listing named by offsets: a prefix and four upper-case
// hexadecimal digits.
constexpr std::string_view OffsetPrefixes[] = {"Prog_", "Event_", "Global_", "Label_"};

std::size_t OffsetLabelLength(std::string_view text)
{
    for (std::string_view prefix : OffsetPrefixes) {
        if (!text.starts_with(prefix) || text.size() < prefix.size() + 4) continue;
        const std::string_view digits = text.substr(prefix.size(), 4);
        if (digits.find_first_not_of("0123456789ABCDEF") == std::string_view::npos) return prefix.size() + 4;
    }
    return 0;
}

bool IsOffsetLabel(std::string_view word) { return word.size() == OffsetLabelLength(word) && !word.empty(); }

// The text with every offset label in it replaced by what `rename` gives.
std::string WithLabelsRenamed(const std::string& text, const std::function<std::string(const std::string&)>& rename)
{
    std::string renamed;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = OffsetLabelLength(std::string_view(text).substr(at));
        if (length == 0) {
            renamed += text[at++];
            continue;
        }
        renamed += rename(text.substr(at, length));
        at += length;
    }
    return renamed;
}

std::size_t EventsLine(const Lines& lines)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "EVENTS:") - lines.begin());
}

// The listing's EVENTS lines that are not empty, each behind the label of
// its block, counted.
std::map<std::string, int> KeyedEventLines(const Lines& lines)
{
    std::map<std::string, int> keyed;
    std::string block;
    for (std::size_t at = EventsLine(lines) + 1; at < lines.size(); ++at) {
        if (lines[at].empty()) continue;
        if (lines[at].back() == ':') block = lines[at].substr(0, lines[at].size() - 1);
        ++keyed[block + "|" + lines[at]];
    }
    return keyed;
}

// The lines that one listing has more often than the other, each with
// the label of its block.
std::vector<std::pair<std::string, std::string>> LinesNotIn(const std::map<std::string, int>& one,
                                                            const std::map<std::string, int>& other)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [line, count] : one) {
        const auto found = other.find(line);
        if (found == other.end() || found->second < count)
            lines.emplace_back(line.substr(0, line.find('|')), line.substr(line.find('|') + 1));
    }
    return lines;
}

// A changed line stands in a block that the edited events reach, or it is
// a GOTO to such a block, whose name may change with the events that reach
// it first.
bool InReachedBlock(const std::pair<std::string, std::string>& line, const std::map<std::string, ImageOffset>& offsets,
                    const std::vector<bool>& reached)
{
    const auto& [block, text] = line;
    if (reached[offsets.at(block)]) return true;
    const std::string jump = "\tGOTO        ";
    return text.starts_with(jump) && reached[offsets.at(text.substr(jump.size()))];
}

std::map<std::string, ImageOffset> OffsetsByName(const ListingNames& names)
{
    std::map<std::string, ImageOffset> offsets;
    for (const auto& [offset, name] : names.blocks) offsets[name] = offset;
    return offsets;
}

// The offsets of the instructions that the events reach which reach `at`.
std::vector<bool> ReachedByEventsThrough(const Bytes& image, const Bytes& edited, ImageOffset at)
{
    const std::vector<ImageOffset> starts = EventStartsOf(image);
    const std::vector<ImageOffset> editedStarts = EventStartsOf(edited);
    std::vector<ImageOffset> through;
    for (std::size_t event = 0; event < starts.size(); ++event) {
        const std::vector<ImageOffset> reached = ReachedInstructions(image, std::span(&starts[event], 1));
        if (std::find(reached.begin(), reached.end(), at) != reached.end()) through.push_back(editedStarts[event]);
    }
    std::vector<bool> marked(OffsetSpace, false);
    for (ImageOffset offset : ReachedInstructions(edited, through)) marked[offset] = true;
    return marked;
}

TEST(NamesByMeaning, RandomImagesListAsByOffsetsButForTheNamesAndAssembleToTheSameBytes)
{
    std::mt19937 random(20270104);
    for (int round = 0; round < 500; ++round) {
        const Bytes image = RandomListedImage(random);
        const ListingNames names = NamesByMeaning(image);
        const std::string named = NamedListing(image, names);
        // Every offset label of the plain listing in place of its name.
        const std::string plain = ListingOf(image);
        const std::string renamed = WithLabelsRenamed(plain, [&](const std::string& label) {
            const auto offset = static_cast<ImageOffset>(std::stoul(label.substr(label.size() - 4), nullptr, 16));
            const std::string* name = label.starts_with("Prog_") ? FindByOffset(names.programs, offset)
                                                                 : FindByOffset(names.blocks, offset);
            return name != nullptr ? *name : "(none for " + label + ")";
        });
        ASSERT_EQ(named, renamed) << "round " << round;
        TextOutput out;
        const AssemblyResult result = AssembleSource(named, out);
        ASSERT_EQ(result.exitCode, 0) << "round " << round;
        ASSERT_EQ(result.image, image) << "round " << round;
        ASSERT_EQ(out.warnings, std::vector<std::string>{}) << "round " << round;
    }
}

// An instruction put behind a random one, or a GOTO led to another block:
// every line that changes stands in a block that an event reaches whose
// code reaches the edited instruction, before the edit or after it, or
// jumps to such a block.
TEST(NamesByMeaning, AnEditRenamesOnlyBlocksThatTheEditedEventsReach)
{
    std::mt19937 random(20270105);
    int edited = 0;
    for (int round = 0; round < 400; ++round) {
        const Bytes image = RandomListedImage(random);
        const std::string plain = ListingOf(image);
        Lines lines = SplitLines(plain);
        const AssemblyResult listed = Assembled(plain);
        std::vector<std::pair<ImageOffset, std::uint64_t>> instructions;
        for (const auto& [offset, line] : listed.places.lines)
            if (offset < image.size() - GlobalAreaSize) instructions.emplace_back(offset, line);
        std::vector<std::string> labels;
        for (const std::string& line : lines)
            if (line.ends_with(":") && IsOffsetLabel(line.substr(0, line.size() - 1)) && !line.starts_with("Prog"))
                labels.push_back(line.substr(0, line.size() - 1));
        ASSERT_FALSE(instructions.empty() || labels.empty()) << "round " << round;
        const auto [at, lineNumber] = instructions[random() % instructions.size()];
        std::string& line = lines[lineNumber - 1];
        // A GOTO led elsewhere keeps every offset: a block is reached
        // before or after the edit at the same offset.
        const bool jumpLedElsewhere = line.starts_with("\tGOTO") && random() % 2 == 0;
        if (jumpLedElsewhere) {
            line = "\tGOTO        " + labels[random() % labels.size()];
        } else {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lineNumber), "\tSHOW        9");
        }
        const AssemblyResult changed = Assembled(JoinLines(lines));
        ASSERT_EQ(changed.exitCode, 0) << "round " << round;
        if (FindListingStop(changed.image)) continue;
        ++edited;

        const ListingNames before = NamesByMeaning(image);
        const ListingNames after = NamesByMeaning(changed.image);
        const Lines listedBefore = SplitLines(NamedListing(image, before));
        const Lines listedAfter = SplitLines(NamedListing(changed.image, after));
        // The units' and programs' lines name programs and event starts alone.
        ASSERT_TRUE(std::equal(listedBefore.begin(), listedBefore.begin() + static_cast<std::ptrdiff_t>(EventsLine(listedBefore)),
                               listedAfter.begin(), listedAfter.begin() + static_cast<std::ptrdiff_t>(EventsLine(listedAfter))))
            << "round " << round;
        std::vector<bool> reachedBefore = ReachedByEventsThrough(image, image, at);
        std::vector<bool> reachedAfter = ReachedByEventsThrough(image, changed.image, at);
        if (jumpLedElsewhere)
            for (std::size_t offset = 0; offset < OffsetSpace; ++offset)
                reachedBefore[offset] = reachedAfter[offset] = reachedBefore[offset] || reachedAfter[offset];
        const auto keyedBefore = KeyedEventLines(listedBefore);
        const auto keyedAfter = KeyedEventLines(listedAfter);
        const auto offsetsBefore = OffsetsByName(before);
        const auto offsetsAfter = OffsetsByName(after);
        for (const auto& line : LinesNotIn(keyedBefore, keyedAfter))
            EXPECT_TRUE(InReachedBlock(line, offsetsBefore, reachedBefore)) << "round " << round << ": " << line.second;
        // A block that the GOTO led to alone is no block after it: its
        // lines join the block in front of it.
        std::set<std::string> dissolved;
        for (const auto& [line, count] : keyedBefore) {
            const ImageOffset block = offsetsBefore.at(line.substr(0, line.find('|')));
            if (jumpLedElsewhere && !FindByOffset(after.blocks, block) && reachedBefore[block])
                dissolved.insert(line.substr(line.find('|') + 1));
        }
        for (const auto& line : LinesNotIn(keyedAfter, keyedBefore))
            EXPECT_TRUE(InReachedBlock(line, offsetsAfter, reachedAfter) || dissolved.contains(line.second))
                << "round " << round << ": " << line.second;
    }
    EXPECT_GT(edited, 300);
}

// A block's lines in a source: the comment lines above its label line, the
// label line and its instructions, up to the empty line behind them.
std::string BlockText(const Lines& lines, std::size_t label)
{
    std::size_t first = label;
    while (first > 0 && lines[first - 1].starts_with(";")) --first;
    std::string text;
    for (std::size_t at = first; at < lines.size() && !lines[at].empty(); ++at) text += lines[at] + "\r\n";
    return text;
}

// A listing renamed at random and commented, then one event changed: the
// new image listed from the renamed source keeps every block that the
// change did not reach as the source wrote it, with its name and comments,
// and the units' lines; and the listing assembles to the new image.
TEST(NamesFromOldSource, BlocksThatAChangeDidNotReachKeepTheirNamesAndComments)
{
    std::mt19937 random(20270106);
    for (int round = 0; round < 300; ++round) {
        const Bytes image = RandomListedImage(random);
        const std::string plain = ListingOf(image);
        std::map<std::string, std::string> renames;
        Lines lines = SplitLines(WithLabelsRenamed(plain, [&](const std::string& label) {
            auto [entry, added] = renames.try_emplace(label);
            if (added) entry->second = "Mod" + std::to_string(renames.size()) + "_" + static_cast<char>('a' + random() % 26);
            return entry->second;
        }));
        const std::size_t events = EventsLine(lines);
        for (std::size_t at = lines.size(); at-- > 0;) {
            if (at < events && lines[at].starts_with("\tU") && random() % 8 == 0) lines[at] += " (mine)";
            if (at > events && lines[at].ends_with(":") && random() % 2 == 0)
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "; about " + lines[at]);
            else if (at > events && lines[at].starts_with("\t") && random() % 3 == 0)
                lines[at] += "\t; step " + std::to_string(at);
        }
        const std::string old = JoinLines(lines);
        const AssemblyResult oldImage = Assembled(old);
        ASSERT_EQ(oldImage.exitCode, 0) << "round " << round;

        // The change: SOUND behind an instruction outside the global events
        // that is no GOTO, so that it runs.
        std::vector<std::pair<ImageOffset, std::uint64_t>> instructions;
        for (const auto& [offset, line] : oldImage.places.lines)
            if (offset < image.size() - GlobalAreaSize && image[offset] != GotoOpcode) instructions.emplace_back(offset, line);
        if (instructions.empty()) continue;
        const auto [at, lineNumber] = instructions[random() % instructions.size()];
        Lines changedLines = lines;
        changedLines.insert(changedLines.begin() + static_cast<std::ptrdiff_t>(lineNumber), "\tSOUND");
        const AssemblyResult changed = Assembled(JoinLines(changedLines));
        ASSERT_EQ(changed.exitCode, 0) << "round " << round;
        ASSERT_FALSE(FindListingStop(changed.image)) << "round " << round;

        KeptNames kept;
        TextOutput messages;
        ASSERT_EQ(KeepNamesOf("old.src", old, changed.image, kept, messages), 0) << "round " << round;
        const std::string listing = NamedListing(changed.image, kept.names);
        TextOutput out;
        ASSERT_EQ(AssembleSource(listing, out).image, changed.image) << "round " << round;

        const std::string within = "\r\n" + listing;
        const Lines listed = SplitLines(listing);
        const auto programs = std::find(lines.begin(), lines.end(), "PROGRAMS:");
        ASSERT_TRUE(std::equal(lines.begin(), programs, listed.begin())) << "round " << round << ": the units' lines";
        for (const auto& [offset, name] : oldImage.places.labels) {
            const std::vector<ImageOffset> reached = ReachedInstructions(oldImage.image, std::span(&offset, 1));
            if (std::find(reached.begin(), reached.end(), at) != reached.end()) continue;
            const auto label = std::find(lines.begin(), lines.end(), std::string(name) + ":");
            ASSERT_NE(label, lines.end());
            const std::string block = BlockText(lines, static_cast<std::size_t>(label - lines.begin()));
            EXPECT_NE(within.find("\r\n" + block), std::string::npos) << "round " << round << ": " << block;
        }
    }
}

}  // namespace
}  // namespace zelt
