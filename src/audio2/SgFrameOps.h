#pragma once

// A loop that runs sample by sample spends most of its time passing each record's result
// through memory to the next record and dispatching the records one by one. When every
// record of such a loop can say what its one-frame step does as one of the few operations
// below (the arithmetic and unit-delay kinds can, and a kind whose step is a function of one
// input, such as the expression node of one variable), the whole loop runs as one record that
// steps through those operations frame by frame. Each operation is applied and rounded on its
// own, in the records' order, and writes the same buffer or slot the record would; a value the
// operation just before made is taken from a register rather than read back from its buffer,
// which holds the same bits. Any other record keeps the loop on its records.

#include "audio2/SgProcessInfo.h"

#include <cstdint>
#include <vector>

// quotient = a / b, and 0 where b is zero of either sign: the divide node's operation.
inline float SgDivide(float a, float b)
{
    return b == 0 ? 0.0f : a / b;
}

// One record's step at frame i.
struct SgFrameOp {
    enum Kind : uint32_t {
        Read,  // x = *a; out[i] = x (a is a unit-delay slot)
        Write, // *out = a[i] (out is a unit-delay slot)
        Add,   // x = a[i] + b[i]; out[i] = x
        Sub,
        Mult,
        Div,
        Apply, // x = apply(context, a[i]); out[i] = x (a kind's own step, reading nothing else of the frame)
        End,   // ends the frame: the next frame starts at the first operation
    };
    // Added to kind x 4 when an input is the output the operation just before wrote at this
    // frame: the input then comes from that operation's result.
    static constexpr uint32_t aFromLast = 1, bFromLast = 2;

    uint32_t code; // kind x 4, plus the flags above
    const float* a;
    const float* b;
    float* out;
    float (*apply)(void* context, float in) = nullptr; // Apply
    void* context = nullptr;

    static SgFrameOp Make(Kind kind, const float* a, const float* b, float* out) { return {uint32_t(kind) * 4u, a, b, out}; }
    static SgFrameOp MakeApply(float (*apply)(void*, float), void* context, const float* in, float* out)
    {
        return {uint32_t(Apply) * 4u, in, nullptr, out, apply, context};
    }
};

using SgFrameOps = std::vector<SgFrameOp>;

// Readies `ops`, the steps of the records in their order, to run: may move a step next to
// the one it takes a value from (over steps it commutes with), sets the flags and ends the
// list with End; model thread; may allocate.
void SgLinkFrameOps(SgFrameOps& ops);

// Runs the operations from `first` to End frame by frame over [start, end); audio thread only;
// no allocation.
void SgRunFrameOps(const SgFrameOp* first, uint64_t start, uint64_t end);
