#include "work_memory.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelt {

WorkMemory::WorkMemory()
    : block(::operator new(LargePageSize, std::align_val_t{LargePageSize})), pool(block, LargePageSize)
{
}

WorkMemory::~WorkMemory()
{
    pool.release();
    ::operator delete(block, std::align_val_t{LargePageSize});
}

void PreferLargePages([[maybe_unused]] WorkMemory& memory)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(memory.block, LargePageSize, MADV_HUGEPAGE);
#endif
}

}  // namespace zelt
