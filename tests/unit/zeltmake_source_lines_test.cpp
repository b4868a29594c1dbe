/*
 * Unit tests for how source text is cut into lines, how a line is normalised, and how words,
 * numbers, section labels and opcodes are read from the result. Reading tests run one path:
 * OpenSource sets a SourceReader on a text, then each ReadSourceLine call moves LineNumber,
 * RawLine and SourceLine on together. NormalizeLine is also tested alone, with a buffer that the
 * caller supplies, and one test holds both paths to the same answers. Table rows are independent
 * of each other, and a failed check prints its input to show which row broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source_lines.hpp"

namespace zelt {
namespace {

using namespace std::string_literals;

// The raw lines a source text reads as, in order.
std::vector<std::string> RawLinesOf(const std::string& text)
{
    SourceReader source;
    OpenSource(source, text);
    std::vector<std::string> lines;
    // The end is asked for before the first read, so an empty text, or one holding just a byte
    // order mark, gives no lines rather than one empty line.
    while (!AtEndOfSource(source)) {
        ReadSourceLine(source);
        lines.emplace_back(source.RawLine);
        // Line numbers count from 1, so after each read the number equals the count of lines read
        // so far.
        EXPECT_EQ(source.LineNumber, lines.size());
    }
    return lines;
}

struct ReaderCase {
    std::string text;
    std::vector<std::string> lines;
};

TEST(ReadSourceLine, LineEndsByteOrderMarkAndEndOfText)
{
    const std::string longLine(300, 'x');
    // A line keeps its first 255 bytes. The rest is dropped up to the line end and does not spill
    // into a next line, so 300 x's, a line end and "B" read as two lines.
    const std::string kept(255, 'x');
    // CR, LF and CR LF each end one line, but LF CR is two ends with an empty line between. A byte
    // order mark is dropped at the very start of the text and kept elsewhere. Byte 0x1A ends the
    // whole text, and at the start of a line it adds no line. Some literals are split after \x1A
    // because a following A or B would be read as another hex digit. The s suffix keeps the bytes
    // after an embedded NUL.
    const ReaderCase cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A\r", {"A"}},
        {"\r\n", {""}},
        {"A\rB", {"A", "B"}},
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\nB\n", {"A", "B"}},
        {"A\n\rB", {"A", "", "B"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"\xEF\xBB\xBFUNITS:\r\n", {"UNITS:"}},
        {"\xEF\xBB\xBF", {}},
        {"x\xEF\xBB\xBF\r\n\xEF\xBB\xBF", {"x\xEF\xBB\xBF", "\xEF\xBB\xBF"}},
        {"\x1A" "A\r\n", {}},
        {"A\x1A" "B\r\nC", {"A"}},
        {"A\r\n\x1A\r\nB", {"A"}},
        {longLine + "\r\nB", {kept, "B"}},
        {longLine + "\nB", {kept, "B"}},
        {kept + "\rB", {kept, "B"}},
        {longLine + "\x1A" "B", {kept}},
        {"a\0b\r\n\0"s, {"a\0b"s, "\0"s}},
        {"\tU0\x01\r\n", {"\tU0\x01"}},
    };
    for (const ReaderCase& c : cases) EXPECT_EQ(RawLinesOf(c.text), c.lines) << c.text;
}

TEST(ReadSourceLine, RawLineIsAViewOfTheTextAndStaysValid)
{
    SourceReader source;
    OpenSource(source, "\xEF\xBB\xBF\tWAIT\t5 ; pause\r\nSOUND");
    ReadSourceLine(source);
    // Held across the next read on purpose: the view must still show the first line once the
    // reader has moved on.
    const std::string_view first = source.RawLine;
    EXPECT_EQ(first, "\tWAIT\t5 ; pause");
    EXPECT_EQ(source.SourceLine, "WAIT 5");
    ReadSourceLine(source);
    EXPECT_TRUE(AtEndOfSource(source));
    EXPECT_EQ(source.LineNumber, 2u);
    EXPECT_EQ(first, "\tWAIT\t5 ; pause");
    // The view starts 3 bytes into the reader's own text, just past the byte order mark, which
    // shows that it points there and not into a copy.
    EXPECT_EQ(first.data(), source.text.data() + 3);
}

TEST(ReadSourceLine, ReturnToLineReadsAnEarlierLineAsItWasRead)
{
    SourceReader source;
    OpenSource(source, "\xEF\xBB\xBFUNITS:\r\n\tGOTO\t x ; jump\r\nSOUND\r\n");
    ReadSourceLine(source);
    // CurrentLine is taken after the line has been read, and ReturnToLine later restores that same
    // line without a further ReadSourceLine.
    const SourceLineAt first = CurrentLine(source);
    ReadSourceLine(source);
    const SourceLineAt second = CurrentLine(source);
    ReadSourceLine(source);
    ReturnToLine(source, second);
    EXPECT_EQ(source.LineNumber, 2u);
    EXPECT_EQ(source.RawLine, "\tGOTO\t x ; jump");
    EXPECT_EQ(source.SourceLine, "GOTO x");
    // The second step back starts from a line that was itself returned to. The first line must
    // again come without its byte order mark.
    ReturnToLine(source, first);
    EXPECT_EQ(source.LineNumber, 1u);
    EXPECT_EQ(source.RawLine, "UNITS:");
}

// A word of the normalised line, found where it stands in the raw line,
// so that a label's name can be kept as a view of the source text and an
// editor is shown the name itself, not a copy of its text in a comment.
TEST(InSourceText, WordsOfTheNormalisedLineAreViewsOfTheRawLine)
{
    struct Case {
        std::string text;
        std::string word;    // the second word, or the name of a label line
        std::size_t column;  // where the word stands in the raw line
    };
    // A plain search for the word's text would fail here. In "x x" the second word is at column 2,
    // though the same text stands at column 0, and in "GOTO  Prog_0DC6 ; Prog_0DC6" the name
    // occurs again in the comment. Label lines are normalised with the colon in front, so columns
    // there differ from the raw line too.
    const Case cases[] = {
        {"\tU0\tProg_011C\t; Footman", "Prog_011C", 4},
        {"\tGOTO        Label_0DC6", "Label_0DC6", 13},
        {"GOTO  Prog_0DC6 ; Prog_0DC6", "Prog_0DC6", 6},
        {"\tGOTO Label_1 ; back to Label_1", "Label_1", 6},
        {"  E1 \t E1E1 E1", "E1E1", 7},
        {"Label_0DC3:", "Label_0DC3", 0},
        {"\t Name:  ; c", "Name", 2},
        {"x x", "x", 2},
        {"  x x", "x", 4},
    };
    for (const Case& c : cases) {
        SourceReader source;
        OpenSource(source, c.text);
        ReadSourceLine(source);
        const std::string_view line = source.SourceLine;
        const std::string_view word = IsLabelLine(line) ? LabelLineName(line) : SecondWord(line);
        ASSERT_EQ(word, c.word) << c.text;
        const std::string_view kept = InSourceText(source, word);
        EXPECT_EQ(kept, c.word) << c.text;
        // Comparing addresses, not just text, proves that the result lies in the raw line at the
        // right occurrence.
        EXPECT_EQ(kept.data(), source.RawLine.data() + c.column) << c.text;
    }
}

TEST(NormalizeLine, CommentsBlanksAndLabelForm)
{
    // Runs of tabs and spaces shrink to one space and vanish at both ends, while control bytes and
    // 0xA0 are not blanks and stay. A label's colon moves to the front, so "Event_0120:" becomes
    // ":Event_0120". A colon after the semicolon makes no label.
    const std::pair<std::string, std::string> cases[] = {
        {"\tU0\tProg_000C\t; Footman", "U0 Prog_000C"},
        {" \t  ; only a comment", ""},
        {"\t \t", ""},
        {"", ""},
        {"  WAIT \t 5  ", "WAIT 5"},
        {"WALK_SHOW 1, 2", "WALK_SHOW 1, 2"},
        {"Event_0120:   ; comment", ":Event_0120"},
        {"\tUNITS:", ":UNITS"},
        {"SOUND ; a:b", "SOUND"},
        {"\x01\x02 \x1B", "\x01\x02 \x1B"},
        {" \t\xA0 \xA0", "\xA0 \xA0"},
        {std::string(300, 'x'), std::string(255, 'x')},
    };
    for (auto [input, expected] : cases) {
        LineBuffer buffer;
        const NormalLine normal = NormalizeLine(input, buffer);
        EXPECT_EQ(normal.text, expected) << input;
        EXPECT_FALSE(normal.fault) << input;
    }
}

TEST(NormalizeLine, MalformedLabelLinesHaveAFault)
{
    // A blank in the name or before the colon gives the spaces message. Anything but blanks or a
    // comment after the first colon gives the commands message, so ":Foo" and "a::" land there. A
    // colon with nothing on either side is an invalid line.
    const std::pair<std::string, std::string> cases[] = {
        {"Event_0120 :", "Error: no spaces allowed in label."},
        {"Event 0120:", "Error: no spaces allowed in label."},
        {"\tEvent_0120\t:", "Error: no spaces allowed in label."},
        {"Event_0120: WAIT 5", "Error: no commands allowed in same line as label."},
        {"a:b", "Error: no commands allowed in same line as label."},
        {":Foo", "Error: no commands allowed in same line as label."},
        {"a::", "Error: no commands allowed in same line as label."},
        {":", "Error: invalid line."},
        {"  :  ; comment", "Error: invalid line."},
    };
    for (auto [input, message] : cases) {
        LineBuffer buffer;
        const NormalLine normal = NormalizeLine(input, buffer);
        // This must stop the test, since the next check reads through the fault.
        ASSERT_TRUE(normal.fault) << "accepted: " << input;
        EXPECT_EQ(normal.fault->message, message) << input;
    }
}

// What reading a line gives, or the message of its fault.
std::string ReadingOf(const std::string& text)
{
    SourceReader source;
    OpenSource(source, text);
    ReadSourceLine(source);
    // ReadSourceLine does not stop on a malformed line; it leaves the fault in the reader for the
    // caller to look at.
    if (source.lineFault) return std::string(source.lineFault->message);
    return std::string(source.SourceLine) + "|" + std::string(source.RawLine);
}

std::string NormalizingOf(const std::string& line)
{
    LineBuffer buffer;
    const NormalLine normal = NormalizeLine(line, buffer);
    if (normal.fault) return std::string(normal.fault->message);
    // The input itself stands for the expected RawLine. That holds just for lines of at most 255
    // bytes with no line end, no 0x1A and no leading byte order mark, so lines added to the table
    // below must keep to this.
    return std::string(normal.text) + "|" + line;
}

// A line reads as NormalizeLine gives it, whatever ends it and whatever
// follows it.
TEST(ReadSourceLine, LinesNormaliseAsNormalizeLineGivesThem)
{
    // The built strings are 30 to 33 bytes long, so that a colon, semicolon or line end falls
    // close to the 32nd byte.
    const std::string lines[] = {
        "\tGOTO        Label_0DC6", "Label_0DC3:", "\tWAIT_HST    ", "\tEN\tEvent_0DDE\t; AfterDie",
        "  Name: ; c:d", "a:", ":", "a::", "a:b", ":Foo", "x y:", "x\t:", "  :  ; comment", "; c", "  \t ",
        "A\tB  C", "WALK_SHOW 1, 2", "\x01\x02 \x1B", "SOUND ; a:b", "a\0b"s, "x\xEF\xBB\xBF y",
        std::string(30, 'w'), std::string(31, 'w'), std::string(32, 'w').append(":"),
        std::string("x ").append(29, 'y'), std::string(30, ' ').append("z:"), std::string(31, 'v').append(";"),
        std::string("\t").append(30, 'u').append(":"),
    };
    // Semicolons would start a comment, and would show up in RawLine, if reading ran past the line
    // end.
    const std::string behind = std::string(100, ';');
    for (const std::string& line : lines)
        for (const std::string end : {"\r\n", "\r", "\n"}) {
            const std::string text = std::string(line).append(end);
            EXPECT_EQ(ReadingOf(std::string(text).append(behind)), NormalizingOf(line)) << line;
            EXPECT_EQ(ReadingOf(text), NormalizingOf(line)) << line;
        }
}

TEST(LineFields, FirstWordTailRestOfLineAndSecondWord)
{
    // On a normalised label line the first character is the colon, so the tail is the label's
    // name.
    EXPECT_EQ(FirstWordTail(":UNITS"), "UNITS");
    EXPECT_EQ(FirstWordTail("U12 Prog_000C"), "12");
    EXPECT_EQ(FirstWordTail("U 12"), "");
    EXPECT_EQ(FirstWordTail("U"), "");
    EXPECT_EQ(RestOfLine("WALK_SHOW 1, 2"), "1, 2");
    EXPECT_EQ(RestOfLine("SOUND"), "");
    EXPECT_EQ(SecondWord("U0 Prog_0120 more words"), "Prog_0120");
    EXPECT_EQ(SecondWord("U0"), "");
}

TEST(ParseNumber, AcceptsDecimalAndDollarHexWithinSixteenBits)
{
    // Leading spaces, then one optional sign, then an optional dollar for hex, then digits. Range
    // goes by value and not by length, so a long run of zeros before a 1 is still 1.
    const std::pair<std::string, int> valid[] = {
        {"5", 5},           {"+5", 5},          {"005", 5},         {"-0", 0},
        {"$8A", 138},       {"$8a", 138},       {" 7", 7},          {"  +$0c", 12},
        {"-$10", -16},      {"32767", 32767},   {"-32768", -32768}, {"$7FFF", 32767},
        {"-$8000", -32768}, {"0000000000000000000000001", 1}, {"$0f", 15}, {"$F0", 240}, {"$09", 9},
    };
    for (auto [text, value] : valid) {
        const ParsedNumber number = ParseNumber(text);
        EXPECT_TRUE(number.valid) << text;
        EXPECT_EQ(number.value, value) << text;
    }
}

TEST(ParseNumber, RejectsMalformedAndOutOfRangeTexts)
{
    // A tab is not skipped as a space is, nothing may follow the digits, and the sign must come
    // before the dollar. "$FFFF" is 65535 and refused, not wrapped to -1; "$8000" is one too large
    // although "-$8000" fits.
    const std::string invalid[] = {
        "",      "  ",     "5x",     "5 ",     "+",      "-",     "$",      "+$",     "0x8A",
        "\t5",   "$-5",    "+-5",    "5,",     "$G",     "32768", "-32769", "$8000",  "$FFFF",
        "40000", "-$8001", "99999999999999999999999",
    };
    for (const std::string& text : invalid) {
        const ParsedNumber number = ParseNumber(text);
        EXPECT_FALSE(number.valid) << text;
        EXPECT_EQ(number.value, 0) << text;
    }
}

// The sections open in their order, each by its own label line in any
// case; a section's label elsewhere opens nothing.
TEST(SectionOpenedBy, EachSectionByItsLabelLineInTurn)
{
    // The last field is the section after the line, equal to the first when nothing opens.
    // ":EVENTS" does nothing in Units because Programs must come first, and ":EVENTSX" shows that
    // the whole name has to match.
    const struct {
        Section section;
        std::string_view line;
        Section opened;
    } cases[] = {
        {Section::BeforeUnits, ":UNITS", Section::Units},     {Section::BeforeUnits, ":PROGRAMS", Section::BeforeUnits},
        {Section::BeforeUnits, "U0 Prog", Section::BeforeUnits}, {Section::Units, ":programs", Section::Programs},
        {Section::Units, ":UNITS", Section::Units},            {Section::Units, ":EVENTS", Section::Units},
        {Section::Programs, ":Events", Section::Events},       {Section::Programs, ":EVENTSX", Section::Programs},
        {Section::Programs, "E0 EVENTS", Section::Programs},   {Section::Events, ":EVENTS", Section::Events},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SectionOpenedBy(c.section, c.line), c.opened) << static_cast<int>(c.section) << " " << c.line;
}

TEST(LookupCommand, EveryNameInAnyCaseGivesItsOpcode)
{
    for (int op = 0; op < OpcodeCount; ++op) {
        for (std::string_view name : CommandNames[op]) {
            std::string lower(name);
            for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // This also fails if two opcodes share a name, as a lookup can give just one of them.
            EXPECT_EQ(LookupCommand(name), op) << name;
            EXPECT_EQ(LookupCommand(lower + " 1,2"), op) << lower;
        }
    }
    // The loop compares the table with itself and would pass if its rows were reordered; these two
    // fixed numbers would not.
    EXPECT_EQ(LookupCommand("goto Label_0123"), 3);
    EXPECT_EQ(LookupCommand("Wait 3"), 1);
}

TEST(LookupCommand, UnknownWordIsNone)
{
    // "WAITX" and "GOTO2" begin with known names, so a lookup that matched prefixes would fail
    // here.
    for (std::string_view line : {"WAITX", "WAIT_", "GOTO2 x", "CMD_G", "CMD_10"})
        EXPECT_EQ(LookupCommand(line), std::nullopt) << line;
}

}  // namespace
}  // namespace zelt
