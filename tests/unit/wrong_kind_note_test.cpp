#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script_defs.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

void PutWord(Bytes& image, std::size_t at, unsigned value)
{
    if (image.size() < at + 2) image.resize(at + 2);
    WriteWord(image, at, static_cast<ImageOffset>(value));
}

// A unit table with the given program of each event count (7, 6 and 3
// events), the header words, and the image cut at `size`.
Bytes ImageWithPrograms(unsigned seven, unsigned six, unsigned three, std::size_t size)
{
    Bytes image;
    for (int unit = 0; unit < UnitCount; ++unit) PutWord(image, 2 * unit, unit < 105 ? seven : unit < 110 ? six : three);
    for (std::size_t i = 0; i < HeaderWords.size(); ++i) PutWord(image, HeaderWordsOffset + 2 * i, HeaderWords[i]);
    image.resize(size);
    return image;
}

// The smallest image: every event at one GOTO to itself at 013C, and the
// global events in the last 16 bytes.
Bytes SmallImage()
{
    Bytes image = ImageWithPrograms(0x011C, 0x012A, 0x0136, 0x013C);
    for (std::size_t at = 0x011C; at < 0x013C; at += 2) PutWord(image, at, 0x013C);
    for (std::uint8_t byte : {0x03, 0x3C, 0x01, 0x06, 0x01, 0x02, 0x03, 0x3C, 0x01, 0x0A, 0x03, 0x3C, 0x01, 0x01, 0x0A,
                              0x0B, 0x03, 0x3C, 0x01})
        image.push_back(byte);
    return image;
}

// The text in UTF-16 of either byte order, behind `mark` (a byte order
// mark, or nothing).
std::string Utf16(const std::string& text, bool bigEndian, std::string mark)
{
    std::string bytes = std::move(mark);
    for (char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

std::string Utf16LittleEndian(const std::string& text) { return Utf16(text, false, "\xFF\xFE"); }

TEST(WrongKindNote, SaysWhatAFileThatDoesNotListIs)
{
    Bytes badCommand = SmallImage();
    badCommand[0x0145] = 0x40;  // the second global event's SOUND
    // The third global event with a SOUND more: its GOTO at 014D keeps
    // only the low byte of its target.
    Bytes gotoCut = SmallImage();
    gotoCut[0x014C] = 0x0A;
    gotoCut[0x014D] = 0x03;
    gotoCut[0x014E] = 0x3C;
    Bytes smallWords = ImageWithPrograms(0x004B, 0x004B, 0x004B, 300);
    PutWord(smallWords, 2, 0x000A);  // unit 1's program
    const std::string start = "\"x.png\" is no script image: ";
    const std::string utf16Source =
        "\"x.png\" is saved as UTF-16, which no program here reads (Windows PowerShell 5 saves what > redirects so): "
        "write the listing with zeltlist IMAGE -o SOURCE, or save the file as UTF-8";
    struct Case {
        const char* what;
        Bytes bytes;
        std::string note;
    };
    const Case cases[] = {
        {"a source", BytesOf("; my mod\r\n\r\n  units:\r\n\tU0 P\r\n"),
         "\"x.png\" is a script source, no image: zeltmake assembles it"},
        {"a source saved as UTF-16", BytesOf(Utf16LittleEndian("UNITS:\r\n\tU0\tP\r\n")), utf16Source},
        {"other UTF-16 text", BytesOf(Utf16LittleEndian("Hello")), "\"x.png\" is a text saved as UTF-16, no script image"},
        // Without a mark, the NULs of the first line's every second byte tell.
        {"a source in UTF-16 without a mark", BytesOf(Utf16("; mod\r\nUNITS:\r\n\tU0\tP\r\n", false, "")), utf16Source},
        {"a source in big-endian UTF-16 without a mark", BytesOf(Utf16("UNITS:\r\n\tU0\tP\r\n", true, "")),
         utf16Source},
        // Other bytes may look like UTF-16 without a mark: they are taken
        // for it only where they read as a source.
        {"other UTF-16 text without a mark", BytesOf(Utf16("Hello", true, "")),
         start + "its 10 bytes end inside the unit table, which takes the first 278"},
        {"an image whose first words read as \"K\" and a line feed", smallWords,
         start + "units 0 and 105 share the program at 004B, but take 7 and 6 events"},
        // NULs alone are no text, nor are a line feed and its NUL.
        {"NULs", Bytes(300, 0), start + "units 0 and 105 share the program at 0000, but take 7 and 6 events"},
        {"programs at 0A00", ImageWithPrograms(0x0A00, 0x0A00, 0x0A00, 300),
         start + "units 0 and 105 share the program at 0A00, but take 7 and 6 events"},
        {"an empty file", {}, start + "it is empty"},
        {"a short file", Bytes(100, 'A'), start + "its 100 bytes end inside the unit table, which takes the first 278"},
        {"a pointer past the end", ImageWithPrograms(0x5089, 0x508F, 0x5095, 8431),
         start + "unit 0's program pointer 5089 lies past the end of its 8,431 bytes"},
        {"event pointers past the end", ImageWithPrograms(0x011C, 0x0126, 0x012A, 0x0130),
         start + "unit 105's program at 0126 takes 6 event pointers, which run past the end of its 304 bytes"},
        {"units sharing a program", ImageWithPrograms(0x011C, 0x011C, 0x0136, 0x0140),
         start + "units 0 and 105 share the program at 011C, but take 7 and 6 events"},
        {"a byte that is no command", badCommand,
         start + "the byte $40 at 0145, in the code from 0145, is no command"},
        {"a GOTO cut by the end", gotoCut, start + "the GOTO at 014D runs past the end of its 335 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrongKindNote("x.png", c.bytes, &StartsAsScriptSource), std::optional<std::string>(c.note));
    }
    EXPECT_FALSE(FindListingStop(SmallImage()).has_value());
    EXPECT_EQ(WrongKindNote("x.img", SmallImage(), &StartsAsScriptSource), std::nullopt);
}

// Why and how far the listing got, for the page to say beside zeltlist's
// message and for zeltdiff's side that does not list.
TEST(FindListingStop, GivesTheMessageAndTheUnitProgramOrBlockWhereItStopped)
{
    Bytes badCommand = SmallImage();
    badCommand[0x0145] = 0x40;  // the second global event's SOUND
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
        ListingSection section;
        UnitId unit;
        std::string label;
    };
    const Case cases[] = {
        {"an empty file", {}, "Error reading input file.", ListingSection::Units, 0, ""},
        {"a file cut inside unit 50's entry", Bytes(101, 'A'), "Error reading input file.", ListingSection::Units, 50,
         ""},
        {"a file too large for an image", Bytes(MaxImageSize + 1, 0), "Error: Input file too large.",
         ListingSection::None, 0, ""},
        {"a pointer past the end", ImageWithPrograms(0x5089, 0x508F, 0x5095, 8431), "Error reading input file.",
         ListingSection::Programs, UnitCount - 1, "Prog_5089"},
        {"units sharing a program", ImageWithPrograms(0x011C, 0x011C, 0x0136, 0x0140),
         "Error: Unit 0 and 105 require a different number of events\r\nbut share the same program.",
         ListingSection::Programs, UnitCount - 1, "Prog_011C"},
        // The walk of the code comes before the first block is listed.
        {"a byte that is no command", badCommand, "Error: Invalid input file.", ListingSection::Events, UnitCount - 1,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ListingStop> stop = FindListingStop(c.bytes);
        ASSERT_TRUE(stop.has_value());
        EXPECT_EQ(stop->message, c.message);
        EXPECT_EQ(stop->section, c.section);
        if (c.section == ListingSection::Units) {
            EXPECT_EQ(stop->unit, c.unit);
        }
        EXPECT_EQ(stop->label, c.label);
    }
    EXPECT_FALSE(FindListingStop(SmallImage()).has_value());
}

}  // namespace
}  // namespace zelt
