// The changes of one didChange, each on the text the one before it left.
#include <gtest/gtest.h>

#include <random>

#include "text_changes.hpp"

namespace zelt {
namespace {

// Start and end are the same position, so nothing is taken out and the text is put in there.
TextChange Put(std::uint32_t line, std::uint32_t character, std::string text)
{
    return {false, {line, character}, {line, character}, std::move(text)};
}

TextChange Replace(ClientPosition start, ClientPosition end, std::string text) { return {false, start, end, std::move(text)}; }

TEST(TextChanges, EachChangeStandsOnTheTextBeforeIt)
{
    const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units, four bytes
    const struct {
        std::string_view name;
        std::string text;
        std::vector<TextChange> changes;
        PositionEncoding encoding;
        std::string after;
    } cases[] = {
        {"two CR LF changes, the second on a line the first made", "A\r\nB\r\nC\r\n",
         {Replace({1, 0}, {1, 1}, "X\r\nY"), Replace({3, 0}, {3, 1}, "Z")}, PositionEncoding::Utf16, "A\r\nX\r\nY\r\nZ\r\n"},
        {"a column past a CR LF line's end stands at its end", "AB\r\nC", {Put(0, 9, "x")}, PositionEncoding::Utf16, "ABx\r\nC"},
        {"a line past the last stands at the end", "A\nB", {Put(7, 0, "x")}, PositionEncoding::Utf16, "A\nBx"},
        {"inside a surrogate pair: before its character", "a" + smile + "b", {Put(0, 2, "x")}, PositionEncoding::Utf16,
         "ax" + smile + "b"},
        {"behind a surrogate pair", "a" + smile + "b", {Put(0, 3, "x")}, PositionEncoding::Utf16, "a" + smile + "xb"},
        {"UTF-16 units after Caf\xC3\xA9", "Caf\xC3\xA9!", {Put(0, 4, "x")}, PositionEncoding::Utf16, "Caf\xC3\xA9x!"},
        {"UTF-8 bytes after Caf\xC3\xA9", "Caf\xC3\xA9!", {Put(0, 5, "x")}, PositionEncoding::Utf8, "Caf\xC3\xA9x!"},
        {"a byte that is not UTF-8 is one unit", "a\xFF" "b", {Put(0, 2, "x")}, PositionEncoding::Utf16, "a\xFFxb"},
        {"an end before the start is the start", "ABCD", {Replace({0, 3}, {0, 1}, "x")}, PositionEncoding::Utf16, "ABCxD"},
        {"a CR put before a LF makes one line end", "A\nB", {Put(0, 1, "\r"), Put(1, 0, "x")}, PositionEncoding::Utf16,
         "A\r\nxB"},
        {"a LF put after a CR makes one line end", "A\rB", {Put(1, 0, "\n"), Put(1, 0, "x")}, PositionEncoding::Utf16,
         "A\r\nxB"},
        {"what stood between a CR and a LF taken out", "A\rB\nC", {Replace({1, 0}, {1, 1}, ""), Put(1, 0, "x")},
         PositionEncoding::Utf16, "A\r\nxC"},
        {"a CR LF where a piece of the text would end", std::string(1023, 'a') + "\r\nb", {Put(1, 0, "x")},
         PositionEncoding::Utf16, std::string(1023, 'a') + "\r\nxb"},
        {"a lone CR ends a line", "A\rB", {Put(1, 1, "x")}, PositionEncoding::Utf16, "A\rBx"},
        {"the whole text, then a range of it", "old", {{true, {}, {}, "X\nY"}, Put(1, 1, "z")}, PositionEncoding::Utf16,
         "X\nYz"},
        {"a range over several lines", "a\nbc\nd\n", {Replace({0, 1}, {2, 0}, "-")}, PositionEncoding::Utf16, "a-d\n"},
    };
    // EXPECT lets the cases after a failed one still run, and the name tells which one failed.
    for (const auto& test : cases) EXPECT_EQ(ApplyChanges(test.text, test.changes, test.encoding), test.after) << test.name;
}

// The plain way, on one string: each change walks the lines from the
// start of the text.
std::size_t PlainOffset(std::string_view text, ClientPosition position, PositionEncoding encoding)
{
    std::size_t start = 0;
    for (std::uint32_t line = 0; line < position.line; ++line) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end == text.size()) return text.size();
        // CR LF is skipped as one line end, a lone CR or LF as one byte. A CR that is the text's
        // last byte compares unequal to the pair and so counts as one.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    // BytesOfUnits gets the line without its line end, so a column such as 1000 has no bytes of
    // the next line to count.
    return start + BytesOfUnits(text.substr(start, end - start), position.character, encoding);
}

std::string PlainChanges(std::string text, const std::vector<TextChange>& changes, PositionEncoding encoding)
{
    for (const TextChange& change : changes) {
        // A whole change replaces everything and its positions are not read; the changes after it
        // are placed on the new text.
        if (change.whole) {
            text = change.text;
            continue;
        }
        const std::size_t start = PlainOffset(text, change.start, encoding);
        // Both offsets are taken before the text is touched. An end before the start is raised to
        // it: in "ABCD" columns 3 and 1 give 3 and 3, so the change becomes an insertion.
        const std::size_t end = std::max(start, PlainOffset(text, change.end, encoding));
        text.replace(start, end - start, change.text);
    }
    return text;
}

// Texts of several pieces, of line ends of every kind and characters of
// every length, under changes in any order: the same text as the plain way.
TEST(TextChanges, TheSameAsEachChangeOnTheWholeString)
{
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(2027);
    const std::string longRun(60, 'z');
    const std::string_view bits[] = {"a", "bc", "\r", "\n", "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", longRun};
    const auto text = [&](std::size_t most) {
        std::string made;
        // Pieces are joined blindly, so a "\r" followed by a "\n" becomes a single line end, and
        // the lone 0xFF byte brings in text that is not valid UTF-8.
        for (std::size_t n = std::uniform_int_distribution<std::size_t>(0, most)(random); n > 0; --n)
            made += bits[std::uniform_int_distribution<std::size_t>(0, std::size(bits) - 1)(random)];
        return made;
    };
    // Mostly on a line of the text, at its start, near it, or at its end.
    const auto position = [&]() -> ClientPosition {
        const std::uint32_t pick = std::uniform_int_distribution<std::uint32_t>(0, 5)(random);
        // Picks 0 to 2 are the column itself, 3 gives 61, one past a run of sixty z, and 4 and 5
        // give 1000.
        return {std::uniform_int_distribution<std::uint32_t>(0, 90)(random), pick < 3 ? pick : pick == 3 ? 61 : 1000};
    };
    for (int round = 0; round < 200; ++round) {
        const std::string start = text(400);
        const PositionEncoding encoding = round % 2 ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
        std::vector<TextChange> changes;
        // Counting down from at most 200, n is a multiple of 97 at 194 and 97, so a list of 97
        // changes or more replaces the whole text at least once in between. The two positions are
        // drawn independently, so the end may lie before the start.
        for (int n = std::uniform_int_distribution<int>(1, 200)(random); n > 0; --n)
            changes.push_back({n % 97 == 0, position(), position(), text(3)});
        ASSERT_EQ(ApplyChanges(start, changes, encoding), PlainChanges(start, changes, encoding)) << "round " << round;
    }
}

}  // namespace
}  // namespace zelt
