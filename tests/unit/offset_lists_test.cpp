/*
 * Checks the two offset containers through their free functions: entries go in with InsertOffset
 * or AddExtent and are read back by lookup, listing or membership. A fresh list for each test, and
 * for each range case, keeps results independent.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "offset_lists.hpp"

namespace zelt {
namespace {

TEST(OffsetList, KeepsAscendingOrderAndOneEntryPerOffset)
{
    OffsetList list;
    InsertOffset(list, 300, LabelKind::Label);
    InsertOffset(list, 100, LabelKind::Label);
    InsertOffset(list, 200, LabelKind::Label);
    // 100 comes in a second time, so four inserts must leave three entries.
    InsertOffset(list, 100, LabelKind::Label);
    auto entries = ListEntries(list);
    // A wrong size must end the test here, since the entries are indexed up to 2 below.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Offset, 100);
    EXPECT_EQ(entries[1].Offset, 200);
    EXPECT_EQ(entries[2].Offset, 300);
}

TEST(OffsetList, SmallerKindWins)
{
    OffsetList list;
    InsertOffset(list, 288, LabelKind::Label);
    InsertOffset(list, 288, LabelKind::Event);
    EXPECT_EQ(FindOffset(list, 288)->Kind, LabelKind::Event);
    // Label ranks behind Event, so a later insert must not take the kind back.
    InsertOffset(list, 288, LabelKind::Label);
    EXPECT_EQ(FindOffset(list, 288)->Kind, LabelKind::Event);
    InsertOffset(list, 288, LabelKind::Global);
    EXPECT_EQ(FindOffset(list, 288)->Kind, LabelKind::Global);
    EXPECT_EQ(ListEntries(list).size(), 1u);
}

TEST(OffsetList, FindOffsetOnlyFindsEnteredOffsets)
{
    OffsetList list;
    EXPECT_FALSE(FindOffset(list, 0));
    InsertOffset(list, 65535, LabelKind::Label);
    // A lookup that settled for the next higher entry would show here.
    EXPECT_FALSE(FindOffset(list, 65534));
    EXPECT_EQ(FindOffset(list, 65535)->Offset, 65535);
}

using Range = std::pair<ImageOffset, ImageOffset>;

struct ExtentCase {
    std::vector<Range> added;
    std::vector<ImageOffset> inside;
    std::vector<ImageOffset> outside;
};

TEST(ExtentList, InsideExactlyTheAddedRanges)
{
    // Both ends of a range count as inside. In the sixth case 15 to 35 bridges 10 to 20 and 30 to
    // 40, so 25, in neither of them, is inside.
    const ExtentCase cases[] = {
        {{}, {}, {0, 10, 65535}},
        {{{10, 20}, {5, 9}}, {5, 9, 10, 20}, {4, 21}},
        {{{10, 20}, {21, 25}}, {20, 21, 25}, {9, 26}},
        {{{10, 20}, {8, 15}}, {8, 20}, {7, 21}},
        {{{10, 20}, {5, 25}}, {5, 25}, {4, 26}},
        {{{10, 20}, {30, 40}, {15, 35}}, {10, 25, 32, 40}, {9, 41}},
        {{{300, 302}}, {300, 301, 302}, {299, 303}},
        {{{65535, 65535}}, {65535}, {65534}},
    };
    for (const ExtentCase& c : cases) {
        ExtentList list;
        for (auto [first, last] : c.added) AddExtent(list, first, last);
        for (ImageOffset offset : c.inside) EXPECT_TRUE(InsideExtent(list, offset)) << offset;
        for (ImageOffset offset : c.outside) EXPECT_FALSE(InsideExtent(list, offset)) << offset;
    }
}

}  // namespace
}  // namespace zelt
