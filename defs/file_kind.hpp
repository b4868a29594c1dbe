// The marks by which a file of the wrong kind is told, for the notes that
// say what a file is when a program cannot take it: a script image among
// sources, and a text saved as UTF-16 (as Windows PowerShell 5 saves what
// `>` redirects), which no program reads.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// True when the bytes are text saved as UTF-16: they begin with a byte
// order mark, either way round, or every second byte of their first line
// is a NUL and the others are not, as a text without the mark has it.
bool IsUtf16Text(std::string_view bytes);

// The characters of UTF-16 text behind its mark, if it has one, each above
// 127 as '?': enough to tell what kind of text it holds.
std::string NarrowUtf16(std::string_view bytes);

// True when the header words stand at their place, as in every script image.
bool HasImageHeader(std::string_view bytes);

// The note on a source saved as UTF-16: what happened and what to do.
std::string Utf16SourceNote(std::string_view name);

}  // namespace zelt
