#pragma once

// The two-operand operators of the expression language, one formula each. The block
// kernels loop over them, and evaluation applies them itself at one frame a run, so both
// give the same results.

#include <cmath>
#include <cstdint>

namespace ExprOperators {

// Written as comparisons so that the loops vectorise.
inline float NanToZero(float x) { return x == x ? x : 0.0f; }
inline float NonFiniteToZero(float x) { return x - x == 0.0f ? x : 0.0f; }
inline float Truth(bool x) { return x ? 1.0f : 0.0f; }

// In the order of the operator codes below.
#define EXPR_BINARY_OPERATORS(X)                 \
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
    X(Pow, NanToZero(::powf(a, b)))              \
    X(Mod, NonFiniteToZero(::fmodf(a, b)))       \
    X(Min, a > b ? b : a)                        \
    X(Max, b > a ? b : a)

#define EXPR_OPERATOR_TYPE(Name, expression)                    \
    struct Name {                                               \
        static float F(float a, float b) { return expression; } \
    };
EXPR_BINARY_OPERATORS(EXPR_OPERATOR_TYPE)
#undef EXPR_OPERATOR_TYPE

enum class Code : uint8_t {
#define EXPR_OPERATOR_CODE(Name, expression) Name,
    EXPR_BINARY_OPERATORS(EXPR_OPERATOR_CODE)
#undef EXPR_OPERATOR_CODE
    None, // no operator of this list
};

} // namespace ExprOperators
