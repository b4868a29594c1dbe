// The changes of one didChange, each on the text as the changes before it
// left it, applied in time linear in the text and in the number of changes
// whatever their order (an edit with a cursor on each of 30,000 lines is
// one notification of 30,000 changes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_units.hpp"

namespace zelt {

// A place as the client gives it: a line from 0 and the units before it
// in that line; one past a line's end stands at its end, one past the
// last line at the end of the text.
struct ClientPosition {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
};

// New text for a range, or for the whole text when `whole` is set.
struct TextChange {
    bool whole = false;
    ClientPosition start;
    ClientPosition end;
    std::string text;
};

// The text after each change in turn.
std::string ApplyChanges(std::string_view text, const std::vector<TextChange>& changes, PositionEncoding encoding);

}  // namespace zelt
