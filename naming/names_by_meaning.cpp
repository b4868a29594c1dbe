#include <algorithm>
#include <map>
#include <string>

#include "label_table.hpp"
#include "naming.hpp"
#include "naming_rules.hpp"

namespace zelt {

namespace {

constexpr bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// An event of the listing's order: a unit's slot, or a global event.
struct NamedEvent {
    std::string word;  // "Footman_Die", "GlobalEvent0"
    ImageOffset start = 0;
};

// Every event in the order that names blocks: the units' events in unit
// and slot order, then the global events.
std::vector<NamedEvent> EventsInOrder(const std::vector<std::uint8_t>& image)
{
    std::vector<NamedEvent> events;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const std::string unitWord = LabelWordOf(UnitNames[unit]);
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
            events.push_back({unitWord + "_" + std::string(EventNames[slot][1]),
                              EventStartOf(image, ProgramOf(image, unit), slot)});
    }
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global)
        events.push_back({"GlobalEvent" + std::to_string(global), GlobalStartOf(image, global)});
    return events;
}

// The block that the code of the block at `block` leads to: its GOTO's
// target, or the block that it runs into.
ImageOffset NextBlock(const std::vector<std::uint8_t>& image, const std::vector<bool>& isBlock, ImageOffset block)
{
    std::size_t offset = block;
    for (;;) {
        const Instruction instruction = DecodeInstruction(image, offset);
        if (instruction.op == GotoOpcode) return GotoTarget(instruction);
        offset += instruction.length;
        if (isBlock[offset]) return static_cast<ImageOffset>(offset);
    }
}

}  // namespace

std::string LabelWordOf(std::string_view unitName)
{
    std::string word;
    bool apart = false;
    for (char c : unitName) {
        if (IsLetterOrDigit(c)) {
            if (apart && !word.empty()) word += '_';
            word += c;
            apart = false;
        } else if (c != '\'') {
            apart = true;
        }
    }
    return word;
}

NameSet MakeNameSet()
{
    NameSet names;
    // The section labels are no label's names.
    for (std::string_view section : {"UNITS", "PROGRAMS", "EVENTS"}) TakeName(names, std::string(section));
    return names;
}

bool TakeName(NameSet& names, std::string name)
{
    if (FindLabel(names.table, name) != nullptr) return false;
    names.texts.push_back(std::move(name));
    NoteLabelUse(names.table, names.texts.back());
    return true;
}

const std::string& TakeUniqueName(NameSet& names, const std::string& wanted)
{
    if (TakeName(names, wanted)) return names.texts.back();
    // A name that an old source has taken already: the next free number
    // behind it, counted on from the last one tried for the same name.
    int& next = names.nextNumber[wanted];
    for (next = std::max(next, 2);; ++next)
        if (TakeName(names, wanted + "_" + std::to_string(next))) return names.texts.back();
}

std::vector<std::string> UniqueLabelNames(const std::vector<std::string>& wanted)
{
    NameSet taken = MakeNameSet();
    std::vector<std::string> names;
    names.reserve(wanted.size());
    for (const std::string& name : wanted) names.push_back(name.empty() ? name : TakeUniqueName(taken, name));
    return names;
}

void NameTheRest(const std::vector<std::uint8_t>& image, const std::vector<OffsetEntry>& blocks, NameSet& taken,
                 ListingNames& names)
{
    std::vector<bool> isBlock(OffsetSpace, false);
    for (const OffsetEntry& block : blocks) isBlock[block.Offset] = true;
    // By offset, the name given so far: a pointer, as a string for every
    // offset would fault in megabytes of fresh memory.
    std::vector<const std::string*> nameAt(OffsetSpace, nullptr);
    for (const auto& [offset, name] : names.blocks) nameAt[offset] = &name;
    ReserveLabels(taken.table, taken.table.entries.size() + blocks.size() + UnitCount);

    const std::vector<NamedEvent> events = EventsInOrder(image);
    // First every event's start, so that a walk stops at another event's.
    for (const NamedEvent& event : events)
        if (nameAt[event.start] == nullptr) nameAt[event.start] = &TakeUniqueName(taken, event.word);
    std::vector<bool> walked(OffsetSpace, false);
    for (const NamedEvent& event : events) {
        if (walked[event.start]) continue;
        walked[event.start] = true;
        int number = 1;
        for (ImageOffset block = NextBlock(image, isBlock, event.start); nameAt[block] == nullptr;
             block = NextBlock(image, isBlock, block))
            nameAt[block] = &TakeUniqueName(taken, event.word + "_" + std::to_string(++number));
    }
    ByOffset<std::string> named;
    named.reserve(blocks.size());
    for (const OffsetEntry& block : blocks) named.emplace_back(block.Offset, *nameAt[block.Offset]);
    names.blocks = std::move(named);

    // A program by the first unit that runs it.
    std::map<ImageOffset, UnitId> firstUnits;
    for (UnitId unit = 0; unit < UnitCount; ++unit) firstUnits.emplace(ProgramOf(image, unit), unit);
    ByOffset<std::string> programs;
    for (const auto& [program, unit] : firstUnits) {
        const std::string* kept = FindByOffset(names.programs, program);
        programs.emplace_back(program, kept != nullptr ? *kept : TakeUniqueName(taken, LabelWordOf(UnitNames[unit]) + "_Program"));
    }
    names.programs = std::move(programs);
}

ListingNames NamesByMeaning(const std::vector<std::uint8_t>& image)
{
    ListingNames names;
    NameSet taken = MakeNameSet();
    NameTheRest(image, ListingLabels(image), taken, names);
    return names;
}

}  // namespace zelt
