#include "source_lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfText = 26;  // Ctrl-Z
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit, or -1.
constexpr int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The characters that end a word: blank, tab, and NUL, which also follows
// the last character of every std::string and so stops a scan at its end.
constexpr auto EndsWord = [] {
    std::array<bool, 256> ends{};
    ends[' '] = ends['\t'] = ends['\0'] = true;
    return ends;
}();

// Eight characters at once: a byte of the result has its top bit set where
// the byte of `word` equals `c` (exactly for the first such byte, which is
// the only one used).
constexpr std::uint64_t EveryByte(std::uint8_t c) { return 0x0101010101010101ull * c; }

constexpr std::uint64_t BytesEqualTo(std::uint64_t word, std::uint8_t c)
{
    const std::uint64_t differs = word ^ EveryByte(c);
    return (differs - EveryByte(1)) & ~differs & EveryByte(0x80);
}

// The end of the word that starts at `at`: a NUL inside the line belongs
// to the word.
std::size_t WordEnd(const char* text, std::size_t at, std::size_t size)
{
    for (;;) {
        while (!EndsWord[static_cast<unsigned char>(text[at])]) ++at;
        if (text[at] != '\0' || at == size) return at;
        ++at;
    }
}

// Drops a first blank or tab and turns each further run of them into one
// blank; a run at the end is dropped. Works word by word, in place.
void CollapseBlanks(std::string& line)
{
    char* text = line.data();
    const std::size_t size = line.size();
    std::size_t kept = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < size && IsBlank(text[at])) ++at;
        if (at == size) break;
        if (kept > 0) text[kept++] = ' ';
        const std::size_t end = WordEnd(text, at, size);
        if (kept != at) std::memmove(text + kept, text + at, end - at);
        kept += end - at;
        at = end;
    }
    line.resize(kept);
}

// The first carriage return or line feed at or after `at`, or the end of
// the text; looked for eight characters at a time, as the reader spends
// most of its time here.
std::size_t FindLineEnd(std::string_view text, std::size_t at)
{
    constexpr std::size_t Step = sizeof(std::uint64_t);
    while (at + Step <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, Step);
        const std::uint64_t ends = BytesEqualTo(word, CarriageReturn) | BytesEqualTo(word, LineFeed);
        if (ends != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return at + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
            break;  // the byte loop below finds it
        }
        at += Step;
    }
    while (at < text.size() && text[at] != CarriageReturn && text[at] != LineFeed) ++at;
    return at;
}

}  // namespace

void OpenSource(SourceReader& source, std::string_view text)
{
    // Ctrl-Z ends the text wherever it stands, also inside a line.
    source.text = text.substr(0, text.find(EndOfText));
    RewindSource(source);
}

void RewindSource(SourceReader& source)
{
    source.position = source.text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    source.LineNumber = 0;
    source.RawLine.clear();
    source.SourceLine.clear();
}

bool AtEndOfSource(const SourceReader& source)
{
    return source.position >= source.text.size() || source.text[source.position] == EndOfText;
}

void ReadSourceLine(SourceReader& source)
{
    const std::string_view text = source.text;
    const std::size_t start = source.position;
    std::size_t at = FindLineEnd(text, start);
    // The rest of an overlong line is dropped.
    source.RawLine.assign(text.substr(start, std::min(at - start, ShortTextCapacity)));
    if (at < text.size() && text[at] == CarriageReturn) {
        ++at;
        if (at < text.size() && text[at] == LineFeed) ++at;
    } else if (at < text.size() && text[at] == LineFeed) {
        ++at;
    }
    source.position = at;

    ++source.LineNumber;
    source.SourceLine.assign(source.RawLine);
    NormalizeLine(source.SourceLine);
}

void NormalizeLine(std::string& line)
{
    if (std::size_t comment = line.find(';'); comment != std::string::npos) line.resize(comment);
    CollapseBlanks(line);

    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    if (colon + 1 != line.size()) AbortAssembly("Error: no commands allowed in same line as label.");
    // ":Name" in the place of "Name:".
    std::memmove(line.data() + 1, line.data(), line.size() - 1);
    line.front() = ':';
    if (line.find(' ') != std::string::npos) AbortAssembly("Error: no spaces allowed in label.");
    if (line.size() == 1) AbortAssembly("Error: invalid line.");
}

std::string_view FirstWordTail(std::string_view line)
{
    const std::size_t end = std::min(line.find(' '), line.size());
    return end <= 1 ? std::string_view() : line.substr(1, end - 1);
}

std::string_view RestOfLine(std::string_view line)
{
    const std::size_t blank = line.find(' ');
    return blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

std::string_view SecondWord(std::string_view line)
{
    const std::string_view rest = RestOfLine(line);
    return rest.substr(0, rest.find(' '));
}

ParsedNumber ParseNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    if (at == text.size()) return {};

    // The magnitude stops growing once it is out of range, so no digit
    // count can overflow it; the text is still checked to its end.
    const long limit = negative ? 32768 : 32767;
    long magnitude = 0;
    for (; at < text.size(); ++at) {
        const int digit = DigitValue(text[at], base);
        if (digit < 0) return {};
        if (magnitude <= limit) magnitude = magnitude * base + digit;
    }
    if (magnitude > limit) return {};
    return {static_cast<std::int16_t>(negative ? -magnitude : magnitude), true};
}

bool SameTextNoCase(std::string_view left, std::string_view right)
{
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (FoldCase(left[i]) != FoldCase(right[i])) return false;
    return true;
}

namespace {

// The command names grouped by length, each group in the order of the
// command table (opcode by opcode, column by column), so that a word is
// compared only with the names it could equal.
constexpr std::size_t LongestCommandName = [] {
    std::size_t longest = 0;
    for (const auto& names : CommandNames)
        for (std::string_view name : names) longest = std::max(longest, name.size());
    return longest;
}();

struct CommandsOfLength {
    std::array<Opcode, OpcodeCount * CommandColumnCount> ops{};
    std::array<std::string_view, OpcodeCount * CommandColumnCount> names{};
    std::size_t count = 0;
};

constexpr auto CommandsByLength = [] {
    std::array<CommandsOfLength, LongestCommandName + 1> groups{};
    for (int op = 0; op < OpcodeCount; ++op)
        for (std::string_view name : CommandNames[op]) {
            CommandsOfLength& group = groups[name.size()];
            group.ops[group.count] = static_cast<Opcode>(op);
            group.names[group.count++] = name;
        }
    return groups;
}();

}  // namespace

Opcode LookupCommand(std::string_view line)
{
    const std::string_view word = line.substr(0, line.find(' '));
    if (word.size() <= LongestCommandName) {
        const CommandsOfLength& group = CommandsByLength[word.size()];
        for (std::size_t i = 0; i < group.count; ++i)
            if (SameTextNoCase(word, group.names[i])) return group.ops[i];
    }
    AbortAssembly("Error: Invalid command.");
}

}  // namespace zelt
