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

// Enters the offset; an offset already present keeps the smaller kind.
void InsertOffset(OffsetList& list, ImageOffset offset, LabelKind kind);
std::optional<OffsetEntry> FindOffset(const OffsetList& list, ImageOffset offset);
// The entries in ascending order of offset.
std::vector<OffsetEntry> ListEntries(const OffsetList& list);

bool InsideExtent(const ExtentList& list, ImageOffset offset);
void AddExtent(ExtentList& list, ImageOffset first, ImageOffset last);

}  // namespace zelt
