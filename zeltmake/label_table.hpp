// Every label that the source names, with the image offset it stands for.
// Names are compared ignoring the case of ASCII letters; the table finds a
// name by hashing, so a source with many labels never walks a list.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script_defs.hpp"
#include "text_output.hpp"

namespace zelt {

struct LabelEntry {
    std::string name;       // as first met, with the letter case of that line
    ImageOffset value = 0;  // 0 while the label is only used, not defined
    // For a program label: the event label of each slot; empty slots are none.
    std::array<LabelEntry*, EventSlotCount> EventLabels{};
};

struct NoCaseHash {
    std::size_t operator()(std::string_view name) const;
};
struct NoCaseEqual {
    bool operator()(std::string_view left, std::string_view right) const;
};

// Entries never move once made (a deque keeps its elements in place), so
// links to them and the names the index points into stay valid for the run.
struct LabelTable {
    std::deque<LabelEntry> entries;
    std::unordered_map<std::string_view, LabelEntry*, NoCaseHash, NoCaseEqual> index;
};

// The entry whose name equals `name` ignoring case, or none.
LabelEntry* FindLabel(const LabelTable& table, std::string_view name);

// The entry for `name`, made when needed. A value of 0 records a use, any
// other value defines the label there. A value that differs from one the
// label already has (a use of a defined label among them) stops the run
// with the duplicate message, whose first step goes to `out`.
LabelEntry& EnterLabel(LabelTable& table, std::string_view name, ImageOffset value, TextOutput& out);

}  // namespace zelt
