// The lines with which a merge marks a conflict in a source, as git writes
// them in its diff3 style: each side of the conflict below its marker line,
// the last marker closing it. zeltmerge writes them and zeltmake refuses a
// source that still holds one, so both read them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelt {

// The marker lines in the order in which they stand around a conflict:
// ours, the base, theirs, and the end.
enum class ConflictMarker : std::uint8_t { Ours, Base, Theirs, End };

struct ConflictMarkerRow {
    char sign;              // repeated MarkerLength times at the line's start
    std::string_view side;  // the word behind it ("" for the line between base and theirs)
};

inline constexpr std::size_t MarkerLength = 7;  // git's, unless a repository sets conflict-marker-size
inline constexpr std::array<ConflictMarkerRow, 4> ConflictMarkers = {{
    {'<', "OURS"},
    {'|', "BASE"},
    {'=', ""},
    {'>', "THEIRS"},
}};

// The marker that a line of a source starts with: at least MarkerLength of
// its sign at the line's very start, then the end of the line, a blank or
// a tab, as git writes it with any label behind it.
inline std::optional<ConflictMarker> ConflictMarkerOf(std::string_view line)
{
    for (std::size_t marker = 0; marker < ConflictMarkers.size(); ++marker) {
        const char sign = ConflictMarkers[marker].sign;
        std::size_t signs = 0;
        while (signs < line.size() && line[signs] == sign) ++signs;
        if (signs < MarkerLength) continue;
        if (signs == line.size() || line[signs] == ' ' || line[signs] == '\t')
            return static_cast<ConflictMarker>(marker);
    }
    return std::nullopt;
}

}  // namespace zelt
