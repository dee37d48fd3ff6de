#pragma once

// A single-producer single-consumer ring without locks: one thread only pushes, one only
// pops. Each side publishes its index with release after touching the element, and reads
// the other's with acquire. It holds at most capacity - 1 elements.

#include "util/Assert.h"

#include <atomic>
#include <cstddef>
#include <memory>

template <typename T>
class LightPipe {
public:
    explicit LightPipe(size_t capacity)
        : _capacity(capacity)
    {
        Assert(capacity >= 2); // one slot always stays free to tell full from empty
        _buffer = std::make_unique<T[]>(capacity);
    }

    // False, storing nothing, when the ring is full.
    bool Push(const T& value)
    {
        const size_t write = _write.load(std::memory_order_relaxed);
        const size_t next = (write + 1) % _capacity;
        if (next == _read.load(std::memory_order_acquire))
            return false;
        _buffer[write] = value;
        _write.store(next, std::memory_order_release);
        return true;
    }

    // False when the ring is empty.
    bool Pop(T& value)
    {
        const size_t read = _read.load(std::memory_order_relaxed);
        if (read == _write.load(std::memory_order_acquire))
            return false;
        value = _buffer[read];
        _read.store((read + 1) % _capacity, std::memory_order_release);
        return true;
    }

private:
    std::unique_ptr<T[]> _buffer;
    std::atomic<size_t> _write{0};
    std::atomic<size_t> _read{0};
    size_t _capacity;
};
