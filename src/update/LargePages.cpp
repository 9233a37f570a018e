/*
 * Allocates room for `bytes`: 2 MiB and more goes through aligned_alloc with a huge-page hint,
 * smaller requests through malloc.
 */
#include "LargePages.h"

#include <sys/mman.h>

void* allocateLargePages(std::size_t bytes) {
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= kLargePage) {
        // aligned_alloc needs a size that is a multiple of the alignment, so 3 MiB is rounded up
        // to 4 MiB.
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        p = std::aligned_alloc(kLargePage, rounded);
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        // Zero becomes 1 because malloc(0) may return null, which would throw below.
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}
