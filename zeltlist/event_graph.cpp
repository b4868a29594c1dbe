#include "event_graph.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "code_flow.hpp"
#include "event_flow.hpp"
#include "script_defs.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

// A number of decimal digits, with an optional letter before it ("U3",
// "E0"); none for any other word.
std::optional<int> NumberOf(std::string_view word, char letter)
{
    if (!word.empty() && (word[0] == letter || word[0] == letter + ('a' - 'A'))) word.remove_prefix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return number;
}

// An event by its number ("E1", "1") or by the name that the listing and
// the graphs give it ("Die"), in any case; none for any other word.
std::optional<int> SlotOf(std::string_view word)
{
    if (const std::optional<int> slot = NumberOf(word, 'E')) return slot;
    for (int slot = 0; slot < EventSlotCount; ++slot)
        if (SameTextNoCase(word, EventNames[static_cast<std::size_t>(slot)][1])) return slot;
    return std::nullopt;
}

// The unit and event a command line names, or the message on what it
// names that does not exist.
struct GraphWords {
    GraphChoice choice;
    std::string fault;
};

GraphWords ChoiceOf(std::span<const std::string> words)
{
    GraphWords read;
    if (words.empty()) return read;
    const std::optional<int> unit = NumberOf(words[0], 'U');
    if (!unit || *unit < 0 || *unit >= UnitCount) {
        read.fault = "Error: There is no unit \"" + words[0] + "\": the units are 0 to " + std::to_string(UnitCount - 1) + ".";
        return read;
    }
    read.choice.unit = unit;
    if (words.size() < 2) return read;
    const int count = EventCounts[static_cast<std::size_t>(*unit)];
    const std::optional<int> slot = SlotOf(words[1]);
    if (!slot || *slot < 0 || *slot >= count) {
        read.fault = "Error: Unit " + std::to_string(*unit) + " has no event \"" + words[1] + "\": its events are E0 to E" +
                     std::to_string(count - 1) + ".";
        return read;
    }
    read.choice.slot = slot;
    return read;
}

// An instruction as the listing writes it, without the tab before it and
// the blanks after a command that takes no operand; a GOTO with its
// target's label.
std::string InstructionText(const Instruction& instruction, const std::vector<std::string>& labelAt)
{
    std::string text;
    AppendListedInstruction(text, instruction.op, instruction.operands);
    if (instruction.op == GotoOpcode) text += labelAt[GotoTarget(instruction)];
    text.erase(text.find_last_not_of(" \t") + 1);
    return text.substr(1);
}

// The code of an image that lists, by offset: its blocks as the listing's
// labels cut it, each from its label's offset up to a GOTO or the next
// label, and what runs next by the one rule of code_flow.hpp.
FlowCode FlowCodeOfImage(const std::vector<std::uint8_t>& image)
{
    const std::vector<OffsetEntry> labels = ListingLabels(image);
    std::vector<std::string> labelAt(OffsetSpace);
    for (const OffsetEntry& entry : labels) labelAt[entry.Offset] = MakeLabel(LabelPrefix(entry.Kind), entry.Offset);

    FlowCode code;
    code.blockOf.assign(OffsetSpace, NoPlace);
    code.successors.assign(OffsetSpace, NoPlace);
    code.jumps.assign(OffsetSpace, false);
    code.instructions.resize(OffsetSpace);
    for (const OffsetEntry& entry : labels) {
        code.blocks.push_back({entry.Offset, labelAt[entry.Offset]});
        std::size_t offset = entry.Offset;
        do {
            const Instruction instruction = DecodeInstruction(image, offset);
            const std::size_t next = NextOffset(instruction, offset);
            code.blockOf[offset] = entry.Offset;
            code.successors[offset] = next < OffsetSpace ? static_cast<std::uint32_t>(next) : NoPlace;
            code.jumps[offset] = instruction.op == GotoOpcode;
            code.instructions[offset] = InstructionText(instruction, labelAt);
            if (instruction.op == GotoOpcode) break;
            offset = next;
        } while (offset < OffsetSpace && labelAt[offset].empty());
    }
    for (UnitId unit = 0; unit < UnitCount; ++unit)
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
            code.runs.push_back({unit, slot, EventStartOf(image, ProgramOf(image, unit), slot)});
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global)
        code.runs.push_back({GlobalRun, static_cast<int>(global), GlobalStartOf(image, global)});
    return code;
}

}  // namespace

int PrintEventGraph(std::span<const std::string> words, TextOutput& out)
{
    const GraphWords read = ChoiceOf(words.subspan(1));
    if (!read.fault.empty()) {
        WriteErrorMessage(out, ShortText(read.fault));
        return 1;
    }
    std::vector<std::uint8_t> image;
    if (ReadImageThatLists(words[0], out, &StartsAsScriptSource, image) != 0) return 1;
    // The graph is drawn from the image, in the blocks and with the labels
    // of its listing.
    const FlowGraph graph = DrawFlowGraph(FlowCodeOfImage(image), read.choice, std::numeric_limits<std::size_t>::max());
    // Said before dot is left to find out by itself, for minutes.
    if (std::optional<std::string> warning = LayoutWarning(graph)) out.warnings.push_back(std::move(*warning));
    Write(out, graph.dot);
    return 0;
}

}  // namespace zelt
