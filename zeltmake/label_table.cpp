#include "label_table.hpp"

#include "abort_assembly.hpp"
#include "source_lines.hpp"

namespace zelt {

std::size_t NoCaseHash::operator()(std::string_view name) const
{
    // FNV-1a over the upper-cased bytes, so names equal ignoring case hash alike.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

bool NoCaseEqual::operator()(std::string_view left, std::string_view right) const
{
    return SameTextNoCase(left, right);
}

LabelEntry* FindLabel(const LabelTable& table, std::string_view name)
{
    const auto found = table.index.find(name);
    return found == table.index.end() ? nullptr : found->second;
}

LabelEntry& EnterLabel(LabelTable& table, std::string_view name, ImageOffset value, TextOutput& out)
{
    if (LabelEntry* entry = FindLabel(table, name)) {
        if (entry->value != value && entry->value != 0) {
            Write(out, "Error: duplicate label: ");
            AbortAssembly(name);
        }
        entry->value = value;
        return *entry;
    }
    LabelEntry& entry = table.entries.emplace_back();
    entry.name.assign(name);
    entry.value = value;
    table.index.emplace(entry.name, &entry);
    return entry;
}

}  // namespace zelt
