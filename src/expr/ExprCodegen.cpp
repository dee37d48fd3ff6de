/*
 * Turns a checked expression tree into program records that each work on four samples at once.
 * Generate asks FindProblem first, then Visit appends one record per node after its arguments'
 * records: a push of a constant or an input into the next lane, or an operation applied in place
 * to the argument lanes, leaving its result in the first of them. Functions in LaneOperations run
 * their own per-lane form, the rest their block kernel. _top tracks the stack while records are
 * planned, and the final store copies the base lane out.
 */
#include "expr/ExprCodegen.h"

#include "audio2/SgProgram.h"
#include "expr/ExprFunctions.h"
#include "expr/ExprParser.h"
#include "util/Format.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// GLM supplies the four-float type and its + - * / only: its min, max, clamp,
// smoothstep, exp2 and abs treat NaN, -0 and rounding differently from these.

inline float Truth(bool x) { return x ? 1.0f : 0.0f; }
// Both return b whenever the comparison fails, as it does for NaN: LaneMin(NaN, 3) gives 3 while
// LaneMin(3, NaN) gives NaN, and equal values give b.
inline float LaneMin(float a, float b) { return b > a ? a : b; }
inline float LaneMax(float a, float b) { return a > b ? a : b; }

template <typename Op>
struct LaneUnary {
    static void Apply(ExprLane* a)
    {
        for (int i = 0; i < 4; ++i)
            a[0][i] = Op::F(a[0][i]);
    }
};

// a[0] holds the left operand and a[1], the next lane up, the right; the result overwrites a[0],
// and a[1] is left as dead space above the new top.
template <typename Op>
struct LaneBinary {
    static void Apply(ExprLane* a)
    {
        for (int i = 0; i < 4; ++i)
            a[0][i] = Op::F(a[0][i], a[1][i]);
    }
};

template <typename Op>
struct LaneTernary {
    static void Apply(ExprLane* a)
    {
        for (int i = 0; i < 4; ++i)
            a[0][i] = Op::F(a[0][i], a[1][i], a[2][i]);
    }
};

#define LANE_UNARY(Name, expression)                         \
    struct Name : LaneUnary<Name> {                          \
        static float F(float a) { return expression; }       \
    };
#define LANE_BINARY(Name, expression)                        \
    struct Name : LaneBinary<Name> {                         \
        static float F(float a, float b) { return expression; } \
    };

// Each struct supplies F for one float and inherits Apply from its base; comparisons yield 1 or 0,
// and Abs clears the sign bit, so -0 becomes +0.
LANE_UNARY(Negate, -a)
LANE_BINARY(Less, Truth(a < b))
LANE_BINARY(Greater, Truth(a > b))
LANE_BINARY(Equal, Truth(a == b))
LANE_BINARY(LessEqual, Truth(a <= b))
LANE_BINARY(GreaterEqual, Truth(a >= b))
LANE_UNARY(Sin, ::sinf(a))
LANE_UNARY(Cos, ::cosf(a))
LANE_UNARY(Tan, ::tanf(a))
LANE_UNARY(Asin, ::asinf(a))
LANE_UNARY(Acos, ::acosf(a))
LANE_UNARY(Atan, ::atanf(a))
LANE_UNARY(Sinh, ::sinhf(a))
LANE_UNARY(Cosh, ::coshf(a))
LANE_UNARY(Tanh, ::tanhf(a))
LANE_UNARY(Asinh, ::asinhf(a))
LANE_UNARY(Acosh, ::acoshf(a))
LANE_UNARY(Atanh, ::atanhf(a))
LANE_UNARY(Exp, ::expf(a))
LANE_UNARY(Ln, ::logf(a))
LANE_UNARY(Log2, ::log2f(a))
LANE_UNARY(Sqrt, ::sqrtf(a))
LANE_UNARY(Floor, ::floorf(a))
LANE_UNARY(Ceil, ::ceilf(a))
LANE_UNARY(Exp2, ::expf(a * 0.6931472f))
LANE_UNARY(Fract, a - ::floorf(a))
LANE_UNARY(Abs, std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu))
LANE_BINARY(Pow, ::powf(a, b))
LANE_BINARY(Min, LaneMin(a, b))
LANE_BINARY(Max, LaneMax(a, b))

#undef LANE_UNARY
#undef LANE_BINARY

struct Clamp : LaneTernary<Clamp> {
    // b is the lower edge and c the upper: a = 5, b = 0, c = 1 gives LaneMax 5, then LaneMin 1;
    // when b exceeds c, c wins.
    static float F(float a, float b, float c) { return LaneMin(LaneMax(a, b), c); }
};

struct Smoothstep : LaneTernary<Smoothstep> {
    static float F(float a, float b, float c)
    {
        // a and b are the edges and c the value: a = 0, b = 2, c = 1 gives t = 0.5 and 0.25 * 2 =
        // 0.5. Equal edges give ±inf, clamped to 0 or 1, or NaN, which LaneMax turns into 0.
        const float t = LaneMin(LaneMax((c - a) / (b - a), 0.0f), 1.0f);
        return t * t * (3.0f - 2.0f * t);
    }
};

struct Add {
    static void Apply(ExprLane* a) { a[0] = a[0] + a[1]; }
};
struct Subtract {
    static void Apply(ExprLane* a) { a[0] = a[0] - a[1]; }
};
struct Multiply {
    static void Apply(ExprLane* a) { a[0] = a[0] * a[1]; }
};
struct Divide {
    static void Apply(ExprLane* a) { a[0] = a[0] / a[1]; }
};

// The records.

struct PushConstant {
    ExprLane* lane;
    double value;
    // The double is narrowed to float and spread to all four lanes.
    void Run(const SgProcessInfo&) const { *lane = ExprLane(float(value)); }
};

struct LoadVariable {
    ExprLane* lane;
    const float* input;
    void Run(const SgProcessInfo&) const { *lane = ExprLane(input[0], input[1], input[2], input[3]); }
};

template <typename Op>
struct LaneOperation {
    ExprLane* first;
    void Run(const SgProcessInfo&) const { Op::Apply(first); }
};

// Operations without a lane form of their own run their block kernel over the
// four lanes: consecutive lanes are exactly a kernel's operand blocks of four.
struct KernelOperation {
    ExprLane* first;
    ExprKernel kernel;
    // With n = 4 a kernel reads its second and third operands at v + 4 and v + 8, which are
    // exactly the next two lanes.
    void Run(const SgProcessInfo&) const { kernel(&(*first)[0], 4); }
};

struct StoreResult {
    const ExprLane* stack;
    float* out;
    void Run(const SgProcessInfo&) const
    {
        for (int i = 0; i < 4; ++i)
            out[i] = (*stack)[i];
    }
};

using AppendOperation = void (*)(SgProgram& program, SgNode* node, ExprLane* first);

template <typename Op>
void Append(SgProgram& program, SgNode* node, ExprLane* first)
{
    program.Append(node, LaneOperation<Op>{first});
}

struct LaneEntry {
    const char* name;
    AppendOperation append;
};

// Names must match ExprFunctions' names; a function absent here, such as "mod" or "mix", gets a
// KernelOperation instead.
const LaneEntry LaneOperations[] = {
    {"-unary", Append<Negate>},
    {"+", Append<Add>},
    {"-", Append<Subtract>},
    {"*", Append<Multiply>},
    {"/", Append<Divide>},
    {">", Append<Greater>},
    {"<", Append<Less>},
    {"==", Append<Equal>},
    {"<=", Append<LessEqual>},
    {">=", Append<GreaterEqual>},
    {"sin", Append<Sin>},
    {"cos", Append<Cos>},
    {"tan", Append<Tan>},
    {"asin", Append<Asin>},
    {"acos", Append<Acos>},
    {"atan", Append<Atan>},
    {"sinh", Append<Sinh>},
    {"cosh", Append<Cosh>},
    {"tanh", Append<Tanh>},
    {"asinh", Append<Asinh>},
    {"acosh", Append<Acosh>},
    {"atanh", Append<Atanh>},
    {"exp", Append<Exp>},
    {"ln", Append<Ln>},
    {"log2", Append<Log2>},
    {"sqrt", Append<Sqrt>},
    {"floor", Append<Floor>},
    {"ceil", Append<Ceil>},
    {"exp2", Append<Exp2>},
    {"fract", Append<Fract>},
    {"abs", Append<Abs>},
    {"pow", Append<Pow>},
    {"min", Append<Min>},
    {"max", Append<Max>},
    {"clamp", Append<Clamp>},
    {"smoothstep", Append<Smoothstep>},
};

AppendOperation FindLaneOperation(const std::string& name)
{
    for (const LaneEntry& entry : LaneOperations) {
        if (name == entry.name)
            return entry.append;
    }
    return nullptr;
}

} // namespace

ExprLane* GetExprScratch(SgProgram& program)
{
    return program.Keep(std::make_shared<std::vector<ExprLane>>(size_t(ExprLaneCount), ExprLane(0.0f)))->data();
}

ExprCodegen::ExprCodegen(SgProgram& program, SgNode* node, ExprLane* stack, std::map<std::string, const float*> inputs)
    : _program(program)
    , _node(node)
    , _stack(stack)
    , _top(stack)
    , _inputs(std::move(inputs))
{
}

std::string ExprCodegen::FindProblem(const ExprParser& parser) const
{
    if (!parser.IsOk() || !parser.GetTree())
        return Format("expression did not parse: %", parser.GetError());
    // The depth is checked before the walk, so a tree needing 65 lanes is refused without looking
    // at its names.
    if (parser.GetStackDepth() > ExprLaneCount)
        return Format("expression needs % lanes, the stack has %", parser.GetStackDepth(), ExprLaneCount);
    std::string problem;
    // The walk does not stop at a problem: each one found overwrites the last, so the one reported
    // is the last in walk order.
    ExprTree::WalkTree(
        *parser.GetTree(),
        [&](const ExprTree::expression_ast& node) {
            if (node.IsName() && !_inputs.count(node.Name()))
                problem = Format("unknown variable %", node.Name());
            else if (node.IsCall()) {
                const ExprFunction* function = ExprTree::FindFunction(node.Call());
                const ExprTree::expression_ast& name = node.Call().function;
                // "sin(1, 2)" has two arguments against an arity of one and is reported as an
                // unknown function, like a name the table lacks.
                if (!function || int64_t(node.Call().arguments.size()) != function->arity)
                    problem = Format("Unknown function: %", name.IsName() ? name.Name() : "(a number)");
            } else if (!node.IsNumber() && !node.IsName())
                problem = "empty expression";
        },
        [](const ExprTree::expression_ast&) {});
    return problem;
}

void ExprCodegen::Generate(const ExprParser& parser, float* out)
{
    _top = _stack;
    const std::string problem = FindProblem(parser);
    if (problem.empty()) {
        Visit(*parser.GetTree());
    } else {
        Print("Warning: %", problem);
        // The single pushed 0 lands in the base lane, so the store writes four zeros.
        _program.Append(_node, PushConstant{_top++, 0.0});
    }
    EmitStore(_program, _node, _stack, out);
}

void ExprCodegen::Visit(const ExprTree::expression_ast& root)
{
    ExprTree::WalkTree(
        root, [](const ExprTree::expression_ast&) {},
        [this](const ExprTree::expression_ast& node) {
            if (node.IsNumber()) {
                _program.Append(_node, PushConstant{_top++, node.Number()});
            } else if (node.IsName()) {
                _program.Append(_node, LoadVariable{_top++, _inputs.at(node.Name())});
            } else if (node.IsCall()) {
                const ExprFunction* function = ExprTree::FindFunction(node.Call());
                // For "x+x": x goes to lane 0, x to lane 1, and _top is lane 2; the call's first
                // is lane 0, which takes the sum, and _top drops to lane 1.
                ExprLane* first = _top - node.Call().arguments.size();
                // Visit's precondition that every function is known keeps function from being null
                // here.
                if (AppendOperation append = FindLaneOperation(function->name))
                    append(_program, _node, first);
                else
                    _program.Append(_node, KernelOperation{first, function->kernel});
                _top = first + 1;
            }
        });
}

void ExprCodegen::EmitStore(SgProgram& program, SgNode* node, const ExprLane* stack, float* out)
{
    program.Append(node, StoreResult{stack, out});
}
