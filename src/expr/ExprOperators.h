#pragma once

// The two-operand operators of the expression language, one formula each. The block
// kernels loop over them, evaluation applies them itself at one frame a run, and fused runs
// apply them to vectors of frames held in registers, so all give the same results.

#include <cmath>
#include <cstdint>

namespace ExprOperators {

// Passing a vector by value changes the calling convention with the processor's vector
// width; these forms are always inlined into their callers, so no such call is made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Written as comparisons so that the loops vectorise. Each takes a float or a vector of
// floats (GCC's vector extension, where a comparison gives a mask and ?: picks lane by
// lane); always inlined, so the vector forms are compiled for their caller's processor.
template <typename T>
[[gnu::always_inline]] inline T NanToZero(T x)
{
    return x == x ? x : 0.0f;
}
template <typename T>
[[gnu::always_inline]] inline T NonFiniteToZero(T x)
{
    return x - x == 0.0f ? x : 0.0f;
}
template <typename Condition>
[[gnu::always_inline]] inline auto Truth(Condition x)
{
    return x ? 1.0f : 0.0f;
}

// The operators that are plain IEEE operations and comparisons, lane by lane: fused runs
// may apply them to vectors.
#define EXPR_LANE_OPERATORS(X)                   \
    X(Add, a + b)                                \
    X(Subtract, a - b)                           \
    X(Multiply, a * b)                           \
    X(Divide, NonFiniteToZero(a / b))            \
    X(Less, Truth(a < b))                        \
    X(Greater, Truth(a > b))                     \
    X(Equal, Truth(a == b))                      \
    X(NotEqual, Truth(!(a == b)))                \
    X(LessEqual, Truth(a <= b))                  \
    X(GreaterEqual, Truth(a >= b))               \
    X(Min, a > b ? b : a)                        \
    X(Max, b > a ? b : a)

// The operators that call the maths library, a float at a time.
#define EXPR_LIBRARY_OPERATORS(X)                \
    X(Pow, NanToZero(::powf(a, b)))              \
    X(Mod, NonFiniteToZero(::fmodf(a, b)))

// In the order of the operator codes below.
#define EXPR_BINARY_OPERATORS(X) EXPR_LANE_OPERATORS(X) EXPR_LIBRARY_OPERATORS(X)

#define EXPR_OPERATOR_TYPE(Name, expression)           \
    struct Name {                                      \
        template <typename T>                          \
        [[gnu::always_inline]] static T F(T a, T b)    \
        {                                              \
            return expression;                         \
        }                                              \
    };
EXPR_BINARY_OPERATORS(EXPR_OPERATOR_TYPE)
#undef EXPR_OPERATOR_TYPE

#pragma GCC diagnostic pop

enum class Code : uint8_t {
#define EXPR_OPERATOR_CODE(Name, expression) Name,
    EXPR_BINARY_OPERATORS(EXPR_OPERATOR_CODE)
#undef EXPR_OPERATOR_CODE
    None, // no operator of this list
};

// True for the operators of EXPR_LANE_OPERATORS.
constexpr bool AppliesLaneByLane(Code code) { return code < Code::Pow; }

} // namespace ExprOperators
