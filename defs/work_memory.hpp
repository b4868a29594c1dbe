// Memory for the stores of a run that grow with its input and live to its
// end. A pool hands it out and gives it all back at once. Its first block
// is as large as a large page; when a run expects to fill it, the system
// is asked to back it with one, so that filling it takes one page fault
// instead of one for every 4 KiB.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace zelt {

// The size of a large page where the system has them (2 MiB on x86-64 and
// most 64-bit ARM systems).
inline constexpr std::size_t LargePageSize = std::size_t{2} << 20;

struct WorkMemory {
    // More than the first block is taken from the heap as it is needed;
    // memory of the block that is never used is never taken from the
    // system.
    WorkMemory();
    ~WorkMemory();
    WorkMemory(const WorkMemory&) = delete;
    WorkMemory& operator=(const WorkMemory&) = delete;

    void* block;
    std::pmr::monotonic_buffer_resource pool;
};

// Asks for a large page behind the first block; only before anything in
// it is used, as the system cannot put a large page where small ones
// already are. Where there are none, the block keeps small pages.
void PreferLargePages(WorkMemory& memory);

}  // namespace zelt
