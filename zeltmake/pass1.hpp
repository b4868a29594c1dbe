// Pass 1: reads the whole source once, checks its sections, unit lines and
// event lines, gives every label its image offset by counting the bytes
// each line will take, and encodes the instructions of the EVENTS section
// as far as their lines tell: all but the targets of GOTOs, which may lie
// further on.
//
// Which error a source with several gets is laid down here, once for both
// passes. Pass 1 stops at the first line whose form is wrong: a section,
// unit or event line, a label line, a duplicate label (NoteLabelUse and
// DefineLabel tell when), a command name, an image grown too large. Such
// an error wins over all of those below, wherever their lines stand. The
// output file is opened after pass 1, so its errors come next. Pass 2 then
// stops at the first of these, in this order:
//   1. a unit that no unit line gave a program (the source ended in the
//      UNITS section), the lowest such unit;
//   2. a unit whose program has another number of events than the unit
//      takes, the lowest such unit;
//   3. a source without an "EVENTS:" line;
//   4. the first instruction, in the order of the lines, that cannot be
//      written: a GOTO to a name that is no label or to a label that no
//      label line defines (LabelState tells which message), or one whose
//      operands are wrong;
//   5. an event label that no label line defines, of the lowest unit and
//      slot.
// So pass 1 only notes what pass 2 reports, with its line: every GOTO
// that names a target (Jump) and the first instruction with wrong
// operands (Fault).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "label_table.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "source_place.hpp"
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

// The first instruction whose operands are wrong, which pass 2 reports in
// the order given above. The operand it is about is kept as its place in
// the normalised line, which pass 2 reads again.
struct Fault {
    std::size_t at = 0;
    std::string_view message;
    SourceLineAt line;
    std::size_t operandStart = 0;
    std::size_t operandLength = 0;
};

// A label line of the EVENTS section named as a listing names a global
// event ("Global_" and the four hexadecimal digits of its offset): the
// source's own name for the code that the game runs as that event.
struct GlobalLabel {
    std::string_view name;
    ImageOffset named = 0;  // the offset that the name gives
    ImageOffset at = 0;     // the offset that the label has now
    std::uint64_t line = 0;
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
    std::optional<Fault> firstFault;
    // The offsets at which a label line of the EVENTS section starts a block.
    std::vector<bool> blockStarts;
    std::vector<GlobalLabel> globalLabels;  // in the order of their lines
    std::vector<AssemblyWarning> warnings;  // of the lines, in their order
    bool keepPlaces = false;  // fill `places`: a comparer shows where code stands
    SourcePlaces places;
};

inline constexpr std::string_view ParameterExpected = "Error: parameter expected.";

// What reading an instruction's operands found: the message of what is
// wrong with them (empty when nothing is) and the operand it is about (empty
// where an operand is missing); else the text behind the last operand that
// the command takes, which is ignored. Views into the operands given.
struct OperandsRead {
    std::string_view message;
    std::string_view operand;
    std::string_view ignored;
};

// Byte operands "a,b" into `bytes`.
OperandsRead TakeByteOperands(std::string_view operands, std::span<std::uint8_t> bytes);

// The event labels of a program label; all none when no event line
// followed it.
const EventLabels& EventLabelsOf(const SourceLayout& layout, LabelNumber program);

// Makes the image at least `end` bytes long, zero-filled behind its old end.
void GrowImage(SourceLayout& layout, std::size_t end);

// Reads `source` from its current position to its end into `layout`; stops
// the run on the first error.
void RunPass1(SourceReader& source, SourceLayout& layout);

}  // namespace zelt
