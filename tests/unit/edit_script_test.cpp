#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "edit_script.hpp"

namespace zelt {
namespace {

using Labels = std::vector<std::uint32_t>;

// The script as diff would print it, one character per line: ' ' a common
// line, '-' a deleted one, '+' an added one.
std::string Marks(const Labels& old, const Labels& now)
{
    std::vector<Edit> script;
    FindEditScript(old, now, script);
    std::string marks;
    for (const Edit& edit : script) marks += edit.kind == EditKind::Common ? ' ' : edit.kind == EditKind::Deleted ? '-' : '+';
    return marks;
}

struct ScriptCase {
    const char* what;
    Labels old;
    Labels now;
    std::string marks;
};

TEST(EditScript, ShowsEachChangeAsDiffWould)
{
    const ScriptCase cases[] = {
        {"the same", {1, 2, 3}, {1, 2, 3}, "   "},
        {"one inserted", {1, 2, 3, 4}, {1, 2, 9, 3, 4}, "  +  "},
        {"one deleted", {1, 2, 3, 4}, {1, 3, 4}, " -  "},
        {"one changed, deletion first", {1, 2, 3, 4}, {1, 9, 3, 4}, " -+  "},
        {"two changes far apart", {1, 2, 3, 4, 5, 6, 7, 8}, {9, 2, 3, 4, 5, 6, 7, 9}, "-+      -+"},
        {"two changes close together", {1, 2, 3, 4, 5}, {1, 9, 3, 9, 5}, " -+ -+ "},
        {"added at the end", {1, 2}, {1, 2, 3, 4}, "  ++"},
        {"deleted at the start", {1, 2, 3}, {3}, "-- "},
        {"all replaced", {1, 2}, {3, 4, 5}, "--+++"},
        {"empty old side", {}, {1, 2}, "++"},
        // Two agreeing steps are not yet alike: 1 3 agrees at once, but
        // taken there the runs part again at once.
        {"runs alike again only after three agreeing steps", {5, 1, 1, 3}, {1, 3, 1, 3}, "- +  "},
        {"three agreeing steps are enough", {1, 1, 3, 3}, {4, 1, 1, 3}, "+   -"},
        // Of the places as near, the one that agrees longest: taken at the
        // first, the repeating code would part again.
        {"of places as near, the one agreeing longest", {1, 2, 1, 2, 1}, {2, 1, 2, 1}, "-    "},
        // No place within the look-ahead where the runs agree: its steps
        // are replaced as a piece, then the rest.
        {"parting longer than the look-ahead", Labels(LookAheadSteps + 45, 1), Labels(LookAheadSteps + 45, 2),
         std::string(LookAheadSteps, '-') + std::string(LookAheadSteps, '+') + std::string(45, '-') + std::string(45, '+')},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Marks(c.old, c.now), c.marks) << c.what;
}

// The length of a longest common subsequence, by the plain table.
std::size_t CommonLength(const Labels& a, const Labels& b)
{
    std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    return table[0][0];
}

// Random runs with edits at least AlikeSteps + 1 steps apart: the script
// keeps every common line in order on both sides, covers both runs, and
// changes no more lines than the edits did (a changed step is two).
TEST(EditScript, RandomSeparatedEditsGiveAMinimalScript)
{
    std::mt19937 random(2323);
    for (int round = 0; round < 2000; ++round) {
        Labels old(8 + random() % 60);
        for (std::uint32_t& label : old) label = static_cast<std::uint32_t>(random() % 6);
        Labels now;
        std::size_t nextEdit = random() % 5, edited = 0;
        for (std::size_t i = 0; i < old.size(); ++i) {
            if (i != nextEdit) {
                now.push_back(old[i]);
                continue;
            }
            switch (random() % 3) {
            case 0: now.push_back(old[i] + 10); edited += 2; break;  // changed
            case 1:                                                  // inserted
                now.push_back(static_cast<std::uint32_t>(20 + random() % 3));
                now.push_back(old[i]);
                ++edited;
                break;
            default: ++edited; break;  // deleted
            }
            nextEdit = i + AlikeSteps + 1 + random() % 10;
        }
        std::vector<Edit> script;
        FindEditScript(old, now, script);
        std::size_t i = 0, j = 0, changes = 0;
        for (const Edit& edit : script) {
            ASSERT_EQ(edit.oldIndex, i) << "round " << round;
            ASSERT_EQ(edit.newIndex, j) << "round " << round;
            ASSERT_TRUE(edit.kind != EditKind::Common || old[i] == now[j]) << "round " << round;
            if (edit.kind != EditKind::Added) ++i;
            if (edit.kind != EditKind::Deleted) ++j;
            changes += edit.kind != EditKind::Common;
        }
        ASSERT_EQ(i, old.size()) << "round " << round;
        ASSERT_EQ(j, now.size()) << "round " << round;
        ASSERT_GE(changes, old.size() + now.size() - 2 * CommonLength(old, now)) << "round " << round;
        ASSERT_LE(changes, edited) << "round " << round << ": " << Marks(old, now);
    }
}

// A change longer than the look-ahead is shown as replaced pieces, and
// the cost stays bounded: a run of thousands of steps against one that
// shares none of them.
TEST(EditScript, ChangeBeyondTheLookAheadStillCoversBothRuns)
{
    const Labels old(5000, 1), now(7000, 2);
    std::vector<Edit> script;
    FindEditScript(old, now, script);
    std::size_t deleted = 0, added = 0;
    for (const Edit& edit : script) {
        deleted += edit.kind == EditKind::Deleted;
        added += edit.kind == EditKind::Added;
    }
    EXPECT_EQ(deleted, old.size());
    EXPECT_EQ(added, now.size());
}

}  // namespace
}  // namespace zelt
