// Pass 1: reads the whole source once, checks its sections, unit lines and
// event lines, gives every label its image offset by counting the bytes
// each line will take, and encodes the instructions of the EVENTS section
// as far as their lines tell: all but the targets of GOTOs, which may lie
// further on.
//
// Every fault is recorded as a value (assembly_fault.hpp), and the order in
// which they are recorded, laid down here once for both passes, is the one
// in which they win: zeltmake prints the first error. Pass 1 records, in the
// order of the lines, what is wrong with a line's form: a section, unit or
// event line, a label line, a duplicate label (NoteLabelUse and DefineLabel
// tell when), a command name, an image grown too large. Behind a command
// name that names no command the reading goes on, the line taking no bytes,
// as the lines behind it are read as they stand; behind any other such
// fault no mend is clear, and pass 1 stops there. Such an error wins over
// all of those below, wherever their lines stand. The output file is opened
// after a pass 1 without errors, so its errors come next. Pass 2 then
// records these, in this order:
//   1. a unit that no unit line gave a program (the source ended in the
//      UNITS section), the lowest such unit; pass 2 stops there;
//   2. a unit whose program has another number of events than the unit
//      takes, the lowest such unit;
//   3. a source without an "EVENTS:" line; pass 2 stops there;
//   4. every instruction, in the order of the lines, that cannot be
//      written: a GOTO to a name that is no label or to a label that no
//      label line defines (LabelState tells which message), or one whose
//      operands are wrong;
//   5. every event label that no label line defines, by the lowest unit
//      and slot that names it.
// So pass 1 only notes what pass 2 reports, with its line: every GOTO
// that names a target (Jump) and every instruction with wrong operands.
// The warnings of the lines lie among the faults in the order of the lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembly_fault.hpp"
#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "zeltmake.hpp"

namespace zelt {

// The event label of each slot of a program; empty slots are NoLabel.
using EventLabels = std::array<LabelNumber, EventSlotCount>;
inline constexpr EventLabels NoEventLabels = [] {
    EventLabels none{};
    none.fill(NoLabel);
    return none;
}();

// A GOTO whose target pass 2 fills in: its line, the label entry of the
// name it jumps to (none for a name with a blank, which no label has) and
// the offset of its opcode. A large source has tens of thousands: a jump
// takes few bytes.
struct Jump {
    SourceLineAt line;
    LabelNumber target = NoLabel;
    ImageOffset at = 0;
};

// A label line of the EVENTS section named as a listing names a global
// event ("Global_" and the four hexadecimal digits of its offset): the
// source's own name for the code that the game runs as that event.
struct GlobalLabel {
    std::string_view name;
    ImageOffset named = 0;  // the offset that the name gives
    ImageOffset at = 0;     // the offset that the label has now
    std::uint64_t line = 0;
    std::size_t lineStart = 0;  // where its line starts in the text
};

// What pass 1 learns and pass 2 writes into the image.
struct SourceLayout {
    LabelTable labels;
    std::array<LabelNumber, UnitCount> UnitProgramLabels = [] {
        std::array<LabelNumber, UnitCount> none{};
        none.fill(NoLabel);
        return none;
    }();
    // The event labels of every program label that event lines follow;
    // kept beside the label table, as few labels are programs.
    std::unordered_map<LabelNumber, EventLabels> programEventLabels;
    ImageOffset EventsStart = 0;     // 0 until "EVENTS:"
    std::size_t AddressCounter = 0;  // the size of the image so far
    // The image as far as the passes have written it: the instructions of
    // the EVENTS section, zeros in front of them and in place of GOTO
    // targets.
    std::vector<std::uint8_t> image;
    std::vector<Jump> jumps;  // in the order of their lines
    // The instructions whose operands are wrong, in the order of their
    // lines, which pass 2 reports among the GOTOs (item 4 above).
    std::vector<AssemblyFault> operandFaults;
    std::vector<AssemblyFault> faults;  // in the order given above
    bool failed = false;                // an error is among them
    // The offsets at which a label line of the EVENTS section starts a block.
    std::vector<bool> blockStarts;
    std::vector<GlobalLabel> globalLabels;  // in the order of their lines
    bool keepPlaces = false;  // fill `places`: a comparer shows where code stands
    SourcePlaces places;
};

inline constexpr std::string_view ParameterExpected = "Error: parameter expected.";
inline constexpr std::string_view ConflictNotResolved = "Error: a merge conflict is not resolved.";
inline constexpr std::string_view ConflictNote =
    "a merge left a conflict here: keep the lines of one side, and delete the other sides and the four marker lines "
    "<<<<<<<, |||||||, ======= and >>>>>>>";

// What reading an instruction's operands found: the message of what is
// wrong with them (empty when nothing is) and the operand it is about (empty
// where an operand is missing); else the text behind the last operand that
// the command takes, which is ignored. Views into the operands given.
// For the note on a wrong operand: which it is (from 0), its text up to
// its comma, blanks and all, or for one that is missing the text from
// where it belongs; and how that text reads as a number.
struct OperandsRead {
    std::string_view message;
    std::string_view operand;
    std::string_view ignored;
    std::size_t index = 0;
    std::string_view field;
    ParsedNumber number;
};

// Byte operands "a,b" into `bytes`.
OperandsRead TakeByteOperands(std::string_view operands, std::span<std::uint8_t> bytes);

// The event labels of a program label; all none when no event line
// followed it.
const EventLabels& EventLabelsOf(const SourceLayout& layout, LabelNumber program);

// Makes the image at least `end` bytes long, zero-filled behind its old end.
void GrowImage(SourceLayout& layout, std::size_t end);

// Every fault of the run goes through here, in the order given above.
void AddFault(SourceLayout& layout, AssemblyFault fault);

// True once an error is among the faults.
inline bool HasError(const SourceLayout& layout) { return layout.failed; }

// Records an error of the current line about `focus`, a view into its raw
// or normalised text (none: the line as a whole).
void AddLineError(SourceLayout& layout, const SourceReader& source, std::string message,
                  std::optional<std::string_view> focus);

// Reads `source` from its current position into `layout`, recording its
// faults; true when it read to the end, false when it stopped at a fault.
bool RunPass1(SourceReader& source, SourceLayout& layout);

}  // namespace zelt
