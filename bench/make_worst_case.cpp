// Writes a valid script image of a given size that carries about as many
// labels as an image of that size can: every one of its bytes of code is
// listed, and about every third byte starts a labelled block.
//
//   - 139 programs, one per unit, with all of their 852 event pointers;
//   - each pointer names a one-byte instruction of its own, so every such
//     instruction is an event start and a block of its own;
//   - the rest of the code is a chain of runs, each a GOTO to the GOTO of the
//     next run; the last one closes the chain on the first. The event starts
//     stand, spread evenly, in front of these GOTOs, so between two labels of
//     the chain lie many one-byte instructions in the large images;
//   - the last 16 bytes hold the three global events (6, 4 and 6 bytes).
//
// The image is laid out the way the assembler lays out a listing, so its
// listing assembles back into the same bytes.
//
// Usage: make_worst_case SIZE OUTPUT
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "script_defs.hpp"

namespace {

using zelt::ImageOffset;

// The opcodes without operand bytes, other than GOTO, in ascending order.
constexpr auto OneByteOpcodes = [] {
    std::array<zelt::Opcode, zelt::OpcodeCount> ops{};
    std::size_t count = 0;
    for (int op = 0; op < zelt::OpcodeCount; ++op)
        if (op != zelt::GotoOpcode && zelt::OperandCounts[op] == 0) ops[count++] = static_cast<zelt::Opcode>(op);
    return ops;
}();
constexpr std::size_t OneByteOpcodeCount = [] {
    std::size_t count = 0;
    for (int op = 0; op < zelt::OpcodeCount; ++op)
        if (op != zelt::GotoOpcode && zelt::OperandCounts[op] == 0) ++count;
    return count;
}();

constexpr std::size_t GotoLength = zelt::InstructionLength(zelt::GotoOpcode);

struct ImageWriter {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

void PutOneByte(ImageWriter& image, std::size_t serial)
{
    image.bytes[image.at++] = OneByteOpcodes[serial % OneByteOpcodeCount];
}

void PutGoto(ImageWriter& image, std::size_t target)
{
    image.bytes[image.at] = zelt::GotoOpcode;
    zelt::WriteWord(image.bytes, image.at + 1, static_cast<ImageOffset>(target));
    image.at += GotoLength;
}

std::size_t EventPointerCount()
{
    std::size_t count = 0;
    for (zelt::UnitId unit = 0; unit < zelt::UnitCount; ++unit) count += zelt::EventCounts[unit];
    return count;
}

// Fills the image, or gives false when `size` leaves no room for the chain.
bool MakeWorstCase(std::size_t size, std::vector<std::uint8_t>& result)
{
    const std::size_t pointers = EventPointerCount();
    const std::size_t codeStart = zelt::ProgramsOffset + 2 * pointers;
    if (size > zelt::MaxImageSize || size < codeStart + pointers + GotoLength + zelt::GlobalAreaSize) return false;

    const std::size_t globalArea = size - zelt::GlobalAreaSize;
    const std::size_t chainBytes = globalArea - codeStart - pointers;
    const std::size_t runs = chainBytes / GotoLength;
    // Unlabelled one-byte instructions behind the first event start, so the
    // image has exactly `size` bytes.
    const std::size_t spare = chainBytes % GotoLength;

    ImageWriter image{std::vector<std::uint8_t>(size), 0};

    // Unit table: unit u's program directly behind unit u-1's.
    std::size_t program = zelt::ProgramsOffset;
    for (zelt::UnitId unit = 0; unit < zelt::UnitCount; ++unit) {
        zelt::WriteWord(image.bytes, zelt::UnitTableOffset + 2 * static_cast<std::size_t>(unit),
                        static_cast<ImageOffset>(program));
        program += 2 * zelt::EventCounts[unit];
    }
    for (std::size_t word = 0; word < zelt::HeaderWords.size(); ++word)
        zelt::WriteWord(image.bytes, zelt::HeaderWordsOffset + 2 * word, zelt::HeaderWords[word]);

    // Code: before the GOTO of run r stand the event starts numbered from
    // pointers * r / runs up to pointers * (r + 1) / runs.
    std::vector<std::size_t> eventStarts;
    std::vector<std::size_t> gotos;
    image.at = codeStart;
    for (std::size_t run = 0; run < runs; ++run) {
        const std::size_t last = pointers * (run + 1) / runs;
        for (std::size_t event = eventStarts.size(); event < last; ++event) {
            eventStarts.push_back(image.at);
            PutOneByte(image, event);
            if (event == 0)
                for (std::size_t extra = 0; extra < spare; ++extra) PutOneByte(image, extra + 1);
        }
        gotos.push_back(image.at);
        image.at += GotoLength;
    }
    for (std::size_t run = 0; run < runs; ++run) {
        image.at = gotos[run];
        PutGoto(image, gotos[(run + 1) % runs]);
    }

    // Programs: the event pointers in the order of the event starts.
    for (std::size_t pointer = 0; pointer < pointers; ++pointer)
        zelt::WriteWord(image.bytes, zelt::ProgramsOffset + 2 * pointer, static_cast<ImageOffset>(eventStarts[pointer]));

    // Global events: one-byte instructions filling each piece up to its GOTO.
    for (std::size_t global = 0; global < zelt::GlobalEventOffsets.size(); ++global) {
        const std::size_t start = globalArea + zelt::GlobalEventOffsets[global];
        const std::size_t end = global + 1 < zelt::GlobalEventOffsets.size()
                                    ? globalArea + zelt::GlobalEventOffsets[global + 1]
                                    : size;
        image.at = start;
        while (image.at + GotoLength < end) PutOneByte(image, image.at);
        PutGoto(image, gotos[0]);
    }

    result = std::move(image.bytes);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_worst_case SIZE OUTPUT\n");
        return 1;
    }
    char* end = nullptr;
    const unsigned long size = std::strtoul(argv[1], &end, 10);
    std::vector<std::uint8_t> image;
    if (end == argv[1] || *end != '\0' || !MakeWorstCase(size, image)) {
        std::fprintf(stderr, "make_worst_case: no worst case of %s bytes (sizes up to %zu)\n", argv[1],
                     zelt::MaxImageSize);
        return 1;
    }
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_worst_case: cannot create %s\n", argv[2]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_worst_case: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
