/*
 * Checks the list of offsets through its three calls: InsertOffset fills a fresh list, FindOffset
 * looks one entry up, and ListEntries shows the order and the count. Each test builds its own
 * list, so no state passes between them.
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
    InsertOffset(list, 100, LabelKind::Label);
    auto entries = ListEntries(list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Offset, 100);
    EXPECT_EQ(entries[1].Offset, 200);
    EXPECT_EQ(entries[2].Offset, 300);
}

// Label gives way to Event and Event to Global, while the Label entered again at 288 changes
// nothing: the kind kept does not depend on which came last.
TEST(OffsetList, SmallerKindWins)
{
    OffsetList list;
    InsertOffset(list, 288, LabelKind::Label);
    InsertOffset(list, 288, LabelKind::Event);
    EXPECT_EQ(FindOffset(list, 288)->Kind, LabelKind::Event);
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
    EXPECT_FALSE(FindOffset(list, 65534));
    EXPECT_EQ(FindOffset(list, 65535)->Offset, 65535);
}

}  // namespace
}  // namespace zelt
