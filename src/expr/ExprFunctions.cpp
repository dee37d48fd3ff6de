/*
 * Holds the expression functions' table and the code that runs them over blocks of samples. Each
 * entry pairs a name and arity with a block kernel and a wide one; a kernel works in place on its
 * arguments laid back to back in blocks of n floats and leaves the result in the first block.
 * Binary operators also have forms with a constant right operand, found from the kernel through
 * kBinaryForms, and lane operators can be fused: ExprRunFused and its wider forms take a run of
 * constant-operand steps through tiles of vectors held in registers.
 */
#include "expr/ExprFunctions.h"

#include "expr/ExprOperators.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

using namespace ExprOperators;

#if defined(__x86_64__) || defined(__i386__)
// Each kernel is compiled twice: for any x86-64, and for processors with AVX2, where the
// loops run eight samples at once. Both apply the same IEEE operations (no fused
// multiply-add, no approximations), so they give the same results to the bit.
#define EXPR_WIDE_KERNELS 1
// A function carrying this attribute may use AVX2 instructions, so it must run only on processors
// that have them.
#define EXPR_WIDE __attribute__((target("avx2")))
#else
#define EXPR_WIDE
#endif

template <typename Op>
[[gnu::always_inline]] inline void UnaryLoop(float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        v[i] = Op::F(v[i]);
}

// With n = 3 the right operand lies at v[3..5] and each result overwrites v[0..2].
template <typename Op>
[[gnu::always_inline]] inline void BinaryLoop(float* v, size_t n)
{
    const float* b = v + n;
    for (size_t i = 0; i < n; ++i)
        v[i] = Op::F(v[i], b[i]);
}

// Reads one block and writes another, the constant standing for the right operand of every frame.
template <typename Op>
[[gnu::always_inline]] inline void BinaryWithConstantLoop(const float* from, float* to, float b, size_t n)
{
    if (n == 1) { // a frame at a time inside feedback loops: skip the vector loop's set-up
        to[0] = Op::F(from[0], b);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        to[i] = Op::F(from[i], b);
}

template <typename Op>
[[gnu::always_inline]] inline void TernaryLoop(float* v, size_t n)
{
    const float* b = v + n;
    // Three blocks back to back: a at v, b at v + n, c at v + 2n.
    const float* c = v + 2 * n;
    for (size_t i = 0; i < n; ++i)
        v[i] = Op::F(v[i], b[i], c[i]);
}

template <typename Op>
void Unary(float* v, size_t n)
{
    UnaryLoop<Op>(v, n);
}
// The same inlined loop, compiled a second time under the AVX2 target so the compiler may widen
// it.
template <typename Op>
EXPR_WIDE void WideUnary(float* v, size_t n)
{
    UnaryLoop<Op>(v, n);
}
template <typename Op>
void Binary(float* v, size_t n)
{
    BinaryLoop<Op>(v, n);
}
template <typename Op>
EXPR_WIDE void WideBinary(float* v, size_t n)
{
    BinaryLoop<Op>(v, n);
}
template <typename Op>
void BinaryWithConstant(const float* from, float* to, float b, size_t n)
{
    BinaryWithConstantLoop<Op>(from, to, b, n);
}
template <typename Op>
EXPR_WIDE void WideBinaryWithConstant(const float* from, float* to, float b, size_t n)
{
    BinaryWithConstantLoop<Op>(from, to, b, n);
}
template <typename Op>
void Ternary(float* v, size_t n)
{
    TernaryLoop<Op>(v, n);
}
template <typename Op>
EXPR_WIDE void WideTernary(float* v, size_t n)
{
    TernaryLoop<Op>(v, n);
}

#define EXPR_UNARY(Name, expression)                     \
    struct Name {                                        \
        static float F(float a) { return expression; }   \
    };
#define EXPR_TERNARY(Name, expression)                            \
    struct Name {                                                 \
        static float F(float a, float b, float c) { return expression; } \
    };

// Choose picks b where a is non-zero, else c; Clamp bounds a by b below and c above; Mix takes a
// as the weight, so a = 0.25, b = 0, c = 4 gives 0.75 * 0 + 0.25 * 4 = 1.
EXPR_UNARY(Negate, a * -1.0f)
EXPR_UNARY(Sin, ::sinf(a))
EXPR_UNARY(Cos, ::cosf(a))
EXPR_UNARY(Tan, ::tanf(a))
EXPR_UNARY(Asin, NanToZero(::asinf(a)))
EXPR_UNARY(Acos, NanToZero(::acosf(a)))
EXPR_UNARY(Atan, NanToZero(::atanf(a)))
EXPR_UNARY(Sinh, ::sinhf(a))
EXPR_UNARY(Cosh, ::coshf(a))
EXPR_UNARY(Tanh, ::tanhf(a))
EXPR_UNARY(Asinh, ::asinhf(a))
EXPR_UNARY(Acosh, ::acoshf(a))
EXPR_UNARY(Atanh, ::atanhf(a))
EXPR_UNARY(IsInf, Truth(std::isinf(a)))
EXPR_UNARY(IsNan, Truth(std::isnan(a)))
EXPR_UNARY(Exp, ::expf(a))
EXPR_UNARY(Exp2, ::exp2f(a))
EXPR_UNARY(Ln, NanToZero(::logf(a)))
EXPR_UNARY(Log10, NanToZero(::log10f(a)))
EXPR_UNARY(Log2, NanToZero(::log2f(a)))
EXPR_UNARY(Sqrt, NanToZero(::sqrtf(a)))
EXPR_UNARY(Floor, ::floorf(a))
EXPR_UNARY(Ceil, ::ceilf(a))
EXPR_UNARY(Fract, a - ::floorf(a))
EXPR_UNARY(Abs, std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu))
EXPR_TERNARY(Choose, a != 0.0f ? b : c)
EXPR_TERNARY(Clamp, b > a ? b : (a > c ? c : a))
EXPR_TERNARY(Mix, (1.0f - a) * b + a * c)

struct Smoothstep {
    static float F(float a, float b, float c)
    {
        // With edges a = 0, b = 4 and value c = 1, t is 0.25 and the result 0.0625 * 2.5 =
        // 0.15625. A NaN quotient, from a, b and c all equal, fails both tests and is returned as
        // NaN.
        float t = (c - a) / (b - a);
        if (t < 0.0f)
            t = 0.0f;
        if (t > 1.0f)
            t = 1.0f;
        return t * t * (3.0f - 2.0f * t);
    }
};

#undef EXPR_UNARY
#undef EXPR_TERNARY

// Functions that call the maths library gain nothing from wide loops: their one form serves both.
#define EXPR_LIBRARY_UNARY(Name) Unary<Name>, Unary<Name>
// Each expands to an entry's kernel and wide kernel; for these the wide one is a second instance
// compiled for AVX2.
#define EXPR_OWN_UNARY(Name) Unary<Name>, WideUnary<Name>
#define EXPR_BINARY(Name) Binary<Name>, WideBinary<Name>
#define EXPR_TERNARY(Name) Ternary<Name>, WideTernary<Name>

// One record per operator that EXPR_BINARY_OPERATORS names, holding its narrow and wide block
// kernels, its narrow and wide constant-operand forms and its Code; FindBinaryForm matches on the
// first field.
const ExprBinaryForm kBinaryForms[] = {
#define EXPR_FORM(Name, expression)                                                                       \
    {Binary<Name>, WideBinary<Name>, BinaryWithConstant<Name>, WideBinaryWithConstant<Name>, Code::Name},
    EXPR_BINARY_OPERATORS(EXPR_FORM)
#undef EXPR_FORM
};

// Fused runs: a tile of N vectors of frames taken through every step in registers.

// The vector forms are always inlined into their callers, which choose the instructions (see
// ExprOperators.h); GCC reports their instances at the end of the file.
#pragma GCC diagnostic ignored "-Wpsabi"

using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));

template <typename V>
constexpr size_t kLanes = sizeof(V) / sizeof(float);

template <typename V>
[[gnu::always_inline]] inline V Load(const float* p)
{
    V v;
    // memcpy lets p be any float address, aligned or not.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline V Spread(float c)
{
#if defined(__clang__) // no __builtin_shuffle; only the fuzzing build uses clang
    V v;
    for (size_t i = 0; i < kLanes<V>; ++i)
        v[i] = c;
    return v;
#else // GCC makes one broadcast of this, where it builds the loop's vector lane by lane
    typedef int Lane __attribute__((vector_size(sizeof(V))));
    // V{c} holds c in lane 0 and zeros elsewhere; indices that are all 0 copy lane 0 into each
    // lane.
    return __builtin_shuffle(V{c}, Lane{}); // every lane takes lane 0
#endif
}

template <typename V, int N>
[[gnu::always_inline]] inline void FusedTile(const float* from, float* to, const ExprFusedStep* steps,
                                             const ExprFusedStep* end)
{
    // All N vectors are loaded before any is stored, so from and to may be the same block, as the
    // padded tail relies on.
    V x[N];
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j)
        x[j] = Load<V>(from + kLanes<V> * size_t(j));
    for (const ExprFusedStep* step = steps; step != end; ++step) {
        const V c = Spread<V>(step->constant);
        // Each step applies its operator to every vector of the tile, with the spread constant as
        // the right operand; a code outside the lane operators leaves the values as they were.
        switch (step->code) {
#define EXPR_FUSED_CASE(Name, expression)                                                           \
    case Code::Name:                                                                                \
        _Pragma("GCC unroll 16") for (int j = 0; j < N; ++j) x[j] = Name::F(x[j], c);               \
        break;
            EXPR_LANE_OPERATORS(EXPR_FUSED_CASE)
#undef EXPR_FUSED_CASE
        default: // only lane operators are fused
            break;
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j)
        std::memcpy(to + kLanes<V> * size_t(j), &x[j], sizeof(V));
}

// Whole tiles, then single vectors, then the last frames in a vector padded with zeros (each
// lane is computed on its own, so the padding changes nothing).
template <typename V, int N>
[[gnu::always_inline]] inline void FusedLoop(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount,
                                             size_t count)
{
    const ExprFusedStep* end = steps + stepCount;
    constexpr size_t width = kLanes<V>;
    size_t i = 0;
    // Floats4 with N = 8 makes tiles of 32 frames: a count of 45 runs one tile, then single
    // vectors at 32, 36 and 40, then frame 44 padded to a vector.
    for (; i + N * width <= count; i += N * width)
        FusedTile<V, N>(from + i, to + i, steps, end);
    for (; i + width <= count; i += width)
        FusedTile<V, 1>(from + i, to + i, steps, end);
    if (i < count) {
        float last[width] = {};
        std::copy(from + i, from + count, last);
        FusedTile<V, 1>(last, last, steps, end);
        // Only the count - i real frames are copied back, so the padding never reaches to.
        std::copy(last, last + (count - i), to + i);
    }
}

} // namespace

// A tile fills half the vector registers (16 with SSE2 and AVX2, 32 with AVX-512), leaving
// the rest for the constant and an operation's intermediate values.
void ExprRunFused(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count)
{
    FusedLoop<Floats4, 8>(from, to, steps, stepCount, count);
}

#ifdef EXPR_WIDE_KERNELS
// Eight vectors of eight floats make tiles of 64 frames; the widest form takes sixteen vectors of
// sixteen, 256 frames, and needs AVX-512F.
EXPR_WIDE void ExprRunFusedWide(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count)
{
    FusedLoop<Floats8, 8>(from, to, steps, stepCount, count);
}

__attribute__((target("avx512f"))) void ExprRunFusedWidest(const float* from, float* to, const ExprFusedStep* steps,
                                                          size_t stepCount, size_t count)
{
    FusedLoop<Floats16, 16>(from, to, steps, stepCount, count);
}
#else
// Where no wide kernels are built, the wider entry points run the plain form, so callers need not
// tell the cases apart.
void ExprRunFusedWide(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count)
{
    ExprRunFused(from, to, steps, stepCount, count);
}

void ExprRunFusedWidest(const float* from, float* to, const ExprFusedStep* steps, size_t stepCount, size_t count)
{
    ExprRunFused(from, to, steps, stepCount, count);
}
#endif

// Ends with an entry whose name is null, which stops FindFunction and FindWideKernel. "step"
// shares the kernels of ">", so a search by kernel finds ">" first, with the same wide kernel.
const ExprFunction ExprFunctions[] = {
    {"-unary", 1, EXPR_OWN_UNARY(Negate)},
    {"+", 2, EXPR_BINARY(Add)},
    {"-", 2, EXPR_BINARY(Subtract)},
    {"*", 2, EXPR_BINARY(Multiply)},
    {"/", 2, EXPR_BINARY(Divide)},
    {"<", 2, EXPR_BINARY(Less)},
    {">", 2, EXPR_BINARY(Greater)},
    {"?", 3, EXPR_TERNARY(Choose)},
    {"==", 2, EXPR_BINARY(Equal)},
    {"!=", 2, EXPR_BINARY(NotEqual)},
    {"<=", 2, EXPR_BINARY(LessEqual)},
    {">=", 2, EXPR_BINARY(GreaterEqual)},
    {"sin", 1, EXPR_LIBRARY_UNARY(Sin)},
    {"cos", 1, EXPR_LIBRARY_UNARY(Cos)},
    {"tan", 1, EXPR_LIBRARY_UNARY(Tan)},
    {"asin", 1, EXPR_LIBRARY_UNARY(Asin)},
    {"acos", 1, EXPR_LIBRARY_UNARY(Acos)},
    {"atan", 1, EXPR_LIBRARY_UNARY(Atan)},
    {"sinh", 1, EXPR_LIBRARY_UNARY(Sinh)},
    {"cosh", 1, EXPR_LIBRARY_UNARY(Cosh)},
    {"tanh", 1, EXPR_LIBRARY_UNARY(Tanh)},
    {"asinh", 1, EXPR_LIBRARY_UNARY(Asinh)},
    {"acosh", 1, EXPR_LIBRARY_UNARY(Acosh)},
    {"atanh", 1, EXPR_LIBRARY_UNARY(Atanh)},
    {"isinf", 1, EXPR_OWN_UNARY(IsInf)},
    {"isnan", 1, EXPR_OWN_UNARY(IsNan)},
    {"exp", 1, EXPR_LIBRARY_UNARY(Exp)},
    {"exp2", 1, EXPR_LIBRARY_UNARY(Exp2)},
    {"ln", 1, EXPR_LIBRARY_UNARY(Ln)},
    {"log10", 1, EXPR_LIBRARY_UNARY(Log10)},
    {"log2", 1, EXPR_LIBRARY_UNARY(Log2)},
    {"pow", 2, EXPR_BINARY(Pow)},
    {"sqrt", 1, EXPR_OWN_UNARY(Sqrt)},
    {"floor", 1, EXPR_OWN_UNARY(Floor)},
    {"ceil", 1, EXPR_OWN_UNARY(Ceil)},
    {"fract", 1, EXPR_OWN_UNARY(Fract)},
    {"abs", 1, EXPR_OWN_UNARY(Abs)},
    {"mod", 2, EXPR_BINARY(Mod)},
    {"clamp", 3, EXPR_TERNARY(Clamp)},
    {"min", 2, EXPR_BINARY(Min)},
    {"max", 2, EXPR_BINARY(Max)},
    {"step", 2, EXPR_BINARY(Greater)},
    {"smoothstep", 3, EXPR_TERNARY(Smoothstep)},
    {"mix", 3, EXPR_TERNARY(Mix)},
    {nullptr, 0, nullptr, nullptr},
};

#undef EXPR_LIBRARY_UNARY
#undef EXPR_OWN_UNARY
#undef EXPR_BINARY
#undef EXPR_TERNARY

// Null for a kernel that no binary form lists, such as a unary or ternary one or a wide instance.
const ExprBinaryForm* FindBinaryForm(ExprKernel kernel)
{
    for (const ExprBinaryForm& form : kBinaryForms) {
        if (form.kernel == kernel)
            return &form;
    }
    return nullptr;
}

ExprKernel FindWideKernel(ExprKernel kernel)
{
#ifdef EXPR_WIDE_KERNELS
    // Matched by the narrow kernel's address; a library function's entry holds the same instance
    // in both places, so its wide kernel is the kernel itself.
    for (const ExprFunction* function = ExprFunctions; function->name; ++function) {
        if (function->kernel == kernel)
            return function->wideKernel;
    }
#endif
    return kernel;
}

ExprConstantKernel FindConstantKernel(ExprKernel kernel)
{
    const ExprBinaryForm* form = FindBinaryForm(kernel);
    return form ? form->withConstant : nullptr;
}

namespace ExprTree {

const ExprFunction* FindFunction(const std::string& name)
{
    for (const ExprFunction* function = ExprFunctions; function->name; ++function) {
        // An exact, case-sensitive match; the first entry with the name wins.
        if (name == function->name)
            return function;
    }
    return nullptr;
}

const ExprFunction* FindFunction(const call_node& call)
{
    // A call whose callee is not a name, as when a number is applied to arguments, finds nothing.
    return call.function.IsName() ? FindFunction(call.function.Name()) : nullptr;
}

} // namespace ExprTree
