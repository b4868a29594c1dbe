#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "event_scanner.hpp"
#include "fatal_error.hpp"

namespace zelt {
namespace {

// The scanner walked literally: every run is followed instruction by
// instruction to its GOTO, and the walked ranges are kept as a list of
// extents that grow but never merge with their neighbours.
struct LiteralScan {
    const std::vector<std::uint8_t>& image;
    std::vector<std::pair<std::size_t, std::size_t>> extents;
    std::set<std::size_t> references;

    bool Inside(std::size_t offset) const
    {
        for (auto [first, last] : extents) {
            if (first > offset) return false;
            if (offset <= last) return true;
        }
        return false;
    }

    void Add(std::size_t first, std::size_t last)
    {
        for (std::size_t i = 0; i < extents.size(); ++i) {
            auto& extent = extents[i];
            if (last < extent.first) {
                extents.insert(extents.begin() + static_cast<std::ptrdiff_t>(i), {first, last});
                return;
            }
            if (first <= extent.first) {
                extent = {first, std::max(extent.second, last)};
                return;
            }
            if (first <= extent.second) {
                extent.second = std::max(extent.second, last);
                return;
            }
        }
        extents.push_back({first, last});
    }

    // False where the scanner stops the run with an error.
    bool Scan(std::size_t start)
    {
        std::size_t runStart = start;
        for (;;) {
            references.insert(runStart);
            if (Inside(runStart)) return true;
            std::size_t offset = runStart;
            for (;;) {
                if (offset >= image.size() || !IsOpcode(image[offset])) return false;
                if (image[offset] == GotoOpcode) break;
                offset += InstructionLength(image[offset]);
            }
            if (offset + 3 > image.size()) return false;
            Add(runStart, offset);
            runStart = ReadWord(image, offset + 1);
        }
    }
};

// Code of mostly valid instructions whose jumps land anywhere in it, also
// in the middle of instructions, so runs overlap in and out of step.
std::vector<std::uint8_t> RandomCode(std::mt19937& random)
{
    const std::size_t size = std::uniform_int_distribution<std::size_t>(4, 300)(random);
    std::vector<std::uint8_t> image(size);
    std::uniform_int_distribution<int> byte(0, 255), opcode(0, 15), chance(0, 999);
    for (std::size_t at = 0; at < size;) {
        // The last instruction is a GOTO, so most runs end inside the code.
        const bool last = at + 3 >= size;
        const int op = last || chance(random) < 200 ? GotoOpcode : chance(random) < 3 ? byte(random) : opcode(random);
        image[at] = static_cast<std::uint8_t>(op);
        const std::size_t length = IsOpcode(static_cast<std::uint8_t>(op)) ? InstructionLength(static_cast<Opcode>(op)) : 1;
        // Operand bytes are mostly opcodes too, so that runs out of step
        // with the code usually decode.
        for (std::size_t i = 1; i < length && at + i < size; ++i)
            image[at + i] = static_cast<std::uint8_t>(chance(random) < 900 ? opcode(random) : byte(random));
        if (op == GotoOpcode && at + 2 < size) {
            const std::size_t target = chance(random) < 5 ? size : std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
            WriteWord(image, at + 1, static_cast<ImageOffset>(target));
        }
        at += length;
    }
    return image;
}

TEST(ScanEvent, AgreesWithTheLiteralWalkOnRandomCode)
{
    std::mt19937 random(278);
    int completed = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::vector<std::uint8_t> image = RandomCode(random);
        std::set<std::size_t> starts;
        for (int i = 0; i < 6; ++i) starts.insert(std::uniform_int_distribution<std::size_t>(0, image.size() - 1)(random));

        LiteralScan literal{image, {}, {}};
        bool literalOk = true;
        for (std::size_t start : starts)
            if (literalOk) literalOk = literal.Scan(start);

        ExtentList extents;
        OffsetList references;
        bool ok = true;
        try {
            for (std::size_t start : starts) ScanEvent(image, extents, references, static_cast<ImageOffset>(start));
        } catch (const ListingStopped&) {
            ok = false;
        }
        ASSERT_EQ(ok, literalOk) << "round " << round;
        if (!ok) continue;
        ++completed;
        std::set<std::size_t> found;
        for (const OffsetEntry& entry : ListEntries(references)) found.insert(entry.Offset);
        ASSERT_EQ(found, literal.references) << "round " << round;
        for (std::size_t offset = 0; offset < image.size(); ++offset)
            ASSERT_EQ(InsideExtent(extents, static_cast<ImageOffset>(offset)), literal.Inside(offset))
                << "round " << round << " offset " << offset;
    }
    EXPECT_GT(completed, 1000);  // the comparison must not only see failures
}

TEST(ScanEvent, GotoInTheLastThreeBytesIsCompleteAndCutOneIsInvalid)
{
    // WAIT 0 at 0, GOTO 0 at 2: the GOTO's operands are the last two bytes.
    const std::vector<std::uint8_t> complete = {1, 0, 3, 0, 0};
    ExtentList extents;
    OffsetList references;
    ScanEvent(complete, extents, references, 0);
    EXPECT_TRUE(InsideExtent(extents, 2));
    EXPECT_FALSE(InsideExtent(extents, 3));  // the operand bytes are not walked

    for (std::size_t cut : {3u, 4u}) {
        const std::vector<std::uint8_t> image(complete.begin(), complete.begin() + static_cast<std::ptrdiff_t>(cut));
        ExtentList e;
        OffsetList r;
        EXPECT_THROW(ScanEvent(image, e, r, 0), ListingStopped) << cut;
    }
}

}  // namespace
}  // namespace zelt
