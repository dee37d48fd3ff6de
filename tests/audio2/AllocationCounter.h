#pragma once

// Replaces every global allocation function of the test program that links it (plain,
// array, aligned and sized forms of new and delete) with counting ones, so a test can prove
// that code allocates and frees nothing.

// Counts the allocations and frees of the whole program, every thread, from its making on.
class CountAllocations {
public:
    CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    long Allocations() const;
    long Frees() const;
    // Bytes asked for by the allocations.
    long Bytes() const;
    // Allocations and frees together.
    long Count() const { return Allocations() + Frees(); }

private:
    long _allocations;
    long _frees;
    long _bytes;
};
