// Pass 1: reads the whole source once, checks its sections, unit lines and
// event lines, gives every label its image offset by counting the bytes
// each line will take, and encodes the instructions of the EVENTS section
// as far as their lines tell: all but the targets of GOTOs, which may lie
// further on. It checks nothing that a later line could still change, and
// nothing that an earlier error of pass 2 would have to come before: it
// notes these for pass 2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "text_output.hpp"

namespace zelt {

// The event label of each slot of a program; empty slots are none.
using EventLabels = std::array<LabelEntry*, EventSlotCount>;

// Where the instruction lines of the EVENTS section start, so that an error
// of pass 2 can read its line again. Each is kept as a
// step from the one before, in characters of the text and in lines; the
// steps are small, so each number takes only the bytes it needs (seven
// bits a byte, the top bit set on every byte but its last).
struct InstructionLines {
    std::vector<std::uint8_t> steps;
    std::uint64_t lastOffset = 0;
    std::uint64_t lastLineNumber = 0;
};

// One instruction line, as its steps give it.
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
// which it advances; false when there is none.
inline bool NextInstructionLine(const InstructionLines& lines, std::size_t& at, InstructionLine& line)
{
    if (at == lines.steps.size()) return false;
    line.offset += TakeStep(lines.steps, at);
    line.lineNumber += TakeStep(lines.steps, at);
    return true;
}

// A GOTO of the EVENTS section: the label entry it jumps to, where the
// target goes in the image, and which instruction of the section it is
// (counted from 0; fewer than 65535 fit in an image).
struct JumpUse {
    std::uint32_t label;
    ImageOffset at;
    std::uint16_t instruction;
};

inline constexpr std::size_t NoInstruction = SIZE_MAX;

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
    std::size_t InstructionCount = 0;
    std::vector<std::uint8_t> Code;  // the instructions, from EventsStart on; GOTO targets still 0
    std::vector<JumpUse> Jumps;      // in the order of their lines
    // The first instruction whose operands are wrong, and its message: the
    // run stops there in pass 2, unless a GOTO before it jumps nowhere.
    std::size_t FaultyInstruction = NoInstruction;
    std::string_view FaultMessage;
};

inline constexpr std::string_view ParameterExpected = "Error: parameter expected.";

// Byte operands "a,b" into `bytes`; text behind the last operand the
// command takes is ignored. Gives the error message they meet, or an
// empty text.
std::string_view TakeByteOperands(std::string_view operands, std::span<std::uint8_t> bytes);

// The event labels of a program label; all none when no event line
// followed it.
const EventLabels& EventLabelsOf(const SourceLayout& layout, const LabelEntry& program);

// Reads `source` from its current position to its end into `layout`; stops
// the run on the first error, writing a message's first step to `out`.
void RunPass1(SourceReader& source, SourceLayout& layout, TextOutput& out);

}  // namespace zelt
