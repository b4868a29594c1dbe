// The flow of events' code from block to block, as the language service
// follows it in a source: the blocks an event reaches, each GOTO and each
// fall-through into the next block, and the events that share a block.
// Drawn in Graphviz's DOT language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// Which graph to draw: one event of a unit, every event of a unit, or
// every event there is.
struct GraphChoice {
    std::optional<int> unit;
    std::optional<int> slot;
};

// The graph in DOT, of a model that assembles. The choice names a unit and
// slot that the model has (zeltlist checks them against the image).
std::string EventFlowDot(const SourceModel& model, const GraphChoice& choice);

}  // namespace zelt
