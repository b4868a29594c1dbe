// The assembler's reading layer: the source read line by line, each line
// kept as read (for error reports) and normalised (for the passes), and the
// helpers that split a normalised line into its fields.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <string>
#include <string_view>

#include "script_defs.hpp"

namespace zelt {

// Texts are walked eight characters at a time: every buffer they are read
// from or written to has this many spare characters behind its end.
inline constexpr std::size_t SpareCharacters = 8;

// Room for a normalised line: at most 255 characters, one more in front
// for the colon of the leading-colon form, and the spare ones.
using LineBuffer = std::array<char, 1 + ShortTextCapacity + SpareCharacters>;

// The source and the reading position in it. A source file is read in
// pieces into one buffer, so that a large source takes little memory, and
// read again from its start only when an error of pass 2 must show its
// line. A text given whole is kept whole in the buffer.
struct SourceReader {
    SourceReader() = default;
    SourceReader(const SourceReader&) = delete;  // the views below point into the reader
    SourceReader& operator=(const SourceReader&) = delete;

    std::FILE* file = nullptr;     // none: the whole text is in `window`
    std::string text;              // a text given whole, and the spare characters
    char* storage = nullptr;       // the text at hand: in `text`, or the pieces of a file
    std::string_view window;       // the text at hand
    std::size_t position = 0;      // the next character of `window`
    bool textEnded = false;        // nothing of the text lies behind `window`
    std::uint64_t textSize = 0;    // the size of the source, known before it is read
    bool readAgain = false;        // this is the second reading, for an error of pass 2

    std::uint64_t LineNumber = 0;  // 0: no line is current
    std::string_view RawLine;      // the current line as read, at most 255 characters
    std::string_view SourceLine;   // the current line after NormalizeLine, in `normalized`
    std::size_t FirstBlank = 0;    // the place of the first blank in SourceLine, or its size
    LineBuffer normalized;
};

// Puts the reader at the start of `text` (behind a UTF-8 byte-order mark)
// with no line current.
void OpenSource(SourceReader& source, std::string text);
// The same for an open file of `size` bytes, read from its start in pieces
// kept in `memory`; the caller closes it. Stops the run when the file
// cannot be read.
void OpenSourceFile(SourceReader& source, std::FILE* file, std::uint64_t size, std::pmr::memory_resource& memory);
// Starts reading the same source again from its start; stops the run
// when a file cannot be read again.
void RewindSource(SourceReader& source);

// Brings more of a source file into the window, keeping the current line;
// false when nothing is left.
bool ReadMoreOfSource(SourceReader& source);

// True when no character is left or the next one is Ctrl-Z.
inline bool AtEndOfSource(SourceReader& source)
{
    return source.position == source.window.size() && !ReadMoreOfSource(source);
}

// Reads the next line into RawLine and its normalised form into SourceLine.
void ReadSourceLine(SourceReader& source);

// Drops the comment and redundant blanks of a line (which holds no line
// end) and turns a label line into the leading-colon form ":Name", written
// into `buffer`; stops the run on a malformed label line.
std::string_view NormalizeLine(std::string_view line, LineBuffer& buffer);

constexpr bool IsLabelLine(std::string_view line) { return !line.empty() && line.front() == ':'; }
// The name of a label line, all behind its colon.
constexpr std::string_view LabelLineName(std::string_view line) { return line.substr(1); }

// The first word of a normalised line without its first character: the
// name of a label line, the number of a unit or event line.
std::string_view FirstWordTail(std::string_view line);
// Everything after the first blank of a normalised line.
std::string_view RestOfLine(std::string_view line);
// The second word of a normalised line.
std::string_view SecondWord(std::string_view line);

// A number as text: decimal digits or "$" and hexadecimal digits, with an
// optional sign and leading blanks; a value outside the 16-bit signed range
// is invalid. An invalid text gives the value 0.
struct ParsedNumber {
    std::int16_t value = 0;
    bool valid = false;
};
ParsedNumber ParseNumber(std::string_view text);

constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Eight characters at once, for the loops that walk lines and compare and
// hash names. LoadEight takes them as one number, in the platform's byte
// order; LoadShort takes a text of fewer than eight characters so that two
// texts of one length give the same number exactly when their characters
// are the same; FoldEight applies FoldCase to each of eight characters.
constexpr std::uint64_t EveryByte(std::uint8_t c) { return 0x0101010101010101ull * c; }

inline std::uint64_t LoadEight(const char* text)
{
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

inline std::uint64_t LoadShort(const char* text, std::size_t size)
{
    if (size >= 4) {  // the first four and the last four, which may overlap
        std::uint32_t front;
        std::uint32_t back;
        std::memcpy(&front, text, sizeof front);
        std::memcpy(&back, text + size - 4, sizeof back);
        return front | std::uint64_t{back} << 32;
    }
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < size; ++i) word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    return word;
}

// The top bit of each of eight bytes that is 0, and of no other.
constexpr std::uint64_t ZeroBytes(std::uint64_t word)
{
    return ~(((word & EveryByte(0x7F)) + EveryByte(0x7F)) | word) & EveryByte(0x80);
}

constexpr std::uint64_t FoldEight(std::uint64_t word)
{
    // A byte is a lower-case letter when its top bit is clear and its low
    // seven bits lie in 'a'..'z'; the sums carry into the top bit of their
    // own byte only.
    const std::uint64_t low = word & EveryByte(0x7F);
    const std::uint64_t fromA = low + EveryByte(0x80 - 'a');
    const std::uint64_t pastZ = low + EveryByte(0x80 - 'z' - 1);
    const std::uint64_t lower = fromA & ~pastZ & ~word & EveryByte(0x80);
    return word ^ (lower >> 2);  // clears the 0x20 of each lower-case letter
}

// Equal when the letters a to z are taken as A to Z; nothing else is folded.
bool SameTextNoCase(std::string_view left, std::string_view right);

// A command word folded to upper case and packed into numbers, so that
// comparing it with a name takes a few comparisons: a word of up to
// sixteen characters as its first eight and its last eight, which may
// overlap, a shorter one as LoadShort gives it, and its length.
struct PackedWord {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::size_t size = 0;
    friend constexpr bool operator==(const PackedWord&, const PackedWord&) = default;
};

inline constexpr std::size_t LongestCommandName = [] {
    std::size_t longest = 0;
    for (const auto& names : CommandNames)
        for (std::string_view name : names) longest = std::max(longest, name.size());
    return longest;
}();
static_assert(LongestCommandName <= 2 * sizeof(std::uint64_t), "a command name packs into two numbers");

// For a word of one to LongestCommandName characters.
inline PackedWord PackWord(std::string_view word)
{
    const std::size_t size = word.size();
    if (size < sizeof(std::uint64_t)) return {FoldEight(LoadShort(word.data(), size)), 0, size};
    return {FoldEight(LoadEight(word.data())), FoldEight(LoadEight(word.data() + size - sizeof(std::uint64_t))), size};
}

// The opcode named by the first word of an instruction line, in any of the
// three name columns; stops the run when the word names no command.
Opcode LookupCommand(std::string_view line);
// The same for the word itself.
Opcode LookupCommandWord(std::string_view word);
// The same for a packed word.
Opcode LookupPackedCommand(const PackedWord& word);

}  // namespace zelt
