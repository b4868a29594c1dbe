#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// Lists a well-formed image, assembles the listing, and checks that the new
// image says the same, and that from then on listing and assembling are a
// fixed point in bytes and in text. Gives an empty text when all holds,
// otherwise what failed.
std::string CheckRoundTrip(const std::vector<std::uint8_t>& image);

// The listing of an image, or an empty text when it does not list.
std::string ListingOf(const std::vector<std::uint8_t>& image);

// The lines of a listing or a source whose lines end in CR LF, without
// their ends (a last line without one is a line too), and back.
std::vector<std::string> SplitLines(const std::string& text);
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace zelt
