#pragma once

// Counts the live objects of a type and numbers them; the numbering starts again at 0
// once no object of the type is left.

#include <atomic>
#include <cstdint>

template <typename T>
class ObjectCount {
public:
    ObjectCount()
        : _id(_nextId.fetch_add(1))
    {
        _count.fetch_add(1);
    }
    ObjectCount(const ObjectCount&)
        : ObjectCount()
    {
    }
    ObjectCount& operator=(const ObjectCount&) { return *this; }
    ~ObjectCount()
    {
        if (_count.fetch_sub(1) == 1)
            _nextId.exchange(0);
    }

    static int64_t GetCount() { return _count.load(); }
    int64_t GetId() const { return _id; }

private:
    static inline std::atomic<int64_t> _count{0};
    static inline std::atomic<int64_t> _nextId{0};
    int64_t _id;
};
