// The assembler's reading layer: the source held in memory, read line by
// line, each line kept as read (for error reports) and normalised (for the
// passes), and the helpers that split a normalised line into its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script_defs.hpp"

namespace zelt {

// The whole source text and the reading position in it. Both passes read
// the same text from its start, so the source is read from disk once.
struct SourceReader {
    std::string_view text;
    std::size_t position = 0;
    std::uint64_t LineNumber = 0;  // 0: no line is current
    std::string RawLine;           // the current line as read, at most 255 characters
    std::string SourceLine;        // the current line after NormalizeLine
};

// Puts the reader at the start of `text` (behind a UTF-8 byte-order mark)
// with no line current.
void OpenSource(SourceReader& source, std::string_view text);
// Starts reading the same text again from its start.
void RewindSource(SourceReader& source);

// True when no character is left or the next one is Ctrl-Z.
bool AtEndOfSource(const SourceReader& source);
// Reads the next line into RawLine and its normalised form into SourceLine.
void ReadSourceLine(SourceReader& source);

// Drops the comment and redundant blanks and turns a label line into the
// leading-colon form ":Name"; stops the run on a malformed label line.
void NormalizeLine(std::string& line);

constexpr bool IsLabelLine(std::string_view line) { return !line.empty() && line.front() == ':'; }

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

// Equal when the letters a to z are taken as A to Z; nothing else is folded.
bool SameTextNoCase(std::string_view left, std::string_view right);

// The opcode named by the first word of an instruction line, in any of the
// three name columns; stops the run when the word names no command.
Opcode LookupCommand(std::string_view line);

}  // namespace zelt
