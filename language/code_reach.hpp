// Which instruction lines the game runs: the code of every event, followed
// from line to line and along each GOTO, as zeltlist follows it in an image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "source_model.hpp"

namespace zelt {

// The first instruction of a label's block, or NoIndex.
std::uint32_t BlockStart(const SourceModel& model, std::uint32_t label);

// The instruction line that runs after `line`: the GOTO's target or the
// next instruction line; NoIndex where the code ends or jumps nowhere.
std::uint32_t SuccessorOf(const SourceModel& model, std::uint32_t line);

// The first instruction line of each of the three global events, at their
// places in the last 16 bytes; NoIndex where no instruction starts there.
std::array<std::uint32_t, 3> GlobalEventStarts(const SourceModel& model);

// The first instruction line of every event: of the labels on event lines,
// and of the three global events at their places in the last 16 bytes.
std::vector<std::uint32_t> EventStarts(const SourceModel& model);

// By line: true for each instruction line that an event from `starts`
// (EventStarts) reaches.
std::vector<bool> ReachedLines(const SourceModel& model, const std::vector<std::uint32_t>& starts);

// The event starts from which `line` is reached, in the order of the text.
std::vector<std::uint32_t> StartsReaching(const SourceModel& model, std::uint32_t line);

}  // namespace zelt
