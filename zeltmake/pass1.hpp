// Pass 1: reads the whole source once, checks its sections, unit lines and
// event lines, and gives every label its image offset by counting the bytes
// each line will take. It writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "text_output.hpp"

namespace zelt {

// Where an instruction line of the EVENTS section starts in the source.
struct InstructionLine {
    std::size_t position;
    std::uint64_t lineNumber;
};

// What pass 1 learns and pass 2 writes into the image.
struct SourceLayout {
    LabelTable Labels;
    std::array<LabelEntry*, UnitCount> UnitProgramLabels{};  // none until the unit's line
    ImageOffset EventsStart = 0;                             // 0 until "EVENTS:"
    std::size_t AddressCounter = 0;                          // the size of the image so far
    // Every instruction line behind "EVENTS:", in source order: pass 2
    // reads these again and no other line of that section.
    std::vector<InstructionLine> InstructionLines;
};

// Reads `source` from its current position to its end into `layout`; stops
// the run on the first error, writing a message's first step to `out`.
void RunPass1(SourceReader& source, SourceLayout& layout, TextOutput& out);

}  // namespace zelt
