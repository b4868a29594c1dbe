#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text_output.hpp"

namespace zelt {
namespace {

std::string ContentsOf(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    return text;
}

// Small pieces wait in the buffer and large ones go to the file at once:
// the file must still hold every piece in the order it was written.
TEST(TextOutput, SmallAndLargePiecesReachTheFileInOrder)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TextOutput out;
    out.file = file;
    std::string expected;
    const auto write = [&](const std::string& piece) {
        Write(out, piece);
        expected += piece;
    };
    write("UNITS:");
    write(std::string(5000, 'a'));
    write("\r\n");
    write(std::string(4096, 'b'));
    write(std::string(4095, 'c'));
    for (int i = 0; i < 20000; ++i) write("line\r\n");  // past the buffer's flush size
    write(std::string(9000, 'd'));
    write("end");
    ASSERT_TRUE(FlushOutput(out));
    EXPECT_EQ(ContentsOf(file), expected);
    std::fclose(file);
}

// A message is kept beside the text that holds it: where it starts, after
// whatever the run wrote before it (here more than went to the file
// already), and each of its lines (they end with CR LF, the last one may
// not) without its line end, an empty line left out. Forwarded from a run
// kept in memory, it is written as that run wrote it and its lines follow.
TEST(WriteErrorMessage, KeepsWhereTheMessageStartsAndItsLines)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TextOutput out;
    out.file = file;
    const std::string listing(70000, 'a');
    Write(out, listing);
    WriteLine(out, "; the last line before the message");
    EXPECT_FALSE(out.message);
    WriteErrorMessage(out, "Error: Wrong number of events for unit 0.\r\n7 events were expected, but 0 defined.\r\n");
    TextOutput run;
    Write(run, "UNITS:\r\n");
    WriteErrorMessage(run, "at line 163: \tGOTO x");
    ForwardMessage(out, run);
    ASSERT_TRUE(FlushOutput(out));
    const std::string message = "Error: Wrong number of events for unit 0.\r\n7 events were expected, but 0 defined."
                                "\r\n\r\nat line 163: \tGOTO x\r\n";
    const std::string before = listing + "; the last line before the message\r\n";
    EXPECT_EQ(ContentsOf(file), before + message);
    ASSERT_TRUE(out.message);
    EXPECT_EQ(out.message->start, before.size());
    const std::vector<std::string> lines = {"Error: Wrong number of events for unit 0.",
                                            "7 events were expected, but 0 defined.", "at line 163: \tGOTO x"};
    EXPECT_EQ(out.message->lines, lines);
    EXPECT_TRUE(out.warnings.empty());
    std::fclose(file);
}

// A source line copied to standard error keeps its tabs; a NUL would cut
// it short and an escape or a carriage return would move the cursor.
TEST(PrintableLine, ControlCharactersButTheTabAreEscaped)
{
    using namespace std::string_literals;
    EXPECT_EQ(PrintableLine("at line 3: \tWAIT 5"), "at line 3: \tWAIT 5");
    EXPECT_EQ(PrintableLine("at line 3: W\0AIT\x1b[2J\r\x7f\xe4"s), "at line 3: W\\x00AIT\\x1b[2J\\x0d\\x7f\xe4");
}

// Counts as the notes and the graphs print them: digits in groups of
// three from the right, a group of fewer only in front, then the noun
// counted, in the plural for every count but one.
TEST(CountText, DigitsInGroupsOfThreeThenTheNoun)
{
    const std::pair<std::size_t, std::string_view> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {20894, "20,894"}, {123456, "123,456"}, {1000000, "1,000,000"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(CountText(count), text) << count;
    EXPECT_EQ(CountedText(1, "byte"), "1 byte");
    EXPECT_EQ(CountedText(0, "byte"), "0 bytes");
    EXPECT_EQ(CountedText(8431, "byte"), "8,431 bytes");
}

}  // namespace
}  // namespace zelt
