#include "label_table.hpp"

#include <stdexcept>

#include "source_lines.hpp"

namespace zelt {

namespace {

constexpr std::size_t FewestPlaces = 64;

// FNV-1a over the characters without the bit that tells a lower-case
// letter from its capital, so that names equal ignoring case hash alike.
// Other characters lose it too ("[" meets "{"), which only makes a few
// more names hash alike.
std::uint32_t NoCaseHash(std::string_view name)
{
    std::uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c) & 0xDFu;
        hash *= 16777619u;
    }
    return hash;
}

// Equal ignoring case, as SameTextNoCase; a name is mostly written the
// same way in every line, so the bytes are compared as they are first.
bool SameName(std::string_view entryName, std::string_view name)
{
    return entryName == name || SameTextNoCase(entryName, name);
}

// The place that holds `name`'s entry, or the free place where it belongs.
std::size_t FindPlace(const LabelTable& table, std::string_view name, std::uint32_t hash)
{
    const std::size_t mask = table.places.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const IndexPlace& place = table.places[at];
        if (place.entry == 0) return at;
        if (place.hash == hash && SameName(LabelName(table.entries[place.entry - 1]), name)) return at;
    }
}

// Places every entry anew in an index of `size` places.
void RebuildIndex(LabelTable& table, std::size_t size)
{
    table.places.assign(size, IndexPlace{});
    for (std::size_t number = 0; number < table.entries.size(); ++number) {
        const std::string_view name = LabelName(table.entries[number]);
        const std::uint32_t hash = NoCaseHash(name);
        table.places[FindPlace(table, name, hash)] = {hash, static_cast<std::uint32_t>(number + 1)};
    }
}

// The number of places that keeps `count` entries at most three quarters full.
std::size_t PlacesFor(std::size_t count)
{
    std::size_t size = FewestPlaces;
    while (3 * size < 4 * count) size *= 2;
    return size;
}

// The number of the entry for `name`, made in `state` when there is none;
// a new entry has no offset.
LabelNumber FindOrMakeEntry(LabelTable& table, std::string_view name, LabelState state)
{
    if (4 * (table.entries.size() + 1) > 3 * table.places.size())
        RebuildIndex(table, PlacesFor(table.entries.size() + 1));
    const std::uint32_t hash = NoCaseHash(name);
    IndexPlace& place = table.places[FindPlace(table, name, hash)];
    if (place.entry != 0) return place.entry - 1;
    // The last number is none, and the index counts entries from 1.
    if (table.entries.size() + 1 >= NoLabel) throw std::length_error("more labels than their numbers can tell");
    table.entries.push_back({name.data(), static_cast<std::uint8_t>(name.size()), state, std::nullopt});
    place = {hash, static_cast<std::uint32_t>(table.entries.size())};
    return static_cast<LabelNumber>(table.entries.size() - 1);
}

}  // namespace

void ReserveLabels(LabelTable& table, std::size_t count)
{
    table.entries.reserve(count);
    if (PlacesFor(count) > table.places.size()) RebuildIndex(table, PlacesFor(count));
}

const LabelEntry* FindLabel(const LabelTable& table, std::string_view name)
{
    if (table.places.empty()) return nullptr;
    const IndexPlace& place = table.places[FindPlace(table, name, NoCaseHash(name))];
    if (place.entry == 0) return nullptr;
    const LabelEntry& entry = table.entries[place.entry - 1];
    return entry.state == LabelState::JumpedTo ? nullptr : &entry;
}

LabelNumber NoteJumpTarget(LabelTable& table, std::string_view name)
{
    return FindOrMakeEntry(table, name, LabelState::JumpedTo);
}

LabelNumber NoteLabelUse(LabelTable& table, std::string_view name)
{
    const LabelNumber number = FindOrMakeEntry(table, name, LabelState::Used);
    LabelEntry& entry = table.entries[number];
    if (entry.state == LabelState::Defined) return NoLabel;
    entry.state = LabelState::Used;
    return number;
}

LabelNumber DefineLabel(LabelTable& table, std::string_view name, ImageOffset offset)
{
    const LabelNumber number = FindOrMakeEntry(table, name, LabelState::Defined);
    LabelEntry& entry = table.entries[number];
    if (entry.value && *entry.value != offset) return NoLabel;
    entry.state = LabelState::Defined;
    entry.value = offset;
    return number;
}

std::string DuplicateLabelMessage(std::string_view name)
{
    return "Error: duplicate label: " + ShortText(name);
}

}  // namespace zelt
