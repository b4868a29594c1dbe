#include "file_kind.hpp"

#include "script_defs.hpp"

namespace zelt {

namespace {

constexpr std::string_view LittleEndianMark = "\xFF\xFE";
constexpr std::string_view BigEndianMark = "\xFE\xFF";

}  // namespace

bool StartsWithUtf16Mark(std::string_view bytes)
{
    return bytes.starts_with(LittleEndianMark) || bytes.starts_with(BigEndianMark);
}

std::string NarrowUtf16(std::string_view bytes)
{
    const bool bigEndian = bytes.starts_with(BigEndianMark);
    std::string text;
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const unsigned unit = bigEndian ? first << 8 | second : second << 8 | first;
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
    return "\"" + std::string(name) +
           "\" is saved as UTF-16, which no program here reads (Windows PowerShell 5 saves what > redirects so): "
           "write the listing with zeltlist IMAGE -o SOURCE, or save the file as UTF-8";
}

}  // namespace zelt
