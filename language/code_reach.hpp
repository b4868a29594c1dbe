// Which instruction lines the game runs, as the model of an image's code
// (code_flow.hpp) has it: the image that zeltmake assembles from the text,
// its offsets mapped to the lines through zeltmake's places. A text that
// does not assemble has no image, and so no code that runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zeltmake.hpp"

namespace zelt {

struct SourceModel;

// By line (as the model numbers them): the instruction line that runs
// next, or UINT32_MAX (NoIndex) where the code ends or leads to no
// instruction of the source; the lines that start events, in the order of
// the text; the first line of each global event.
struct CodeReach {
    std::vector<std::uint32_t> successors;
    std::vector<std::uint32_t> eventStarts;
    std::array<std::uint32_t, 3> globalStarts{UINT32_MAX, UINT32_MAX, UINT32_MAX};
};

// The reach of a text of `lineCount` lines that assembled to `image`, where
// `places` says each instruction's line.
CodeReach MapCodeReach(std::size_t lineCount, std::span<const std::uint8_t> image, const SourcePlaces& places);

// The first instruction of a label's block, or NoIndex.
std::uint32_t BlockStart(const SourceModel& model, std::uint32_t label);

// The instruction line that runs after `line`: the GOTO's target or the
// next instruction line; NoIndex where the code ends or jumps nowhere.
std::uint32_t SuccessorOf(const SourceModel& model, std::uint32_t line);

// The first instruction line of each of the three global events, at their
// places in the last 16 bytes; NoIndex where no instruction starts there.
std::array<std::uint32_t, 3> GlobalEventStarts(const SourceModel& model);

// The first instruction line of every event: of the units' events and of
// the three global events.
std::vector<std::uint32_t> EventStarts(const SourceModel& model);

// By line: true for each instruction line that an event from `starts`
// (EventStarts) reaches.
std::vector<bool> ReachedLines(const SourceModel& model, const std::vector<std::uint32_t>& starts);

// The event starts from which `line` is reached, in the order of the text.
std::vector<std::uint32_t> StartsReaching(const SourceModel& model, std::uint32_t line);

}  // namespace zelt
