#include "expr/ExprFunctions.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

template <typename F>
inline void Unary(float* v, size_t n, F f)
{
    for (size_t i = 0; i < n; ++i)
        v[i] = f(v[i]);
}

template <typename F>
inline void Binary(float* v, size_t n, F f)
{
    const float* b = v + n;
    for (size_t i = 0; i < n; ++i)
        v[i] = f(v[i], b[i]);
}

template <typename F>
inline void Ternary(float* v, size_t n, F f)
{
    const float* b = v + n;
    const float* c = v + 2 * n;
    for (size_t i = 0; i < n; ++i)
        v[i] = f(v[i], b[i], c[i]);
}

inline float NanToZero(float x) { return std::isnan(x) ? 0.0f : x; }
inline float NonFiniteToZero(float x) { return std::isfinite(x) ? x : 0.0f; }
inline float Truth(bool x) { return x ? 1.0f : 0.0f; }

void Greater(float* v, size_t n)
{
    Binary(v, n, [](float a, float b) { return Truth(a > b); });
}

} // namespace

#define EXPR_UNARY(expression) [](float* v, size_t n) { Unary(v, n, [](float a) { return expression; }); }
#define EXPR_BINARY(expression) [](float* v, size_t n) { Binary(v, n, [](float a, float b) { return expression; }); }
#define EXPR_TERNARY(expression) \
    [](float* v, size_t n) { Ternary(v, n, [](float a, float b, float c) { return expression; }); }

const ExprFunction ExprFunctions[] = {
    {"-unary", 1, EXPR_UNARY(a * -1.0f)},
    {"+", 2, EXPR_BINARY(a + b)},
    {"-", 2, EXPR_BINARY(a - b)},
    {"*", 2, EXPR_BINARY(a * b)},
    {"/", 2, EXPR_BINARY(NonFiniteToZero(a / b))},
    {"<", 2, EXPR_BINARY(Truth(a < b))},
    {">", 2, Greater},
    {"?", 3, EXPR_TERNARY(a != 0.0f ? b : c)},
    {"==", 2, EXPR_BINARY(Truth(a == b))},
    {"!=", 2, EXPR_BINARY(Truth(!(a == b)))},
    {"<=", 2, EXPR_BINARY(Truth(a <= b))},
    {">=", 2, EXPR_BINARY(Truth(a >= b))},
    {"sin", 1, EXPR_UNARY(::sinf(a))},
    {"cos", 1, EXPR_UNARY(::cosf(a))},
    {"tan", 1, EXPR_UNARY(::tanf(a))},
    {"asin", 1, EXPR_UNARY(NanToZero(::asinf(a)))},
    {"acos", 1, EXPR_UNARY(NanToZero(::acosf(a)))},
    {"atan", 1, EXPR_UNARY(NanToZero(::atanf(a)))},
    {"sinh", 1, EXPR_UNARY(::sinhf(a))},
    {"cosh", 1, EXPR_UNARY(::coshf(a))},
    {"tanh", 1, EXPR_UNARY(::tanhf(a))},
    {"asinh", 1, EXPR_UNARY(::asinhf(a))},
    {"acosh", 1, EXPR_UNARY(::acoshf(a))},
    {"atanh", 1, EXPR_UNARY(::atanhf(a))},
    {"isinf", 1, EXPR_UNARY(Truth(std::isinf(a)))},
    {"isnan", 1, EXPR_UNARY(Truth(std::isnan(a)))},
    {"exp", 1, EXPR_UNARY(::expf(a))},
    {"exp2", 1, EXPR_UNARY(::exp2f(a))},
    {"ln", 1, EXPR_UNARY(NanToZero(::logf(a)))},
    {"log10", 1, EXPR_UNARY(NanToZero(::log10f(a)))},
    {"log2", 1, EXPR_UNARY(NanToZero(::log2f(a)))},
    {"pow", 2, EXPR_BINARY(NanToZero(::powf(a, b)))},
    {"sqrt", 1, EXPR_UNARY(NanToZero(::sqrtf(a)))},
    {"floor", 1, EXPR_UNARY(::floorf(a))},
    {"ceil", 1, EXPR_UNARY(::ceilf(a))},
    {"fract", 1, EXPR_UNARY(a - ::floorf(a))},
    {"abs", 1, EXPR_UNARY(std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu))},
    {"mod", 2, EXPR_BINARY(NonFiniteToZero(::fmodf(a, b)))},
    {"clamp", 3, EXPR_TERNARY(b > a ? b : (a > c ? c : a))},
    {"min", 2, EXPR_BINARY(a > b ? b : a)},
    {"max", 2, EXPR_BINARY(b > a ? b : a)},
    {"step", 2, Greater},
    {"smoothstep", 3, EXPR_TERNARY([&] {
         float t = (c - a) / (b - a);
         if (t < 0.0f)
             t = 0.0f;
         if (t > 1.0f)
             t = 1.0f;
         return t * t * (3.0f - 2.0f * t);
     }())},
    {"mix", 3, EXPR_TERNARY((1.0f - a) * b + a * c)},
    {nullptr, 0, nullptr},
};

#undef EXPR_UNARY
#undef EXPR_BINARY
#undef EXPR_TERNARY

namespace ExprTree {

const ExprFunction* FindFunction(const std::string& name)
{
    for (const ExprFunction* function = ExprFunctions; function->name; ++function) {
        if (name == function->name)
            return function;
    }
    return nullptr;
}

const ExprFunction* FindFunction(const call_node& call)
{
    return call.function.IsName() ? FindFunction(call.function.Name()) : nullptr;
}

} // namespace ExprTree
