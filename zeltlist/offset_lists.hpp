// What the disassembler learns about an image: ordered sets of offsets that
// carry a label kind, and the byte ranges the event scanner has walked.
// Both are kept per offset, so every look-up and insertion takes constant
// time on images of any size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "script_defs.hpp"

namespace zelt {

inline constexpr std::size_t OffsetSpace = 65536;  // every ImageOffset

struct OffsetEntry {
    ImageOffset Offset;
    LabelKind Kind;
};

// An ordered set of offsets, each with the smallest kind it was entered with.
// A bit per offset tells which are present, so walking the list in order
// costs a pass over 1024 words plus one step per entry.
struct OffsetList {
    std::vector<std::uint8_t> kinds = std::vector<std::uint8_t>(OffsetSpace, NoEntry);
    std::vector<std::uint64_t> present = std::vector<std::uint64_t>(OffsetSpace / 64);
    static constexpr std::uint8_t NoEntry = 0xFF;
};

// The union of the byte ranges walked so far, and which of the walked bytes
// were decoded as the start of an instruction.
struct ExtentList {
    std::vector<bool> walked = std::vector<bool>(OffsetSpace);
    std::vector<bool> instructionStarts = std::vector<bool>(OffsetSpace);
};

// The look-ups and insertions are inline: the scanner and the listing make
// one for almost every instruction.

// Enters the offset; an offset already present keeps the smaller kind.
inline void InsertOffset(OffsetList& list, ImageOffset offset, LabelKind kind)
{
    std::uint8_t& stored = list.kinds[offset];
    auto wanted = static_cast<std::uint8_t>(kind);
    if (stored == OffsetList::NoEntry) list.present[offset / 64] |= std::uint64_t{1} << (offset % 64);
    if (stored == OffsetList::NoEntry || wanted < stored) stored = wanted;
}

inline std::optional<OffsetEntry> FindOffset(const OffsetList& list, ImageOffset offset)
{
    std::uint8_t stored = list.kinds[offset];
    if (stored == OffsetList::NoEntry) return std::nullopt;
    return OffsetEntry{offset, static_cast<LabelKind>(stored)};
}

// The entries in ascending order of offset.
std::vector<OffsetEntry> ListEntries(const OffsetList& list);

inline bool InsideExtent(const ExtentList& list, ImageOffset offset)
{
    return list.walked[offset];
}

void AddExtent(ExtentList& list, ImageOffset first, ImageOffset last);

}  // namespace zelt
