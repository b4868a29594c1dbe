// Every label that the source names, with the image offset it stands for.
// Names are compared ignoring the case of A to Z. The entries lie in one
// vector, in the order they were made, and are found through a small
// open-addressing index, so a source with many labels never walks a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "script_defs.hpp"

namespace zelt {

// A name that so far only GOTO lines have jumped to has an entry too, so
// that pass 2 finds a jump's target without looking its name up again; it
// is no label to FindLabel until a line defines or uses it.
struct LabelEntry {
    std::string_view name;      // as first written; a view that the caller keeps alive
    ImageOffset value = 0;      // 0 while the label is only used, not defined
    bool onlyJumpedTo = false;  // no line but a GOTO has named it
};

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
// only GOTO lines have jumped to is none.
const LabelEntry* FindLabel(const LabelTable& table, std::string_view name);

// The number of the entry for `name`, which a GOTO line jumps to; made
// when needed, as a name only jumped to. The table keeps the view.
LabelNumber NoteJumpTarget(LabelTable& table, std::string_view name);

// The entry of a number that EnterLabel gave.
inline const LabelEntry& LabelAt(const LabelTable& table, LabelNumber number) { return table.entries[number]; }

// The entry for `name`, made when needed: the table keeps the view, so
// `name` lives as long as the table. A name only jumped to becomes a label
// here. A value of 0 records a use, any other
// value defines the label there. A value that differs from one the label
// already has (a use of a defined label among them) stops the run with the
// duplicate message.
LabelNumber EnterLabel(LabelTable& table, std::string_view name, ImageOffset value);

}  // namespace zelt
