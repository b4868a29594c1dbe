// Shared vocabulary of the unit-script image and source: the layout
// constants, the name and count tables, the label maker and how names are
// compared. Every program reads these tables. The command table's copies outside the C++ (the
// README, the zeltmake manual, the grammars) are checked against it by
// zelt_command_table, which also exports it for the editors' tests.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

using ImageOffset = std::uint16_t;  // byte count from the first byte of the image
using UnitId = int;                 // 0..138
using EventSlot = int;              // 0..6
using Opcode = std::uint8_t;        // 0..15 in a valid image

inline constexpr int UnitCount = 139;
inline constexpr int EventSlotCount = 7;
inline constexpr int OpcodeCount = 16;
inline constexpr int CommandColumnCount = 3;  // generic, short, long
// The column of names that a listing writes, and that a source laid out as
// a listing takes: the long names.
inline constexpr int ListingNameColumn = 2;
inline constexpr Opcode GotoOpcode = 3;

// Regions of the image.
inline constexpr std::size_t UnitTableOffset = 0;
inline constexpr std::size_t HeaderWordsOffset = 278;
inline constexpr std::array<ImageOffset, 3> HeaderWords = {278, 110, 29};
inline constexpr std::size_t ProgramsOffset = 284;
inline constexpr std::size_t MaxImageSize = 65535;  // the largest ImageOffset
inline constexpr std::size_t GlobalAreaSize = 16;   // the global events live in the last 16 bytes
inline constexpr std::array<std::size_t, 3> GlobalEventOffsets = {0, 6, 10};

static_assert(HeaderWordsOffset == UnitTableOffset + 2 * UnitCount);
static_assert(ProgramsOffset == HeaderWordsOffset + 2 * HeaderWords.size());

// The kind of a label in the EVENTS section; when one offset plays several
// roles, the smaller kind wins.
enum class LabelKind : std::uint8_t { Global = 0, Event = 1, Label = 2 };

// Texts of the system are at most 255 characters long; a longer text keeps
// its first 255.
inline constexpr std::size_t ShortTextCapacity = 255;
std::string ShortText(std::string_view text);

// Unit names, exactly as stored (unit 117 ends in a blank).
extern const std::array<std::string_view, UnitCount> UnitNames;

constexpr int EventCountOf(UnitId unit) { return unit < 105 ? 7 : unit < 110 ? 6 : 3; }
inline constexpr auto EventCounts = [] {
    std::array<std::uint8_t, UnitCount> counts{};
    for (int unit = 0; unit < UnitCount; ++unit) counts[unit] = static_cast<std::uint8_t>(EventCountOf(unit));
    return counts;
}();

// Column 0 the generic name, column 1 the descriptive name.
inline constexpr std::array<std::array<std::string_view, 2>, EventSlotCount> EventNames = {{
    {"Event0", "AfterDie"},
    {"Event1", "Die"},
    {"Event2", "Creation"},
    {"Event3", "Move"},
    {"Event4", "Attack"},
    {"Event5", "Event5"},
    {"Event6", "Event6"},
}};

// One row per opcode: generic name, short name, long name, operand bytes.
struct CommandRow {
    std::array<std::string_view, CommandColumnCount> names;
    std::uint8_t operandCount;
};

inline constexpr std::array<CommandRow, OpcodeCount> CommandTable = {{
    {{"CMD_0", "RESET", "TASK_WAIT"}, 0},
    {{"CMD_1", "WAIT1", "WAIT"}, 1},
    {{"CMD_2", "CMD_2", "DEAD_WAIT"}, 0},
    {{"CMD_3", "GOTO", "GOTO"}, 2},
    {{"CMD_4", "SHOW", "SHOW"}, 1},
    {{"CMD_5", "WALK", "WALK"}, 1},
    {{"CMD_6", "WALK_F", "WALK_SHOW"}, 2},
    {{"CMD_7", "WAIT2", "WAIT_HSTSLW"}, 1},
    {{"CMD_8", "CMD_8", "WAIT_HST"}, 0},
    {{"CMD_9", "WAIT3", "WAIT_SLW"}, 1},
    {{"CMD_A", "SOUND", "SOUND"}, 0},
    {{"CMD_B", "SHOOT", "SHOOT"}, 0},
    {{"CMD_C", "WAIT4", "WAIT_LOAD"}, 1},
    {{"CMD_D", "FLOAT", "FLOAT"}, 1},
    {{"CMD_E", "FLOAT_A", "FLOAT_SHOW"}, 2},
    {{"CMD_F", "CMD_F", "NEUTRALIZE"}, 0},
}};

inline constexpr std::size_t CommandFieldWidth = 12;  // a name and its pad

inline constexpr auto CommandNames = [] {
    std::array<std::array<std::string_view, CommandColumnCount>, OpcodeCount> names{};
    for (int op = 0; op < OpcodeCount; ++op) names[op] = CommandTable[op].names;
    return names;
}();

inline constexpr auto OperandCounts = [] {
    std::array<std::uint8_t, OpcodeCount> counts{};
    for (int op = 0; op < OpcodeCount; ++op) counts[op] = CommandTable[op].operandCount;
    return counts;
}();

// The blanks that fill each command name up to CommandFieldWidth characters.
inline constexpr auto NamePads = [] {
    constexpr std::string_view blanks = "            ";
    static_assert(blanks.size() == CommandFieldWidth);
    std::array<std::array<std::string_view, CommandColumnCount>, OpcodeCount> pads{};
    for (int op = 0; op < OpcodeCount; ++op)
        for (int column = 0; column < CommandColumnCount; ++column)
            pads[op][column] = blanks.substr(CommandNames[op][column].size());
    return pads;
}();

static_assert(NamePads[GotoOpcode][2].size() == 8);
static_assert(NamePads[7][2].size() == 1, "the longest name leaves one blank");

constexpr bool IsOpcode(std::uint8_t byte) { return byte < OpcodeCount; }
constexpr int InstructionLength(Opcode op) { return 1 + OperandCounts[op]; }
// GOTO's operand bytes hold an offset, which a source writes as a label.
constexpr bool TakesLabel(Opcode op) { return op == GotoOpcode; }

// Little-endian words: the one place where their byte order is read and written.
inline ImageOffset ReadWord(std::span<const std::uint8_t> image, std::size_t offset)
{
    return static_cast<ImageOffset>(image[offset] | (image[offset + 1] << 8));
}
inline void WriteWord(std::span<std::uint8_t> image, std::size_t offset, ImageOffset value)
{
    image[offset] = static_cast<std::uint8_t>(value & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// What keeps the bytes at an offset from being an instruction of the image.
enum class InstructionFault : std::uint8_t {
    None,
    PastEnd,    // the offset lies at or past the end of the image
    NoCommand,  // its byte is no opcode
    CutByEnd,   // the image ends inside its operand bytes
};

// One instruction as the image holds it: an opcode byte, then as many
// operand bytes as its command takes. `op` is the first byte even where
// it is no opcode, `length` is known once it is one, and the operands only
// where there is no fault.
struct Instruction {
    InstructionFault fault = InstructionFault::None;
    std::uint8_t op = 0;
    std::uint8_t length = 0;
    std::span<const std::uint8_t> operands;
};

// The one decoder of instructions, with every check, in the order the
// readers of an image report them: the offset, the opcode, the operands.
// Inline, as the walk of the code and the listing decode almost every byte.
inline Instruction DecodeInstruction(std::span<const std::uint8_t> image, std::size_t offset)
{
    if (offset >= image.size()) return {InstructionFault::PastEnd, 0, 0, {}};
    const std::uint8_t op = image[offset];
    if (!IsOpcode(op)) return {InstructionFault::NoCommand, op, 0, {}};
    const auto length = static_cast<std::uint8_t>(InstructionLength(op));
    if (length > image.size() - offset) return {InstructionFault::CutByEnd, op, length, {}};
    return {InstructionFault::None, op, length, image.subspan(offset + 1, length - 1u)};
}

// Where a GOTO decoded without a fault leads.
inline ImageOffset GotoTarget(const Instruction& jump)
{
    assert(jump.fault == InstructionFault::None && jump.op == GotoOpcode);
    return ReadWord(jump.operands, 0);
}

// Where an image keeps a unit's program, a program's event starts and the
// global events. The words must lie inside the image: a reader checks
// that first, as it reports an image that is too short in its own way.
inline ImageOffset ProgramOf(std::span<const std::uint8_t> image, UnitId unit)
{
    const std::size_t entry = UnitTableOffset + 2 * static_cast<std::size_t>(unit);
    assert(unit >= 0 && unit < UnitCount && entry + 2 <= image.size());
    return ReadWord(image, entry);
}

inline ImageOffset EventStartOf(std::span<const std::uint8_t> image, ImageOffset program, EventSlot slot)
{
    const std::size_t pointer = program + 2 * static_cast<std::size_t>(slot);
    assert(slot >= 0 && slot < EventSlotCount && pointer + 2 <= image.size());
    return ReadWord(image, pointer);
}

// The global events lie at fixed places of the last 16 bytes.
inline ImageOffset GlobalStartOf(std::span<const std::uint8_t> image, std::size_t global)
{
    assert(global < GlobalEventOffsets.size() && image.size() >= GlobalAreaSize);
    return static_cast<ImageOffset>(image.size() - GlobalAreaSize + GlobalEventOffsets[global]);
}

// Label prefixes.
inline constexpr std::string_view ProgramPrefix = "Prog_";
constexpr std::string_view LabelPrefix(LabelKind kind)
{
    switch (kind) {
    case LabelKind::Global: return "Global_";
    case LabelKind::Event: return "Event_";
    case LabelKind::Label: break;
    }
    return "Label_";
}

// The prefix followed by the value as exactly four upper-case hex digits.
inline constexpr std::size_t LabelDigitCount = 4;
std::string MakeLabel(std::string_view prefix, ImageOffset value);
// The same label written at `to`, for output built in place; gives the end.
// Inline, as the listing writes a label for almost every third byte.
inline char* PutLabel(char* to, std::string_view prefix, ImageOffset value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    for (char c : prefix) *to++ = c;
    for (int shift = 12; shift >= 0; shift -= 4) *to++ = digits[(value >> shift) & 0xF];
    return to;
}

// Labels, section and command names and unit and event words are read in
// any case of the letters a to z; nothing else is folded.
constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal when the letters a to z are taken as A to Z.
bool SameTextNoCase(std::string_view left, std::string_view right);

}  // namespace zelt
