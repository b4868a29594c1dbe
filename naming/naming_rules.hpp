// The rules that both kinds of naming share: the names taken so far, as
// zeltmake compares labels, and the names by meaning of whatever an old
// source left unnamed.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "label_table.hpp"
#include "zeltlist.hpp"

namespace zelt {

// Names are taken in zeltmake's own label table, which compares them as
// zeltmake does; the texts stay where they are put, as the table keeps
// views of them.
struct NameSet {
    LabelTable table;
    std::deque<std::string> texts;
    std::unordered_map<std::string, int> nextNumber;  // of a name asked for again
};

// A set that holds the section names already.
NameSet MakeNameSet();

// Takes `name` when no name taken equals it; false when one does.
bool TakeName(NameSet& names, std::string name);

// `wanted`, or when it is taken, the first of "wanted_2", "wanted_3", ...
// that is free.
std::string TakeUniqueName(NameSet& names, const std::string& wanted);

// Names by meaning for every block of `blocks` (the listing's, in order)
// and every program that `names` does not name yet; what it names stays.
void NameTheRest(const std::vector<std::uint8_t>& image, const std::vector<OffsetEntry>& blocks, NameSet& taken,
                 ListingNames& names);

}  // namespace zelt
