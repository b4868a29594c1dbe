// What the language service knows of one source text: its lines as
// zeltmake's reader reads them, the labels they define and use, the bytes
// each line takes, and zeltmake's verdict on the whole text. One analysis
// serves every question about the text until the text changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code_reach.hpp"
#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"

namespace zelt {

// A place in the text: the line (from 0) and the byte in that line (from
// 0). The server turns bytes into the units its client counts.
struct TextPosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct TextRange {
    TextPosition start;
    TextPosition end;
};

// Byte offsets in the whole text, from `begin` up to `end`; a document
// that is read is far shorter than 4 GB. A model holds several for every
// line, so they take 32 bits each.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};
constexpr Span MakeSpan(std::size_t begin, std::size_t end)
{
    return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

enum class LineKind : std::uint8_t {
    Blank,         // nothing but blanks or a comment
    SectionLabel,  // UNITS:, PROGRAMS:, EVENTS:
    UnitLine,      // U<n> <program>
    ProgramLabel,  // a label line of the PROGRAMS section
    EventLine,     // E<n> <event label>
    BlockLabel,    // a label line of the EVENTS section
    Instruction,
    UnknownCommand,  // a line of the EVENTS section whose first word names no command
    Unreadable,    // a line that zeltmake stops at, whatever its section
};

inline constexpr std::uint32_t NoIndex = UINT32_MAX;

struct ModelLine {
    Span whole;             // the line without its line end
    Span code;              // the line up to its comment, without the blanks around
    Span firstWord;         // the command word, "U0", "E2", or a label line's name
    Span operands;          // what follows the first word in `code`
    Section section = Section::BeforeUnits;
    LineKind kind = LineKind::Blank;
    Opcode op = 0;          // of an instruction
    int number = -1;        // of a unit or event line, -1 when not a number in range
    std::uint32_t label = NoIndex;  // the label the line defines or names
    Span labelSpan;
    std::uint32_t program = NoIndex;  // of an event line: the program label above it
    ImageOffset address = 0;  // where the line's bytes go, or the label's offset
};

enum class LabelRole : std::uint8_t { Program, Block, Unknown };

struct ModelLabel {
    std::string name;                   // as first written
    std::uint32_t definition = NoIndex; // the line that defines it
    LabelRole role = LabelRole::Unknown;
    ImageOffset value = 0;
};

// A label named on a line: its definition or one of its uses.
struct LabelMention {
    std::uint32_t label = NoIndex;
    std::uint32_t line = 0;
    Span span;
    bool definition = false;
};

enum class Severity : std::uint8_t { Error = 1, Warning = 2 };

struct Diagnostic {
    TextRange range;
    Severity severity = Severity::Error;
    std::string message;
};

// The label table holds views of `text`, which lies on the heap: a move
// of the model keeps them valid, a copy would not.
struct SourceModel {
    SourceModel() = default;
    SourceModel(SourceModel&&) = default;
    SourceModel& operator=(SourceModel&&) = default;
    SourceModel(const SourceModel&) = delete;
    SourceModel& operator=(const SourceModel&) = delete;

    std::string text;                      // the document as the editor holds it
    std::vector<std::size_t> lineStarts;   // of every line of `text`, the editor's lines
    std::vector<ModelLine> lines;          // the lines that zeltmake reads, by the same numbers
    std::vector<ModelLabel> labels;
    LabelTable labelIndex;                 // zeltmake's, with an entry of the same number for each label
    std::vector<LabelMention> mentions;    // in the order of the text
    std::vector<std::uint32_t> nextInstruction;  // by line: what FirstInstructionFrom answers
    std::size_t imageSize = 0;             // the bytes the lines take in all
    bool assembles = false;                // zeltmake makes an image of the text
    bool tooLarge = false;                 // read no further than its size
    std::vector<Diagnostic> diagnostics;
    CodeReach reach;                       // of the image the text assembles to, if it does
};

// Documents larger than this are far beyond any source of an image, even
// with long comments: they get one diagnostic and no other analysis.
inline constexpr std::size_t LargestDocument = 8u << 20;

// Reads `text` into a model, with its diagnostics.
SourceModel AnalyzeSource(std::string text);
// The same into a model that held an earlier text: its stores keep the
// room they have, so that an edit of a large source does not fault in
// fresh memory for every store again.
void Reanalyze(SourceModel& model, std::string text);

// The line and byte of an offset of the text, and back; positions past a
// line's end stand at its end.
TextPosition PositionOf(const SourceModel& model, std::size_t offset);
TextRange RangeOf(const SourceModel& model, Span span);
std::size_t OffsetOf(const SourceModel& model, TextPosition position);

// The text of a span.
std::string_view TextOf(const SourceModel& model, Span span);

// The label with this name, ignoring the case of a to z, or NoIndex.
std::uint32_t FindModelLabel(const SourceModel& model, std::string_view name);

// The mention under a position, or none.
const LabelMention* MentionAt(const SourceModel& model, TextPosition position);

// The first instruction line at or after `line`, or NoIndex.
std::uint32_t FirstInstructionFrom(const SourceModel& model, std::uint32_t line);

}  // namespace zelt
