// The marks by which a file of the wrong kind is told, for the notes that
// say what a file is when a program cannot take it: a script image among
// sources, and a text saved as UTF-16 (as Windows PowerShell 5 saves what
// `>` redirects), which no program reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelt {

// True when the bytes begin with a UTF-16 byte order mark, either way round.
bool StartsWithUtf16Mark(std::string_view bytes);

// The characters of bytes that look like text saved as UTF-16, behind
// their mark, each above 127 as '?': enough to tell what kind of text they
// hold. They look so when they begin with a byte order mark, or when every
// second byte of their first line is a NUL and the others are not, as
// such a text without the mark has it; none for other bytes.
std::optional<std::string> NarrowUtf16(std::string_view bytes);

// True when the header words stand at their place, as in every script image.
bool HasImageHeader(std::string_view bytes);

// The note on a source saved as UTF-16: what happened and what to do.
std::string Utf16SourceNote(std::string_view name);

}  // namespace zelt
