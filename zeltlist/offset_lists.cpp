#include "offset_lists.hpp"

namespace zelt {

void InsertOffset(OffsetList& list, ImageOffset offset, LabelKind kind)
{
    std::uint8_t& stored = list.kinds[offset];
    auto wanted = static_cast<std::uint8_t>(kind);
    if (stored == OffsetList::NoEntry || wanted < stored) stored = wanted;
}

std::optional<OffsetEntry> FindOffset(const OffsetList& list, ImageOffset offset)
{
    std::uint8_t stored = list.kinds[offset];
    if (stored == OffsetList::NoEntry) return std::nullopt;
    return OffsetEntry{offset, static_cast<LabelKind>(stored)};
}

std::vector<OffsetEntry> ListEntries(const OffsetList& list)
{
    std::vector<OffsetEntry> entries;
    for (std::size_t offset = 0; offset < OffsetSpace; ++offset) {
        std::uint8_t stored = list.kinds[offset];
        if (stored != OffsetList::NoEntry)
            entries.push_back({static_cast<ImageOffset>(offset), static_cast<LabelKind>(stored)});
    }
    return entries;
}

bool InsideExtent(const ExtentList& list, ImageOffset offset)
{
    return list.walked[offset];
}

void AddExtent(ExtentList& list, ImageOffset first, ImageOffset last)
{
    for (std::size_t offset = first; offset <= last; ++offset) list.walked[offset] = true;
}

}  // namespace zelt
