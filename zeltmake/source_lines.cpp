#include "source_lines.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "abort_assembly.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZELT_SHORT_LINE_MASKS 1
#endif

namespace zelt {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfText = 26;  // Ctrl-Z
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A source file is read in pieces of this size.
constexpr std::size_t PieceSize = 1 << 16;
constexpr std::uint16_t NoColon = 0xFFFF;
constexpr std::uint16_t NoBlank = 0xFFFF;

// What a character does to a line being normalised. A word runs over
// ordinary characters and colons; Stop is a comment or a line end.
enum class CharKind : std::uint8_t { Ordinary, Colon, Blank, Stop };

constexpr auto CharKinds = [] {
    std::array<CharKind, 256> kinds{};
    kinds[' '] = kinds['\t'] = CharKind::Blank;
    kinds[':'] = CharKind::Colon;
    kinds[';'] = kinds[CarriageReturn] = kinds[LineFeed] = CharKind::Stop;
    return kinds;
}();

constexpr CharKind KindOf(char c) { return CharKinds[static_cast<unsigned char>(c)]; }

// The value of a hexadecimal digit, or -1.
constexpr int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Masks of eight characters: a byte of the result has its top bit set
// where the character meets the test. ZeroBytes (in the header) and the
// other exact forms hold for every character. The quick forms hold for the
// first character in the text that meets the test, the only one their
// callers use: a borrow runs from it towards the characters behind it,
// which lie in the higher bytes only where the platform is little-endian.
constexpr std::uint64_t TopBits = EveryByte(0x80);
constexpr bool LittleEndian = std::endian::native == std::endian::little;

constexpr std::uint64_t BytesEqualTo(std::uint64_t word, std::uint8_t c)
{
    const std::uint64_t differs = word ^ EveryByte(c);
    if constexpr (LittleEndian) return (differs - EveryByte(1)) & ~differs & TopBits;
    return ZeroBytes(differs);
}

// For `c` up to 0x80.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t c)
{
    if constexpr (LittleEndian) return (word - EveryByte(c)) & ~word & TopBits;
    return ~(((word & EveryByte(0x7F)) + EveryByte(static_cast<std::uint8_t>(0x80 - c))) | word) & TopBits;
}

// The place among the eight characters of the first one marked in `mask`.
constexpr std::size_t FirstMarked(std::uint64_t mask)
{
    return static_cast<std::size_t>(LittleEndian ? std::countr_zero(mask) : std::countl_zero(mask)) / 8;
}

bool IsLineEnd(char c) { return c == CarriageReturn || c == LineFeed; }

bool IsLineEndAt(std::string_view text, std::size_t at) { return at < text.size() && IsLineEnd(text[at]); }

// Every text walked here ends in the window of the reader or in a copy,
// and a line feed stands right behind it: so a walk stops at the end of
// the text as at a line end, without counting.
void MarkEnd(char* end) { *end = LineFeed; }

// The first carriage return or line feed at or after `at`, or the end of
// the text, where MarkEnd put a line feed; looked for eight characters at a
// time, as comments and overlong lines are passed over here.
std::size_t FindLineEnd(std::string_view text, std::size_t at)
{
    for (;; at += sizeof(std::uint64_t)) {
        const std::uint64_t word = LoadEight(text.data() + at);
        const std::uint64_t ends = BytesEqualTo(word, CarriageReturn) | BytesEqualTo(word, LineFeed);
        if (ends != 0) return std::min(at + FirstMarked(ends), text.size());
    }
}

// What one walk over a line finds: the normalised text stands behind the
// first place of the buffer, which is left for the colon of a label line.
struct LineShape {
    std::uint16_t walked = 0;       // characters looked at: up to a comment, a line end or the end
    std::uint16_t size = 0;         // characters of the normalised text
    std::uint16_t colon = NoColon;  // the place of its first colon
    std::uint16_t blank = NoBlank;  // the place of its first blank
};

// The first character at or after `at` that is no blank or tab, or a
// place at or behind `limit` when the blanks reach it.
const char* SkipBlanks(const char* at, const char* limit)
{
    if (KindOf(*at) != CharKind::Blank) return at;  // most runs are empty
    if (KindOf(at[1]) != CharKind::Blank) return at + 1;
    // Longer runs pad a command name with blanks; a tab among them is
    // passed one at a time.
    while (at < limit) {
        const std::uint64_t word = LoadEight(at);
        if (word == EveryByte(' ')) {
            at += sizeof(std::uint64_t);
            continue;
        }
        at += FirstMarked(~ZeroBytes(word ^ EveryByte(' ')) & TopBits);
        if (*at != '\t') return at;
        ++at;
    }
    return at;
}

// Copies the characters from `at` that surely belong to a word: all but
// blanks and other control characters, ":" and ";". Eight are copied at a
// time, so up to seven more land behind the run. Gives the run's length,
// which reaches `limit` or passes it when the run does.
std::size_t CopyWordRun(const char* at, const char* limit, char* out)
{
    std::size_t copied = 0;
    for (; at + copied < limit; copied += sizeof(std::uint64_t)) {
        const std::uint64_t word = LoadEight(at + copied);
        std::memcpy(out + copied, &word, sizeof word);
        const std::uint64_t stops = BytesBelow(word, '!') | BytesEqualTo(word | EveryByte(1), ';');
        if (stops != 0) return copied + FirstMarked(stops);
    }
    return copied;
}

// Steps 1 to 4 of normalising in one walk over the first 255 characters of
// the text at `at`: words are copied, each run of blanks and tabs between
// two words becomes one blank, and the walk ends at a comment, which also
// ends the line's text, or at a line end. The walk may stop only at or
// behind the 255th character, when none of these comes first; its result
// then is not the line's.
inline LineShape WalkLine(const char* const begin, LineBuffer& buffer)
{
    const char* const limit = begin + ShortTextCapacity;
    const char* at = begin;
    char* const first = buffer.data() + 1;
    char* out = first;
    LineShape shape;
    for (;;) {
        at = SkipBlanks(at, limit);
        if (at >= limit || KindOf(*at) == CharKind::Stop) break;
        if (out != first) {
            shape.blank = std::min(shape.blank, static_cast<std::uint16_t>(out - first));
            *out++ = ' ';
        }
        for (;;) {  // one word
            const std::size_t run = CopyWordRun(at, limit, out);
            at += run;
            out += run;
            if (at >= limit) break;
            const CharKind kind = KindOf(*at);
            if (kind == CharKind::Blank || kind == CharKind::Stop) break;
            // A colon, or a control character that the quick test stopped at.
            if (kind == CharKind::Colon && shape.colon == NoColon) shape.colon = static_cast<std::uint16_t>(out - first);
            *out++ = *at++;
        }
    }
    shape.walked = static_cast<std::uint16_t>(at - begin);
    shape.size = static_cast<std::uint16_t>(out - first);
    return shape;
}

// The walk over a copy of the first 255 characters of `line`, with the end
// marked behind them: for a line that the walk in place could not finish.
LineShape WalkCopy(std::string_view line, LineBuffer& buffer)
{
    std::array<char, ShortTextCapacity + SpareCharacters> copy;
    line = line.substr(0, ShortTextCapacity);
    std::copy(line.begin(), line.end(), copy.begin());
    MarkEnd(copy.data() + line.size());
    return WalkLine(copy.data(), buffer);
}

// Steps 5 to 9 of normalising: a line with a colon must be a label line,
// which takes the leading-colon form ":Name".
std::string_view FinishLabelForm(const LineShape& shape, LineBuffer& buffer)
{
    if (shape.colon == NoColon) return {buffer.data() + 1, shape.size};
    if (shape.colon + 1 != shape.size) AbortAssembly("Error: no commands allowed in same line as label.");
    // The colon goes in front of the name; the one behind it is left out.
    buffer[0] = ':';
    if (shape.blank != NoBlank) AbortAssembly("Error: no spaces allowed in label.");
    if (shape.size == 1) AbortAssembly("Error: invalid line.");
    return {buffer.data(), shape.size};
}

[[noreturn]] void StopReading(SourceReader& source)
{
    source.LineNumber = 0;
    AbortAssembly(source.readAgain ? "Error: Cannot reopen source file." : "Error: Cannot open source file.");
}

// Brings the next piece of the file into the buffer. The current raw line
// moves to the front first and the unread text behind it, so that the
// views of the current line stay valid. Ctrl-Z ends the text. Once in
// many lines: kept out of the loops that read line after line.
[[gnu::noinline]] void Refill(SourceReader& source)
{
    if (source.textEnded) return;
    char* const front = source.storage;
    const std::string_view raw = source.RawLine;
    const std::string_view unread = source.window.substr(source.position);
    if (!raw.empty()) std::memmove(front, raw.data(), raw.size());
    if (!unread.empty()) std::memmove(front + raw.size(), unread.data(), unread.size());
    const std::size_t kept = raw.size() + unread.size();
    const std::size_t wanted = PieceSize - kept;
    std::size_t got = std::fread(front + kept, 1, wanted, source.file);
    if (got < wanted) {
        if (std::ferror(source.file)) StopReading(source);
        source.textEnded = true;
    }
    if (const void* stop = std::memchr(front + kept, EndOfText, got)) {
        got = static_cast<std::size_t>(static_cast<const char*>(stop) - (front + kept));
        source.textEnded = true;
    }
    source.window = {front, kept + got};
    MarkEnd(front + kept + got);
    source.RawLine = {front, raw.size()};
    source.position = raw.size();
}

// Makes sure that `count` characters lie ahead in the window, or all that
// is left of the text.
void EnsureAhead(SourceReader& source, std::size_t count)
{
    if (source.window.size() - source.position < count) Refill(source);
}

void StartReading(SourceReader& source)
{
    source.LineNumber = 0;
    source.RawLine = {};
    source.SourceLine = {};
    source.position = 0;
    if (source.file != nullptr) {
        source.window = {};
        source.textEnded = false;
        Refill(source);
    }
    if (source.window.starts_with(ByteOrderMark)) source.position = ByteOrderMark.size();
}

// Reads on through a line that the window holds only in part, up to its
// line end or the end of the text.
void SkipRestOfLine(SourceReader& source)
{
    while (source.position == source.window.size() && !source.textEnded) {
        Refill(source);
        source.position = FindLineEnd(source.window, source.position);
    }
}

// A line ends at a carriage return, at a carriage return and line feed, or
// at a lone line feed. The character behind a carriage return may still be
// in the file.
void SkipLineEnd(SourceReader& source)
{
    if (source.position == source.window.size()) return;  // the last line has none
    if (source.window[source.position++] != CarriageReturn) return;
    if (source.position == source.window.size()) Refill(source);
    if (source.position < source.window.size() && source.window[source.position] == LineFeed) ++source.position;
}

// The rest of ReadSourceLine for a line with a comment, for an overlong
// line, whose rest is dropped, and for a line that the window does not hold
// to its end. Gives the walk's result for the line. Rare in a listing:
// kept out of the loops that read line after line.
[[gnu::noinline]] LineShape ReadLineTheLongWay(SourceReader& source, LineShape shape)
{
    const std::string_view ahead = source.window.substr(source.position);
    if (shape.walked >= ShortTextCapacity) shape = WalkCopy(ahead, source.normalized);
    std::size_t length = shape.walked;
    if (!IsLineEndAt(ahead, length)) length = FindLineEnd(ahead, length);
    source.RawLine = ahead.substr(0, std::min(length, ShortTextCapacity));
    source.position += length;
    SkipRestOfLine(source);
    SkipLineEnd(source);
    return shape;
}

// The place of the first blank of a normalised line, or its size; looked
// for eight characters at a time, the last eight overlapping the ones
// before.
std::size_t FirstBlank(std::string_view line)
{
    const std::size_t size = line.size();
    if (size < sizeof(std::uint64_t)) {
        std::size_t at = 0;
        while (at < size && line[at] != ' ') ++at;
        return at;
    }
    for (std::size_t at = 0;; at += sizeof(std::uint64_t)) {
        if (at + sizeof(std::uint64_t) > size) at = size - sizeof(std::uint64_t);
        const std::uint64_t blanks = BytesEqualTo(LoadEight(line.data() + at), ' ');
        if (blanks != 0) return at + FirstMarked(blanks);
        if (at + sizeof(std::uint64_t) == size) return size;
    }
}

#ifdef ZELT_SHORT_LINE_MASKS
// Most lines of a source are short and plain: words between blanks, a
// label line's name and colon, now and then a comment. Such a line is
// normalised from masks of its first 32 characters, one bit for each
// character, which a few vector comparisons give at once.
constexpr std::size_t ShortLineSize = 32;

struct ShortLineMasks {
    std::uint32_t ends;    // carriage returns and line feeds
    std::uint32_t blanks;  // blanks and tabs
    std::uint32_t colons;
    std::uint32_t semicolons;
};

std::uint32_t MaskOf(__m128i characters, char c)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(characters, _mm_set1_epi8(c))));
}

std::uint32_t EndsOf(__m128i characters) { return MaskOf(characters, CarriageReturn) | MaskOf(characters, LineFeed); }

// The masks of sixteen characters, shifted to their place among the 32.
ShortLineMasks MasksOf(__m128i characters, std::uint32_t ends, int shift)
{
    return {ends << shift, (MaskOf(characters, ' ') | MaskOf(characters, '\t')) << shift,
            MaskOf(characters, ':') << shift, MaskOf(characters, ';') << shift};
}

// Most lines end within their first sixteen characters or the next
// sixteen: the characters behind the line end are not looked at.
std::optional<ShortLineMasks> MasksOf(const char* start)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    if (const std::uint32_t ends = EndsOf(low); ends != 0) return MasksOf(low, ends, 0);
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16));
    const std::uint32_t ends = EndsOf(high);
    if (ends == 0) return std::nullopt;
    const ShortLineMasks front = MasksOf(low, 0, 0);
    const ShortLineMasks back = MasksOf(high, ends, 16);
    return ShortLineMasks{back.ends, front.blanks | back.blanks, front.colons | back.colons,
                          front.semicolons | back.semicolons};
}

// Normalises the line at `start`, which the window holds with at least
// 2 * ShortLineSize characters ahead, when it ends within its first
// ShortLineSize characters and holds no colon but the last character of a
// single word; false, with nothing done, for any other line.
bool ReadShortLine(SourceReader& source, const char* start)
{
    const std::optional<ShortLineMasks> found = MasksOf(start);
    if (!found) return false;
    const ShortLineMasks& masks = *found;
    const int end = std::countr_zero(masks.ends);
    const std::uint32_t inLine = (std::uint32_t{1} << end) - 1;
    // A comment ends the text of the line, not the line.
    const std::uint32_t semicolons = masks.semicolons & inLine;
    const std::uint32_t inText = semicolons == 0 ? inLine : (semicolons & (0 - semicolons)) - 1;
    const std::uint32_t words = inText & ~masks.blanks;
    const std::uint32_t colons = masks.colons & inText;
    const std::uint32_t wordStarts = words & ~(words << 1);

    char* const first = source.normalized.data() + 1;
    std::size_t size = 0;
    std::size_t firstBlank = 0;
    if (colons != 0) {
        // A label line: one word of two or more characters, its colon last.
        const bool oneWord = wordStarts != 0 && (wordStarts & (wordStarts - 1)) == 0;
        if (!oneWord || colons != (words & ~(words >> 1)) || colons == wordStarts) return false;
        const int at = std::countr_zero(wordStarts);
        size = static_cast<std::size_t>(std::countr_one(words >> at));
        std::memcpy(first, start + at, ShortLineSize);
        source.normalized[0] = ':';
        source.SourceLine = {source.normalized.data(), size};
        firstBlank = size;
    } else {
        // Each word is copied whole with what follows it; the next word or
        // the end of the text takes the place behind it.
        char* out = first;
        for (std::uint32_t starts = wordStarts; starts != 0; starts &= starts - 1) {
            const int at = std::countr_zero(starts);
            const int length = std::countr_one(words >> at);
            if (out != first) *out++ = ' ';
            std::memcpy(out, start + at, ShortLineSize);
            out += length;
        }
        size = static_cast<std::size_t>(out - first);
        const bool twoOrMore = (wordStarts & (wordStarts - 1)) != 0;
        firstBlank = twoOrMore ? static_cast<std::size_t>(std::countr_one(words >> std::countr_zero(wordStarts))) : size;
        source.SourceLine = {first, size};
    }
    const auto length = static_cast<std::size_t>(end);
    source.RawLine = {start, length};
    source.position += length + (start[length] == CarriageReturn && start[length + 1] == LineFeed ? 2 : 1);
    ++source.LineNumber;
    source.FirstBlank = firstBlank;
    return true;
}
#endif

}  // namespace

void OpenSource(SourceReader& source, std::string text)
{
    source.file = nullptr;
    const std::size_t size = text.size();
    source.textSize = size;
    source.text = std::move(text);
    source.text.resize(size + SpareCharacters);
    source.storage = source.text.data();
    // Ctrl-Z ends the text wherever it stands, also inside a line.
    source.window = std::string_view(source.text).substr(0, size);
    source.window = source.window.substr(0, source.window.find(EndOfText));
    MarkEnd(source.storage + source.window.size());
    source.textEnded = true;
    source.readAgain = false;
    StartReading(source);
}

void OpenSourceFile(SourceReader& source, std::FILE* file, std::uint64_t size, std::pmr::memory_resource& memory)
{
    source.file = file;
    source.readAgain = false;
    source.textSize = size;
    if (std::fseek(file, 0, SEEK_SET) != 0) StopReading(source);
    source.storage = static_cast<char*>(memory.allocate(PieceSize + SpareCharacters, 1));
    StartReading(source);
}

void RewindSource(SourceReader& source)
{
    source.readAgain = true;
    if (source.file != nullptr) {
        if (std::fseek(source.file, 0, SEEK_SET) != 0) StopReading(source);
        std::clearerr(source.file);
    }
    StartReading(source);
}

bool ReadMoreOfSource(SourceReader& source)
{
    Refill(source);
    return source.position < source.window.size();
}

namespace {

// Any line that the quick paths of ReadSourceLine leave: it is normalised
// as it is read, and the walk finds the line end too, unless a comment or
// the 255th character stops it first.
[[gnu::noinline]] void WalkSourceLine(SourceReader& source, const char* start, std::size_t ahead)
{
    LineShape shape = WalkLine(start, source.normalized);
    const std::size_t length = shape.walked;
    const char end = start[length];
    if (length < ShortTextCapacity && length + 1 < ahead && IsLineEnd(end)) {
        // The common line: it ends where the walk stopped, and the window
        // holds the character behind its line end.
        source.RawLine = {start, length};
        source.position += length + (end == CarriageReturn && start[length + 1] == LineFeed ? 2 : 1);
    } else {
        shape = ReadLineTheLongWay(source, shape);
    }
    ++source.LineNumber;
    source.SourceLine = FinishLabelForm(shape, source.normalized);
    source.FirstBlank = std::min<std::size_t>(shape.blank, source.SourceLine.size());
}

}  // namespace

void ReadSourceLine(SourceReader& source)
{
    source.RawLine = {};  // nothing of the last line is kept from here on
    EnsureAhead(source, ShortTextCapacity + 1);
    const char* const start = source.window.data() + source.position;
    const std::size_t ahead = source.window.size() - source.position;
    if (IsLineEnd(*start) && ahead > 1) {
        // An empty line, the commonest line of a listing.
        source.RawLine = {start, 0};
        source.position += *start == CarriageReturn && start[1] == LineFeed ? 2 : 1;
        ++source.LineNumber;
        source.SourceLine = {source.normalized.data() + 1, 0};
        source.FirstBlank = 0;
        return;
    }
#ifdef ZELT_SHORT_LINE_MASKS
    if (ahead >= 2 * ShortLineSize && ReadShortLine(source, start)) return;
#endif
    WalkSourceLine(source, start, ahead);
}

std::string_view NormalizeLine(std::string_view line, LineBuffer& buffer)
{
    return FinishLabelForm(WalkCopy(line, buffer), buffer);
}

std::string_view FirstWordTail(std::string_view line)
{
    // A label line holds no blank: its name is all behind the colon.
    if (IsLabelLine(line)) return LabelLineName(line);
    const std::size_t end = FirstBlank(line);
    return end <= 1 ? std::string_view() : line.substr(1, end - 1);
}

std::string_view RestOfLine(std::string_view line)
{
    const std::size_t blank = FirstBlank(line);
    return blank == line.size() ? std::string_view() : line.substr(blank + 1);
}

std::string_view SecondWord(std::string_view line)
{
    const std::string_view rest = RestOfLine(line);
    return rest.substr(0, FirstBlank(rest));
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

namespace {

// Eight characters of each text; names are mostly written alike, so they
// are folded only when they differ.
bool SameEightNoCase(std::uint64_t left, std::uint64_t right)
{
    return left == right || FoldEight(left) == FoldEight(right);
}

}  // namespace

bool SameTextNoCase(std::string_view left, std::string_view right)
{
    const std::size_t size = left.size();
    if (size != right.size()) return false;
    if (size < sizeof(std::uint64_t)) return SameEightNoCase(LoadShort(left.data(), size), LoadShort(right.data(), size));
    // Eight characters at a time, the last eight overlapping the ones before.
    for (std::size_t at = 0;; at += sizeof(std::uint64_t)) {
        if (at + sizeof(std::uint64_t) > size) at = size - sizeof(std::uint64_t);
        if (!SameEightNoCase(LoadEight(left.data() + at), LoadEight(right.data() + at))) return false;
        if (at + sizeof(std::uint64_t) == size) return true;
    }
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

// Every command name in an open-addressed table, placed by a hash of its
// packed form, so that a word is compared with about one name. Built once
// at start-up from CommandNames.
struct CommandPlace {
    PackedWord name;
    Opcode op = 0;
    bool used = false;
};

constexpr std::size_t CommandPlaceCount = 128;  // a power of two, well above the 48 names

constexpr std::size_t CommandPlaceOf(const PackedWord& word)
{
    return static_cast<std::size_t>(((word.head ^ (word.tail * 31) ^ word.size) * 0x9E3779B97F4A7C15ull) >> 57);
}

const auto CommandIndex = [] {
    std::array<CommandPlace, CommandPlaceCount> places{};
    for (int op = 0; op < OpcodeCount; ++op)
        for (std::string_view name : CommandNames[op]) {
            const PackedWord packed = PackWord(name);
            std::size_t place = CommandPlaceOf(packed);
            while (places[place].used && places[place].name != packed) place = (place + 1) % CommandPlaceCount;
            places[place] = {packed, static_cast<Opcode>(op), true};
        }
    return places;
}();

}  // namespace

Opcode LookupCommand(std::string_view line) { return LookupCommandWord(line.substr(0, FirstBlank(line))); }

Opcode LookupCommandWord(std::string_view word)
{
    if (word.empty() || word.size() > LongestCommandName) AbortAssembly("Error: Invalid command.");
    return LookupPackedCommand(PackWord(word));
}

Opcode LookupPackedCommand(const PackedWord& word)
{
    for (std::size_t place = CommandPlaceOf(word); CommandIndex[place].used; place = (place + 1) % CommandPlaceCount)
        if (CommandIndex[place].name == word) return CommandIndex[place].op;
    AbortAssembly("Error: Invalid command.");
}

}  // namespace zelt
