// Every label that the source names, with the image offset it stands for.
// Names are compared ignoring the case of ASCII letters; the table finds a
// name by hashing, so a source with many labels never walks a list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "script_defs.hpp"
#include "text_output.hpp"

namespace zelt {

struct LabelEntry {
    std::string name;       // as first met, with the letter case of that line
    ImageOffset value = 0;  // 0 while the label is only used, not defined
    // For a program label: the event label of each slot; empty slots are none.
    std::array<LabelEntry*, EventSlotCount> EventLabels{};
};

// Hashes names so that names equal ignoring case hash alike.
std::uint32_t NoCaseHash(std::string_view name);

// One place of the index: the number of an entry plus 1 (0 for a free
// place) and the hash of its name, so that most places that do not match
// are passed without looking at the entry.
struct LabelSlot {
    std::uint32_t entry = 0;
    std::uint32_t hash = 0;
};

// Entries never move once made (a deque keeps its elements in place), so
// links to them stay valid for the run. The index is an open-addressed
// table of a power-of-two size, kept at most three quarters full.
struct LabelTable {
    std::deque<LabelEntry> entries;
    std::vector<LabelSlot> index;
};

// The entry whose name equals `name` ignoring case, or none.
LabelEntry* FindLabel(const LabelTable& table, std::string_view name);

// The entry for `name`, made when needed. A value of 0 records a use, any
// other value defines the label there. A value that differs from one the
// label already has (a use of a defined label among them) stops the run
// with the duplicate message, whose first step goes to `out`.
LabelEntry& EnterLabel(LabelTable& table, std::string_view name, ImageOffset value, TextOutput& out);

}  // namespace zelt
