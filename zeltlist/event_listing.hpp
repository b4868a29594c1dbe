#pragma once

#include <cstdint>
#include <vector>

#include "offset_lists.hpp"
#include "text_output.hpp"

namespace zelt {

// Prints the block of one label: its label line and the instructions from
// its offset up to a GOTO or up to the next labelled offset.
void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                TextOutput& out);

}  // namespace zelt
