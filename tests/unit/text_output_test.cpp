#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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

// Each line of a message (lines end with CR LF, the last one may not) is
// one note for standard error, without its line end; the buffered text
// stays as it is.
TEST(NoteError, EachLineOfAMessageIsOneNote)
{
    TextOutput out;
    NoteError(out, "Error: Wrong number of events for unit 0.\r\n7 events were expected, but 0 defined.\r\n");
    NoteError(out, "at line 163: \tGOTO x");
    NoteError(out, "");
    const std::vector<std::string> notes = {"Error: Wrong number of events for unit 0.",
                                            "7 events were expected, but 0 defined.", "at line 163: \tGOTO x"};
    EXPECT_EQ(out.errorNotes, notes);
    EXPECT_EQ(out.text, "");
    EXPECT_TRUE(out.warnings.empty());
}

// A source line copied to standard error keeps its tabs; a NUL would cut
// it short and an escape or a carriage return would move the cursor.
TEST(PrintableLine, ControlCharactersButTheTabAreEscaped)
{
    using namespace std::string_literals;
    EXPECT_EQ(PrintableLine("at line 3: \tWAIT 5"), "at line 3: \tWAIT 5");
    EXPECT_EQ(PrintableLine("at line 3: W\0AIT\x1b[2J\r\x7f\xe4"s), "at line 3: W\\x00AIT\\x1b[2J\\x0d\\x7f\xe4");
}

}  // namespace
}  // namespace zelt
