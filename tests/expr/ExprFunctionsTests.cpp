/*
 * Checks the expression function table and the ways samples are computed from it. Block kernels
 * take a function's operands laid out one after another, count samples each, and leave the results
 * over the first operand's samples. The tests compare them with double-precision or hand values,
 * with the parser's constant folding, with their constant-operand and AVX2 forms, and with every
 * evaluation path and kernel choice of ExprParser. Fused runs of constant-operand steps are
 * checked against the block kernels applied step by step, with and without subnormals flushed.
 */
#include "audio2/SgDenormalGuard.h"
#include "audio2/SgKernelChoice.h"
#include "expr/ExprFunctions.h"
#include "expr/ExprParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The name is as FindFunction takes it, with one argument per operand, so the argument count must
// equal the entry's arity, which is checked below.
struct FunctionCase {
    const char* name;
    std::vector<float> arguments;
    double expected; // from the double-precision library or by hand
    int ulps;        // allowed distance in units of the last place; 0 means bit-exact
};

// Distance in representable floats between two finite floats of the same sign.
int64_t UlpDistance(float a, float b)
{
    // Orders floats as integers: non-negative floats keep their bits, and negative ones become
    // INT32_MIN minus their bits. So -0 and +0 both map to 0, and the smallest negative subnormal
    // maps to -1. The key is 64-bit so that the difference of two keys cannot overflow.
    auto key = [](float x) {
        int32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits < 0 ? int64_t(INT32_MIN) - bits : int64_t(bits);
    };
    return std::llabs(key(a) - key(b));
}

const double kPi = 3.141592653589793;
const double kE = 2.718281828459045;

// Out-of-domain and overflowing operands expect 0 here, as in 1/0, 1e30/1e-30 and sqrt(-4), while
// ln(0) keeps minus infinity and min or max with NaN first keeps NaN. Worked rows: smoothstep(0,
// 1, 0.25) is t*t*(3-2t) = 0.0625*2.5; mix takes its weight first, so mix(0.25, 0, 4) is 0 +
// 0.25*4 = 1; clamp with its low bound above its high bound gives the low bound.
const FunctionCase kCases[] = {
    {"-unary", {3}, -3, 0},
    {"+", {1.5f, 2.25f}, 3.75, 0},
    {"-", {1, 3}, -2, 0},
    {"*", {1.5f, -4}, -6, 0},
    {"/", {1, 4}, 0.25, 0},
    {"/", {1, 0}, 0, 0},
    {"/", {0, 0}, 0, 0},
    {"/", {1e30f, 1e-30f}, 0, 0},
    {"<", {1, 2}, 1, 0},
    {"<", {2, 2}, 0, 0},
    {"<", {kNan, 1}, 0, 0},
    {">", {2, 1}, 1, 0},
    {">", {1, 1}, 0, 0},
    {"?", {1, 2, 3}, 2, 0},
    {"?", {0, 2, 3}, 3, 0},
    {"?", {-0.0f, 2, 3}, 3, 0},
    {"?", {kNan, 2, 3}, 2, 0},
    {"==", {2, 2}, 1, 0},
    {"==", {kNan, kNan}, 0, 0},
    {"!=", {2, 2}, 0, 0},
    {"!=", {kNan, kNan}, 1, 0},
    {"!=", {1, kNan}, 1, 0},
    {"<=", {2, 2}, 1, 0},
    {"<=", {3, 2}, 0, 0},
    {">=", {2, 2}, 1, 0},
    {">=", {1, 2}, 0, 0},
    {"sin", {0.5f}, std::sin(0.5), 2},
    {"cos", {0.5f}, std::cos(0.5), 2},
    {"tan", {0.5f}, std::tan(0.5), 2},
    {"asin", {0.5f}, kPi / 6, 2},
    {"asin", {2}, 0, 0},
    {"acos", {0.5f}, kPi / 3, 2},
    {"acos", {-2}, 0, 0},
    {"atan", {1}, kPi / 4, 2},
    {"atan", {kNan}, 0, 0},
    {"sinh", {0.5f}, (std::exp(0.5) - std::exp(-0.5)) / 2, 2},
    {"cosh", {0.5f}, (std::exp(0.5) + std::exp(-0.5)) / 2, 2},
    {"tanh", {0.5f}, (std::exp(1.0) - 1) / (std::exp(1.0) + 1), 2},
    {"asinh", {0.5f}, std::log(0.5 + std::sqrt(1.25)), 2},
    {"acosh", {2}, std::log(2 + std::sqrt(3.0)), 2},
    {"atanh", {0.5f}, 0.5 * std::log(3.0), 2},
    {"isinf", {kInf}, 1, 0},
    {"isinf", {-kInf}, 1, 0},
    {"isinf", {kNan}, 0, 0},
    {"isnan", {kNan}, 1, 0},
    {"isnan", {kInf}, 0, 0},
    {"exp", {1}, kE, 2},
    {"exp2", {3}, 8, 0},
    {"exp2", {0.5f}, std::sqrt(2.0), 2},
    {"ln", {float(kE)}, 1, 2},
    {"ln", {-1}, 0, 0},
    {"ln", {0}, -INFINITY, 0},
    {"log10", {1000}, 3, 0},
    {"log10", {-1}, 0, 0},
    {"log2", {8}, 3, 0},
    {"log2", {-1}, 0, 0},
    {"pow", {2, 10}, 1024, 0},
    {"pow", {-8, 1.0f / 3}, 0, 0},
    {"pow", {-2, 3}, -8, 0},
    {"sqrt", {2}, std::sqrt(2.0), 0},
    {"sqrt", {-4}, 0, 0},
    {"floor", {-1.5f}, -2, 0},
    {"ceil", {-1.5f}, -1, 0},
    {"fract", {-1.25f}, 0.75, 0},
    {"fract", {2.75f}, 0.75, 0},
    {"abs", {-3}, 3, 0},
    {"abs", {-0.0f}, 0, 0},
    {"mod", {-7, 3}, -1, 0},
    {"mod", {7, -3}, 1, 0},
    {"mod", {5, 0}, 0, 0},
    {"mod", {5.5f, 2}, 1.5, 0},
    {"clamp", {5, 0, 1}, 1, 0},
    {"clamp", {-5, 0, 1}, 0, 0},
    {"clamp", {0.5f, 0, 1}, 0.5, 0},
    {"clamp", {0.5f, 1, 0}, 1, 0},
    {"clamp", {-1, 1, 0}, 1, 0},
    {"min", {1, 2}, 1, 0},
    {"min", {2, 1}, 1, 0},
    {"min", {3, kNan}, 3, 0},
    {"min", {kNan, 3}, NAN, 0},
    {"max", {1, 2}, 2, 0},
    {"max", {3, kNan}, 3, 0},
    {"max", {kNan, 3}, NAN, 0},
    {"step", {1, 1}, 0, 0},
    {"step", {2, 1}, 1, 0},
    {"smoothstep", {0, 1, 0.5f}, 0.5, 0},
    {"smoothstep", {0, 1, 0.25f}, 0.25 * 0.25 * 2.5, 0},
    {"smoothstep", {0, 1, 2}, 1, 0},
    {"smoothstep", {0, 1, -1}, 0, 0},
    {"smoothstep", {2, 4, 3}, 0.5, 0},
    {"mix", {0.25f, 0, 4}, 1, 0},
    {"mix", {0, 3, 7}, 3, 0},
    {"mix", {1, 3, 7}, 7, 0},
};

// The expected double is rounded to float first. A NaN expectation accepts any NaN. Exact cases
// and infinite expectations demand equality and the same sign bit, so abs(-0) must give +0, which
// == alone would not tell apart. The remaining cases allow c.ulps floats of distance.
void ExpectResult(float got, const FunctionCase& c, const std::string& where)
{
    const float expected = float(c.expected);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << where << " gave " << got;
    } else if (c.ulps == 0 || std::isinf(expected)) {
        EXPECT_EQ(got, expected) << where;
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << where << " sign";
    } else {
        EXPECT_LE(UlpDistance(got, expected), c.ulps) << where << " gave " << got << ", expected " << expected;
    }
}

} // namespace

TEST(ExprFunctions, TableHas44NamedEntries)
{
    std::set<std::string> names;
    size_t count = 0;
    // Walks the table up to its entry with a null name. Equal counts of entries and distinct names
    // mean no name repeats, and each name must find its own entry.
    for (const ExprFunction* f = ExprFunctions; f->name; ++f, ++count) {
        names.insert(f->name);
        EXPECT_EQ(ExprTree::FindFunction(f->name), f);
        EXPECT_NE(f->kernel, nullptr);
    }
    EXPECT_EQ(count, 44u);
    EXPECT_EQ(names.size(), 44u);
    // Lookup is case-sensitive, and pi is not an entry.
    EXPECT_EQ(ExprTree::FindFunction("SIN"), nullptr);
    EXPECT_EQ(ExprTree::FindFunction("pi"), nullptr);

    // Every entry has cases below, with its own number of arguments.
    std::set<std::string> tested;
    // Each case must name an entry and give exactly its arity in arguments. The set comparison
    // after the loop then requires at least one case for every entry.
    for (const FunctionCase& c : kCases) {
        const ExprFunction* f = ExprTree::FindFunction(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(int64_t(c.arguments.size()), f->arity) << c.name;
        tested.insert(c.name);
    }
    EXPECT_EQ(tested, names);
}

// Runs each case twice, alone and inside a block of other operands, so a kernel that reads or
// writes a neighbouring sample is caught.
TEST(ExprFunctions, KernelsAgainstIndependentValues)
{
    for (const FunctionCase& c : kCases) {
        const ExprFunction* f = ExprTree::FindFunction(c.name);
        ASSERT_NE(f, nullptr);
        const size_t arity = c.arguments.size();

        // One sample.
        std::vector<float> one(c.arguments);
        // With one sample, the arguments vector already has the kernel's layout of one float per
        // operand, and the result lands in its first element.
        f->kernel(one.data(), 1);
        ExpectResult(one[0], c, std::string(c.name) + " on one sample");

        // The case at sample 3 of a block of 7 whose other samples hold other
        // operands: each sample is computed from its own operands only.
        const size_t count = 7;
        std::vector<float> block(arity * count);
        // Operand k of sample i sits at k*count + i. Samples other than 3 get i*0.5 - k, so
        // operand 1 of sample 2 is 0, which differs from the case's own operands.
        for (size_t k = 0; k < arity; ++k) {
            for (size_t i = 0; i < count; ++i)
                block[k * count + i] = i == 3 ? c.arguments[k] : float(i) * 0.5f - float(k);
        }
        f->kernel(block.data(), count);
        ExpectResult(block[3], c, std::string(c.name) + " in a block");
    }
}

// The parser folds these constant expressions, and IsConstant must report the kernels' results.
// Since 1/0 folds to 0, isinf(1/0) is 0. A NaN condition selects the first branch. -2^2 is 4
// because unary minus binds tighter than ^, and 2^3^2 is (2^3)^2 = 64.
TEST(ExprFunctions, ExpressionsFoldToTheKernelValues)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"1/0", 0},          {"0/0", 0},           {"mod(5, 0)", 0},     {"sqrt(-4)", 0},
        {"ln(-1)", 0},       {"asin(2)", 0},       {"ln(0)", -kInf},     {"pow(-8, 1/3)", 0},
        {"mod(-7, 3)", -1},  {"mod(7, -3)", 1},    {"fract(-1.25)", 0.75f}, {"clamp(5, 0, 1)", 1},
        {"clamp(-5, 0, 1)", 0}, {"clamp(0.5, 1, 0)", 1}, {"mix(0.25, 0, 4)", 1}, {"smoothstep(0, 1, 0.5)", 0.5f},
        {"step(1, 1)", 0},   {"1 ? 2 : 3", 2},     {"0 ? 2 : 3", 3},     {"nan ? 2 : 3", 2},
        {"nan == nan", 0},   {"nan != nan", 1},    {"isnan(nan)", 1},    {"isinf(1/0)", 0},
        {"isinf(inf)", 1},   {"-2^2", 4},          {"2^3^2", 64},        {"--2", 2},
    };
    for (const Case& c : cases) {
        ExprParser parser;
        ASSERT_TRUE(parser.Parse(c.text)) << c.text << ": " << parser.GetError();
        float value = 0;
        ASSERT_TRUE(parser.IsConstant(value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ExprFunctions, EachSampleUsesItsOwnOperands)
{
    ExprParser parser;
    // Worked samples: sample 2 gives pow(-7, 3) + mod(-7, 3)*100 = -343 - 100, and sample 3 gives
    // pow(9, 0) + mod(9, 0)*100 = 1, because mod by 0 is 0.
    ASSERT_TRUE(parser.Parse("pow(x, y) + mod(x, y) * 100"));
    const float x[4] = {2, 3, -7, 9};
    const float y[4] = {3, 2, 3, 0};
    parser.SetInput(0, x);
    parser.SetInput(1, y);
    float out[4];
    parser.Evaluate(4, out);
    EXPECT_EQ(out[0], 8 + 2 * 100);
    EXPECT_EQ(out[1], 9 + 1 * 100);
    EXPECT_EQ(out[2], -343 + -1 * 100);
    EXPECT_EQ(out[3], 1 + 0 * 100);
}

TEST(ExprFunctions, ConstantOperandFormsGiveTheKernelResults)
{
    const std::vector<float> values{0, -0.0f, 1, -2.5f, 7, 1e30f, -kInf, kInf, kNan, 3};
    const size_t n = values.size();
    // FindConstantKernel must give a form only for two-operand entries. That form takes the first
    // operand's samples, an output pointer and the constant as second operand. Over special
    // values, including both zeros, infinities and NaN, it must match the block kernel to the bit,
    // both in place and one sample at a time into a separate output.
    for (const ExprFunction* f = ExprFunctions; f->name; ++f) {
        const ExprConstantKernel withConstant = FindConstantKernel(f->kernel);
        if (f->arity != 2) {
            EXPECT_EQ(withConstant, nullptr) << f->name;
            continue;
        }
        ASSERT_NE(withConstant, nullptr) << f->name;
        for (float constant : values) {
            std::vector<float> block(values);
            // Appends n copies of the constant: the second operand's block, after the first
            // operand's n samples.
            block.resize(2 * n, constant);
            f->kernel(block.data(), n);
            std::vector<float> direct(values);
            withConstant(direct.data(), direct.data(), constant, n);
            std::vector<float> single(values);
            for (size_t i = 0; i < n; ++i)
                withConstant(&values[i], &single[i], constant, 1);
            for (size_t i = 0; i < n; ++i) {
                for (float got : {direct[i], single[i]}) {
                    const bool same = std::memcmp(&block[i], &got, sizeof(float)) == 0
                        || (std::isnan(block[i]) && std::isnan(got));
                    EXPECT_TRUE(same) << f->name << "(" << values[i] << ", " << constant << ")";
                }
            }
        }
    }
}

namespace {

// Operands that reach every branch of the functions: signs, zeros, infinities, NaN,
// subnormals, huge and tiny values, integers and fractions.
const std::vector<float> kOperands{0, -0.0f, 1, -1, 0.5f, -2.75f, 3, 1e30f, -1e-30f, 1e-40f, kInf, -kInf, kNan, 0.3f};

// All operand combinations of a function, laid out as its kernel takes them.
std::vector<float> OperandBlocks(int64_t arity, size_t& count)
{
    // Sample i takes as its operand k the k-th base-14 digit of i, so count is 14 to the power of
    // the arity. Three operands give 2744 samples, and sample 15 gets kOperands[1], which is -0,
    // as both of its first two operands.
    const size_t base = kOperands.size();
    count = 1;
    for (int64_t k = 0; k < arity; ++k)
        count *= base;
    std::vector<float> blocks(size_t(arity) * count);
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0, rest = i; k < size_t(arity); ++k, rest /= base)
            blocks[k * count + i] = kOperands[rest % base];
    return blocks;
}

// Empty when the bits agree, else the first sample that differs. A NaN matches any NaN:
// which operand's NaN an operation passes on depends on the order the compiler gave the
// operands of + and *, and that differs between loops of the same formula.
std::string FirstDifference(const float* expected, const float* got, size_t n)
{
    // Bits are compared rather than values, so +0 against -0 counts as a difference. Messages use
    // std::to_string, which prints six decimals, so a subnormal difference shows 0.000000 on both
    // sides.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&expected[i], &got[i], sizeof(float)) != 0 && !(std::isnan(expected[i]) && std::isnan(got[i])))
            return "sample " + std::to_string(i) + ": expected " + std::to_string(expected[i]) + ", got " + std::to_string(got[i]);
    return "";
}

// Portable and Fused run anywhere. Wide needs AVX2, and Widest needs AVX-512 as well as AVX2.
bool ProcessorRuns(ExprParser::Kernels kernels)
{
    if (kernels == ExprParser::Kernels::Widest)
        return SgProcessorHasAvx512() && SgProcessorHasAvx2();
    return kernels != ExprParser::Kernels::Wide || SgProcessorHasAvx2();
}

} // namespace

TEST(ExprFunctions, WideKernelsGiveThePortableResultsToTheBit)
{
    if (!SgProcessorHasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    // Over every operand combination of every entry, the AVX2 kernel must match the portable one
    // to the bit, with any NaN matching any NaN. Two-operand entries must also have a binary form.
    // Its wide kernel must be the entry's own, and its wide constant form must match the block
    // kernel with a constant second operand.
    for (const ExprFunction* f = ExprFunctions; f->name; ++f) {
        size_t count = 0;
        const std::vector<float> operands = OperandBlocks(f->arity, count);
        std::vector<float> portable(operands), wide(operands);
        f->kernel(portable.data(), count);
        f->wideKernel(wide.data(), count);
        EXPECT_EQ(FirstDifference(portable.data(), wide.data(), count), "") << f->name;

        const ExprBinaryForm* form = FindBinaryForm(f->kernel);
        ASSERT_EQ(form != nullptr, f->arity == 2) << f->name;
        if (!form)
            continue;
        EXPECT_EQ(form->wideKernel, f->wideKernel) << f->name;
        for (float constant : kOperands) {
            // The first count floats are operand 0 of each combination, and the second operand is
            // replaced by count copies of the constant.
            std::vector<float> block(operands.begin(), operands.begin() + std::ptrdiff_t(count));
            block.resize(2 * count, constant);
            f->kernel(block.data(), count);
            std::vector<float> inPlace(operands.begin(), operands.begin() + std::ptrdiff_t(count));
            form->wideWithConstant(inPlace.data(), inPlace.data(), constant, count);
            std::vector<float> apart(count);
            // Reads the same first-operand samples from operands into a separate output, the case
            // where input and output differ.
            form->wideWithConstant(operands.data(), apart.data(), constant, count);
            EXPECT_EQ(FirstDifference(block.data(), inPlace.data(), count), "") << f->name << " " << constant;
            EXPECT_EQ(FirstDifference(block.data(), apart.data(), count), "") << f->name << " " << constant;
        }
    }
}

namespace {

// The expression benchmark's ten steps.
constexpr const char* kBenchmarkText =
    "((((((((((x*0.900000)+0.100000)-0.200000)*1.100000)/0.900000)+0.300000)-0.050000)*0.800000)/1.200000)+0.010000)";

// Every kernel choice of ExprParser; ProcessorRuns skips the ones the processor cannot run.
const ExprParser::Kernels kKernelChoices[] = {ExprParser::Kernels::Portable, ExprParser::Kernels::Fused,
                                               ExprParser::Kernels::Wide, ExprParser::Kernels::Widest};

// The block kernels applied one instruction at a time, as the program lists them: what
// every evaluation path must give.
std::vector<float> ByInstructions(const ExprParser& parser, const std::vector<std::vector<float>>& inputs, size_t n)
{
    // Keeps one vector of all n samples per stack entry. Input pushes a copy of the slot's
    // samples, and Constant pushes n copies of its value. Call concatenates the top arity entries
    // into the kernel's operand layout, pops them, runs the kernel and pushes the first n floats.
    // The top entry at the end is the result.
    std::vector<std::vector<float>> stack;
    for (const ExprInstruction& instruction : parser.GetProgram()) {
        switch (instruction.opcode) {
        case ExprOpcode::Input: stack.push_back(inputs[size_t(instruction.payload.slot)]); break;
        case ExprOpcode::Constant: stack.emplace_back(n, instruction.payload.value); break;
        case ExprOpcode::Call: {
            std::vector<float> operands;
            // Starts with the deepest of the popped entries, so the first-pushed operand becomes
            // operand 0.
            for (size_t k = stack.size() - size_t(instruction.arity); k < stack.size(); ++k)
                operands.insert(operands.end(), stack[k].begin(), stack[k].end());
            stack.resize(stack.size() - size_t(instruction.arity));
            instruction.payload.kernel(operands.data(), n);
            stack.emplace_back(operands.begin(), operands.begin() + std::ptrdiff_t(n));
            break;
        }
        }
    }
    return stack.back();
}

} // namespace

TEST(ExprFunctions, EveryEvaluationPathGivesTheBlockKernelsResults)
{
    // Every function, with constant operands on either side, inputs read directly and
    // through the stack, results written directly and copied.
    const char* texts[] = {
        "x", "x * 2", "2 * x", "(((x * 0.9 + 0.1) - 0.2) / 0.7 + y) * 1.1",
        "x / y + mod(x, 3) - pow(y, 2) + min(x, 0.5) * max(y, -1)",
        "(x < y) + (x > 1) * 2 + (x == y) * 4 + (x != 0) * 8 + (x <= y) * 16 + (y >= 1) * 32",
        "x ? y : -x", "-x + abs(y) + floor(x) + ceil(y) + fract(x) + sqrt(y) + isnan(x) + isinf(y)",
        "sin(x) + cos(y) + tan(x) + asin(y) + acos(x) + atan(y)",
        "sinh(x) + cosh(y) + tanh(x) + asinh(y) + acosh(x) + atanh(y)",
        "exp(x) + exp2(y) + ln(x) + log10(y) + log2(x)",
        "clamp(x, -1, y) + smoothstep(x, y, 0.5) + mix(0.25, x, y) + step(x, y)", "x / 0 + y * 0 - 1e30 * x",
        // Fused runs: reading an input into the output, from the stack, onto the stack, cut by
        // library operators, with zero, subnormal, huge and overflowing constants, every operator.
        kBenchmarkText, "sin(x) * 2 + 1 - y / 3 * 2", "pow(x * 2 + 1, 2) * 3 - 1", "mod(x * 3, 2) / 0.7 - 1",
        "((x / 0 + 1) * 1e30 * 1e30 / 1e-40 - 1e30) / 3", "max(min(x * -1e-40, 0.5), -0.5) - -0 + 1e-40",
        "((((((x < 1) + 2) > 2.5) == 1) != 0) <= 0.5) >= 0.25",
        "(x - 0.5) * (y + 0.25 - 1) / (max(x, 0) * 2 + 1)",
    };
    const size_t n = 300; // longer than one block of the kernels
    std::vector<std::vector<float>> inputs(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i) {
        // x cycles through the 14 special operands and is scaled by 0.37 from sample 200 on; for
        // example, sample 201 is -2.75*0.37. y holds each operand for 14 samples and adds i%3, so
        // x and y meet in many combinations.
        inputs[0][i] = kOperands[i % kOperands.size()] * (i < 200 ? 1.0f : 0.37f);
        inputs[1][i] = kOperands[(i / kOperands.size()) % kOperands.size()] + float(i % 3);
    }
    const float* slots[2] = {inputs[0].data(), inputs[1].data()};
    for (const char* text : texts) {
        ExprParser parser;
        ASSERT_TRUE(parser.Parse(text)) << text;
        ASSERT_LE(parser.GetSlotCount(), 2u);
        for (bool flush : {false, true}) { // also as the engine runs: subnormals flushed to zero
            std::optional<SgDenormalGuard> guard;
            if (flush)
                guard.emplace();
            // Computed inside the guard, so the reference sees the same flushing as the paths it
            // checks.
            const std::vector<float> expected = ByInstructions(parser, inputs, n);
            for (ExprParser::Kernels kernels : kKernelChoices) {
                if (!ProcessorRuns(kernels))
                    continue;
                std::vector<float> whole(n), frames(n), split(n);
                // First one call over all n samples, then one call per sample at offset i.
                parser.Evaluate(slots, 0, n, whole.data(), kernels);
                for (size_t i = 0; i < n; ++i)
                    parser.Evaluate(slots, i, 1, &frames[i], kernels);
                // Pieces of 1, 3, 9, 27 and 81 samples, then the remaining 179, because 243 would
                // run past n. Each call reads at its start offset and writes at the same offset.
                for (size_t begin = 0, step = 1; begin < n; begin += step, step = step * 3 % 257)
                    parser.Evaluate(slots, begin, std::min(step, n - begin), &split[begin], kernels);
                const std::string path =
                    std::string(text) + ", kernels " + std::to_string(int(kernels)) + (flush ? ", flushed" : "");
                EXPECT_EQ(FirstDifference(expected.data(), whole.data(), n), "") << path;
                EXPECT_EQ(FirstDifference(expected.data(), frames.data(), n), "") << path << ", frame by frame";
                EXPECT_EQ(FirstDifference(expected.data(), split.data(), n), "") << path << ", split";
            }
            // A single-input expression can also be evaluated one value at a time through
            // EvaluateFrame, which must give the same bits.
            if (parser.GetSlotCount() == 1) { // a loop's frame operation
                std::vector<float> frames(n);
                for (size_t i = 0; i < n; ++i)
                    frames[i] = parser.EvaluateFrame(inputs[0][i]);
                EXPECT_EQ(FirstDifference(expected.data(), frames.data(), n), "") << text << ", of the value";
            }
        }
    }
}

TEST(ExprFunctions, RunsOfConstantOperandStepsAreFused)
{
    // Two or more steps of lane operators in a row; a library operator or a step on two
    // operands cuts a run.
    const std::pair<const char*, size_t> cases[] = {
        {kBenchmarkText, 10}, {"pow(x * 2 + 1, 2) * 3 - 1", 4}, {"x * 2", 0}, {"mod(x, 3) * 2", 0},
        {"sin(x) * 2 + 1 - y / 3 * 2", 4}, {"(x + 1) * y - 2", 0}, {"min(max(x, -1), 1) < 0.5", 3},
    };
    // Worked counts: pow(x*2+1, 2)*3-1 fuses x*2 with +1 and *3 with -1, two runs of two cut by
    // pow, giving 4. x*2 alone is a single step, giving 0. In (x+1)*y-2 the product with y takes
    // two operands, which leaves single steps on both sides. The max, min and comparison steps
    // with constants fuse into a run of 3.
    for (const auto& [text, fused] : cases) {
        ExprParser parser;
        ASSERT_TRUE(parser.Parse(text)) << text;
        EXPECT_EQ(parser.GetFusedStepCount(), fused) << text;
    }
}

namespace {

// The block kernel of a two-operand operator of the table, by its code.
ExprKernel BlockKernel(ExprOperators::Code code)
{
    for (const ExprFunction* f = ExprFunctions; f->name; ++f) {
        const ExprBinaryForm* form = FindBinaryForm(f->kernel);
        if (form && form->code == code)
            return f->kernel;
    }
    return nullptr;
}

// The steps applied one after another by the block kernels, each operand spread over a block.
std::vector<float> ByBlockKernels(std::vector<float> values, const std::vector<ExprFusedStep>& steps)
{
    // Each step appends its constant as the second operand, so {Subtract, 0.2} computes value -
    // 0.2. It then runs that operator's block kernel and cuts the vector back to n.
    const size_t n = values.size();
    for (const ExprFusedStep& step : steps) {
        values.resize(2 * n, step.constant);
        BlockKernel(step.code)(values.data(), n);
        values.resize(n);
    }
    return values;
}

} // namespace

TEST(ExprFunctions, FusedRunsGiveTheBlockKernelsResultsStepByStep)
{
    using ExprOperators::Code;
    std::vector<Code> laneOperators;
    // Collects every code below None that applies lane by lane; the test expects 12 of them.
    for (int code = 0; code < int(Code::None); ++code) {
        if (ExprOperators::AppliesLaneByLane(Code(code)))
            laneOperators.push_back(Code(code));
    }
    ASSERT_EQ(laneOperators.size(), 12u);

    // Every lane operator alone with every special constant; all of them in a long run with
    // ordinary and special constants; the benchmark's ten steps.
    std::vector<std::vector<ExprFusedStep>> runs;
    // 12 operators times 14 special constants gives 168 one-step runs.
    for (Code code : laneOperators)
        for (float constant : kOperands)
            runs.push_back({{code, constant}});
    std::vector<ExprFusedStep> mixed, ordinary;
    // Two 36-step runs. mixed takes the operators in order with constants kOperands[k*5 % 14], so
    // step 3 takes -0. ordinary steps through the operators by 7 mod 12, which reaches all 12,
    // with constants from 0.75 to 1.25.
    for (size_t k = 0; k < 3 * laneOperators.size(); ++k) {
        mixed.push_back({laneOperators[k % laneOperators.size()], kOperands[k * 5 % kOperands.size()]});
        ordinary.push_back({laneOperators[(k * 7) % laneOperators.size()], 0.75f + 0.125f * float(k % 5)});
    }
    runs.push_back(mixed);
    runs.push_back(ordinary);
    runs.push_back({{Code::Multiply, 0.9f}, {Code::Add, 0.1f}, {Code::Subtract, 0.2f}, {Code::Multiply, 1.1f},
                    {Code::Divide, 0.9f}, {Code::Add, 0.3f}, {Code::Subtract, 0.05f}, {Code::Multiply, 0.8f},
                    {Code::Divide, 1.2f}, {Code::Add, 0.01f}});

    // Every special operand, then a ramp through ordinary values; runs of every length that
    // ends a tile, a vector or a padded vector, and one longer than a block.
    const size_t n = 300;
    std::vector<float> input(n);
    // Samples 0 to 13 are the special operands, and a ramp follows; for example, sample 14 is
    // 14*0.37 - 50 = -44.82.
    for (size_t i = 0; i < n; ++i)
        input[i] = i < kOperands.size() ? kOperands[i] : float(i) * 0.37f - 50.0f;
    using Pass = void (*)(const float*, float*, const ExprFusedStep*, size_t, size_t);
    std::vector<std::pair<Pass, const char*>> passes{{ExprRunFused, "portable"}};
    if (ProcessorRuns(ExprParser::Kernels::Wide))
        passes.emplace_back(ExprRunFusedWide, "AVX2");
    if (ProcessorRuns(ExprParser::Kernels::Widest))
        passes.emplace_back(ExprRunFusedWidest, "AVX-512");
    const size_t counts[] = {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 65, 127, 128, 129, 255, 256, n};

    for (bool flush : {false, true}) {
        std::optional<SgDenormalGuard> guard;
        if (flush)
            guard.emplace();
        for (const std::vector<ExprFusedStep>& steps : runs) {
            const std::vector<float> expected = ByBlockKernels(input, steps);
            const std::string what = "run of " + std::to_string(steps.size()) + " from code "
                + std::to_string(int(steps[0].code)) + " with " + std::to_string(steps[0].constant)
                + (flush ? ", flushed" : "");
            for (const auto& [pass, name] : passes) {
                for (size_t count : counts) {
                    // Filled with 7 so that a write beyond count shows at apart[count].
                    std::vector<float> apart(n, 7.0f);
                    pass(input.data(), apart.data(), steps.data(), steps.size(), count);
                    EXPECT_EQ(FirstDifference(expected.data(), apart.data(), count), "") << name << ", " << what
                                                                                         << ", " << count;
                    if (count < n) {
                        EXPECT_EQ(apart[count], 7.0f) << name << ", " << what << ", " << count << ": wrote past the run";
                    }
                }
                // In place, at an odd start, in uneven pieces.
                std::vector<float> inPlace(input);
                // Starts at sample 1 with pieces of 1, 6, 31, 25, 126 and 107 samples, then a last
                // 3. Each size is size*5 % 131 + 1, cut to what remains, and the pieces end at
                // sample 300.
                for (size_t begin = 1, size = 1; begin < n; begin += size, size = size * 5 % 131 + 1)
                    pass(&inPlace[begin], &inPlace[begin], steps.data(), steps.size(), std::min(size, n - begin));
                EXPECT_EQ(FirstDifference(expected.data() + 1, inPlace.data() + 1, n - 1), "") << name << ", " << what
                                                                                               << ", in place";
                // Sample 0 lies before every piece, so it must keep the input's bits.
                EXPECT_EQ(std::memcmp(&inPlace[0], &input[0], sizeof(float)), 0);
            }
        }
    }
}
