// The flow of events' code from block to block, as the language service
// follows it in a source: the blocks an event reaches, each GOTO and each
// fall-through into the next block, and the events that share a block.
// Drawn in Graphviz's DOT language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_model.hpp"

namespace zelt {

// One event as a unit runs it, or one of the three global events (`unit`
// GlobalRun, `slot` 0 to 2); `start` is its first instruction line.
inline constexpr int GlobalRun = -1;
struct EventRun {
    int unit = GlobalRun;
    int slot = 0;
    std::uint32_t start = NoIndex;
};

// Every event of every unit, by unit and slot, then the global events.
std::vector<EventRun> EventRunsOf(const SourceModel& model);

// An edge between two blocks, each named by its label line: a GOTO, or the
// last instruction of `from` running on into the next block.
struct FlowEdge {
    std::uint32_t from = NoIndex;
    std::uint32_t to = NoIndex;
    bool jump = false;
};

// What the code of some events reaches: the label lines of its blocks in
// the order of the text, and the edges between them in the order of the
// blocks they leave.
struct EventFlow {
    std::vector<std::uint32_t> blocks;
    std::vector<FlowEdge> edges;
};

EventFlow FlowFrom(const SourceModel& model, const std::vector<std::uint32_t>& starts);

// The blocks of a flow near one of them, by a breadth-first search from
// `centre` over the edges taken either way: the centre, then the blocks
// one GOTO or fall-through away, then two, and so on until `most` blocks
// (the last ring cut in the order the search meets it). In the order of
// the text; none when the centre is not a block of the flow.
std::vector<std::uint32_t> BlocksNearBreadthFirst(const EventFlow& flow, std::uint32_t centre, std::size_t most);

// Which graph to draw: one event of a unit, every event of a unit, or
// every event there is; or, with `start`, the code from that instruction
// line, for a global event or a block that no unit's event runs.
struct GraphChoice {
    std::optional<int> unit;
    std::optional<int> slot;
    std::optional<std::uint32_t> start;

    friend bool operator==(const GraphChoice&, const GraphChoice&) = default;
};

// The graph in DOT, of a model that assembles. The choice names a unit and
// slot that the model has (zeltlist checks them against the image).
std::string EventFlowDot(const SourceModel& model, const GraphChoice& choice);

// The name that the node of a block labelled `name` has in the graph that
// Graphviz reads from the DOT, which its SVG gives as the node's title:
// the label's name with a control character written as \xNN (no SVG can
// hold one) and each backslash doubled (Graphviz keeps a quoted pair of
// them as two, and so no name that holds the text \xNN meets another).
std::string DotNodeName(std::string_view name);

// The same graph with what a viewer of it needs besides: its title as one
// line of text, the label line of each block it reaches and of each block
// it draws, in the order of the text. Beyond `largest` blocks a layout of
// the whole takes too long to wait for: the DOT is of the part near
// `near.block` (BlocksNearBreadthFirst, at most `near.most` blocks; from
// the block of the graph's first start when `near.block` is not in it),
// with a marker for the blocks beyond each edge that leaves the part, and
// the title says which part it is (`centre` the label line of the block
// it is near); with `near.most` 0 the DOT is left empty. A choice of a unit, event or line that the model does not have
// gives an empty graph.
struct NearPart {
    std::uint32_t block = NoIndex;
    std::size_t most = 0;
};
struct FlowGraph {
    std::string title;
    std::vector<std::uint32_t> blocks;
    std::vector<std::uint32_t> drawn;
    std::uint32_t centre = NoIndex;
    std::string dot;
};
FlowGraph EventFlowGraph(const SourceModel& model, const GraphChoice& choice, std::size_t largest,
                         const NearPart& near = {});

// Graphviz's dot lays out a graph of this many blocks in a few seconds;
// beyond, its time grows far faster than the graph: 2,800 blocks take
// some 15 seconds, 4,500 over a minute, and one event of the largest
// image makes dot crash (bench/NOTES.md).
inline constexpr std::size_t LargestDotLayout = 2000;

// For a graph of more blocks than that, a warning to give before it is
// laid out, with its count of blocks; none for a smaller one.
std::optional<std::string> LayoutWarning(const FlowGraph& graph);

// The graph that a line is about, in a model that assembles: of a unit
// line, the unit's events; of an event line, that event as the first unit
// with its program runs it; of a line of a block, the event shown when it
// reaches the block, else the first event that does (by unit and slot,
// then the global events), else the block's own code. None for the other
// lines. `block` is the label line of the line's block, NoIndex outside
// the blocks.
struct LineGraph {
    std::optional<GraphChoice> choice;
    std::uint32_t block = NoIndex;
};
LineGraph GraphAtLine(const SourceModel& model, std::uint32_t line, const std::optional<GraphChoice>& shown);

}  // namespace zelt
