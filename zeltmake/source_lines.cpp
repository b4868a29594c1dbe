#include "source_lines.hpp"

#include <algorithm>


namespace zelt {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfText = 26;  // Ctrl-Z
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// What a character is to a line being read: only blank and tab separate
// words, a ";" starts a comment, a carriage return or a line feed ends the
// line, and every other character belongs to a word; a colon makes its
// line a label line.
enum class CharKind : std::uint8_t { Word, Colon, Blank, Comment, LineEnd };

constexpr auto CharKinds = [] {
    std::array<CharKind, 256> kinds{};
    kinds[' '] = kinds['\t'] = CharKind::Blank;
    kinds[';'] = CharKind::Comment;
    kinds[':'] = CharKind::Colon;
    kinds[CarriageReturn] = kinds[LineFeed] = CharKind::LineEnd;
    return kinds;
}();

constexpr CharKind KindOf(char c) { return CharKinds[static_cast<unsigned char>(c)]; }

// The place of the first blank of a normalised line, or its size. Words
// are short: a loop finds it sooner than a call.
std::size_t FirstBlank(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && line[at] != ' ') ++at;
    return at;
}

constexpr bool IsLineEnd(char c) { return KindOf(c) == CharKind::LineEnd; }

// What one walk over the words of a line finds. The words are copied
// behind the first place of the buffer, which is left for the colon of a
// label line.
struct LineShape {
    std::size_t stop = 0;       // where the walk ended: a comment, a line end or the end of the text
    std::size_t size = 0;       // characters of the words, with one blank between two
    std::size_t wordCount = 0;
    std::size_t colon = 0;      // the place of the first colon, plus one; 0 for none
    std::size_t lastWord = 0;   // where the last word starts among the words
    std::size_t lastWordInText = 0;  // and in the text walked
};

// The first half of normalising, on at most 255 characters: the words up
// to a comment or a line end are kept, runs of blanks and tabs between them
// become one blank, and blanks in front of the first and behind the last
// word are dropped.
LineShape WalkWords(std::string_view text, LineBuffer& buffer)
{
    char* const words = buffer.data() + 1;
    LineShape shape;
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && KindOf(text[at]) == CharKind::Blank) ++at;
        if (at == text.size() || KindOf(text[at]) >= CharKind::Comment) break;
        if (shape.wordCount++ > 0) words[shape.size++] = ' ';
        shape.lastWord = shape.size;
        shape.lastWordInText = at;
        for (;;) {  // one word, colons and all
            while (at < text.size() && KindOf(text[at]) == CharKind::Word) words[shape.size++] = text[at++];
            if (at == text.size() || KindOf(text[at]) != CharKind::Colon) break;
            if (shape.colon == 0) shape.colon = shape.size + 1;
            words[shape.size++] = text[at++];
        }
    }
    shape.stop = at;
    return shape;
}

// The second half: a line with a colon is a label line, which must end at
// its first colon, hold one word and have a name; it takes the form
// ":Name", the colon moved to the front.
// A line of a wrong form keeps its words as they are and gets its fault,
// which is left empty for every other line.
std::string_view FinishLabelForm(const LineShape& shape, LineBuffer& buffer, std::optional<LineFault>& fault)
{
    const std::string_view words(buffer.data() + 1, shape.size);
    if (shape.colon == 0) return words;
    if (shape.colon != shape.size) {
        std::string_view behindColon = words.substr(shape.colon);
        if (behindColon.front() == ' ') behindColon.remove_prefix(1);
        fault = LineFault{"Error: no commands allowed in same line as label.", behindColon};
        return words;
    }
    if (shape.wordCount > 1) {
        fault = LineFault{"Error: no spaces allowed in label.", std::nullopt};
        return words;
    }
    if (shape.size == 1) {
        fault = LineFault{"Error: invalid line.", std::nullopt};
        return words;
    }
    buffer[0] = ':';
    return {buffer.data(), shape.size};
}

// The line ends from `begin` (a line's start) to `end` (at most the text's
// size) in `text`, a carriage return and line feed counting once: from the
// text's start, the number of the line that starts at `end`, less one. The string's terminating null stands behind a
// carriage return at its end. Counted without branches, so that the
// compiler takes many characters at a time.
std::uint64_t CountLineEnds(const std::string& text, std::size_t begin, std::size_t end)
{
    std::uint64_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned feed = text[i] == LineFeed;
        const unsigned carriageReturn = text[i] == CarriageReturn;
        const unsigned feedBehind = text[i + 1] == LineFeed;
        count += feed | (carriageReturn & (feedBehind ^ 1u));
    }
    return count;
}

}  // namespace

void OpenSource(SourceReader& source, std::string text)
{
    source.text = std::move(text);
    source.text.resize(std::min(source.text.find(EndOfText), source.text.size()));
    source.position = source.text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    source.LineNumber = 0;
    source.RawLine = {};
    source.SourceLine = {};
    source.lineFault.reset();
}

// A line ends at a carriage return, at a carriage return and line feed, or
// at a lone line feed. It keeps its first 255 characters; the rest of it is
// passed over. The walk that normalises the line mostly finds its end too:
// only a comment or an overlong line is read on beyond it.
void ReadSourceLine(SourceReader& source)
{
    const std::string_view rest = std::string_view(source.text).substr(source.position);
    const LineShape shape = WalkWords(rest.substr(0, ShortTextCapacity), source.normalized);
    std::size_t length = shape.stop;
    while (length < rest.size() && !IsLineEnd(rest[length])) ++length;
    std::size_t next = length;
    if (next < rest.size() && rest[next++] == CarriageReturn && next < rest.size() && rest[next] == LineFeed) ++next;
    source.lineStart = source.position;
    source.position += next;
    ++source.LineNumber;
    source.RawLine = rest.substr(0, std::min(length, ShortTextCapacity));
    source.lineFault.reset();
    source.SourceLine = FinishLabelForm(shape, source.normalized, source.lineFault);
    source.lastWord = shape.lastWord;
    source.lastWordInRaw = shape.lastWordInText;
}

void ReturnToLine(SourceReader& source, const SourceLineAt& line)
{
    LineCount fromStart;
    ReturnToLine(source, line, fromStart);
}

void ReturnToLine(SourceReader& source, const SourceLineAt& line, LineCount& counted)
{
    counted.lineEnds += CountLineEnds(source.text, counted.at, line.start);
    counted.at = line.start;
    source.position = line.start;
    source.LineNumber = counted.lineEnds;
    ReadSourceLine(source);
}

std::string_view InSourceText(const SourceReader& source, std::string_view word)
{
    // Normalising only drops blanks and comments around words, so every
    // word of the normalised line stands in the raw line as it is, at its
    // place in the normalised line or further on. The name that a line
    // gives a label is its last word (a label line's only word, a unit or
    // event line's second, a GOTO's target), whose place the walk kept.
    const std::string_view raw = source.RawLine;
    const auto from = static_cast<std::size_t>(word.data() - (source.normalized.data() + 1));
    if (from == source.lastWord) return raw.substr(source.lastWordInRaw, word.size());
    return raw.substr(raw.find(word, from), word.size());
}

namespace {

// Whether `part` lies within `whole`. Views into different arrays are
// told apart by their addresses, as numbers.
bool LiesWithin(std::string_view whole, std::string_view part)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    return at >= begin && at + part.size() <= begin + whole.size();
}

// Where the character `kept` of a normalised line's words stands in its
// raw line: the walk of WalkWords again, counting the characters it keeps.
// The blank between two words, and the end, are the place right behind
// the word before them.
std::size_t RawColumn(std::string_view raw, std::size_t kept)
{
    std::size_t at = 0;
    std::size_t count = 0;
    std::size_t behindWord = 0;
    bool firstWord = true;
    for (;;) {
        while (at < raw.size() && KindOf(raw[at]) == CharKind::Blank) ++at;
        if (at == raw.size() || KindOf(raw[at]) >= CharKind::Comment) return behindWord;
        if (!firstWord && count++ == kept) return behindWord;
        firstWord = false;
        for (; at < raw.size() && KindOf(raw[at]) <= CharKind::Colon; ++at)
            if (count++ == kept) return at;
        behindWord = at;
    }
}

}  // namespace

std::optional<LineSpan> SpanInRawLine(const SourceReader& source, std::string_view part)
{
    const std::string_view raw = source.RawLine;
    if (LiesWithin(raw, part)) return LineSpan{static_cast<std::size_t>(part.data() - raw.data()), part.size()};
    const std::string_view words(source.normalized.data() + 1, ShortTextCapacity);
    if (!LiesWithin(words, part)) return std::nullopt;
    const auto first = static_cast<std::size_t>(part.data() - words.data());
    const std::size_t column = RawColumn(raw, first);
    if (part.empty()) return LineSpan{column, 0};
    return LineSpan{column, RawColumn(raw, first + part.size() - 1) + 1 - column};
}

AssemblyFault FaultOfLine(const SourceReader& source, FaultKind kind, std::string message,
                          std::optional<std::string_view> focus)
{
    const std::optional<LineSpan> span = focus ? SpanInRawLine(source, *focus) : std::nullopt;
    AssemblyFault fault;
    fault.kind = kind;
    fault.place = SourcePlace{source.LineNumber, span ? span->column : 0, span ? span->length : 0};
    fault.lineStart = source.lineStart;
    fault.message = std::move(message);
    return fault;
}

NormalLine NormalizeLine(std::string_view line, LineBuffer& buffer)
{
    NormalLine normal;
    normal.text = FinishLabelForm(WalkWords(line.substr(0, ShortTextCapacity), buffer), buffer, normal.fault);
    return normal;
}

bool IsSectionLabel(std::string_view line, std::string_view name)
{
    return IsLabelLine(line) && SameTextNoCase(FirstWordTail(line), name);
}

Section SectionOpenedBy(Section section, std::string_view line)
{
    switch (section) {
    case Section::BeforeUnits: return IsSectionLabel(line, "UNITS") ? Section::Units : section;
    case Section::Units: return IsSectionLabel(line, "PROGRAMS") ? Section::Programs : section;
    case Section::Programs: return IsSectionLabel(line, "EVENTS") ? Section::Events : section;
    case Section::Events: break;
    }
    return section;
}

std::string_view FirstWord(std::string_view line) { return line.substr(0, FirstBlank(line)); }

std::string_view FirstWordTail(std::string_view line)
{
    const std::size_t end = FirstBlank(line);
    return end <= 1 ? std::string_view() : line.substr(1, end - 1);
}

std::string_view RestOfLine(std::string_view line)
{
    const std::size_t blank = FirstBlank(line);
    return line.substr(blank == line.size() ? blank : blank + 1);
}

std::string_view SecondWord(std::string_view line)
{
    const std::string_view rest = RestOfLine(line);
    return rest.substr(0, FirstBlank(rest));
}

namespace {

// The value of a digit in `base` (10 or 16), or -1.
constexpr int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ParsedNumber ParseNumber(std::string_view text)
{
    ParsedNumber number;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
    if (at < text.size() && text[at] == '$') {
        number.hexadecimal = true;
        ++at;
    }
    if (at == text.size()) {
        number.fault = NumberFault::NoDigit;
        return number;
    }

    // The magnitude stops growing once it is out of range, so no digit
    // count can overflow it; the text is still checked to its end.
    const int base = number.hexadecimal ? 16 : 10;
    const long limit = number.negative ? 32768 : 32767;
    long magnitude = 0;
    for (; at < text.size(); ++at) {
        const int digit = DigitValue(text[at], base);
        if (digit < 0) {
            number.fault = NumberFault::NotADigit;
            number.at = at;
            return number;
        }
        if (magnitude <= limit) magnitude = magnitude * base + digit;
    }
    if (magnitude > limit) {
        number.fault = NumberFault::TooLarge;
        return number;
    }
    number.value = static_cast<std::int16_t>(number.negative ? -magnitude : magnitude);
    number.valid = true;
    return number;
}

namespace {

// The words of one opcode's columns all give that opcode, and no two
// opcodes share a name, so the order in which names are tried cannot
// change the opcode found.
constexpr bool NoNameOfTwoOpcodes()
{
    for (int op = 0; op < OpcodeCount; ++op)
        for (int other = op + 1; other < OpcodeCount; ++other)
            for (std::string_view name : CommandNames[op])
                for (std::string_view otherName : CommandNames[other])
                    if (name == otherName) return false;
    return true;
}
static_assert(NoNameOfTwoOpcodes());

}  // namespace

// The long names, which listings use, are tried first: the order decides
// only how soon a name is found.
std::optional<Opcode> LookupCommand(std::string_view line)
{
    const std::string_view word = FirstWord(line);
    for (int column = CommandColumnCount - 1; column >= 0; --column)
        for (int op = 0; op < OpcodeCount; ++op)
            if (SameTextNoCase(word, CommandNames[op][column])) return static_cast<Opcode>(op);
    return std::nullopt;
}

}  // namespace zelt
