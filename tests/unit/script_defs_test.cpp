/*
 * Pins the naming rules and fixed tables that the script text is built on: how an offset becomes a
 * label, which names units and commands have, and how names compare without regard to case. The
 * table tests mix spot checks at chosen indexes with sweeps over whole tables.
 */
#include <gtest/gtest.h>

#include "script_defs.hpp"

namespace zelt {
namespace {

TEST(MakeLabel, PrefixAndFourUpperCaseHexDigits)
{
    EXPECT_EQ(MakeLabel("Prog_", 284), "Prog_011C");
    EXPECT_EQ(MakeLabel("Label_", 0), "Label_0000");
    EXPECT_EQ(MakeLabel("Global_", 4096), "Global_1000");
    EXPECT_EQ(MakeLabel("Event_", 65535), "Event_FFFF");
}

TEST(Tables, UnitNamesAreCompleteAndExact)
{
    for (std::string_view name : UnitNames) EXPECT_FALSE(name.empty());
    EXPECT_EQ(UnitNames[0], "Footman");
    EXPECT_EQ(UnitNames[117], "Construction Human Shipyard ");
    EXPECT_EQ(UnitNames[138], "Unit138");
}

// Both sides of each step are checked, 104 against 105 and 109 against 110, so a range shifted by
// one unit fails.
TEST(Tables, EventCountsByUnitRange)
{
    EXPECT_EQ(EventCounts[0], 7);
    EXPECT_EQ(EventCounts[104], 7);
    EXPECT_EQ(EventCounts[105], 6);
    EXPECT_EQ(EventCounts[109], 6);
    EXPECT_EQ(EventCounts[110], 3);
    EXPECT_EQ(EventCounts[138], 3);
}

TEST(Tables, EveryNameWithItsPadFillsTwelveCharacters)
{
    for (int op = 0; op < OpcodeCount; ++op)
        for (int column = 0; column < CommandColumnCount; ++column)
            EXPECT_EQ(CommandNames[op][column].size() + NamePads[op][column].size(), CommandFieldWidth);
    // In a field of twelve, eight spaces go with a name of four characters and one space with a
    // name of eleven.
    EXPECT_EQ(NamePads[3][2], "        ");
    EXPECT_EQ(NamePads[7][2], " ");
}

TEST(Tables, NoNameBelongsToTwoOpcodes)
{
    for (int a = 0; a < OpcodeCount; ++a)
        for (int b = a + 1; b < OpcodeCount; ++b)
            for (std::string_view x : CommandNames[a])
                for (std::string_view y : CommandNames[b]) EXPECT_NE(x, y) << a << " " << b;
}

// The unequal pairs differ by 0x20 alone, as an ASCII letter's two cases do: "[" is 0x5B and "{"
// is 0x7B. Folding by that bit without a range check would make them equal.
TEST(SameTextNoCase, FoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameTextNoCase("Units", "UNITS"));
    EXPECT_TRUE(SameTextNoCase("label_013c", "Label_013C"));
    EXPECT_TRUE(SameTextNoCase("", ""));
    EXPECT_FALSE(SameTextNoCase("UNITS", "UNITS2"));
    EXPECT_FALSE(SameTextNoCase("[", "{"));
    EXPECT_FALSE(SameTextNoCase("@", "`"));
    EXPECT_FALSE(SameTextNoCase("\xC3\xA4", "\xC3\x84"));
}

}  // namespace
}  // namespace zelt
