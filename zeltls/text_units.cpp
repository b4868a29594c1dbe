/*
 * Converts between byte offsets and the client's column units, and mends text with ill-formed
 * UTF-8 or lone surrogate escapes. SequenceLength decides what is one character: both conversions
 * reach it through CharacterAt and WithValidUtf8 calls it directly, so they agree on where
 * characters begin. A byte it refuses is stepped over alone, which keeps those loops moving.
 * WithoutLoneSurrogates reads JSON escapes instead, and no state is kept between calls.
 */
#include "text_units.hpp"

#include <optional>

namespace zelt {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    // Bounds of the second byte, narrowed after four leads: E0 and F0 would otherwise admit
    // overlong forms, ED the surrogates, and F4 values above U+10FFFF. ED A0 80 thus gives 0, as
    // A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// One character at `at`: its bytes and its units.
struct Character {
    std::size_t bytes;
    std::size_t units;
};

Character CharacterAt(std::string_view text, std::size_t at, PositionEncoding encoding)
{
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) return {1, 1};
    if (encoding == PositionEncoding::Utf8) return {length, length};
    return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::size_t BytesOfUnits(std::string_view line, std::size_t units, PositionEncoding encoding)
{
    std::size_t at = 0;
    while (at < line.size() && units > 0) {
        const Character character = CharacterAt(line, at, encoding);
        if (character.units > units) break;  // inside a surrogate pair: the character's start
        units -= character.units;
        at += character.bytes;
    }
    return at;
}

// An offset inside a character counts that character whole: with Utf16, 1 byte into a three-byte
// character gives 1 unit.
std::size_t UnitsOfBytes(std::string_view line, std::size_t bytes, PositionEncoding encoding)
{
    std::size_t units = 0;
    for (std::size_t at = 0; at < bytes && at < line.size();) {
        const Character character = CharacterAt(line, at, encoding);
        units += character.units;
        at += character.bytes;
    }
    return units;
}

std::string WithValidUtf8(std::string_view text)
{
    std::string valid;
    // Only a first guess: each refused byte becomes three, so the result can outgrow it.
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++at;
        } else {
            valid.append(text.substr(at, length));
            at += length;
        }
    }
    return valid;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or none.
std::optional<unsigned> EscapedUnit(std::string_view text, std::size_t at)
{
    // The length is tested first, so a caller may pass a place beyond the end.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool IsHighSurrogate(std::optional<unsigned> unit) { return unit && *unit >= 0xD800 && *unit <= 0xDBFF; }
bool IsLowSurrogate(std::optional<unsigned> unit) { return unit && *unit >= 0xDC00 && *unit <= 0xDFFF; }

}  // namespace

std::string WithoutLoneSurrogates(std::string_view json)
{
    std::string mended(json);
    bool inString = false;
    for (std::size_t at = 0; at < json.size(); ++at) {
        if (!inString) {
            inString = json[at] == '"';
            continue;
        }
        if (json[at] == '"') {
            inString = false;
            continue;
        }
        if (json[at] != '\\') continue;
        const std::optional<unsigned> unit = EscapedUnit(json, at);
        if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(json, at + 6))) {
            at += 11;  // the pair, which stands for one character
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            mended.replace(at, 6, "\\ufffd");
            at += 5;
        } else {
            // Without this step the quote in \" would end the string too early.
            ++at;  // the escaped character, which may be a backslash
        }
    }
    return mended;
}

}  // namespace zelt
