/*
 * Unpacks an offset set's bitmap into a vector in ascending order, counting the set bits first so
 * the vector allocates once.
 */
#include "offset_lists.hpp"

#include <bit>

namespace zelt {

std::vector<OffsetEntry> ListEntries(const OffsetList& list)
{
    std::size_t count = 0;
    for (std::uint64_t bits : list.present) count += static_cast<std::size_t>(std::popcount(bits));
    std::vector<OffsetEntry> entries;
    entries.reserve(count);
    for (std::size_t word = 0; word < list.present.size(); ++word) {
        // Each step clears the lowest set bit, so word 2 holding binary 1010 yields offset 129,
        // then 131.
        for (std::uint64_t bits = list.present[word]; bits != 0; bits &= bits - 1) {
            const auto offset = static_cast<ImageOffset>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            entries.push_back({offset, static_cast<LabelKind>(list.kinds[offset])});
        }
    }
    return entries;
}

}  // namespace zelt
