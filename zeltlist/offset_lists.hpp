// What the disassembler learns about an image: ordered sets of offsets that
// carry a label kind, kept per offset, so every look-up and insertion takes
// constant time on images of any size.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "code_flow.hpp"
#include "script_defs.hpp"

namespace zelt {

struct OffsetEntry {
    ImageOffset Offset;
    LabelKind Kind;
};

// An ordered set of offsets, each with the smallest kind it was entered with.
// A bit per offset tells which are present, so walking the list in order
// costs a pass over 1024 words plus one step per entry. A kind is read only
// where its bit is set, after it was written, so the kinds start unset (a
// new[] without an initialiser leaves them so) and only the pages that hold
// entries are ever touched.
struct OffsetList {
    std::unique_ptr<std::uint8_t[]> kinds = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[OffsetSpace]);
    std::vector<std::uint64_t> present = std::vector<std::uint64_t>(OffsetSpace / 64);
};

// The look-ups and insertions are inline: the listing makes one for almost
// every instruction.

// Enters the offset; an offset already present keeps the smaller kind.
inline bool IsPresent(const OffsetList& list, ImageOffset offset)
{
    return (list.present[offset / 64] >> (offset % 64) & 1) != 0;
}

inline void InsertOffset(OffsetList& list, ImageOffset offset, LabelKind kind)
{
    std::uint8_t& stored = list.kinds[offset];
    auto wanted = static_cast<std::uint8_t>(kind);
    if (!IsPresent(list, offset)) {
        list.present[offset / 64] |= std::uint64_t{1} << (offset % 64);
        stored = wanted;
    } else if (wanted < stored) {
        stored = wanted;
    }
}

inline std::optional<OffsetEntry> FindOffset(const OffsetList& list, ImageOffset offset)
{
    if (!IsPresent(list, offset)) return std::nullopt;
    return OffsetEntry{offset, static_cast<LabelKind>(list.kinds[offset])};
}

// The entries in ascending order of offset.
std::vector<OffsetEntry> ListEntries(const OffsetList& list);
// The entry at the smallest offset not below `from`, or none: the entries
// in ascending order without a copy of them.
inline std::optional<OffsetEntry> NextEntry(const OffsetList& list, std::size_t from)
{
    if (from >= OffsetSpace) return std::nullopt;
    std::size_t word = from / 64;
    std::uint64_t bits = list.present[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++word == list.present.size()) return std::nullopt;
        bits = list.present[word];
    }
    const auto offset = static_cast<ImageOffset>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    return OffsetEntry{offset, static_cast<LabelKind>(list.kinds[offset])};
}

}  // namespace zelt
