#pragma once

#include <cstdint>
#include <vector>

#include "offset_lists.hpp"

namespace zelt {

// Walks the code reachable from one event start: every run start goes into
// `references` (kind Label), every walked range into `extents`.
void ScanEvent(const std::vector<std::uint8_t>& image, ExtentList& extents, OffsetList& references,
               ImageOffset start);

}  // namespace zelt
