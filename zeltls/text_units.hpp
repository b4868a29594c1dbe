// Columns as the client counts them: UTF-16 code units by default, or
// bytes of UTF-8 where both sides agree on it. The service counts bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelt {

enum class PositionEncoding { Utf16, Utf8 };

// The bytes of `line` that `units` units of the encoding take; a count
// beyond the line's end gives its size. A byte that starts no UTF-8
// sequence counts as one unit, as the reader takes it for one character.
std::size_t BytesOfUnits(std::string_view line, std::size_t units, PositionEncoding encoding);

// The units that the first `bytes` bytes of `line` take.
std::size_t UnitsOfBytes(std::string_view line, std::size_t bytes, PositionEncoding encoding);

// The text with every byte that is not part of well-formed UTF-8
// replaced by U+FFFD, which the reader takes as a character of a word
// just as it takes the byte.
std::string WithValidUtf8(std::string_view text);

}  // namespace zelt
