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

#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "text_output.hpp"

namespace zelt {

// The event label of each slot of a program; empty slots are none.
using EventLabels = std::array<LabelEntry*, EventSlotCount>;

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
    // The image as far as the passes have written it: the instructions of
    // the EVENTS section, zeros in front of them and in place of GOTO
    // targets. It lies at the front of room for the largest image, taken
    // from the label table's memory when the first byte is written.
    std::span<std::uint8_t> Image;
    // The label entry of each GOTO, in the order of their lines: room for
    // as many as the EVENTS section can hold, in the label table's memory.
    std::span<std::uint32_t> JumpTargets;
    std::size_t JumpCount = 0;
    // The first instruction of the EVENTS section (counted from 0) whose
    // operands are wrong, and its message: the run stops there in pass 2,
    // unless a GOTO before it jumps nowhere.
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

// Makes the image at least `end` bytes long (at most MaxImageSize),
// zero-filled behind its old end.
void GrowImage(SourceLayout& layout, std::size_t end);

// Readies `layout` for a source of `size` bytes: its label table and its
// memory for the labels such a source holds. A file is read into that
// memory, so this comes first.
void PrepareLayout(SourceLayout& layout, std::uint64_t size);

// Reads `source` from its current position to its end into `layout`; stops
// the run on the first error, writing a message's first step to `out`.
void RunPass1(SourceReader& source, SourceLayout& layout, TextOutput& out);

}  // namespace zelt
