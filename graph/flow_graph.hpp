// The graph of events' code of a text, as the language service analyses
// it: the lines of its instructions, which zeltmake's places give, their
// successors by the one model of what an image runs, and the names of its
// labels, drawn by the one rule of event_flow.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "event_flow.hpp"
#include "source_model.hpp"

namespace zelt {

static_assert(NoPlace == NoIndex, "a place of a text is a line as the model numbers them");

// Every event of every unit, by unit and slot, then the global events;
// each start the line of the event's first instruction.
std::vector<EventRun> EventRunsOf(const SourceModel& model);

// The code of a model that assembles, by line.
FlowCode FlowCodeOf(const SourceModel& model);

// DrawFlowGraph of the model's code.
FlowGraph EventFlowGraph(const SourceModel& model, const GraphChoice& choice, std::size_t largest,
                         const NearPart& near = {}, std::string_view font = DotFont);

// The whole graph's DOT.
std::string EventFlowDot(const SourceModel& model, const GraphChoice& choice);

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
