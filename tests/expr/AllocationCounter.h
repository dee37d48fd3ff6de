#pragma once

// Counts every allocation and free of the whole test program while a
// CountAllocations lives.
class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // Allocations and frees since this object was made.
    int Count() const;
};
