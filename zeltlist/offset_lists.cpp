#include "offset_lists.hpp"

#include <bit>

namespace zelt {

void InsertOffset(OffsetList& list, ImageOffset offset, LabelKind kind)
{
    std::uint8_t& stored = list.kinds[offset];
    auto wanted = static_cast<std::uint8_t>(kind);
    if (stored == OffsetList::NoEntry) list.present[offset / 64] |= std::uint64_t{1} << (offset % 64);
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
    for (std::size_t word = 0; word < list.present.size(); ++word) {
        for (std::uint64_t bits = list.present[word]; bits != 0; bits &= bits - 1) {
            const auto offset = static_cast<ImageOffset>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            entries.push_back({offset, static_cast<LabelKind>(list.kinds[offset])});
        }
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
