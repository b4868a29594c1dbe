#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "offset_lists.hpp"
#include "text_output.hpp"

namespace zelt {

// The text of the EVENTS blocks, put together in place and handed to the
// output in large pieces: the listing has a line for almost every byte of
// code, too many for one write each.
struct ListingText {
    static constexpr std::size_t Capacity = 1 << 14;
    static constexpr std::size_t LongestLine = 64;  // room kept for the next line
    explicit ListingText(TextOutput& output) : out(output) {}

    TextOutput& out;
    std::array<char, Capacity> text;
    std::size_t size = 0;
};

// Hands the text put together so far to the output.
void FlushListingText(ListingText& listing);

void PrintEmptyLine(ListingText& listing);

// Prints the block of one label: its label line and the instructions from
// its offset up to a GOTO or up to the next labelled offset. Before a
// message, everything put together so far goes to the output.
void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                ListingText& listing);

}  // namespace zelt
