// Two images that list, compared by what they make the units do: which
// units share a program, and for every event of every program and for the
// three global events, the instructions run from its start on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code_graph.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {

struct ScriptPair {
    std::array<const std::vector<std::uint8_t>*, 2> images;  // old, new; none for an empty script
    CodeGraph graph;
};

// Both images' code, classed. The images must outlive the pair. A side
// without bytes, `ListedImage{}`, is the empty script (git's side of an
// added or deleted file): it runs nothing, so against it every unit and
// event of the other side differs.
ScriptPair PairScripts(ListedImage oldImage, ListedImage newImage);

// Units that run the same program in the old image and the same program in
// the new one, and what differs for them; or units of several programs
// that are shared as before and whose events change alike.
struct UnitGroup {
    std::vector<UnitId> units;
    std::vector<UnitId> partnersLost;    // shared the old program with them, do not share the new one
    std::vector<UnitId> partnersGained;  // share the new program with them, did not share the old one
    std::vector<EventSlot> slots;        // the events whose code differs
};

struct ScriptDifferences {
    std::vector<UnitGroup> groups;  // only those with a difference, in the order of their first unit
    std::vector<int> globals;       // the global events whose code differs, 0 to 2
};

ScriptDifferences FindDifferences(const ScriptPair& pair);

// Two scripts say the same when no unit and no global event differs.
inline bool SayTheSame(const ScriptDifferences& differences)
{
    return differences.groups.empty() && differences.globals.empty();
}

// Where a side's file says its code, for the report's headings and GOTO
// lines: a source's label lines and instruction lines, or the labels that
// zeltlist gives an image's blocks.
struct SideView {
    std::string name;  // the file as the report names it
    bool isSource = false;
    SourcePlaces places;
};
using SideViews = std::array<const SideView*, 2>;  // old, new

// The labels of an image's listing as a side's view of it.
SideView ImageView(std::string name, const std::vector<std::uint8_t>& image);

struct ReportStyle {
    bool colour = false;  // deletions red, additions green, hunk headings bold
};

// The terminal's escapes that start bold text and end any colour or weight.
inline constexpr std::string_view BoldText = "\x1b[1m";
inline constexpr std::string_view PlainText = "\x1b[m";

// A line of a source side that a hunk's heading names ("units.src:514"):
// where the heading holds the name and the line, in bytes of the output
// before it and bytes of its own, the side, and the line (from 1).
struct ReportPlace {
    std::size_t start = 0;
    std::size_t length = 0;
    Side side = Side::Old;
    std::uint64_t line = 0;

    friend bool operator==(const ReportPlace&, const ReportPlace&) = default;
};

// The report: every group's units, the programs they share no longer or
// now, and every change of each event as hunks of an edit script with a
// few common instructions around each; then one summary line. Gives the
// places of the sources' lines that it names, in the order of the report.
std::vector<ReportPlace> PrintDifferences(const ScriptPair& pair, const ScriptDifferences& differences,
                                          const SideViews& views, const ReportStyle& style, TextOutput& out);

// The warnings for an image whose listing would not assemble to the same
// script: code that starts inside an instruction, and bytes of the last
// 16 that no event reaches.
std::vector<std::string> ListingGaps(const ScriptPair& pair, Side side);

}  // namespace zelt
