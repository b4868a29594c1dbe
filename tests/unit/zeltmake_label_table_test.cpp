#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label_table.hpp"

namespace zelt {
namespace {

TEST(NoteLabelUse, UseThenDefinitionIsOneLabelNamedAsFirstWritten)
{
    LabelTable table;
    const LabelNumber used = NoteLabelUse(table, "Prog_000C");
    const LabelNumber defined = DefineLabel(table, "prog_000c", 284);
    EXPECT_EQ(used, defined);
    EXPECT_EQ(LabelName(LabelAt(table, defined)), "Prog_000C");
    EXPECT_EQ(LabelAt(table, defined).value, 284);
    EXPECT_EQ(FindLabel(table, "PROG_000C"), &LabelAt(table, defined));
}

TEST(DefineLabel, SameOffsetAgainIsAccepted)
{
    LabelTable table;
    DefineLabel(table, "Label_0130", 304);
    EXPECT_EQ(LabelAt(table, DefineLabel(table, "LABEL_0130", 304)).value, 304);
    EXPECT_EQ(LabelName(LabelAt(table, DefineLabel(table, "Label_0130", 304))), "Label_0130");
}

TEST(DefineLabel, ConflictsAreRefusedAndLeaveTheLabelAsItWas)
{
    LabelTable table;
    DefineLabel(table, "Event_0150", 300);
    EXPECT_EQ(DefineLabel(table, "EVENT_0150", 302), NoLabel);
    // A use of a label that is already defined is refused as well.
    EXPECT_EQ(NoteLabelUse(table, "event_0150"), NoLabel);
    EXPECT_EQ(FindLabel(table, "Event_0150")->value, 300);
    EXPECT_EQ(FindLabel(table, "Event_0150")->state, LabelState::Defined);
}

TEST(DefineLabel, DuplicateMessageOfALongNameIsNotCut)
{
    const std::string name(250, 'L');
    EXPECT_EQ(DuplicateLabelMessage(name), "Error: duplicate label: " + name);
}

TEST(FindLabel, NeverEnteredOrOnlyJumpedToIsNoneOnlyUsedHasNoOffset)
{
    LabelTable table;
    EXPECT_EQ(FindLabel(table, "Nowhere"), nullptr);
    NoteJumpTarget(table, "Nowhere");
    EXPECT_EQ(FindLabel(table, "nowhere"), nullptr);
    NoteLabelUse(table, "Event_0120");
    ASSERT_NE(FindLabel(table, "event_0120"), nullptr);
    EXPECT_EQ(FindLabel(table, "event_0120")->state, LabelState::Used);
    EXPECT_EQ(FindLabel(table, "event_0120")->value, std::nullopt);
    EXPECT_EQ(FindLabel(table, "Event_012"), nullptr);
}

// What the lines that name one label leave, in every order that a source
// can bring them: a GOTO's target, a unit or event line's use, a label
// line's definition. A label only moves on, from JumpedTo to Used to
// Defined, and has an offset exactly when it is Defined.
TEST(LabelState, EachLineMovesALabelOnlyOn)
{
    enum class Line { Jump, Use, Define };
    struct Row {
        std::vector<Line> lines;
        LabelState state;
    };
    const std::vector<Row> rows = {
        {{Line::Jump}, LabelState::JumpedTo},
        {{Line::Jump, Line::Jump}, LabelState::JumpedTo},
        {{Line::Use}, LabelState::Used},
        {{Line::Jump, Line::Use}, LabelState::Used},
        {{Line::Use, Line::Jump}, LabelState::Used},
        {{Line::Define}, LabelState::Defined},
        {{Line::Jump, Line::Define}, LabelState::Defined},
        {{Line::Use, Line::Define}, LabelState::Defined},
        {{Line::Define, Line::Jump}, LabelState::Defined},
        {{Line::Jump, Line::Use, Line::Define, Line::Jump, Line::Define}, LabelState::Defined},
    };
    for (std::size_t row = 0; row < rows.size(); ++row) {
        LabelTable table;
        LabelNumber number = NoLabel;
        for (const Line line : rows[row].lines) {
            switch (line) {
            case Line::Jump: number = NoteJumpTarget(table, "Start"); break;
            case Line::Use: number = NoteLabelUse(table, "START"); break;
            case Line::Define: number = DefineLabel(table, "start", 316); break;
            }
        }
        const LabelEntry& entry = LabelAt(table, number);
        EXPECT_EQ(entry.state, rows[row].state) << "row " << row;
        EXPECT_EQ(entry.value, entry.state == LabelState::Defined ? std::optional<ImageOffset>(316) : std::nullopt)
            << "row " << row;
        EXPECT_EQ(FindLabel(table, "Start"), entry.state == LabelState::JumpedTo ? nullptr : &entry) << "row " << row;
        EXPECT_EQ(table.entries.size(), 1u) << "row " << row;
    }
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
    // The table keeps views of the names: they live beside it.
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back(Numbered('L', i));
    std::vector<LabelNumber> numbers;
    for (int i = 0; i < 20000; ++i)
        numbers.push_back(DefineLabel(table, names[static_cast<std::size_t>(i)], static_cast<ImageOffset>(284 + i)));
    // Names that differ only in characters the case fold must not touch.
    EXPECT_NE(DefineLabel(table, "a[", 1000), DefineLabel(table, "A{", 1001));
    for (int i = 0; i < 20000; ++i) {
        const LabelEntry* found = FindLabel(table, Numbered('l', i));
        ASSERT_EQ(found, &LabelAt(table, numbers[static_cast<std::size_t>(i)]));
        EXPECT_EQ(found->value, 284 + i);
    }
}

}  // namespace
}  // namespace zelt
