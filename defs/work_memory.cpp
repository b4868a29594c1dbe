#include "work_memory.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelt {

namespace {

constexpr std::size_t RoundedBlockSize(std::size_t size)
{
    if (size < LargePageSize / 4) return size;
    return (size + LargePageSize - 1) / LargePageSize * LargePageSize;
}

void* TakeBlock(std::size_t size)
{
    if (size < LargePageSize) return ::operator new(size);
    void* block = ::operator new(size, std::align_val_t{LargePageSize});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where the system has no large page to give, the block
    // is backed by small pages as usual.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void GiveBackBlock(void* block, std::size_t size)
{
    if (size < LargePageSize)
        ::operator delete(block);
    else
        ::operator delete(block, std::align_val_t{LargePageSize});
}

}  // namespace

WorkMemory::WorkMemory(std::size_t firstBlockSize)
    : blockSize(RoundedBlockSize(firstBlockSize)), block(TakeBlock(blockSize)), pool(block, blockSize)
{
}

WorkMemory::~WorkMemory()
{
    pool.release();
    GiveBackBlock(block, blockSize);
}

}  // namespace zelt
