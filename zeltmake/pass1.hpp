// Pass 1: reads the whole source once, checks its sections, unit lines and
// event lines, and gives every label its image offset by counting the bytes
// each line will take. It writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "text_output.hpp"

namespace zelt {

// The event label of each slot of a program; empty slots are none.
using EventLabels = std::array<LabelEntry*, EventSlotCount>;

// Where the instruction lines of the EVENTS section start, so that pass 2
// reads these again and no other line of that section. Each is kept as a
// step from the one before, in characters of the text and in lines; the
// steps are small, so each number takes only the bytes it needs (seven
// bits a byte, the top bit set on every byte but its last).
struct InstructionLines {
    std::vector<std::uint8_t> steps;
    std::uint64_t lastOffset = 0;
    std::uint64_t lastLineNumber = 0;
};

// One instruction line, as pass 2 walks them.
struct InstructionLine {
    std::uint64_t offset = 0;
    std::uint64_t lineNumber = 0;
};

void NoteInstructionLine(InstructionLines& lines, const InstructionLine& line);

inline std::uint64_t TakeStep(const std::vector<std::uint8_t>& steps, std::size_t& at)
{
    std::uint64_t step = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = steps[at++];
        step |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) return step;
    }
}

// Moves `line` on to the next instruction line behind the step at `at`,
// which it advances; false when there is none. Inline, as pass 2 takes a
// step for every instruction.
inline bool NextInstructionLine(const InstructionLines& lines, std::size_t& at, InstructionLine& line)
{
    if (at == lines.steps.size()) return false;
    line.offset += TakeStep(lines.steps, at);
    line.lineNumber += TakeStep(lines.steps, at);
    return true;
}

// What pass 1 learns and pass 2 writes into the image.
struct SourceLayout {
    LabelTable Labels;
    std::array<LabelEntry*, UnitCount> UnitProgramLabels{};  // none until the unit's line
    // The event labels of every program label that event lines follow;
    // kept beside the label table, as few labels are programs.
    std::unordered_map<const LabelEntry*, EventLabels> ProgramEventLabels;
    ImageOffset EventsStart = 0;     // 0 until "EVENTS:"
    std::size_t AddressCounter = 0;  // the size of the image so far
    InstructionLines Instructions;
};

// The event labels of a program label; all none when no event line
// followed it.
const EventLabels& EventLabelsOf(const SourceLayout& layout, const LabelEntry& program);

// Reads `source` from its current position to its end into `layout`; stops
// the run on the first error, writing a message's first step to `out`.
void RunPass1(SourceReader& source, SourceLayout& layout, TextOutput& out);

}  // namespace zelt
