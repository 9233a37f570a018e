#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

// Memory for the large working sets of the apply steps (file texts, item snapshots) asks for huge pages:
// with small pages every first touch of fresh memory costs a page fault per 4 KiB, which dominates filling
// tens of megabytes.

// Room for bytes; released with std::free. Blocks of 2 MiB and more are aligned to and advised as huge
// pages. Throws std::bad_alloc.
void* allocateLargePages(std::size_t bytes);

struct LargePageFree {
    void operator()(void* p) const { std::free(p); }
};

template <typename T> using LargePageArray = std::unique_ptr<T[], LargePageFree>;

template <typename T> struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U> LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateLargePages(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <typename U> bool operator==(const LargePageAllocator<U>&) const { return true; }
};
