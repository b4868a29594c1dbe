// Pass 2: lays the image out from what pass 1 gathered: the unit table, the
// header words, every program's event pointers and the instructions of the
// EVENTS section, whose GOTOs it points at their labels. It reads the source
// again only for the line of an error.
#pragma once

#include <cstdint>

#include "pass1.hpp"
#include "source_lines.hpp"
#include "text_output.hpp"

namespace zelt {

// Completes the image that pass 1 began in `layout.Image`, which ends at
// the furthest byte written; bytes that nothing writes are zero. Stops the
// run on the first error, writing a message's first step to `out`.
void RunPass2(SourceReader& source, SourceLayout& layout, TextOutput& out);

}  // namespace zelt
