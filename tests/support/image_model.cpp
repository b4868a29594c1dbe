/*
 * Reads script images byte by byte, without the lister or the assembler, to judge and describe
 * them, and makes random ones to test with. FindEventStarts collects the places where code begins;
 * IsWellFormedImage and DescribeImage both start from its result and follow NextOf, which gives
 * one successor per instruction, until they meet code already seen. The generator works the other
 * way round: it lays out tables and code first and fills in event starts and jump targets last,
 * when all instruction boundaries are known.
 */
#include "image_model.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "script_defs.hpp"

namespace zelt {

namespace {

// The event starts in the order in which DescribeImage visits them: each
// unit's program slots, then the three global events. Empty when the unit
// table or a program lies outside the image.
struct EventStarts {
    std::array<ImageOffset, UnitCount> programs{};
    // Offsets as the image gives them, not compared with its size here; both users put them
    // through DecodesAt before decoding.
    std::vector<std::size_t> starts;
    // Set last, so every early return of FindEventStarts leaves it false and the lists only partly
    // filled.
    bool complete = false;
};

EventStarts FindEventStarts(const std::vector<std::uint8_t>& image)
{
    EventStarts found;
    const std::size_t size = image.size();
    if (size < ProgramsOffset) return found;
    std::map<ImageOffset, int> countOfProgram;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const ImageOffset program = ReadWord(image, 2 * static_cast<std::size_t>(unit));
        found.programs[unit] = program;
        if (program + 2 * static_cast<std::size_t>(EventCounts[unit]) > size) return found;
        // Units that share a program must agree on its size.
        if (countOfProgram.emplace(program, EventCounts[unit]).first->second != EventCounts[unit]) return found;
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
            found.starts.push_back(ReadWord(image, program + 2 * static_cast<std::size_t>(slot)));
    }
    // These starts lie at fixed distances from the end of the image, so no word is read for them.
    for (std::size_t offset : GlobalEventOffsets) found.starts.push_back(size - GlobalAreaSize + offset);
    found.complete = true;
    return found;
}

// The instruction that starts at `offset` and lies wholly in the image.
bool DecodesAt(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    return offset < image.size() && IsOpcode(image[offset]) &&
           offset + InstructionLength(image[offset]) <= image.size();
}

void Append(std::string& text, std::string_view separator, std::size_t number)
{
    text += separator;
    text += std::to_string(number);
}

// The instruction must have passed DecodesAt, since a GOTO's target is read from the two bytes
// after its opcode.
std::size_t NextOf(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    const Opcode op = image[offset];
    return op == GotoOpcode ? ReadWord(image, offset + 1) : offset + InstructionLength(op);
}

}  // namespace

bool IsWellFormedImage(const std::vector<std::uint8_t>& image)
{
    const EventStarts events = FindEventStarts(image);
    if (!events.complete || image.size() > MaxImageSize) return false;
    // One flag per byte: `starts` marks the first byte of an instruction that was reached,
    // `covered` all of its bytes.
    std::vector<bool> starts(image.size()), covered(image.size());
    std::vector<std::size_t> pending(events.starts);
    while (!pending.empty()) {
        std::size_t offset = pending.back();
        pending.pop_back();
        // An offset outside the image must enter the loop too, so that DecodesAt can reject it.
        // The walk ends because each turn marks a new start, and what follows a marked one has
        // been walked already.
        while (offset >= image.size() || !starts[offset]) {
            if (!DecodesAt(image, offset)) return false;
            starts[offset] = true;
            for (int i = 0; i < InstructionLength(image[offset]); ++i) covered[offset + i] = true;
            offset = NextOf(image, offset);
        }
    }
    for (std::size_t offset = 0; offset < image.size(); ++offset) {
        if (!starts[offset]) continue;
        // Two runs may share instructions but not overlap out of step: a start inside another
        // instruction's bytes means that the same bytes are read in two ways, which a listing
        // cannot show.
        for (int i = 1; i < InstructionLength(image[offset]); ++i)
            if (starts[offset + i]) return false;
    }
    return std::all_of(covered.end() - GlobalAreaSize, covered.end(), [](bool b) { return b; });
}

std::string DescribeImage(const std::vector<std::uint8_t>& image)
{
    const EventStarts events = FindEventStarts(image);
    if (!events.complete) return "incomplete";

    std::map<std::size_t, std::size_t> ids;  // instruction offset -> number in visiting order
    std::vector<std::size_t> order;
    // Gives an offset its number on first sight and queues it in `order`. Offsets met as 300, 520,
    // 300 get the numbers 0, 1, 0, so the text depends on the visiting order and not on the
    // layout.
    auto idOf = [&](std::size_t offset) {
        auto [at, added] = ids.emplace(offset, ids.size());
        if (added) order.push_back(offset);
        return at->second;
    };
    std::string text;
    std::map<ImageOffset, std::size_t> programIds;
    // Runs through events.starts in step with the loops below, which must visit the slots in the
    // order in which FindEventStarts stored them.
    std::size_t next = 0;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        // Programs are numbered by the first unit that uses them, so the text shows which units
        // share one without giving its offset.
        auto [program, added] = programIds.emplace(events.programs[unit], programIds.size());
        Append(text, "U", unit);
        Append(text, " P", program->second);
        text += ":";
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot) Append(text, " ", idOf(events.starts[next++]));
        text += "\n";
    }
    text += "G:";
    for (; next < events.starts.size(); ++next) Append(text, " ", idOf(events.starts[next]));
    text += "\n";
    // idOf appends to `order` while this loop runs, so it goes on until no new instruction turns
    // up. That is also why the offset is copied out: a reference could dangle after an append.
    for (std::size_t id = 0; id < order.size(); ++id) {
        const std::size_t offset = order[id];
        if (!DecodesAt(image, offset)) return text + "undecodable";
        const Opcode op = image[offset];
        Append(text, "", id);
        Append(text, ": ", op);
        // A GOTO's operand is an offset and would differ between layouts; its target appears only
        // as the number after the arrow.
        if (op != GotoOpcode)
            for (int i = 1; i < InstructionLength(op); ++i) Append(text, " ", image[offset + i]);
        Append(text, " -> ", idOf(NextOf(image, offset)));
        text += "\n";
    }
    return text;
}

namespace {

// A number from 0 to count - 1; `count` must be at least 1.
std::size_t Pick(std::mt19937& random, std::size_t count)
{
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

Opcode PickPlainOpcode(std::mt19937& random)
{
    // Draws from one value fewer than there are opcodes and moves those from GotoOpcode on up by
    // one. With GOTO at n, a draw of n - 1 stays and a draw of n becomes n + 1, so the rest stay
    // equally likely.
    Opcode op = static_cast<Opcode>(Pick(random, OpcodeCount - 1));
    return op >= GotoOpcode ? static_cast<Opcode>(op + 1) : op;
}

Opcode PickOpcodeOfLength(std::mt19937& random, int length)
{
    // Draws until the length fits, so a plain opcode of that length must exist; Fill asks for 1, 2
    // or 3.
    for (;;) {
        Opcode op = PickPlainOpcode(random);
        if (InstructionLength(op) == length) return op;
    }
}

struct CodeWriter {
    std::vector<std::uint8_t>& image;
    std::vector<std::size_t> boundaries;  // every instruction start laid so far
    std::vector<std::size_t> gotos;       // offsets of GOTOs whose targets are still open

    void Instruction(std::mt19937& random, Opcode op)
    {
        boundaries.push_back(image.size());
        image.push_back(op);
        for (int i = 1; i < InstructionLength(op); ++i) image.push_back(static_cast<std::uint8_t>(Pick(random, 256)));
    }
    void Goto()
    {
        boundaries.push_back(image.size());
        gotos.push_back(image.size());
        // The target stays zero until all boundaries are known, so that a GOTO can also lead
        // forward.
        image.insert(image.end(), {GotoOpcode, 0, 0});
    }
    // Plain instructions of exactly `bytes` bytes.
    void Fill(std::mt19937& random, int bytes)
    {
        while (bytes > 0) {
            // Never longer than what is left, so the sum comes out exact: 3 bytes may become 3, 1
            // + 2, 2 + 1 or 1 + 1 + 1.
            int length = static_cast<int>(1 + Pick(random, static_cast<std::size_t>(std::min(bytes, 3))));
            Instruction(random, PickOpcodeOfLength(random, length));
            bytes -= length;
        }
    }
};

}  // namespace

std::vector<std::uint8_t> GenerateWellFormedImage(std::mt19937& random)
{
    // Units of one event count share programs at random; every program is used.
    std::array<std::size_t, UnitCount> programOfUnit{};
    std::vector<int> programCounts;  // event count of each program
    // First and last unit of each group with one event count. Sharing stays within a group because
    // FindEventStarts refuses a program used with two different counts.
    const std::array<std::pair<UnitId, UnitId>, 3> groups = {{{0, 104}, {105, 109}, {110, 138}}};
    for (auto [first, last] : groups) {
        const std::size_t base = programCounts.size();
        // Half of the time at most 3 programs, which forces much sharing in the large groups;
        // otherwise up to one for each unit.
        const std::size_t programs = 1 + Pick(random, Pick(random, 2) == 0 ? 3 : static_cast<std::size_t>(last - first + 1));
        for (std::size_t p = 0; p < programs; ++p) programCounts.push_back(EventCountOf(first));
        // The first units take one program each, so none is left unused; the others pick any. With
        // 2 programs, the group's first two units get one each and its third picks between them.
        for (UnitId unit = first; unit <= last; ++unit)
            programOfUnit[unit] = base + (static_cast<std::size_t>(unit - first) < programs
                                              ? static_cast<std::size_t>(unit - first)
                                              : Pick(random, programs));
    }
    std::vector<std::size_t> order(programCounts.size());
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    // Shuffled so that the programs do not lie in the order of the units.
    std::shuffle(order.begin(), order.end(), random);

    std::vector<std::uint8_t> image(ProgramsOffset);
    std::vector<std::size_t> programOffsets(programCounts.size());
    for (std::size_t p : order) {
        programOffsets[p] = image.size();
        image.resize(image.size() + 2 * static_cast<std::size_t>(programCounts[p]));
    }
    for (UnitId unit = 0; unit < UnitCount; ++unit)
        WriteWord(image, 2 * static_cast<std::size_t>(unit), static_cast<ImageOffset>(programOffsets[programOfUnit[unit]]));
    for (std::size_t i = 0; i < HeaderWords.size(); ++i) WriteWord(image, HeaderWordsOffset + 2 * i, HeaderWords[i]);

    CodeWriter code{image, {}, {}};
    const std::size_t runs = 1 + Pick(random, 40);
    for (std::size_t run = 0; run < runs; ++run) {
        const std::size_t length = Pick(random, 8);
        for (std::size_t i = 0; i < length; ++i) code.Instruction(random, PickPlainOpcode(random));
        code.Goto();
    }
    // The global events: 6, 4 and 6 bytes, each ending in a GOTO.
    for (int body : {3, 1, 3}) {
        // With the 3 bytes of the GOTO, the bodies 3, 1 and 3 give 6 + 4 + 6 = 16 bytes. Nothing
        // may be appended after them, as the global events are found from the end of the image.
        code.Fill(random, body);
        code.Goto();
    }

    // Any boundary will do, a later one or the GOTO itself included; each run of code ends in a
    // GOTO, so no walk leaves the image.
    for (std::size_t at : code.gotos)
        WriteWord(image, at + 1, static_cast<ImageOffset>(code.boundaries[Pick(random, code.boundaries.size())]));
    for (std::size_t p = 0; p < programCounts.size(); ++p)
        for (int slot = 0; slot < programCounts[p]; ++slot)
            WriteWord(image, programOffsets[p] + 2 * static_cast<std::size_t>(slot),
                      static_cast<ImageOffset>(code.boundaries[Pick(random, code.boundaries.size())]));
    return image;
}

}  // namespace zelt
