#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "offset_lists.hpp"
#include "text_output.hpp"
#include "zeltlist.hpp"

namespace zelt {

// The text of the EVENTS blocks, written line by line into one buffer of
// fixed size that goes to the output whenever it has no room for another
// line: the listing has a line for almost every byte of code, too many for
// one write each, and a line written in place costs no more than its
// characters. A run that drops its text takes no buffer.
inline constexpr std::size_t ListingBufferSize = std::size_t{1} << 16;

struct ListingText {
    explicit ListingText(TextOutput& output) : out(output), buffer(output.discard ? 0 : ListingBufferSize) {}

    TextOutput& out;
    std::vector<char> buffer;
    std::size_t size = 0;  // the characters of `buffer` written so far
};

// Hands the text written so far to the output.
void FlushListingText(ListingText& listing);

void PrintEmptyLine(ListingText& listing);

// Prints the block of one label: its label line and the instructions from
// its offset up to a GOTO or up to the next labelled offset, named and
// commented as `names` say, or by their offsets for none. Before a
// message, everything written so far goes to the output.
void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                const ListingNames* names, ListingText& listing);

}  // namespace zelt
