// Writes the two sides of zeltmerge's worst case from a base image: every
// event changed on both sides. Ours changes every event's first
// instruction (another one-byte command, or its first operand plus one);
// theirs either changes each again otherwise, so that every event is a
// conflict, or changes the last instruction of the code that the events
// go on to, so that an image whose events all run into one long chain
// (make_long_chain) has every event merged step by step over its walk.
//
// Usage: make_merge_sides BASE OURS THEIRS_APART THEIRS_SAME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "code_flow.hpp"
#include "script_defs.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool IsPlainOneByte(std::uint8_t byte)
{
    return zelt::IsOpcode(byte) && byte != zelt::GotoOpcode && zelt::OperandCounts[byte] == 0;
}

// The instruction at `at` changed `steps` times: a one-byte command into
// the next such command, another into its first operand plus one; false
// for a GOTO, which is left as it is.
bool Change(Bytes& image, std::size_t at, int steps)
{
    const std::uint8_t op = image[at];
    if (!zelt::IsOpcode(op) || op == zelt::GotoOpcode) return false;
    if (zelt::OperandCounts[op] > 0) {
        image[at + 1] = static_cast<std::uint8_t>(image[at + 1] + steps);
        return true;
    }
    std::uint8_t other = op;
    for (int taken = 0; taken < steps;) {
        other = static_cast<std::uint8_t>((other + 1) % zelt::OpcodeCount);
        if (IsPlainOneByte(other)) ++taken;
    }
    image[at] = other;
    return true;
}

bool Write(const char* name, const Bytes& bytes)
{
    std::ofstream file(name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_merge_sides BASE OURS THEIRS_APART THEIRS_SAME\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const Bytes base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes ours = base, apart = base, same = base;
    const std::vector<zelt::ImageOffset> starts = zelt::EventStartsOf(base);
    std::vector<bool> isStart(base.size(), false);
    for (const zelt::ImageOffset start : starts) {
        if (isStart[start]) continue;  // several events start at one place
        isStart[start] = true;
        Change(ours, start, 1);
        Change(same, start, 2);
    }
    // The last instruction of the walked code, in front of the global
    // events, that no event starts at.
    const zelt::CodeFlow flow = zelt::BuildCodeFlow(base);
    for (std::size_t at = base.size() - zelt::GlobalAreaSize; at-- > 0;)
        if (flow.instructionStarts[at] && !isStart[at] && Change(apart, at, 1)) break;
    return Write(argv[2], ours) && Write(argv[3], apart) && Write(argv[4], same) ? 0 : 1;
}
