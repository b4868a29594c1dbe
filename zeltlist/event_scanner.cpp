#include "event_scanner.hpp"

#include "fatal_error.hpp"

namespace zelt {

namespace {

// What stops a run at the instruction at `offset`: a run that reaches the
// end of the image, also inside the operands of a command that is no GOTO,
// goes past it; a GOTO cut by the end has no target.
[[noreturn]] void StopRun(const Instruction& instruction, std::size_t offset, ImageOffset runStart)
{
    switch (instruction.fault) {
    case InstructionFault::NoCommand:
        FatalErrorAbout(InvalidInputFile, {ImageFaultKind::NoCommand, offset, runStart, instruction.op});
    case InstructionFault::CutByEnd:
        if (instruction.op == GotoOpcode) FatalErrorAbout(InvalidInputFile, {ImageFaultKind::GotoPastEnd, offset});
        break;
    case InstructionFault::None:
    case InstructionFault::PastEnd: break;
    }
    FatalErrorAbout(InvalidInputFile, {ImageFaultKind::CodePastEnd, offset, runStart});
}

}  // namespace

void ScanEvent(const std::vector<std::uint8_t>& image, ExtentList& extents, OffsetList& references,
               ImageOffset start)
{
    ImageOffset runStart = start;
    for (;;) {
        InsertOffset(references, runStart, LabelKind::Label);
        if (InsideExtent(extents, runStart)) return;

        std::size_t offset = runStart;
        Instruction instruction = DecodeInstruction(image, offset);
        for (;;) {
            if (instruction.fault == InstructionFault::PastEnd) StopRun(instruction, offset, runStart);
            // A run that falls into walked code in step with its instructions
            // would follow that walk to the same GOTO, whose target has been
            // walked already: only the new bytes remain to be recorded.
            if (offset != runStart && extents.instructionStarts[offset]) {
                AddExtent(extents, runStart, static_cast<ImageOffset>(offset - 1));
                return;
            }
            extents.instructionStarts[offset] = true;
            if (instruction.fault != InstructionFault::None) StopRun(instruction, offset, runStart);
            if (instruction.op == GotoOpcode) break;
            offset += instruction.length;
            instruction = DecodeInstruction(image, offset);
        }
        AddExtent(extents, runStart, static_cast<ImageOffset>(offset));
        runStart = GotoTarget(instruction);
    }
}

}  // namespace zelt
