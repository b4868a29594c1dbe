#include "source_lines.hpp"

#include <algorithm>

#include "abort_assembly.hpp"

namespace zelt {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfText = 26;  // Ctrl-Z
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool EndsLine(char c) { return c == CarriageReturn || c == LineFeed || c == EndOfText; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit, or -1.
constexpr int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Drops a first blank or tab and turns each further run of them into one
// blank; a run at the end is dropped.
void CollapseBlanks(std::string& line)
{
    std::size_t kept = 0;
    bool blankPending = false;
    for (char c : line) {
        if (IsBlank(c)) {
            blankPending = kept > 0;
            continue;
        }
        if (blankPending) line[kept++] = ' ';
        line[kept++] = c;
        blankPending = false;
    }
    line.resize(kept);
}

}  // namespace

void OpenSource(SourceReader& source, std::string_view text)
{
    source.text = text;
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
    std::size_t at = source.position;
    const std::size_t start = at;
    while (at < text.size() && !EndsLine(text[at]) && at - start < ShortTextCapacity) ++at;
    source.RawLine.assign(text.substr(start, at - start));

    // The rest of an overlong line is dropped; Ctrl-Z stays to end the text.
    while (at < text.size() && !EndsLine(text[at])) ++at;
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
    line.pop_back();
    line.insert(line.begin(), ':');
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

Opcode LookupCommand(std::string_view line)
{
    const std::string_view word = line.substr(0, line.find(' '));
    for (int op = 0; op < OpcodeCount; ++op)
        for (std::string_view name : CommandNames[op])
            if (SameTextNoCase(word, name)) return static_cast<Opcode>(op);
    AbortAssembly("Error: Invalid command.");
}

}  // namespace zelt
