// Writes the comparer's pathological pair: an image whose 852 event
// pointers all lead into one chain of 32,000 instructions that closes on
// itself, and the same image with the chain's last operand changed, so
// that every event differs and each of its walks runs the whole chain.
//
//   - 139 programs, one per unit, with all of their 852 event pointers,
//     spread evenly along the chain;
//   - the chain: 31,999 one-byte SOUNDs, a WAIT whose operand is 10 in the
//     first image and 11 in the second, and a GOTO to the chain's start;
//   - the last 16 bytes hold the three global events (6, 4 and 6 bytes).
//
// Usage: make_long_chain OUTPUT CHANGED_OUTPUT
#include <cstdio>
#include <string>
#include <vector>

#include "script_defs.hpp"

namespace {

constexpr std::size_t ChainLength = 32000;  // instructions, the GOTO not counted
constexpr std::uint8_t Sound = 0x0A;
constexpr std::uint8_t Wait = 0x01;

std::vector<std::uint8_t> MakeChainImage(std::uint8_t waitOperand)
{
    std::size_t pointers = 0;
    for (zelt::UnitId unit = 0; unit < zelt::UnitCount; ++unit) pointers += zelt::EventCounts[unit];
    const std::size_t chainStart = zelt::ProgramsOffset + 2 * pointers;
    const std::size_t chainEnd = chainStart + (ChainLength - 1) + 2 + 3;
    std::vector<std::uint8_t> image(chainEnd + zelt::GlobalAreaSize);

    std::size_t program = zelt::ProgramsOffset;
    for (zelt::UnitId unit = 0; unit < zelt::UnitCount; ++unit) {
        zelt::WriteWord(image, 2 * static_cast<std::size_t>(unit), static_cast<zelt::ImageOffset>(program));
        program += 2 * zelt::EventCounts[unit];
    }
    for (std::size_t word = 0; word < zelt::HeaderWords.size(); ++word)
        zelt::WriteWord(image, zelt::HeaderWordsOffset + 2 * word, zelt::HeaderWords[word]);
    for (std::size_t pointer = 0; pointer < pointers; ++pointer)
        zelt::WriteWord(image, zelt::ProgramsOffset + 2 * pointer,
                        static_cast<zelt::ImageOffset>(chainStart + pointer * (ChainLength - 1) / pointers));

    std::size_t at = chainStart;
    for (std::size_t i = 0; i + 1 < ChainLength; ++i) image[at++] = Sound;
    image[at++] = Wait;
    image[at++] = waitOperand;
    image[at++] = zelt::GotoOpcode;
    zelt::WriteWord(image, at, static_cast<zelt::ImageOffset>(chainStart));
    at += 2;

    // WALK_SHOW 1,2; SOUND; WAIT 10, SHOOT: each then a GOTO to itself.
    const std::vector<std::vector<std::uint8_t>> globals = {{0x06, 1, 2}, {Sound}, {Wait, 10, 0x0B}};
    for (const std::vector<std::uint8_t>& code : globals) {
        const std::size_t start = at;
        for (std::uint8_t byte : code) image[at++] = byte;
        image[at++] = zelt::GotoOpcode;
        zelt::WriteWord(image, at, static_cast<zelt::ImageOffset>(start));
        at += 2;
    }
    return image;
}

bool WriteImage(const char* name, const std::vector<std::uint8_t>& image)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_long_chain OUTPUT CHANGED_OUTPUT\n");
        return 1;
    }
    for (int side = 0; side < 2; ++side) {
        if (!WriteImage(argv[1 + side], MakeChainImage(side == 0 ? 10 : 11))) {
            std::fprintf(stderr, "make_long_chain: cannot write %s\n", argv[1 + side]);
            return 1;
        }
    }
    return 0;
}
