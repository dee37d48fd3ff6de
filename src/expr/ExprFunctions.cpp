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

// Two-operand functions come as a type, so that a kernel with a constant
// second operand can be made from the same formula.
template <typename Op>
void Binary(float* v, size_t n)
{
    const float* b = v + n;
    for (size_t i = 0; i < n; ++i)
        v[i] = Op::F(v[i], b[i]);
}

template <typename Op>
void BinaryWithConstant(float* v, float b, size_t n)
{
    if (n == 1) { // a frame at a time inside feedback loops: skip the vector loop's set-up
        v[0] = Op::F(v[0], b);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        v[i] = Op::F(v[i], b);
}

template <typename F>
inline void Ternary(float* v, size_t n, F f)
{
    const float* b = v + n;
    const float* c = v + 2 * n;
    for (size_t i = 0; i < n; ++i)
        v[i] = f(v[i], b[i], c[i]);
}

// Written as comparisons so that the loops vectorise.
inline float NanToZero(float x) { return x == x ? x : 0.0f; }
inline float NonFiniteToZero(float x) { return x - x == 0.0f ? x : 0.0f; }
inline float Truth(bool x) { return x ? 1.0f : 0.0f; }

#define EXPR_BINARY_OP(Name, expression)                         \
    struct Name {                                                \
        static float F(float a, float b) { return expression; } \
    };

EXPR_BINARY_OP(Add, a + b)
EXPR_BINARY_OP(Subtract, a - b)
EXPR_BINARY_OP(Multiply, a * b)
EXPR_BINARY_OP(Divide, NonFiniteToZero(a / b))
EXPR_BINARY_OP(Less, Truth(a < b))
EXPR_BINARY_OP(Greater, Truth(a > b))
EXPR_BINARY_OP(Equal, Truth(a == b))
EXPR_BINARY_OP(NotEqual, Truth(!(a == b)))
EXPR_BINARY_OP(LessEqual, Truth(a <= b))
EXPR_BINARY_OP(GreaterEqual, Truth(a >= b))
EXPR_BINARY_OP(Pow, NanToZero(::powf(a, b)))
EXPR_BINARY_OP(Mod, NonFiniteToZero(::fmodf(a, b)))
EXPR_BINARY_OP(Min, a > b ? b : a)
EXPR_BINARY_OP(Max, b > a ? b : a)

#undef EXPR_BINARY_OP

struct ConstantForm {
    ExprKernel kernel;
    ExprConstantKernel withConstant;
};

template <typename Op>
constexpr ConstantForm Form()
{
    return {Binary<Op>, BinaryWithConstant<Op>};
}

const ConstantForm ConstantForms[] = {
    Form<Add>(), Form<Subtract>(), Form<Multiply>(), Form<Divide>(), Form<Less>(),
    Form<Greater>(), Form<Equal>(), Form<NotEqual>(), Form<LessEqual>(), Form<GreaterEqual>(),
    Form<Pow>(), Form<Mod>(), Form<Min>(), Form<Max>(),
};

} // namespace

#define EXPR_UNARY(expression) [](float* v, size_t n) { Unary(v, n, [](float a) { return expression; }); }
#define EXPR_TERNARY(expression) \
    [](float* v, size_t n) { Ternary(v, n, [](float a, float b, float c) { return expression; }); }

const ExprFunction ExprFunctions[] = {
    {"-unary", 1, EXPR_UNARY(a * -1.0f)},
    {"+", 2, Binary<Add>},
    {"-", 2, Binary<Subtract>},
    {"*", 2, Binary<Multiply>},
    {"/", 2, Binary<Divide>},
    {"<", 2, Binary<Less>},
    {">", 2, Binary<Greater>},
    {"?", 3, EXPR_TERNARY(a != 0.0f ? b : c)},
    {"==", 2, Binary<Equal>},
    {"!=", 2, Binary<NotEqual>},
    {"<=", 2, Binary<LessEqual>},
    {">=", 2, Binary<GreaterEqual>},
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
    {"pow", 2, Binary<Pow>},
    {"sqrt", 1, EXPR_UNARY(NanToZero(::sqrtf(a)))},
    {"floor", 1, EXPR_UNARY(::floorf(a))},
    {"ceil", 1, EXPR_UNARY(::ceilf(a))},
    {"fract", 1, EXPR_UNARY(a - ::floorf(a))},
    {"abs", 1, EXPR_UNARY(std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu))},
    {"mod", 2, Binary<Mod>},
    {"clamp", 3, EXPR_TERNARY(b > a ? b : (a > c ? c : a))},
    {"min", 2, Binary<Min>},
    {"max", 2, Binary<Max>},
    {"step", 2, Binary<Greater>},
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
#undef EXPR_TERNARY

ExprConstantKernel FindConstantKernel(ExprKernel kernel)
{
    for (const ConstantForm& form : ConstantForms) {
        if (form.kernel == kernel)
            return form.withConstant;
    }
    return nullptr;
}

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
