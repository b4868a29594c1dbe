#include "event_scanner.hpp"

#include "fatal_error.hpp"

namespace zelt {

void ScanEvent(const std::vector<std::uint8_t>& image, ExtentList& extents, OffsetList& references,
               ImageOffset start)
{
    const std::size_t size = image.size();
    ImageOffset runStart = start;
    for (;;) {
        InsertOffset(references, runStart, LabelKind::Label);
        if (InsideExtent(extents, runStart)) return;

        std::size_t offset = runStart;
        for (;;) {
            if (offset >= size)
                FatalErrorAbout(InvalidInputFile, {ImageFaultKind::CodePastEnd, offset, runStart});
            // A run that falls into walked code in step with its instructions
            // would follow that walk to the same GOTO, whose target has been
            // walked already: only the new bytes remain to be recorded.
            if (offset != runStart && extents.instructionStarts[offset]) {
                AddExtent(extents, runStart, static_cast<ImageOffset>(offset - 1));
                return;
            }
            extents.instructionStarts[offset] = true;
            const std::uint8_t op = image[offset];
            if (!IsOpcode(op)) FatalErrorAbout(InvalidInputFile, {ImageFaultKind::NoCommand, offset, runStart, op});
            if (op == GotoOpcode) break;
            offset += InstructionLength(op);
        }
        if (offset + InstructionLength(GotoOpcode) > size)
            FatalErrorAbout(InvalidInputFile, {ImageFaultKind::GotoPastEnd, offset});
        AddExtent(extents, runStart, static_cast<ImageOffset>(offset));
        runStart = ReadWord(image, offset + 1);
    }
}

}  // namespace zelt
