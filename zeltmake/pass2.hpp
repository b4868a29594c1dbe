// Pass 2: lays the image out from what pass 1 gathered: the unit table, the
// header words, every program's event pointers and the instructions of the
// EVENTS section, whose GOTOs it points at their labels. An error that it
// finds at a line names the line that pass 1 kept.
#pragma once

#include "pass1.hpp"
#include "source_lines.hpp"

namespace zelt {

// Completes the image that pass 1 began in `layout.image`, which ends at
// the furthest byte written; bytes that nothing writes are zero. Records
// its faults behind those of pass 1, in the order that pass1.hpp gives.
// It reads the lines of its faults again through `source`.
void RunPass2(SourceReader& source, SourceLayout& layout);

}  // namespace zelt
