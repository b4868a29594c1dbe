#include "file_kind.hpp"

#include <optional>

#include "script_defs.hpp"
#include "text_output.hpp"

namespace zelt {

namespace {

constexpr std::string_view LittleEndianMark = "\xFF\xFE";
constexpr std::string_view BigEndianMark = "\xFE\xFF";

// How UTF-16 bytes are laid out: the byte order, and where the text starts
// behind its mark.
struct Utf16Layout {
    bool bigEndian = false;
    std::size_t start = 0;
};

// True when the first `pairs` pairs of bytes are characters of a line,
// each a byte that is no NUL beside a NUL (the NUL first in big-endian
// order), and not all of them control characters. Text of plain letters
// in UTF-16 holds NULs so, which text in UTF-8 never holds.
bool PairsAreNarrowCharacters(std::string_view bytes, std::size_t pairs, bool bigEndian)
{
    if (2 * pairs > bytes.size()) return false;
    bool printable = false;
    for (std::size_t at = 0; at < 2 * pairs; at += 2) {
        const char zero = bigEndian ? bytes[at] : bytes[at + 1];
        const auto character = static_cast<unsigned char>(bigEndian ? bytes[at + 1] : bytes[at]);
        if (zero != '\0' || character == 0) return false;
        printable = printable || character >= 0x20;
    }
    return printable;
}

// Without a mark the first line tells, up to its line feed: that byte is
// the first of its pair in little-endian order, the second in big-endian.
// A text of one line may be either.
std::optional<Utf16Layout> UnmarkedLayoutOf(std::string_view bytes)
{
    const std::size_t lineFeed = bytes.find('\n');
    if (lineFeed == std::string_view::npos) {
        for (const bool bigEndian : {false, true})
            if (PairsAreNarrowCharacters(bytes, bytes.size() / 2, bigEndian)) return Utf16Layout{bigEndian, 0};
        return std::nullopt;
    }
    const bool bigEndian = lineFeed % 2 == 1;
    const std::size_t pairs = bigEndian ? lineFeed / 2 + 1 : lineFeed / 2;
    if (!PairsAreNarrowCharacters(bytes, pairs, bigEndian)) return std::nullopt;
    return Utf16Layout{bigEndian, 0};
}

std::optional<Utf16Layout> Utf16LayoutOf(std::string_view bytes)
{
    if (bytes.starts_with(LittleEndianMark)) return Utf16Layout{false, LittleEndianMark.size()};
    if (bytes.starts_with(BigEndianMark)) return Utf16Layout{true, BigEndianMark.size()};
    return UnmarkedLayoutOf(bytes);
}

}  // namespace

bool StartsWithUtf16Mark(std::string_view bytes)
{
    return bytes.starts_with(LittleEndianMark) || bytes.starts_with(BigEndianMark);
}

std::optional<std::string> NarrowUtf16(std::string_view bytes)
{
    const std::optional<Utf16Layout> layout = Utf16LayoutOf(bytes);
    if (!layout) return std::nullopt;
    std::string text;
    for (std::size_t at = layout->start; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const unsigned unit = layout->bigEndian ? first << 8 | second : second << 8 | first;
        text += unit < 128 ? static_cast<char>(unit) : '?';
    }
    return text;
}

bool HasImageHeader(std::string_view bytes)
{
    if (bytes.size() < HeaderWordsOffset + 2 * HeaderWords.size()) return false;
    for (std::size_t i = 0; i < HeaderWords.size(); ++i) {
        const std::size_t at = HeaderWordsOffset + 2 * i;
        const unsigned word = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (word != HeaderWords[i]) return false;
    }
    return true;
}

std::string Utf16SourceNote(std::string_view name)
{
    std::string note = QuotedFileName(name);
    note += " is saved as UTF-16, which no program here reads (Windows PowerShell 5 saves what > redirects so): "
            "write the listing with zeltlist IMAGE -o SOURCE, or save the file as UTF-8";
    return note;
}

}  // namespace zelt
