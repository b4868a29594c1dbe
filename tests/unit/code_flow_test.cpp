#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "code_flow.hpp"

namespace zelt {
namespace {

// The walk done literally: every run is followed instruction by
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

    // False where the walk stops the run with a fault.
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

// An image whose every unit runs one program at ProgramsOffset, of seven
// event pointers to random places of the code behind it, which holds
// mostly valid instructions whose jumps land anywhere in it, also in the
// middle of instructions, so runs overlap in and out of step.
constexpr std::size_t CodeStart = ProgramsOffset + 2 * EventSlotCount;

std::vector<std::uint8_t> RandomImage(std::mt19937& random)
{
    const std::size_t size = CodeStart + std::uniform_int_distribution<std::size_t>(20, 300)(random);
    std::vector<std::uint8_t> image(size);
    std::uniform_int_distribution<int> byte(0, 255), opcode(0, 15), chance(0, 999);
    std::uniform_int_distribution<std::size_t> inCode(CodeStart, size - 1);
    for (UnitId unit = 0; unit < UnitCount; ++unit) WriteWord(image, 2 * static_cast<std::size_t>(unit), ProgramsOffset);
    for (EventSlot slot = 0; slot < EventSlotCount; ++slot)
        WriteWord(image, ProgramsOffset + 2 * static_cast<std::size_t>(slot), static_cast<ImageOffset>(inCode(random)));
    for (std::size_t at = CodeStart; at < size;) {
        // The last instruction is a GOTO, so most runs end inside the code.
        const bool last = at + 3 >= size;
        const int op = last || chance(random) < 200 ? GotoOpcode : chance(random) < 3 ? byte(random) : opcode(random);
        image[at] = static_cast<std::uint8_t>(op);
        const std::size_t length = IsOpcode(static_cast<std::uint8_t>(op)) ? InstructionLength(static_cast<Opcode>(op)) : 1;
        // Operand bytes are mostly opcodes too, so that runs out of step
        // with the code usually decode.
        for (std::size_t i = 1; i < length && at + i < size; ++i)
            image[at + i] = static_cast<std::uint8_t>(chance(random) < 900 ? opcode(random) : byte(random));
        if (op == GotoOpcode && at + 2 < size)
            WriteWord(image, at + 1, static_cast<ImageOffset>(chance(random) < 5 ? size : inCode(random)));
        at += length;
    }
    return image;
}

TEST(CodeFlow, AgreesWithTheLiteralWalkOnRandomCode)
{
    std::mt19937 random(278);
    int completed = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::vector<std::uint8_t> image = RandomImage(random);
        const std::vector<ImageOffset> eventStarts = EventStartsOf(image);
        const std::set<std::size_t> starts(eventStarts.begin(), eventStarts.end());

        LiteralScan literal{image, {}, {}};
        bool literalOk = true;
        for (std::size_t start : starts)
            if (literalOk) literalOk = literal.Scan(start);

        const CodeFlow flow = BuildCodeFlow(image);
        const bool ok = flow.faults.empty();
        ASSERT_EQ(ok, literalOk) << "round " << round;
        if (!ok) continue;
        ++completed;
        std::set<std::size_t> found;
        for (std::size_t offset = 0; offset < OffsetSpace; ++offset)
            if (IsRunStart(flow, offset)) found.insert(offset);
        ASSERT_EQ(found, literal.references) << "round " << round;
        for (std::size_t offset = 0; offset < image.size(); ++offset)
            ASSERT_EQ(flow.walked[offset], literal.Inside(offset)) << "round " << round << " offset " << offset;
    }
    EXPECT_GT(completed, 200);  // the comparison must not only see failures
}

// An image of one program for every unit, whose seven events all start at
// CodeStart, with `code` there and then the 16 bytes of the global events,
// in step: WAIT 0 six times, TASK_WAIT and a GOTO to CodeStart.
std::vector<std::uint8_t> ImageWithCode(const std::vector<std::uint8_t>& code)
{
    std::vector<std::uint8_t> image(CodeStart);
    for (UnitId unit = 0; unit < UnitCount; ++unit) WriteWord(image, 2 * static_cast<std::size_t>(unit), ProgramsOffset);
    for (EventSlot slot = 0; slot < EventSlotCount; ++slot)
        WriteWord(image, ProgramsOffset + 2 * static_cast<std::size_t>(slot), CodeStart);
    image.insert(image.end(), code.begin(), code.end());
    for (int i = 0; i < 6; ++i) image.insert(image.end(), {1, 0});
    image.insert(image.end(), {0, GotoOpcode, CodeStart & 0xFF, CodeStart >> 8});
    return image;
}

TEST(CodeFlow, GotoInTheLastThreeBytesIsCompleteAndCutOneIsInvalid)
{
    const std::vector<std::uint8_t> complete = ImageWithCode({});
    const CodeFlow flow = BuildCodeFlow(complete);
    ASSERT_TRUE(flow.faults.empty());
    EXPECT_TRUE(flow.walked[complete.size() - 3]);
    EXPECT_FALSE(flow.walked[complete.size() - 2]);  // the operand bytes are not walked

    for (std::size_t cut : {1u, 2u}) {
        const std::vector<std::uint8_t> image(complete.begin(), complete.end() - static_cast<std::ptrdiff_t>(cut));
        const CodeFlow cutFlow = BuildCodeFlow(image);
        // The global events move with the end, so other faults may come first.
        const auto cutGoto = std::find_if(cutFlow.faults.begin(), cutFlow.faults.end(), [&](const FlowFault& fault) {
            return fault.kind == FlowFaultKind::GotoPastEnd && fault.at == image.size() + cut - 3;
        });
        EXPECT_NE(cutGoto, cutFlow.faults.end()) << cut;
    }
}

// The code at CodeStart: WALK_SHOW 1,2, then a GOTO to `target`.
struct StrayCase {
    const char* what;
    std::size_t target;
    bool stray;
    bool lists;
};

TEST(CodeFlow, StrayJumpsAreThoseWhoseTargetIsNoInstruction)
{
    constexpr std::size_t Jump = CodeStart + 3;
    const StrayCase cases[] = {
        {"an instruction", CodeStart, false, true},
        {"its own GOTO", Jump, false, true},
        {"the code of the global events", Jump + 3, false, true},
        {"the unit table", 2, true, false},
        {"a program's event pointers", ProgramsOffset, true, false},
        {"an operand byte", CodeStart + 1, true, true},
        {"a GOTO's operand byte", Jump + 1, true, false},
        {"past the end", 0xFFF0, true, false},
    };
    for (const StrayCase& c : cases) {
        const std::vector<std::uint8_t> image = ImageWithCode(
            {6, 1, 2, GotoOpcode, static_cast<std::uint8_t>(c.target & 0xFF), static_cast<std::uint8_t>(c.target >> 8)});
        const CodeFlow flow = BuildCodeFlow(image);
        const std::vector<FlowJump> stray = StrayJumps(image, flow);
        EXPECT_EQ(flow.faults.empty(), c.lists) << c.what;
        if (!c.stray) {
            EXPECT_TRUE(stray.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(stray.size(), 1u) << c.what;
        EXPECT_EQ(stray[0].at, Jump) << c.what;
        EXPECT_EQ(stray[0].target, c.target) << c.what;
    }
}

}  // namespace
}  // namespace zelt
