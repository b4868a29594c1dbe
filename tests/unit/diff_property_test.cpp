#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "image_model.hpp"
#include "round_trip.hpp"
#include "script_compare.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltdiff.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Exit code and messages are dropped; the first test checks that the image is not empty.
Bytes Assembled(const std::string& source)
{
    TextOutput out;
    return AssembleSource(source, out).image;
}

struct Comparison {
    int exitCode;
    TextOutput out;
};

Comparison Compare(const std::string& oldName, const Bytes& oldBytes, const std::string& newName, const Bytes& newBytes)
{
    Comparison run{0, {}};
    run.exitCode = CompareScripts({oldName, oldBytes}, {newName, newBytes}, run.out);
    return run;
}

// The instruction that runs after the one at `offset`, read here apart from
// the comparer's own walk.
std::size_t Successor(const Bytes& image, std::size_t offset)
{
    // `offset` must be the start of an instruction inside the image.
    return image[offset] == GotoOpcode ? ReadWord(image, offset + 1) : offset + InstructionLength(image[offset]);
}

// Marks every instruction that the run from `start` reaches, until it
// meets one marked before.
void MarkRun(const Bytes& image, std::size_t start, std::vector<bool>& marked)
{
    // Stopping at a marked instruction loses nothing, since the walk that marked it went on from
    // there. Calls with the same `marked` therefore add up to the union of their runs.
    for (std::size_t offset = start; !marked[offset]; offset = Successor(image, offset)) marked[offset] = true;
}

bool Reaches(const Bytes& image, std::size_t start, std::size_t target)
{
    // Fresh marks for each call, so that the answer is about this run alone.
    std::vector<bool> run(image.size());
    MarkRun(image, start, run);
    return run[target];
}

std::size_t EventStart(const Bytes& image, UnitId unit, EventSlot slot)
{
    // Two reads: the unit's word gives the offset of its program, and the slot's word in that
    // program gives the start. For unit 2 and slot 3 these are the word at byte 4 and the one 6
    // bytes into the program.
    return ReadWord(image, ReadWord(image, 2 * static_cast<std::size_t>(unit)) + 2 * static_cast<std::size_t>(slot));
}

std::size_t GlobalStart(const Bytes& image, int global)
{
    // Counted from the end of the image: the second global event, 6 bytes into the last 16, starts
    // 10 bytes before the end.
    return image.size() - GlobalAreaSize + GlobalEventOffsets[global];
}

// What runs from `start` on, for `steps` instructions: runs in one image
// that agree for twice as many steps as the image has instructions
// agree for ever.
std::vector<std::uint32_t> RunLabels(const Bytes& image, std::size_t start, std::size_t steps)
{
    std::vector<std::uint32_t> labels;
    // A run goes round for ever, so only the number of steps ends the loop.
    for (std::size_t offset = start; labels.size() < steps; offset = Successor(image, offset)) {
        std::uint32_t label = image[offset];
        // Opcode and operands are packed into one number: opcode 4 with operands 1 and 2 gives
        // 0x040102. A GOTO keeps only its opcode, because its target is an offset; where it leads
        // shows in the labels that follow.
        if (image[offset] != GotoOpcode)
            for (int i = 1; i < InstructionLength(image[offset]); ++i) label = label << 8 | image[offset + i];
        labels.push_back(label);
    }
    return labels;
}

// What FindDifferences must give when one instruction of `image` changes,
// giving `edited`: per program, in the order of its first unit, its units
// and the slots whose run reaches the instruction; programs whose changed
// slots run alike before and alike after the change are one group. Then
// the global events whose run reaches it.
struct ExpectedDifferences {
    // Entry i here and entry i of `slots` describe the same group.
    std::vector<std::vector<UnitId>> units;
    std::vector<std::vector<EventSlot>> slots;
    std::vector<int> globals;
    std::size_t unitCount = 0;
    // Counts a group's slots once, however many units it has, plus the global events. A group of 3
    // units with 2 changed slots adds 3 to unitCount and 2 to this.
    std::size_t eventCount = 0;
};

ExpectedDifferences DifferencesOfChangeAt(const Bytes& image, const Bytes& edited, std::size_t changed,
                                          std::size_t instructionCount)
{
    const std::size_t steps = 2 * instructionCount;
    std::map<ImageOffset, std::size_t> groupOfProgram;
    std::vector<UnitId> firstUnits;
    std::vector<std::vector<UnitId>> units;
    std::vector<std::vector<EventSlot>> slots;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        // units.size() is the index that a new program's entry is about to get, so the groups come
        // out in the order of their first units.
        const auto [group, added] = groupOfProgram.emplace(ReadWord(image, 2 * static_cast<std::size_t>(unit)), units.size());
        if (added) {
            firstUnits.push_back(unit);
            units.emplace_back();
            slots.emplace_back();
            for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
                if (Reaches(image, EventStart(image, unit, slot), changed)) slots.back().push_back(slot);
        }
        units[group->second].push_back(unit);
    }
    // Kept because the same start is compared many times. A std::map leaves references to its
    // elements valid when others are added, so `alike` can hold one result while the next is
    // worked out.
    std::map<std::size_t, std::vector<std::uint32_t>> oldRuns, newRuns;  // by start
    auto runOf = [&](std::map<std::size_t, std::vector<std::uint32_t>>& runs, const Bytes& script, std::size_t start)
        -> const std::vector<std::uint32_t>& {
        auto [at, added] = runs.try_emplace(start);
        if (added) at->second = RunLabels(script, start, steps);
        return at->second;
    };
    // Both starts are read from `image` and used for `edited` too, which holds because the edit
    // changes an operand in the code and neither the unit table nor the event starts.
    auto alike = [&](UnitId a, UnitId b, EventSlot slot) {
        const std::size_t startA = EventStart(image, a, slot), startB = EventStart(image, b, slot);
        return runOf(oldRuns, image, startA) == runOf(oldRuns, image, startB) &&
               runOf(newRuns, edited, startA) == runOf(newRuns, edited, startB);
    };
    ExpectedDifferences expected;
    std::vector<UnitId> mergedFirstUnits;
    for (std::size_t group = 0; group < units.size(); ++group) {
        if (slots[group].empty()) continue;
        // Added before the search for a group to join, so merged units count as well; the slots
        // are added only when a new group is opened.
        expected.unitCount += units[group].size();
        std::size_t into = 0;
        for (; into < expected.units.size(); ++into) {
            if (expected.slots[into] != slots[group]) continue;
            bool all = true;
            // Comparing with the first unit of the group is enough: its other programs were found
            // alike to that one in the same slots.
            for (EventSlot slot : slots[group]) all = all && alike(mergedFirstUnits[into], firstUnits[group], slot);
            if (all) break;
        }
        if (into < expected.units.size()) {
            expected.units[into].insert(expected.units[into].end(), units[group].begin(), units[group].end());
            // A joining program can have units that belong between those already there: 0, 5
            // joined by 1, 3 must read 0, 1, 3, 5.
            std::sort(expected.units[into].begin(), expected.units[into].end());
            continue;
        }
        expected.eventCount += slots[group].size();
        mergedFirstUnits.push_back(firstUnits[group]);
        expected.units.push_back(units[group]);
        expected.slots.push_back(slots[group]);
    }
    for (int global = 0; global < 3; ++global)
        if (Reaches(image, GlobalStart(image, global), changed)) expected.globals.push_back(global);
    expected.eventCount += expected.globals.size();
    return expected;
}

std::string Plural(std::size_t count, const std::string& what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// For 3 units and 1 event the line reads "3 units and 1 event differ", with the line end that the
// comparer writes.
std::string SummaryLine(const ExpectedDifferences& expected)
{
    return Plural(expected.unitCount, "unit") + " and " + Plural(expected.eventCount, "event") + " differ\r\n";
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is tested first, because the subtraction would wrap on a text shorter than `end`.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void ExpectDifferences(const Bytes& oldImage, const Bytes& newImage, const ExpectedDifferences& expected, int round,
                       const char* sides)
{
    const auto oldListed = ListedImageOf(oldImage), newListed = ListedImageOf(newImage);
    ASSERT_TRUE(std::holds_alternative<ListedImage>(oldListed) && std::holds_alternative<ListedImage>(newListed))
        << "round " << round << ", " << sides;
    const ScriptPair pair = PairScripts(std::get<ListedImage>(oldListed), std::get<ListedImage>(newListed));
    const ScriptDifferences found = FindDifferences(pair);
    std::vector<std::vector<UnitId>> units;
    std::vector<std::vector<EventSlot>> slots;
    for (const UnitGroup& group : found.groups) {
        units.push_back(group.units);
        slots.push_back(group.slots);
        EXPECT_TRUE(group.partnersLost.empty() && group.partnersGained.empty()) << "round " << round << ", " << sides;
    }
    EXPECT_EQ(units, expected.units) << "round " << round << ", " << sides;
    EXPECT_EQ(slots, expected.slots) << "round " << round << ", " << sides;
    EXPECT_EQ(found.globals, expected.globals) << "round " << round << ", " << sides;
}

TEST(DiffProperty, RandomImageSaysTheSameAsItsListingAssembled)
{
    std::mt19937 random(20270114);
    for (int round = 0; round < 1000; ++round) {
        const Bytes image = GenerateWellFormedImage(random);
        const std::string listing = ListingOf(image);
        // ListingOf gives an empty text when the image does not list.
        ASSERT_FALSE(listing.empty()) << "round " << round;
        const Bytes assembled = Assembled(listing);
        ASSERT_FALSE(assembled.empty()) << "round " << round;
        // Image against image, and the listing as a source on either side.
        const Comparison runs[] = {Compare("x.img", image, "made.img", assembled),
                                   Compare("x.img", image, "x.src", BytesOf(listing)),
                                   Compare("x.src", BytesOf(listing), "x.img", image)};
        for (const Comparison& run : runs) {
            ASSERT_EQ(run.out.text, "the scripts say the same\r\n") << "round " << round;
            ASSERT_EQ(run.exitCode, ScriptsSame) << "round " << round;
            ASSERT_EQ(run.out.warnings, std::vector<std::string>{}) << "round " << round;
        }
    }
}

TEST(DiffProperty, ChangedOperandIsReportedInExactlyTheEventsThatReachIt)
{
    std::mt19937 random(7011);
    // Counts the rounds that really tested an edit, so that the test cannot pass by skipping them
    // all.
    int changes = 0;
    for (int round = 0; round < 1000; ++round) {
        const Bytes image = GenerateWellFormedImage(random);
        // The instructions with operands that some event runs.
        std::vector<bool> reached(image.size());
        for (UnitId unit = 0; unit < UnitCount; ++unit)
            for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot) MarkRun(image, EventStart(image, unit, slot), reached);
        for (int global = 0; global < 3; ++global) MarkRun(image, GlobalStart(image, global), reached);
        std::vector<std::size_t> candidates;
        std::size_t instructionCount = 0;
        for (std::size_t offset = 0; offset < image.size(); ++offset) {
            if (!reached[offset]) continue;
            // Counts GOTOs too, as they are steps of a run; DifferencesOfChangeAt takes its number
            // of steps from this.
            ++instructionCount;
            // GOTOs are left out because another target would change the jumps, and with them
            // which events reach what.
            if (image[offset] != GotoOpcode && InstructionLength(image[offset]) > 1) candidates.push_back(offset);
        }
        if (candidates.empty()) continue;
        ++changes;

        const std::size_t changed = candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random)];
        // From 1 on, so the opcode stays: the instruction keeps its length and its successor, and
        // the edited image runs through the same offsets.
        const std::size_t operand =
            changed + std::uniform_int_distribution<std::size_t>(1, static_cast<std::size_t>(InstructionLength(image[changed]) - 1))(random);
        Bytes edited = image;
        // Adding 1 to 255 modulo 256 always gives another value: 250 + 10 wraps to 4.
        edited[operand] = static_cast<std::uint8_t>(edited[operand] + std::uniform_int_distribution<int>(1, 255)(random));
        const ExpectedDifferences expected = DifferencesOfChangeAt(image, edited, changed, instructionCount);
        // The changed instruction was picked from those that some event reaches, so at least one
        // event must differ.
        ASSERT_GT(expected.eventCount, 0u) << "round " << round;

        ExpectDifferences(image, edited, expected, round, "image against image");
        // Laid out by zeltmake, the old script differs in the same events.
        const std::string listing = ListingOf(image);
        // The assembler may place the code elsewhere, but the expectation names only units, slots
        // and global events, so it holds here too.
        ExpectDifferences(Assembled(listing), edited, expected, round, "assembled listing against image");

        // As sources on either side: the same count of units and events.
        const Comparison runs[] = {Compare("x.img", image, "edited.img", edited),
                                   Compare("x.src", BytesOf(listing), "edited.img", edited),
                                   Compare("x.img", image, "edited.src", BytesOf(ListingOf(edited)))};
        for (const Comparison& run : runs) {
            EXPECT_EQ(run.exitCode, ScriptsDiffer) << "round " << round;
            // Only the last line is compared, since it gives the counts alone.
            EXPECT_TRUE(EndsWith(run.out.text, SummaryLine(expected))) << "round " << round << ":\n" << run.out.text;
            EXPECT_EQ(run.out.warnings, std::vector<std::string>{}) << "round " << round;
        }
        // EXPECT does not end the test, so it stops here after the first round that failed, with
        // all of that round's messages shown.
        if (HasFailure()) return;
    }
    // Nearly every random image runs some instruction with operands.
    EXPECT_GT(changes, 900);
}


// Sources that assemble to images that cannot be walked, each made from a
// random well-formed image; none when the image offers no place for it.
struct UnwalkableShape {
    const char* what;
    bool alwaysTrouble;  // the image made never lists
    std::function<std::optional<std::string>(const Bytes& image, std::mt19937& random)> source;
};

// The listing of `image` with its jump at `jump` leading one byte into the
// instruction at `into` instead.
std::optional<std::string> ListingWithJumpInto(Bytes image, std::size_t jump, std::size_t into)
{
    WriteWord(image, jump + 1, static_cast<ImageOffset>(into + 1));
    const std::string listing = ListingOf(image);
    if (listing.empty()) return std::nullopt;
    return listing;
}

const UnwalkableShape UnwalkableShapes[] = {
    // The last 16 bytes then lie in code appended behind the Global_ blocks,
    // and a global event starts on an operand byte of 200.
    {"code appended behind the Global_ blocks", true,
     [](const Bytes& image, std::mt19937&) -> std::optional<std::string> {
         std::string source = ListingOf(image) + "\r\nAppended:\r\n";
         for (int i = 0; i < 5; ++i) source += "\tWALK_SHOW   200,200\r\n";
         return source + "\tGOTO        Appended\r\n";
     }},
    // The last block, a global event's, without its GOTO: the global
    // places move three bytes back, into whatever code stands there.
    {"last block without a GOTO", false,
     [](const Bytes& image, std::mt19937&) -> std::optional<std::string> {
         std::string source = ListingOf(image);
         const std::size_t lastGoto = source.rfind("\tGOTO");
         return source.erase(lastGoto, source.find('\n', lastGoto) + 1 - lastGoto);
     }},
    // A jump that leads into an instruction of the last 16 bytes: the
    // listing writes the code from there out once more, which moves the
    // code of the global places.
    {"listing of an image with a jump into an instruction", false,
     [](const Bytes& image, std::mt19937& random) -> std::optional<std::string> {
         std::vector<std::size_t> jumps, longOnes;
         std::vector<bool> reached(image.size());
         for (int global = 0; global < 3; ++global) MarkRun(image, GlobalStart(image, global), reached);
         for (std::size_t offset = 0; offset < image.size(); ++offset) {
             if (!reached[offset]) continue;
             if (image[offset] == GotoOpcode) jumps.push_back(offset);
             if (InstructionLength(image[offset]) > 1 && IsOpcode(image[offset + 1]) && offset >= image.size() - GlobalAreaSize)
                 longOnes.push_back(offset);
         }
         if (jumps.empty() || longOnes.empty()) return std::nullopt;
         auto pick = [&](const std::vector<std::size_t>& from) {
             return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
         };
         return ListingWithJumpInto(image, pick(jumps), pick(longOnes));
     }},
};

// Compared with itself and with its image, such a source is trouble with
// zeltlist's message exactly when its image does not list; otherwise it
// is compared as any source. Under the address sanitizer no read leaves
// either image.
TEST(DiffProperty, SourceWhoseImageCannotBeWalkedIsTrouble)
{
    std::mt19937 random(2101);
    for (const UnwalkableShape& shape : UnwalkableShapes) {
        int made = 0, trouble = 0;
        for (int round = 0; round < 2000 && made < 200; ++round) {
            const Bytes image = GenerateWellFormedImage(random);
            const std::optional<std::string> source = shape.source(image, random);
            if (!source) continue;
            const Bytes assembled = Assembled(*source);
            if (assembled.empty()) continue;  // said something zeltmake refuses
            ++made;
            const std::optional<ListingStop> fault = FindListingStop(assembled);
            ASSERT_TRUE(fault || !shape.alwaysTrouble) << shape.what << ", round " << round;
            trouble += fault ? 1 : 0;
            const Comparison runs[] = {Compare("x.src", BytesOf(*source), "x.src", BytesOf(*source)),
                                       Compare("x.img", image, "x.src", BytesOf(*source))};
            for (const Comparison& run : runs) {
                if (fault) {
                    ASSERT_EQ(run.exitCode, CompareTrouble) << shape.what << ", round " << round;
                    ASSERT_EQ(run.out.text, "In \"x.src\":\r\n" + fault->message + "\r\n") << shape.what << ", round " << round;
                } else {
                    ASSERT_NE(run.exitCode, CompareTrouble) << shape.what << ", round " << round << ":\n" << run.out.text;
                }
            }
        }
        // Each shape makes sources whose images cannot be walked often.
        EXPECT_EQ(made, 200) << shape.what;
        EXPECT_GT(trouble, made / 4) << shape.what << ": " << trouble << " of " << made;
    }
}

}  // namespace
}  // namespace zelt
