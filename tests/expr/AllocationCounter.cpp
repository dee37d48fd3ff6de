/*
 * Replaces global operator new and delete so that each allocation, and each free of a non-null
 * pointer, adds to one shared count while a CountAllocations lives; constructing one resets it.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gCount{0};

void Note()
{
    if (gCounting.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

CountAllocations::CountAllocations()
{
    gCount = 0;
    gCounting = true;
}

CountAllocations::~CountAllocations()
{
    gCounting = false;
}

int CountAllocations::Count() const
{
    return gCount.load();
}

void* operator new(size_t size)
{
    Note();
    // A zero-byte request asks malloc for one byte, so new still gets a distinct pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    if (p)
        Note();
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    operator delete(p);
}
