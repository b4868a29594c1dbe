/*
 * Checks that the label table ignores letter case, joins a label's use with its definition and
 * refuses a different second offset. EnterLabel returns a number that LabelAt turns into the
 * entry, while FindLabel goes from a name to that entry or to null. Offset 0 enters a use, which a
 * later nonzero offset completes. A refusal arrives as a thrown AssemblyStopped, whose message is
 * compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abort_assembly.hpp"
#include "label_table.hpp"

namespace zelt {
namespace {

// The message of a refused EnterLabel.
std::string RefusalOf(LabelTable& table, std::string_view name, ImageOffset value)
{
    try {
        EnterLabel(table, name, value);
    } catch (const AssemblyStopped& stop) {
        return stop.message;
    }
    // Reached only when nothing was thrown, so a missing refusal fails the comparison with the
    // expected message.
    return "accepted";
}

TEST(EnterLabel, UseThenDefinitionIsOneLabelNamedAsFirstWritten)
{
    LabelTable table;
    const LabelNumber used = EnterLabel(table, "Prog_000C", 0);
    const LabelNumber defined = EnterLabel(table, "prog_000c", 284);
    EXPECT_EQ(used, defined);
    EXPECT_EQ(LabelAt(table, defined).name, "Prog_000C");
    EXPECT_EQ(LabelAt(table, defined).value, 284);
    EXPECT_EQ(FindLabel(table, "PROG_000C"), &LabelAt(table, defined));
}

TEST(EnterLabel, SameOffsetAgainIsAccepted)
{
    LabelTable table;
    EnterLabel(table, "Label_0130", 304);
    EXPECT_EQ(LabelAt(table, EnterLabel(table, "LABEL_0130", 304)).value, 304);
    EXPECT_EQ(LabelAt(table, EnterLabel(table, "Label_0130", 304)).name, "Label_0130");
}

TEST(EnterLabel, ConflictsStopWithTheNameAsWrittenNow)
{
    LabelTable table;
    EnterLabel(table, "Event_0150", 300);
    EXPECT_EQ(RefusalOf(table, "EVENT_0150", 302), "Error: duplicate label: EVENT_0150");
    // A use of a label that is already defined is refused as well.
    EXPECT_EQ(RefusalOf(table, "event_0150", 0), "Error: duplicate label: event_0150");
    EXPECT_EQ(FindLabel(table, "Event_0150")->value, 300);
}

TEST(EnterLabel, DuplicateMessageOfALongNameIsNotCut)
{
    LabelTable table;
    const std::string name(250, 'L');
    EnterLabel(table, name, 300);
    EXPECT_EQ(RefusalOf(table, name, 302), "Error: duplicate label: " + name);
}

TEST(FindLabel, NeverEnteredIsNoneOnlyUsedHasValueZero)
{
    LabelTable table;
    EXPECT_EQ(FindLabel(table, "Nowhere"), nullptr);
    EnterLabel(table, "Event_0120", 0);
    ASSERT_NE(FindLabel(table, "event_0120"), nullptr);
    EXPECT_EQ(FindLabel(table, "event_0120")->value, 0);
    EXPECT_EQ(FindLabel(table, "Event_012"), nullptr);
}

std::string Numbered(char first, int number)
{
    std::string name(1, first);
    name += std::to_string(number);
    return name;
}

// '[' and '{' differ only in bit 0x20, as 'A' and 'a' do: a fold that set this bit in every
// character would merge "a[" with "A{" and refuse the second offset.
TEST(FindLabel, ManyLabelsStayDistinctAndInPlace)
{
    LabelTable table;
    // The table keeps views of the names: they live beside it.
    std::vector<std::string> names;
    // All names are in place before the first is entered: a growing vector moves its strings,
    // short ones with their characters inside, and views taken earlier would dangle.
    for (int i = 0; i < 20000; ++i) names.push_back(Numbered('L', i));
    std::vector<LabelNumber> numbers;
    for (int i = 0; i < 20000; ++i)
        numbers.push_back(EnterLabel(table, names[static_cast<std::size_t>(i)], static_cast<ImageOffset>(284 + i)));
    // Names that differ only in characters the case fold must not touch.
    EXPECT_NE(EnterLabel(table, "a[", 1000), EnterLabel(table, "A{", 1001));
    for (int i = 0; i < 20000; ++i) {
        const LabelEntry* found = FindLabel(table, Numbered('l', i));
        ASSERT_EQ(found, &LabelAt(table, numbers[static_cast<std::size_t>(i)]));
        EXPECT_EQ(found->value, 284 + i);
    }
}

}  // namespace
}  // namespace zelt
