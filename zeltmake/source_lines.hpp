// The assembler's reading layer: the source, read whole, line by line; each
// line kept as read (for error reports) and normalised (for the passes);
// and the helpers that split a normalised line into its fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assembly_fault.hpp"
#include "script_defs.hpp"

namespace zelt {

// Room for a normalised line: at most 255 characters, and one in front for
// the colon of the leading-colon form.
using LineBuffer = std::array<char, 1 + ShortTextCapacity>;

// What is wrong with the form of a line: its message, and the part of the
// normalised line it is about (none: the line as a whole).
struct LineFault {
    std::string_view message;
    std::optional<std::string_view> focus;
};

// The source and the reading position in it. The text is the reader's own
// and stays unchanged to the end of the run, so views of its lines (raw
// lines, label names) stay valid as long as the reader.
struct SourceReader {
    SourceReader() = default;
    SourceReader(const SourceReader&) = delete;  // the views below point into the reader
    SourceReader& operator=(const SourceReader&) = delete;

    std::string text;           // the whole source, up to its first Ctrl-Z
    std::size_t position = 0;   // the next character of `text`
    std::size_t lineStart = 0;  // where the current line starts in `text`

    std::uint64_t LineNumber = 0;  // 0: no line is current
    std::string_view RawLine;      // the current line as read, at most 255 characters, in `text`
    std::string_view SourceLine;   // the current line after NormalizeLine, in `normalized`
    std::optional<LineFault> lineFault;  // what is wrong with the form of the current line
    LineBuffer normalized;
    // Where the last word of the current line starts: among the words in
    // `normalized` (behind its first place) and in RawLine.
    std::size_t lastWord = 0;
    std::size_t lastWordInRaw = 0;
};

// A line of the source as pass 1 met it, kept for an error that pass 2
// finds there: where it starts in the text. A large source keeps tens of
// thousands, so its number is not kept beside it but counted again for
// the lines that are reported.
struct SourceLineAt {
    std::size_t start = 0;
};

// The line ends counted so far, up to `at`, a line's start: lines that are
// returned to in the order of the text are each counted on from the one
// before, so that reporting many costs one walk over the text.
struct LineCount {
    std::size_t at = 0;
    std::uint64_t lineEnds = 0;
};

// Puts the reader at the start of `text`, behind a UTF-8 byte-order mark,
// with no line current. A Ctrl-Z ends the text wherever it stands.
void OpenSource(SourceReader& source, std::string text);

// True when no character is left before the end of the text.
inline bool AtEndOfSource(const SourceReader& source) { return source.position == source.text.size(); }

// Reads the next line into RawLine and its normalised form into SourceLine;
// a line of a wrong form gets its fault in lineFault.
void ReadSourceLine(SourceReader& source);

// The current line, to be reported later.
inline SourceLineAt CurrentLine(const SourceReader& source) { return {source.lineStart}; }

// Makes a line that was read before the current line again, read as it
// was then, with its number counted from the start of the text, or on from
// `counted`, which lies at or before it.
void ReturnToLine(SourceReader& source, const SourceLineAt& line);
void ReturnToLine(SourceReader& source, const SourceLineAt& line, LineCount& counted);

// A word of the current normalised line (a label name, which holds no
// blank) as it stands in the raw line, in the source text: a view that
// lives as long as the reader.
std::string_view InSourceText(const SourceReader& source, std::string_view word);

// Where `part` of the current line stands in its raw text, `part` being a
// view into that text or into the line's normalised form; none for a view
// into neither.
struct LineSpan {
    std::size_t column = 0;
    std::size_t length = 0;
};
std::optional<LineSpan> SpanInRawLine(const SourceReader& source, std::string_view part);

// A fault of the current line about `focus`, a view into its raw or
// normalised text; at the line's start for none.
AssemblyFault FaultOfLine(const SourceReader& source, FaultKind kind, std::string message,
                          std::optional<std::string_view> focus);

// Normalises the first 255 characters of a line (which holds no line end)
// into `buffer`. A ";" starts a comment, which is dropped: there is no
// quoting. Only blanks and tabs separate words; the words are kept with one
// blank between two and none in front or behind, so a line of blanks or of
// a comment alone becomes empty, and the passes skip it. A line with a
// colon is a label line: it must end at its first colon, hold one word and
// have a name, else it has a fault and keeps its words as they are; it
// takes the form ":Name", the colon moved to the front, and no other line
// starts with one.
struct NormalLine {
    std::string_view text;
    std::optional<LineFault> fault;
};
NormalLine NormalizeLine(std::string_view line, LineBuffer& buffer);

constexpr bool IsLabelLine(std::string_view line) { return !line.empty() && line.front() == ':'; }
// The name of a label line, all behind its colon.
constexpr std::string_view LabelLineName(std::string_view line) { return line.substr(1); }

// A normalised line that is the label line of a section: "UNITS" for "UNITS:".
bool IsSectionLabel(std::string_view line, std::string_view name);

// The sections of a source, in the order they are read: the lines before
// "UNITS:", then the units, the programs and the events.
enum class Section : std::uint8_t { BeforeUnits, Units, Programs, Events };

// The section that a normalised line of `section` opens: the next one when
// it is that section's label line ("UNITS:", "PROGRAMS:", "EVENTS:"), else
// `section` itself. An "EVENTS:" among the events is a block's label.
Section SectionOpenedBy(Section section, std::string_view line);

// The first word of a normalised line.
std::string_view FirstWord(std::string_view line);
// The first word of a normalised line without its first character: the
// name of a label line, the number of a unit or event line.
std::string_view FirstWordTail(std::string_view line);
// Everything after the first blank of a normalised line: an empty view at
// its end when it has no blank.
std::string_view RestOfLine(std::string_view line);
// The second word of a normalised line.
std::string_view SecondWord(std::string_view line);

// A number as text: decimal digits or "$" and hexadecimal digits, with an
// optional sign and leading blanks; a value outside the 16-bit signed range
// is invalid. An invalid text gives the value 0, and why it is none: it
// holds no digit, a character that is no digit of its base stands at `at`,
// or its value is too large (`negative` tells which way).
enum class NumberFault : std::uint8_t { None, NoDigit, NotADigit, TooLarge };
struct ParsedNumber {
    std::int16_t value = 0;
    bool valid = false;
    NumberFault fault = NumberFault::None;
    bool hexadecimal = false;
    bool negative = false;
    std::size_t at = 0;
};
ParsedNumber ParseNumber(std::string_view text);


// The opcode named by the first word of an instruction line, in any of the
// three name columns; none when the word names no command.
std::optional<Opcode> LookupCommand(std::string_view line);

inline constexpr std::string_view InvalidCommand = "Error: Invalid command.";

}  // namespace zelt
