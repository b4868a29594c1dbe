#include "code_flow.hpp"

#include <algorithm>

namespace zelt {

std::vector<ImageOffset> EventStartsOf(std::span<const std::uint8_t> image)
{
    std::vector<ImageOffset> starts;
    for (UnitId unit = 0; unit < UnitCount; ++unit)
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
            starts.push_back(EventStartOf(image, ProgramOf(image, unit), slot));
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global)
        starts.push_back(GlobalStartOf(image, global));
    return starts;
}

namespace {

// What stops a run at the instruction at `offset`, as a fault of the walk.
FlowFault FaultOf(const Instruction& instruction, std::size_t offset, ImageOffset runStart)
{
    FlowFault fault{FlowFaultKind::CodePastEnd, offset, runStart, 0};
    if (instruction.fault == InstructionFault::NoCommand) {
        fault.kind = FlowFaultKind::NoCommand;
        fault.byte = instruction.op;
    } else if (instruction.fault == InstructionFault::CutByEnd && instruction.op == GotoOpcode) {
        fault.kind = FlowFaultKind::GotoPastEnd;
    }
    return fault;
}

void AddWalked(CodeFlow& flow, std::size_t first, std::size_t last)
{
    for (std::size_t offset = first; offset <= last; ++offset) flow.walked[offset] = true;
}

// Walks the code from one event start, run by run, until it meets walked
// code or a fault.
void WalkEvent(std::span<const std::uint8_t> image, CodeFlow& flow, ImageOffset start)
{
    ImageOffset runStart = start;
    for (;;) {
        flow.runStarts[runStart / 64] |= std::uint64_t{1} << (runStart % 64);
        if (flow.walked[runStart]) return;

        std::size_t offset = runStart;
        Instruction instruction = DecodeInstruction(image, offset);
        for (;;) {
            if (instruction.fault == InstructionFault::PastEnd) {
                flow.faults.push_back(FaultOf(instruction, offset, runStart));
                return;
            }
            // A run that falls into walked code in step with its instructions
            // would follow that walk to the same GOTO, whose target has been
            // walked already: only the new bytes remain to be recorded.
            if (offset != runStart && flow.instructionStarts[offset]) {
                AddWalked(flow, runStart, offset - 1);
                return;
            }
            flow.instructionStarts[offset] = true;
            if (instruction.fault != InstructionFault::None) {
                flow.faults.push_back(FaultOf(instruction, offset, runStart));
                return;
            }
            if (instruction.op == GotoOpcode) break;
            offset += instruction.length;
            instruction = DecodeInstruction(image, offset);
        }
        AddWalked(flow, runStart, offset);
        runStart = GotoTarget(instruction);
    }
}

// By offset: the unit table, the header words and every program's event
// pointers, which hold offsets, not code.
std::vector<bool> TableBytes(std::span<const std::uint8_t> image)
{
    std::vector<bool> tables(image.size(), false);
    std::fill(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(ProgramsOffset), true);
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const std::size_t program = ProgramOf(image, unit);
        for (std::size_t at = program; at < program + 2 * static_cast<std::size_t>(EventCounts[unit]); ++at)
            tables[at] = true;
    }
    return tables;
}

}  // namespace

CodeFlow BuildCodeFlow(std::span<const std::uint8_t> image)
{
    CodeFlow flow;
    flow.eventStarts = EventStartsOf(image);
    flow.runStarts.assign(OffsetSpace / 64, 0);
    flow.walked.assign(OffsetSpace, false);
    flow.instructionStarts.assign(OffsetSpace, false);
    std::vector<ImageOffset> ordered = flow.eventStarts;
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    for (ImageOffset start : ordered) WalkEvent(image, flow, start);
    return flow;
}

std::vector<FlowJump> StrayJumps(std::span<const std::uint8_t> image, const CodeFlow& flow)
{
    const std::vector<bool> tables = TableBytes(image);
    auto stray = [&](std::size_t target) {
        if (DecodeInstruction(image, target).fault != InstructionFault::None) return true;
        return tables[target] || (flow.walked[target] && !flow.instructionStarts[target]);
    };
    // Every GOTO that the walk decoded without a fault was followed: a run
    // ends at its first GOTO and goes on at its target.
    std::vector<FlowJump> found;
    for (std::size_t offset = 0; offset < image.size(); ++offset) {
        if (image[offset] != GotoOpcode || !flow.instructionStarts[offset]) continue;
        const Instruction jump = DecodeInstruction(image, offset);
        if (jump.fault == InstructionFault::None && stray(GotoTarget(jump)))
            found.push_back({static_cast<ImageOffset>(offset), GotoTarget(jump)});
    }
    return found;
}

std::vector<ImageOffset> ReachedInstructions(std::span<const std::uint8_t> image, std::span<const ImageOffset> starts)
{
    std::vector<bool> met(OffsetSpace, false);
    std::vector<ImageOffset> reached;
    for (std::size_t offset : starts) {
        while (offset < OffsetSpace && !met[offset]) {
            const Instruction instruction = DecodeInstruction(image, offset);
            if (instruction.fault != InstructionFault::None) break;
            met[offset] = true;
            reached.push_back(static_cast<ImageOffset>(offset));
            offset = NextOffset(instruction, offset);
        }
    }
    return reached;
}

}  // namespace zelt
