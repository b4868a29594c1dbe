#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image_model.hpp"
#include "naming.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltdiff.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"
#include "zeltmerge.hpp"

namespace zelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The instruction that runs after the one at `offset`, read here apart from
// the merger's own walk.
std::size_t Successor(const Bytes& image, std::size_t offset)
{
    return image[offset] == GotoOpcode ? ReadWord(image, offset + 1) : offset + InstructionLength(image[offset]);
}

// Every event start: each unit's slots, then the global events.
std::vector<std::size_t> EventStarts(const Bytes& image)
{
    std::vector<std::size_t> starts;
    for (UnitId unit = 0; unit < UnitCount; ++unit)
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
            starts.push_back(ReadWord(image, ReadWord(image, 2 * static_cast<std::size_t>(unit)) + 2 * static_cast<std::size_t>(slot)));
    for (std::size_t offset : GlobalEventOffsets) starts.push_back(image.size() - GlobalAreaSize + offset);
    return starts;
}

// Per instruction offset, the events (by their index in EventStarts) whose
// run reaches it.
std::vector<std::vector<std::size_t>> RunnersOf(const Bytes& image)
{
    std::vector<std::vector<std::size_t>> runners(image.size());
    const std::vector<std::size_t> starts = EventStarts(image);
    for (std::size_t event = 0; event < starts.size(); ++event) {
        std::vector<bool> met(image.size());
        for (std::size_t at = starts[event]; !met[at]; at = Successor(image, at)) {
            met[at] = true;
            runners[at].push_back(event);
        }
    }
    return runners;
}

bool Disjoint(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b)
{
    return std::none_of(a.begin(), a.end(), [&](std::size_t event) { return std::find(b.begin(), b.end(), event) != b.end(); });
}

// An operand byte of an instruction that some event runs, with the events
// that run it; none when the code has none.
struct Operand {
    std::size_t at;
    const std::vector<std::size_t>* runners;
};

std::vector<Operand> OperandsOf(const Bytes& image, const std::vector<std::vector<std::size_t>>& runners)
{
    std::vector<Operand> operands;
    for (std::size_t at = 0; at < image.size(); ++at)
        if (!runners[at].empty() && image[at] != GotoOpcode && OperandCounts[image[at]] > 0)
            operands.push_back({at + 1, &runners[at]});
    return operands;
}

MergeOutcome Merge(const Bytes& base, const Bytes& ours, const Bytes& theirs)
{
    TextOutput out;
    return MergeSides({ScriptInput{"base.img", base}, ScriptInput{"ours.img", ours}, ScriptInput{"theirs.img", theirs}},
                      7, out);
}

// The listing of an image with every label named by meaning, as a modder's
// source that names its code.
Bytes NamedSource(const Bytes& image)
{
    TextOutput listing;
    ListImageNamed(image, NamesByMeaning(image), listing);
    return {listing.text.begin(), listing.text.end()};
}

// The merged source with the side of each conflict whose marker starts
// with `sign` kept, the markers and the other sides left out.
std::string KeepSide(const std::string& source, char sign)
{
    std::string kept;
    bool keeping = true;
    for (std::size_t start = 0; start < source.size();) {
        const std::size_t end = std::min(source.find('\n', start), source.size() - 1) + 1;
        const std::string_view line(source.data() + start, end - start);
        if (line.starts_with("<<<<<<<") || line.starts_with("|||||||") || line.starts_with("=======") || line.starts_with(">>>>>>>"))
            keeping = line.front() == sign || line.front() == '>';
        else if (keeping)
            kept += line;
        start = end;
    }
    return kept;
}

Bytes Assembled(const std::string& source)
{
    TextOutput out;
    AssemblyResult assembled = AssembleSource(source, out);
    EXPECT_EQ(assembled.exitCode, 0) << out.text;
    return assembled.image;
}

void ExpectMarkersAtTheirLines(const MergeOutcome& outcome, int round)
{
    for (const ConflictPlace& place : outcome.conflicts) {
        std::size_t lineStart = 0;
        for (std::uint64_t line = 1; line < place.line; ++line) lineStart = outcome.source.find('\n', lineStart) + 1;
        EXPECT_EQ(outcome.source.compare(lineStart, 7, "<<<<<<<"), 0) << "round " << round << " line " << place.line;
    }
}

bool SaysTheSame(const Bytes& merged, const Bytes& expected)
{
    TextOutput out;
    return CompareScripts({"merged.img", merged}, {"expected.img", expected}, out) == ScriptsSame;
}

// Two operands changed, each in code that the other's events do not run:
// the merge is clean and says what the base with both changes says; and a
// merge whose ours is the base says what theirs says.
TEST(MergeProperty, ChangesInDisjointEventsAreBothTaken)
{
    std::mt19937 random(20270104);
    int merged = 0;
    for (int round = 0; round < 60; ++round) {
        const Bytes base = GenerateWellFormedImage(random);
        const std::vector<std::vector<std::size_t>> runners = RunnersOf(base);
        const std::vector<Operand> operands = OperandsOf(base, runners);
        if (operands.size() < 2) continue;
        std::uniform_int_distribution<std::size_t> pick(0, operands.size() - 1);
        const Operand first = operands[pick(random)];
        std::optional<Operand> second;
        for (int tries = 0; tries < 20 && !second; ++tries)
            if (const Operand other = operands[pick(random)]; Disjoint(*first.runners, *other.runners)) second = other;
        if (!second) continue;
        Bytes ours = base, theirs = base, both = base;
        ours[first.at] = both[first.at] = static_cast<std::uint8_t>(base[first.at] + 1);
        theirs[second->at] = both[second->at] = static_cast<std::uint8_t>(base[second->at] + 7);

        const MergeOutcome outcome = Merge(base, ours, theirs);
        ASSERT_EQ(outcome.exitCode, MergedClean) << "round " << round;
        EXPECT_TRUE(outcome.conflicts.empty());
        EXPECT_TRUE(SaysTheSame(outcome.image, both)) << "round " << round;
        const MergeOutcome theirsAlone = Merge(base, base, theirs);
        ASSERT_EQ(theirsAlone.exitCode, MergedClean) << "round " << round;
        EXPECT_TRUE(SaysTheSame(theirsAlone.image, theirs)) << "round " << round;
        ++merged;
    }
    EXPECT_GT(merged, 20);  // the rounds found changes to merge
}

// Both sides changing one operand differently is a conflict at that event,
// whose markers the merged source holds at the lines the outcome gives.
// Given as sources that name their code, the sides conflict alike, and
// keeping any one side of every conflict assembles to what it does when
// the sides are images: their names are unique and name the same code.
TEST(MergeProperty, OneOperandChangedTwiceIsAConflictAtItsMarker)
{
    std::mt19937 random(4);
    for (int round = 0; round < 20; ++round) {
        const Bytes base = GenerateWellFormedImage(random);
        const std::vector<std::vector<std::size_t>> runners = RunnersOf(base);
        const std::vector<Operand> operands = OperandsOf(base, runners);
        if (operands.empty()) continue;
        const Operand changed = operands[std::uniform_int_distribution<std::size_t>(0, operands.size() - 1)(random)];
        Bytes ours = base, theirs = base;
        ours[changed.at] = static_cast<std::uint8_t>(base[changed.at] + 1);
        theirs[changed.at] = static_cast<std::uint8_t>(base[changed.at] + 2);
        const MergeOutcome outcome = Merge(base, ours, theirs);
        ASSERT_EQ(outcome.exitCode, MergedWithConflicts) << "round " << round;
        ASSERT_FALSE(outcome.conflicts.empty());
        EXPECT_TRUE(outcome.image.empty());
        ExpectMarkersAtTheirLines(outcome, round);

        const MergeOutcome named = Merge(base, NamedSource(ours), NamedSource(theirs));
        ASSERT_EQ(named.exitCode, MergedWithConflicts) << "round " << round;
        EXPECT_EQ(named.conflicts.size(), outcome.conflicts.size());
        ExpectMarkersAtTheirLines(named, round);
        for (const char side : {'<', '|', '='})
            EXPECT_TRUE(SaysTheSame(Assembled(KeepSide(named.source, side)), Assembled(KeepSide(outcome.source, side))))
                << "round " << round << " side " << side;
    }
}

}  // namespace
}  // namespace zelt
