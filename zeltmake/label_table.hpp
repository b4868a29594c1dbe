// Every label that the source names, with the image offset it stands for.
// Names are compared ignoring the case of ASCII letters; the table finds a
// name by hashing, so a source with many labels never walks a list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "script_defs.hpp"
#include "text_output.hpp"
#include "work_memory.hpp"

namespace zelt {

// A label takes a few bytes, as a large source has tens of thousands of
// them: its name lies in the table's name store. A name that so far only
// GOTO lines have jumped to is kept as an entry too, so that the jumps are
// resolved without reading their lines again; it is no label to the
// look-ups until a line defines or uses it.
struct LabelEntry {
    std::uint32_t nameAt;     // where the name starts in the name store
    std::uint8_t nameLength;  // at most ShortTextCapacity
    bool onlyJumpedTo;        // no line but a GOTO has named it
    ImageOffset value;        // 0 while the label is only used, not defined
};
static_assert(ShortTextCapacity <= 0xFF, "a name length fits in a byte");

// Hashes names so that names equal ignoring case hash alike. Its top bits
// are the best mixed: the index takes its places from them.
std::uint64_t NoCaseHash(std::string_view name);

// Eight places of the index: a one-byte tag of each place's hash (0 for a
// free place) and its entry number, side by side, so that a probe mostly
// reads one cache line. The eight tags are compared with a name's tag at
// once. A group fills from its first place, as no entry is ever removed.
struct IndexGroup {
    std::array<std::uint8_t, 8> tags;
    std::array<std::uint32_t, 8> entries;
};

// Entries and names are kept in blocks that never move, so links to
// entries stay valid for the run; they and the index take their memory
// from the table's own pool, which gives it all back with the table. The
// index is an open-addressed table of a power-of-two number of groups,
// kept at most three quarters full: a name's hash chooses its first group,
// and the groups after it are tried in turn up to the first that has a
// free place. A place's entry is looked at only where the tag matches.
struct LabelTable {
    std::unique_ptr<WorkMemory> memory;  // none until the first label or ReserveLabels
    std::vector<LabelEntry*> entryBlocks;
    std::size_t entryCount = 0;
    std::vector<char*> nameBlocks;
    std::size_t nameBlockUsed = 0;  // characters taken in the last name block
    IndexGroup* index = nullptr;
    std::size_t placeCount = 0;  // eight in each group of the index
    int groupShift = 0;          // a hash shifted right by this many bits is its first group
    std::uint64_t lastHash = 0;  // of the name last looked up, whose entry is lastNumber
    std::uint32_t lastNumber = 0;
};

// Makes the index large enough for `count` labels, so that it does not
// grow while they are entered; before the first label, it also sizes the
// first block of the table's memory for them.
void ReserveLabels(LabelTable& table, std::size_t count);

// The table's memory, which other stores of a run that grow with its
// source share; it lives as long as the table.
std::pmr::memory_resource& TableMemory(LabelTable& table);

// The name of an entry, with the letter case of the line that first named it.
std::string_view LabelName(const LabelTable& table, const LabelEntry& entry);

// The entry whose name equals `name` ignoring case, or none; a name that
// only GOTO lines have jumped to is none.
LabelEntry* FindLabel(const LabelTable& table, std::string_view name);

// The number of the entry for `name` (at most 255 characters), which a
// GOTO line jumps to; made when needed, as a name only jumped to.
std::uint32_t NoteJumpTarget(LabelTable& table, std::string_view name);

// The entry that NoteJumpTarget gave `number` for.
const LabelEntry& LabelAt(const LabelTable& table, std::uint32_t number);

// The entry for `name` (at most 255 characters), made when needed; a name
// only jumped to becomes a label here. A value of 0 records a use, any
// other value defines the label there. A value
// that differs from one the label already has (a use of a defined label
// among them) stops the run with the duplicate message, whose first step
// goes to `out`.
LabelEntry& EnterLabel(LabelTable& table, std::string_view name, ImageOffset value, TextOutput& out);

}  // namespace zelt
