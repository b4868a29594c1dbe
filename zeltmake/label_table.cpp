#include "label_table.hpp"

#include "abort_assembly.hpp"
#include "source_lines.hpp"

namespace zelt {

std::uint32_t NoCaseHash(std::string_view name)
{
    // FNV-1a over the upper-cased bytes.
    std::uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 16777619u;
    return hash;
}

namespace {

constexpr std::size_t FirstIndexSize = 1024;

// The place of `name`: the one that holds its entry, or the free place
// where it belongs.
std::size_t FindSlot(const LabelTable& table, std::string_view name, std::uint32_t hash)
{
    const std::size_t mask = table.index.size() - 1;
    for (std::size_t place = hash & mask;; place = (place + 1) & mask) {
        const LabelSlot& slot = table.index[place];
        if (slot.entry == 0) return place;
        if (slot.hash == hash && SameTextNoCase(table.entries[slot.entry - 1].name, name)) return place;
    }
}

void GrowIndex(LabelTable& table)
{
    std::vector<LabelSlot> old = std::move(table.index);
    table.index.assign(old.empty() ? FirstIndexSize : 2 * old.size(), LabelSlot{});
    const std::size_t mask = table.index.size() - 1;
    for (const LabelSlot& slot : old) {
        if (slot.entry == 0) continue;
        std::size_t place = slot.hash & mask;
        while (table.index[place].entry != 0) place = (place + 1) & mask;
        table.index[place] = slot;
    }
}

}  // namespace

LabelEntry* FindLabel(const LabelTable& table, std::string_view name)
{
    if (table.index.empty()) return nullptr;
    const LabelSlot& slot = table.index[FindSlot(table, name, NoCaseHash(name))];
    return slot.entry == 0 ? nullptr : const_cast<LabelEntry*>(&table.entries[slot.entry - 1]);
}

LabelEntry& EnterLabel(LabelTable& table, std::string_view name, ImageOffset value, TextOutput& out)
{
    if (4 * (table.entries.size() + 1) > 3 * table.index.size()) GrowIndex(table);
    const std::uint32_t hash = NoCaseHash(name);
    LabelSlot& slot = table.index[FindSlot(table, name, hash)];
    if (slot.entry != 0) {
        LabelEntry& entry = table.entries[slot.entry - 1];
        if (entry.value != value && entry.value != 0) {
            Write(out, "Error: duplicate label: ");
            AbortAssembly(name);
        }
        entry.value = value;
        return entry;
    }
    LabelEntry& entry = table.entries.emplace_back();
    entry.name.assign(name);
    entry.value = value;
    slot = {static_cast<std::uint32_t>(table.entries.size()), hash};
    return entry;
}

}  // namespace zelt
