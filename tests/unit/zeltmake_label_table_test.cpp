#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const LabelNumber used = EnterLabel(table, "Prog_000C", 0, out);
    const LabelNumber defined = EnterLabel(table, "prog_000c", 284, out);
    EXPECT_EQ(used, defined);
    EXPECT_EQ(LabelAt(table, defined).name, "Prog_000C");
    EXPECT_EQ(LabelAt(table, defined).value, 284);
    EXPECT_EQ(FindLabel(table, "PROG_000C"), &LabelAt(table, defined));
    EXPECT_TRUE(out.text.empty());
}

TEST(EnterLabel, SameOffsetAgainIsAccepted)
{
    LabelTable table;
    TextOutput out;
    EnterLabel(table, "Label_0130", 304, out);
    EXPECT_EQ(LabelAt(table, EnterLabel(table, "LABEL_0130", 304, out)).value, 304);
    EXPECT_EQ(LabelAt(table, EnterLabel(table, "Label_0130", 304, out)).name, "Label_0130");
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
    // The table keeps views of the names: they live beside it.
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back(Numbered('L', i));
    std::vector<LabelNumber> numbers;
    for (int i = 0; i < 20000; ++i)
        numbers.push_back(EnterLabel(table, names[static_cast<std::size_t>(i)], static_cast<ImageOffset>(284 + i), out));
    // Names that differ only in characters the case fold must not touch.
    EXPECT_NE(EnterLabel(table, "a[", 1000, out), EnterLabel(table, "A{", 1001, out));
    for (int i = 0; i < 20000; ++i) {
        const LabelEntry* found = FindLabel(table, Numbered('l', i));
        ASSERT_EQ(found, &LabelAt(table, numbers[static_cast<std::size_t>(i)]));
        EXPECT_EQ(found->value, 284 + i);
    }
}

}  // namespace
}  // namespace zelt
