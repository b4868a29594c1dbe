#include <gtest/gtest.h>

#include <string>

#include "abort_assembly.hpp"
#include "label_table.hpp"

namespace zelt {
namespace {

// The text a refused EnterLabel shows: its first step, then the message.
std::string RefusalOf(LabelTable& table, std::string_view name, ImageOffset value)
{
    TextOutput out;
    try {
        EnterLabel(table, name, value, out);
    } catch (const AssemblyStopped& stop) {
        return out.text + stop.message;
    }
    return "accepted";
}

TEST(EnterLabel, UseThenDefinitionIsOneLabelNamedAsFirstWritten)
{
    LabelTable table;
    TextOutput out;
    LabelEntry& used = EnterLabel(table, "Prog_000C", 0, out);
    LabelEntry& defined = EnterLabel(table, "prog_000c", 284, out);
    EXPECT_EQ(&used, &defined);
    EXPECT_EQ(LabelName(table, defined), "Prog_000C");
    EXPECT_EQ(defined.value, 284);
    EXPECT_EQ(FindLabel(table, "PROG_000C"), &defined);
    EXPECT_TRUE(out.text.empty());
}

TEST(EnterLabel, SameOffsetAgainIsAccepted)
{
    LabelTable table;
    TextOutput out;
    EnterLabel(table, "Label_0130", 304, out);
    EXPECT_EQ(EnterLabel(table, "LABEL_0130", 304, out).value, 304);
    EXPECT_EQ(LabelName(table, EnterLabel(table, "Label_0130", 304, out)), "Label_0130");
}

TEST(EnterLabel, ConflictsStopWithTheNameAsWrittenNow)
{
    LabelTable table;
    TextOutput out;
    EnterLabel(table, "Event_0150", 300, out);
    EXPECT_EQ(RefusalOf(table, "EVENT_0150", 302), "Error: duplicate label: EVENT_0150");
    // A use of a label that is already defined is refused as well.
    EXPECT_EQ(RefusalOf(table, "event_0150", 0), "Error: duplicate label: event_0150");
    EXPECT_EQ(FindLabel(table, "Event_0150")->value, 300);
}

TEST(EnterLabel, DuplicateMessageOfALongNameIsNotCut)
{
    LabelTable table;
    TextOutput out;
    const std::string name(250, 'L');
    EnterLabel(table, name, 300, out);
    EXPECT_EQ(RefusalOf(table, name, 302), "Error: duplicate label: " + name);
}

TEST(FindLabel, NeverEnteredIsNoneOnlyUsedHasValueZero)
{
    LabelTable table;
    TextOutput out;
    EXPECT_EQ(FindLabel(table, "Nowhere"), nullptr);
    EnterLabel(table, "Event_0120", 0, out);
    ASSERT_NE(FindLabel(table, "event_0120"), nullptr);
    EXPECT_EQ(FindLabel(table, "event_0120")->value, 0);
    EXPECT_EQ(FindLabel(table, "Event_012"), nullptr);
}

TEST(NoteJumpTarget, NameOnlyJumpedToIsNoLabelUntilALineNamesIt)
{
    LabelTable table;
    TextOutput out;
    const std::uint32_t number = NoteJumpTarget(table, "Later");
    EXPECT_EQ(NoteJumpTarget(table, "LATER"), number);
    EXPECT_TRUE(LabelAt(table, number).onlyJumpedTo);
    EXPECT_EQ(FindLabel(table, "later"), nullptr);
    // Defining the name is no duplicate; the jumps then reach the label.
    LabelEntry& defined = EnterLabel(table, "later", 316, out);
    EXPECT_EQ(&defined, &LabelAt(table, number));
    EXPECT_FALSE(defined.onlyJumpedTo);
    EXPECT_EQ(FindLabel(table, "Later"), &defined);
    EXPECT_TRUE(out.text.empty());
    // A use makes a label of value 0, as for names no GOTO jumps to.
    const std::uint32_t used = NoteJumpTarget(table, "Ev_A");
    EXPECT_EQ(EnterLabel(table, "ev_a", 0, out).value, 0);
    EXPECT_FALSE(LabelAt(table, used).onlyJumpedTo);
}

std::string Numbered(char first, int number)
{
    std::string name(1, first);
    name += std::to_string(number);
    return name;
}

TEST(FindLabel, ManyLabelsStayDistinctAndInPlace)
{
    LabelTable table;
    TextOutput out;
    std::vector<LabelEntry*> entries;
    for (int i = 0; i < 20000; ++i)
        entries.push_back(&EnterLabel(table, Numbered('L', i), static_cast<ImageOffset>(284 + i), out));
    // Names that differ only in characters the case fold must not touch.
    LabelEntry& bracket = EnterLabel(table, "a[", 1000, out);
    LabelEntry& brace = EnterLabel(table, "A{", 1001, out);
    EXPECT_NE(&bracket, &brace);
    for (int i = 0; i < 20000; ++i) {
        const LabelEntry* found = FindLabel(table, Numbered('l', i));
        ASSERT_EQ(found, entries[static_cast<std::size_t>(i)]);
        EXPECT_EQ(found->value, 284 + i);
    }
}

}  // namespace
}  // namespace zelt
