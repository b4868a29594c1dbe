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

// A JSON text with every escape of a lone UTF-16 surrogate (a \ud800 not
// followed by a \udc00 to \udfff, or one of those alone) in a string
// replaced by \ufffd, which the JSON reader takes where it refuses the
// message for the surrogate; an editor sends one for a broken file.
// Other escapes, such as the "\\" before "ud800", are passed as they are.
std::string WithoutLoneSurrogates(std::string_view json);

}  // namespace zelt
