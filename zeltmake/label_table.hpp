// Every label that the source names, with the image offset it stands for.
// Names are compared ignoring the case of A to Z. The entries lie in one
// vector, in the order they were made, and are found through a small
// open-addressing index, so a source with many labels never walks a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script_defs.hpp"

namespace zelt {

// What the lines read so far have said of a label's name. A line only
// ever moves a label further down this list, and what pass 2 makes of a
// GOTO to the name, or of an event pointer to it, follows from the state
// that the last line leaves:
enum class LabelState : std::uint8_t {
    // Only GOTO lines name it. It has an entry so that pass 2 finds a
    // jump's target without looking its name up again, but it is no label
    // to FindLabel, and a GOTO to it is "not found".
    JumpedTo,
    // A unit or an event line names it (as its program or as an event),
    // and no label line defines it: a GOTO to it, or an event pointer, has
    // no offset to point at ("has zero value").
    Used,
    // A label line gives it its offset.
    Defined,
};

// A large source has tens of thousands of labels, so an entry takes few
// bytes: its name is a place in the caller's text and a length of one byte
// (a name is part of a line, and a line holds at most 255 characters).
struct LabelEntry {
    const char* nameStart = nullptr;  // the name as first written, in text that the caller keeps alive
    std::uint8_t nameLength = 0;
    LabelState state = LabelState::JumpedTo;
    std::optional<ImageOffset> value;  // the offset, set exactly when the state is Defined
};
static_assert(sizeof(LabelEntry) <= 16, "a label entry is meant to take 16 bytes");
static_assert(ShortTextCapacity <= UINT8_MAX, "a label's name must fit its length byte");

inline std::string_view LabelName(const LabelEntry& entry) { return {entry.nameStart, entry.nameLength}; }

// A place of the index: the number of an entry, plus one (0 marks a free
// place), beside the hash of its name, so that a probe reads a name only
// where the hashes agree.
struct IndexPlace {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;
};

// The index has a power-of-two number of places and is kept at most three
// quarters full: a name's hash chooses its first place, and the places
// after it are tried in turn up to a free one.
struct LabelTable {
    std::vector<LabelEntry> entries;
    std::vector<IndexPlace> places;
};

// Labels are found by their number, which stays valid for the run. A
// source has fewer labels than this by far: each takes a line of at least
// three characters.
using LabelNumber = std::uint32_t;
inline constexpr LabelNumber NoLabel = UINT32_MAX;

// Makes room for `count` labels, so that the table does not grow while
// they are entered.
void ReserveLabels(LabelTable& table, std::size_t count);

// The entry whose name equals `name` ignoring case, or none; a name that
// only GOTO lines have named is none.
const LabelEntry* FindLabel(const LabelTable& table, std::string_view name);

// The entry of a number that the table gave.
inline const LabelEntry& LabelAt(const LabelTable& table, LabelNumber number) { return table.entries[number]; }

// Each of the three calls below gives the number of the entry for `name`,
// made when needed, and keeps the view: `name` lives as long as the
// table. The entry keeps the name as first written; a name holds at most
// 255 characters.

// A GOTO line names `name` as its target: a new entry is JumpedTo, any
// other keeps its state.
LabelNumber NoteJumpTarget(LabelTable& table, std::string_view name);

// A unit or an event line names `name`: the label is Used. Of these only
// an event line can come behind a label line, and a label defined by then
// is a program's, which no event may share: a label defined already is a
// duplicate, refused with NoLabel and left as it was.
LabelNumber NoteLabelUse(LabelTable& table, std::string_view name);

// A label line defines `name` at `offset`: the label is Defined there. A
// label already defined at another offset is a duplicate, refused with
// NoLabel; the same offset again is accepted.
LabelNumber DefineLabel(LabelTable& table, std::string_view name, ImageOffset offset);

// The message of a duplicate: the name as the current line writes it,
// whole, behind the message's start.
std::string DuplicateLabelMessage(std::string_view name);

}  // namespace zelt
