// Memory for the stores of a run that grow with its input and live to its
// end. A pool hands it out and gives it all back at once; its first block
// can be large, and the system is asked to back a large one with large
// pages, so that filling it takes a few page faults instead of one for
// every 4 KiB.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace zelt {

// The size of a large page where the system has them (2 MiB on x86-64 and
// most 64-bit ARM systems); a first block of at least a quarter of this is
// rounded up to a whole number of them.
inline constexpr std::size_t LargePageSize = std::size_t{2} << 20;

struct WorkMemory {
    // A first block of at least `firstBlockSize` bytes; more is taken from
    // the heap when it is used up.
    explicit WorkMemory(std::size_t firstBlockSize);
    ~WorkMemory();
    WorkMemory(const WorkMemory&) = delete;
    WorkMemory& operator=(const WorkMemory&) = delete;

    std::size_t blockSize;
    void* block;
    std::pmr::monotonic_buffer_resource pool;
};

}  // namespace zelt
