#include "audio2/SgFrameOps.h"

#include <algorithm>

namespace {

// What an operation writes, and whether it reads `p`, at one frame: buffers are read and
// written at that frame only, so two operations touch the same memory exactly when they
// name the same pointer.
bool Reads(const SgFrameOp& op, const float* p)
{
    return op.a == p || (op.code / 4 >= SgFrameOp::Add && op.b == p);
}

// Two operations give the same results in either order.
bool Commute(const SgFrameOp& p, const SgFrameOp& q)
{
    return p.out != q.out && !Reads(p, q.out) && !Reads(q, p.out);
}

bool TakesFrom(const SgFrameOp& op, const SgFrameOp& before)
{
    return before.code / 4 != SgFrameOp::Write && Reads(op, before.out);
}

// How far back an operation may move towards what it takes: keeps a compile of many voices linear.
constexpr size_t reach = 32;

} // namespace

void SgLinkFrameOps(SgFrameOps& ops)
{
    // Each operation moves up to just behind the latest earlier operation it takes a value
    // from, over operations it commutes with, unless the place is taken by another taker.
    for (size_t j = 1; j < ops.size(); ++j) {
        const size_t stop = j > reach ? j - reach : 0;
        size_t k = j;
        while (k-- > stop && !TakesFrom(ops[j], ops[k])) {
        }
        if (k + 1 >= j || k + 1 <= stop || TakesFrom(ops[k + 1], ops[k]))
            continue;
        bool free = true;
        for (size_t m = k + 1; m < j && free; ++m)
            free = Commute(ops[m], ops[j]);
        if (free)
            std::rotate(ops.begin() + std::ptrdiff_t(k + 1), ops.begin() + std::ptrdiff_t(j),
                        ops.begin() + std::ptrdiff_t(j + 1));
    }
    const float* last = nullptr; // the buffer the operation before wrote, if any
    for (SgFrameOp& op : ops) {
        const uint32_t kind = op.code / 4;
        op.code = kind * 4;
        if (kind != SgFrameOp::Read && last) {
            if (op.a == last)
                op.code += SgFrameOp::aFromLast;
            if (kind != SgFrameOp::Write && op.b == last)
                op.code += SgFrameOp::bFromLast;
        }
        last = kind == SgFrameOp::Write ? nullptr : op.out;
    }
    ops.push_back(SgFrameOp::Make(SgFrameOp::End, nullptr, nullptr, nullptr));
}

namespace {

struct Add {
    static float Apply(float a, float b) { return a + b; }
};
struct Sub {
    static float Apply(float a, float b) { return a - b; }
};
struct Mult {
    static float Apply(float a, float b) { return a * b; }
};
struct Div {
    static float Apply(float a, float b) { return SgDivide(a, b); }
};

} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic" // labels as values: each step jumps straight to the next one's code

void SgRunFrameOps(const SgFrameOp* first, uint64_t start, uint64_t end)
{
    if (start >= end)
        return;
#define SG_FRAME_BINARY_LABELS(Kind) &&Kind##MM, &&Kind##LM, &&Kind##ML, &&Kind##LL
    static const void* const steps[] = {&&ReadM, &&Bad, &&Bad, &&Bad, &&WriteM, &&WriteL, &&Bad, &&Bad,
                                        SG_FRAME_BINARY_LABELS(Add), SG_FRAME_BINARY_LABELS(Sub),
                                        SG_FRAME_BINARY_LABELS(Mult), SG_FRAME_BINARY_LABELS(Div),
                                        &&ApplyM, &&ApplyL, &&Bad, &&Bad, &&EndM};
#undef SG_FRAME_BINARY_LABELS
    uint64_t i = start;
    const SgFrameOp* op = first;
    float x = 0; // the last operation's result
#define SG_NEXT                                                                                              \
    ++op;                                                                                                    \
    goto* steps[op->code]
#define SG_FRAME_BINARY(Kind, Operation)                                                                     \
    Kind##MM : x = Operation::Apply(op->a[i], op->b[i]);                                                     \
    op->out[i] = x;                                                                                          \
    SG_NEXT;                                                                                                 \
    Kind##LM : x = Operation::Apply(x, op->b[i]);                                                            \
    op->out[i] = x;                                                                                          \
    SG_NEXT;                                                                                                 \
    Kind##ML : x = Operation::Apply(op->a[i], x);                                                            \
    op->out[i] = x;                                                                                          \
    SG_NEXT;                                                                                                 \
    Kind##LL : x = Operation::Apply(x, x);                                                                   \
    op->out[i] = x;                                                                                          \
    SG_NEXT;

    goto* steps[op->code];
ReadM:
    x = *op->a;
    op->out[i] = x;
    SG_NEXT;
WriteM:
    *op->out = op->a[i];
    SG_NEXT;
WriteL:
    *op->out = x;
    SG_NEXT;
    SG_FRAME_BINARY(Add, Add)
    SG_FRAME_BINARY(Sub, Sub)
    SG_FRAME_BINARY(Mult, Mult)
    SG_FRAME_BINARY(Div, Div)
ApplyM:
    x = op->apply(op->context, op->a[i]);
    op->out[i] = x;
    SG_NEXT;
ApplyL:
    x = op->apply(op->context, x);
    op->out[i] = x;
    SG_NEXT;
EndM:
    if (++i == end)
        return;
    op = first;
    goto* steps[op->code];
Bad:
    __builtin_trap();
#undef SG_FRAME_BINARY
#undef SG_NEXT
}

#pragma GCC diagnostic pop
