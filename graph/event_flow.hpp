// The flow of events' code from block to block: the blocks an event
// reaches, each GOTO and each fall-through into the next block, and the
// events that share a block, drawn in Graphviz's DOT language. One rule of
// what a graph holds for both of its sources: an image with the labels of
// its listing (zeltlist --dot), and a text with the lines that zeltmake's
// places give its instructions (the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// A place of the code: a line of a text, or an offset of an image. A block
// is known by the place of its label.
inline constexpr std::uint32_t NoPlace = UINT32_MAX;

// One event as a unit runs it, or one of the three global events (`unit`
// GlobalRun, `slot` 0 to 2); `start` is the place of its first instruction.
inline constexpr int GlobalRun = -1;
struct EventRun {
    int unit = GlobalRun;
    int slot = 0;
    std::uint32_t start = NoPlace;
};

// The code that a graph is drawn from, by place. `blockOf` gives the block
// of each instruction (NoPlace for every other place), `successors` the
// instruction that runs after it (NoPlace where the code ends), `jumps`
// its GOTOs and `instructions` their text as the graph draws it. `blocks`
// are in the order of their places; `runs` every event of every unit by
// unit and slot, then the global events.
struct FlowBlock {
    std::uint32_t place = NoPlace;
    std::string name;
};
struct FlowCode {
    std::vector<std::uint32_t> blockOf;
    std::vector<std::uint32_t> successors;
    std::vector<bool> jumps;
    std::vector<std::string> instructions;
    std::vector<FlowBlock> blocks;
    std::vector<EventRun> runs;
};

// An edge between two blocks, each known by its label's place: a GOTO, or
// the last instruction of `from` running on into the next block.
struct FlowEdge {
    std::uint32_t from = NoPlace;
    std::uint32_t to = NoPlace;
    bool jump = false;
};

// What the code of some events reaches: its blocks in the order of their
// places, and the edges between them in the order of the blocks they
// leave.
struct EventFlow {
    std::vector<std::uint32_t> blocks;
    std::vector<FlowEdge> edges;
};

EventFlow FlowFrom(const FlowCode& code, const std::vector<std::uint32_t>& starts);

// The blocks of a flow near one of them, by a breadth-first search from
// `centre` over the edges taken either way: the centre, then the blocks
// one GOTO or fall-through away, then two, and so on until `most` blocks
// (the last ring cut in the order the search meets it). In the order of
// the text; none when the centre is not a block of the flow.
std::vector<std::uint32_t> BlocksNearBreadthFirst(const EventFlow& flow, std::uint32_t centre, std::size_t most);

// Which graph to draw: one event of a unit, every event of a unit, or
// every event there is; or, with `start`, the code from the instruction at
// that place, for a global event or a block that no unit's event runs.
struct GraphChoice {
    std::optional<int> unit;
    std::optional<int> slot;
    std::optional<std::uint32_t> start;

    friend bool operator==(const GraphChoice&, const GraphChoice&) = default;
};

// Whether the code has what a choice names: a unit and one of its
// events, or an instruction of a block.
bool ChoiceFits(const FlowCode& code, const GraphChoice& choice);

// The places of the blocks that the graph of a choice reaches, in the
// order of the places, without drawing it: the blocks of DrawFlowGraph.
// None for a choice that the code does not have.
std::vector<std::uint32_t> ReachedBlocks(const FlowCode& code, const GraphChoice& choice);

// The name that the node of a block labelled `name` has in the graph that
// Graphviz reads from the DOT, which its SVG gives as the node's title:
// the label's name with a control character written as \xNN (no SVG can
// hold one) and each backslash doubled (Graphviz keeps a quoted pair of
// them as two, and so no name that holds the text \xNN meets another).
std::string DotNodeName(std::string_view name);

// The graph of a choice, with what a viewer of it needs besides: its
// title as one line of text, the place of each block it reaches and of
// each block it draws, in the order of the places. Beyond `largest` blocks a layout of
// the whole takes too long to wait for: the DOT is of the part near
// `near.block` (BlocksNearBreadthFirst, at most `near.most` blocks; from
// the block of the graph's first start when `near.block` is not in it),
// with a marker for the blocks beyond each edge that leaves the part, and
// the title says which part it is (`centre` the place of the block it is
// near); with `near.most` 0 the DOT is left empty. A choice that the code
// does not have (ChoiceFits) gives an empty graph.
struct NearPart {
    std::uint32_t block = NoPlace;
    std::size_t most = 0;
};

// An arrow of the DOT from one node to another, each by the name that the
// DOT gives it before DotNodeName: a block's label, an entry ("entry0"),
// or a marker of a part ("on NAME", "into NAME"). An entry points at the
// block where its events start; a marker's arrow leads out of the part or
// into it.
enum class ArrowKind : std::uint8_t { Entry, Jump, FallThrough, Marker };
struct DrawnArrow {
    std::string from;
    std::string to;
    ArrowKind kind = ArrowKind::Jump;

    friend bool operator==(const DrawnArrow&, const DrawnArrow&) = default;
};

// The title that Graphviz's SVG gives the arrow: the names of its ends'
// nodes, as DotNodeName gives them, with "->" between.
std::string DotArrowName(const DrawnArrow& arrow);

// The font that the boxes of a graph name. Whoever reads zeltlist --dot
// draws the graph in a monospaced font of their own; a layout without the
// fonts of a system may need the name of one whose widths it knows.
inline constexpr std::string_view DotFont = "monospace";

// `name` is what the title is of (its words before a colon), which also
// names the DOT's graph; `arrows` are every arrow of the DOT in its order.
struct FlowGraph {
    std::string title;
    std::string name;
    std::vector<std::uint32_t> blocks;
    std::vector<std::uint32_t> drawn;
    std::uint32_t centre = NoPlace;
    std::vector<DrawnArrow> arrows;
    std::string dot;
};
FlowGraph DrawFlowGraph(const FlowCode& code, const GraphChoice& choice, std::size_t largest, const NearPart& near = {},
                        std::string_view font = DotFont);

// Graphviz's dot lays out a graph of this many blocks in a few seconds;
// beyond, its time grows far faster than the graph: 2,800 blocks take
// some 15 seconds, 4,500 over a minute, and one event of the largest
// image makes dot crash (bench/NOTES.md).
inline constexpr std::size_t LargestDotLayout = 2000;

// For a graph of more blocks than that, a warning to give before it is
// laid out, with its count of blocks; none for a smaller one.
std::optional<std::string> LayoutWarning(const FlowGraph& graph);

}  // namespace zelt
