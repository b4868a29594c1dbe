// What runs next in an image, for every tool: the event starts, the one
// rule that leads from an instruction to the next, the walk of the code
// that the events reach, with what stops it as values, and the GOTOs whose
// targets are no instruction of the code. Every tool that asks what an
// image runs asks here: zeltlist for the labels and checks of its listing,
// zeltmake for its warning on a GOTO that leads nowhere, zeltdiff for its
// graph of code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "script_defs.hpp"

namespace zelt {

// Every offset an ImageOffset can hold, one past the largest image.
inline constexpr std::size_t OffsetSpace = 65536;

// Every event start: the slots of each unit's program in unit order, then
// the three global events. The unit table and the programs' event pointers
// must lie inside the image (a reader checks that first, in its own way).
std::vector<ImageOffset> EventStartsOf(std::span<const std::uint8_t> image);

// Where the code goes on after the instruction at `offset`, which was
// decoded without a fault: the GOTO's target, or the next instruction.
inline std::size_t NextOffset(const Instruction& instruction, std::size_t offset)
{
    return instruction.op == GotoOpcode ? GotoTarget(instruction) : offset + instruction.length;
}

// What stops a run of the walk. A run that reaches the end of the image,
// also inside the operands of a command that is no GOTO, goes past it; a
// GOTO cut by the end has no target.
enum class FlowFaultKind : std::uint8_t {
    NoCommand,    // the byte at `at`, in the code from `runStart`, is no opcode
    GotoPastEnd,  // the GOTO at `at` is cut by the end
    CodePastEnd,  // the code from `runStart` runs past the end at `at`
};

struct FlowFault {
    FlowFaultKind kind = FlowFaultKind::NoCommand;
    std::size_t at = 0;
    ImageOffset runStart = 0;
    std::uint8_t byte = 0;  // of NoCommand
};

// A GOTO of the walked code: where it stands and where it leads.
struct FlowJump {
    ImageOffset at = 0;
    ImageOffset target = 0;
};

// The walk from every event start, in the order of their offsets, each
// start once. A run goes from its start up to a GOTO and on at its target,
// so every GOTO that the walk decodes is followed; it ends where it meets
// walked code: at its start already inside a walked range, or in step with
// the instructions walked before. So every byte is
// decoded at most once, and code that a jump enters out of step inside
// walked code is not walked again. Per offset, sized OffsetSpace.
struct CodeFlow {
    std::vector<ImageOffset> eventStarts;  // as EventStartsOf gives them
    // Event starts and GOTO targets, the blocks of a listing: a bit per
    // offset, in words that a reader in order of offsets skips 64 at a time.
    std::vector<std::uint64_t> runStarts;
    std::vector<bool> walked;              // from each run start up to its GOTO
    std::vector<bool> instructionStarts;   // decoded by the walk
    std::vector<FlowFault> faults;         // in the order of the walk; one at most for each event start
};

inline bool IsRunStart(const CodeFlow& flow, std::size_t offset)
{
    return (flow.runStarts[offset / 64] >> (offset % 64) & 1) != 0;
}

// The walk of an image, built once and read by every check. The image
// holds its unit table and its programs' event pointers.
CodeFlow BuildCodeFlow(std::span<const std::uint8_t> image);

// The GOTOs of the walked code whose targets are no instruction of the code, once each
// in the order of their offsets: a target where no instruction can be
// decoded (past the end, no opcode, cut by the end), in the unit table,
// the header words or a program's event pointers, or inside walked code
// where the walk decoded no instruction (an operand byte, which the walk
// does not enter). Such an image does not list, or lists as other code
// than its source says.
std::vector<FlowJump> StrayJumps(std::span<const std::uint8_t> image, const CodeFlow& flow);

// Every instruction that the code from `starts` reaches, in or out of step
// with other code, once each in the order met: from each start along
// NextOffset until an instruction met before or one with a fault.
std::vector<ImageOffset> ReachedInstructions(std::span<const std::uint8_t> image, std::span<const ImageOffset> starts);

}  // namespace zelt
