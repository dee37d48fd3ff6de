/*
 * Replaces the global allocation and deallocation functions with ones that keep three process-wide
 * totals: allocations, frees and bytes asked for. Every form of new goes through Allocate, every
 * form of delete goes through Free, and the nothrow new turns Allocate's bad_alloc into null.
 * CountAllocations copies the totals when it is made, and its getters return how far each total
 * has moved since then, across every thread.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
std::atomic<long> gBytes{0};

void* Allocate(size_t size, size_t alignment = 0)
{
    // Relaxed increments are still never lost, and the totals do not need to order any other
    // memory.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(long(size), std::memory_order_relaxed);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become 128, though Bytes still counts 100. malloc gets at least 1
    // byte, so a null result can only mean failure.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void Free(void* p)
{
    // Deleting null counts no free.
    if (!p)
        return;
    gFrees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

} // namespace

// Each getter below subtracts the value copied here, so a counter made mid-test sees only what
// comes after it.
CountAllocations::CountAllocations()
    : _allocations(gAllocations.load())
    , _frees(gFrees.load())
    , _bytes(gBytes.load())
{
}

long CountAllocations::Allocations() const { return gAllocations.load() - _allocations; }
long CountAllocations::Frees() const { return gFrees.load() - _frees; }
long CountAllocations::Bytes() const { return gBytes.load() - _bytes; }

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) { return Allocate(size, size_t(alignment)); }
void* operator new[](size_t size, std::align_val_t alignment) { return Allocate(size, size_t(alignment)); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Free(p); }
// The nothrow forms as well: what they hand out comes back through the deletes above
// (the standard library's temporary buffers take this way).
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
