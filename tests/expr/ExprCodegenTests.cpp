#include "expr/ExprCodegen.h"
#include "expr/ExprParser.h"

#include "audio2/SgProgram.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Four = std::array<float, 4>;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One expression compiled to four-lane records over inputs x, y and z.
struct LaneRun {
    SgProgram program;
    ExprLane* stack = GetExprScratch(program);
    Four x{}, y{}, z{};
    Four out{};
    std::string printed;

    // Generates, runs once and returns the four outputs.
    Four Run(const std::string& text, std::map<std::string, const float*> inputs = {})
    {
        ExprParser parser;
        parser.Parse(text);
        if (inputs.empty())
            inputs = {{"x", x.data()}, {"y", y.data()}, {"z", z.data()}};
        ExprCodegen codegen(program, nullptr, stack, std::move(inputs));
        testing::internal::CaptureStdout();
        codegen.Generate(parser, out.data());
        printed = testing::internal::GetCapturedStdout();
        program.AppendClose();
        program.Run(SgProcessInfo{.frames = 256, .sampleRate = 48000});
        return out;
    }

    Four Lane(int k) const { return {stack[k][0], stack[k][1], stack[k][2], stack[k][3]}; }
    // Records appended, the closing one left out.
    size_t Records() const { return program.GetRecordCount() - 1; }
};

// The same expression evaluated by the block path over four samples.
Four BlockRun(const std::string& text, const Four& x, const Four& y, const Four& z)
{
    ExprParser parser;
    EXPECT_TRUE(parser.Parse(text)) << text;
    const std::vector<std::string> names = parser.GetVariables();
    for (size_t k = 0; k < names.size(); ++k)
        parser.SetInput(k, names[k] == "x" ? x.data() : names[k] == "y" ? y.data() : z.data());
    Four out{};
    parser.Evaluate(4, out.data());
    return out;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(ExprCodegen, RecordsUseTheStackInPlace)
{
    {
        // Load x into lane 0, push 1 into lane 1, add on lane 0, store lane 0.
        LaneRun run;
        run.x = {1, 2, 3, 4};
        EXPECT_EQ(run.Run("x+1"), (Four{2, 3, 4, 5}));
        EXPECT_EQ(run.Records(), 4u);
        EXPECT_EQ(run.Lane(0), (Four{2, 3, 4, 5}));
        EXPECT_EQ(run.Lane(1), (Four{1, 1, 1, 1}));
    }
    {
        // Folded first: a single push of 6 and the store.
        LaneRun run;
        EXPECT_EQ(run.Run("2*3"), (Four{6, 6, 6, 6}));
        EXPECT_EQ(run.Records(), 2u);
    }
    {
        LaneRun run;
        run.x = {-1, 0.25f, 0.5f, 2};
        EXPECT_EQ(run.Run("clamp(x, 0, 1)"), (Four{0, 0.25f, 0.5f, 1}));
        EXPECT_EQ(run.Records(), 5u);
        EXPECT_EQ(run.Lane(1), (Four{0, 0, 0, 0}));
        EXPECT_EQ(run.Lane(2), (Four{1, 1, 1, 1}));
    }
    {
        LaneRun run;
        run.x = {1, 1, 1, 1};
        run.y = {2, 2, 2, 2};
        EXPECT_EQ(run.Run("x < y"), (Four{1, 1, 1, 1}));
        LaneRun other;
        other.x = run.x;
        other.y = run.y;
        EXPECT_EQ(other.Run("x > y"), (Four{0, 0, 0, 0}));
    }
    {
        // Every sub-expression gets the lane above its left neighbour.
        LaneRun run;
        run.x = {1, 2, 3, 4};
        run.y = {10, 20, 30, 40};
        EXPECT_EQ(run.Run("x * (y - (x + 1))"), (Four{8, 34, 78, 140}));
        EXPECT_EQ(run.Records(), 8u);
        EXPECT_EQ(run.Lane(2), (Four{2, 3, 4, 5}));
    }
}

TEST(ExprCodegen, LaneOperationsFollowTheirTable)
{
    // Expected values from the lane table's own formulas, on the operands where
    // they differ from the block kernels: NaN passes through, no result is
    // replaced by 0, and min, max and clamp take their second operand when a
    // comparison with NaN fails.
    struct Case {
        const char* text;
        Four x, y, z;
        Four expected;
    };
    const float third = 1.0f / 3;
    const Case cases[] = {
        {"-x", {1, -2, 0, kNan}, {}, {}, {-1, 2, -0.0f, kNan}},
        {"x / y", {1, -1, 0, 6}, {0, 0, 0, 3}, {}, {kInf, -kInf, kNan, 2}},
        {"sqrt(x)", {-4, 4, kInf, kNan}, {}, {}, {kNan, 2, kInf, kNan}},
        {"ln(x)", {-1, 0, 1, kInf}, {}, {}, {kNan, -kInf, 0, kInf}},
        {"log2(x)", {-1, 0, 8, 0.5f}, {}, {}, {kNan, -kInf, 3, -1}},
        {"asin(x)", {2, 0, 1, -2}, {}, {}, {kNan, 0, ::asinf(1), kNan}},
        {"pow(x, y)", {-8, 2, 0, -2}, {third, 10, -1, 3}, {}, {kNan, 1024, kInf, -8}},
        {"exp2(x)", {0, 1, -1, 3}, {}, {}, {::expf(0), ::expf(0.6931472f), ::expf(-0.6931472f), ::expf(3 * 0.6931472f)}},
        {"abs(x)", {-0.0f, -3, 2, -kInf}, {}, {}, {0, 3, 2, kInf}},
        {"fract(x)", {-1.25f, 2.75f, 0, -0.5f}, {}, {}, {0.75f, 0.75f, 0, 0.5f}},
        {"min(x, y)", {kNan, 1, 2, 1}, {1, kNan, 1, 2}, {}, {1, kNan, 1, 1}},
        {"max(x, y)", {kNan, 1, 2, 1}, {1, kNan, 1, 2}, {}, {1, kNan, 2, 2}},
        {"clamp(x, y, z)", {0.5f, 5, -5, kNan}, {1, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 0, 0}},
        {"clamp(x, 0, 1)", {-0.0f, 0.5f, 2, -1}, {}, {}, {0, 0.5f, 1, 0}},
        {"smoothstep(x, y, z)", {0, 0, 0, 1}, {1, 1, 1, 1}, {0.5f, 2, -1, 1}, {0.5f, 1, 0, 0}},
        {"x == y", {kNan, 1, 1, 0}, {kNan, 1, 2, -0.0f}, {}, {0, 1, 0, 1}},
        {"x <= y", {1, 2, kNan, 3}, {1, 1, 1, 4}, {}, {1, 0, 0, 1}},
        {"x >= y", {1, 2, kNan, 3}, {1, 1, 1, 4}, {}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        LaneRun run;
        run.x = c.x;
        run.y = c.y;
        run.z = c.z;
        const Four got = run.Run(c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameBits(got[size_t(i)], c.expected[size_t(i)]))
                << c.text << " lane " << i << ": " << got[size_t(i)] << ", expected " << c.expected[size_t(i)];
    }
}

TEST(ExprCodegen, AgreesWithTheBlockPathOnFiniteOperandsInDomain)
{
    // Operands in every function's domain, finite, with no -0 and low bounds
    // below high bounds: there the four-lane and block results agree to the
    // bit, except exp2, which the lanes compute as expf(x * 0.6931472) and
    // which agrees within a relative 2e-6 for |x| <= 8.
    //
    // Where they differ (listed in LaneOperationsFollowTheirTable above):
    //  - the block kernels turn NaN (and for "/" and mod, infinity) into 0,
    //    the lanes pass them: x/0, sqrt, ln, log2, asin, acos, pow out of domain;
    //  - min, max and clamp with a NaN operand, and clamp with its low bound
    //    above its high bound;
    //  - smoothstep(a, a, a): NaN in the block path, 0 in lanes;
    //  - the sign of a zero: clamp(-0, 0, 1) is -0 in the block path, 0 in lanes;
    //  - exp2's rounding.
    struct Case {
        const char* text;
        Four x, y, z;
    };
    const Four positive{0.25f, 0.5f, 1.5f, 3};
    const Four unit{-0.75f, -0.25f, 0.25f, 0.75f};
    const Four mixed{-2.5f, -1, 0.5f, 4};
    const Case cases[] = {
        {"-x", mixed, {}, {}},
        {"x + y", mixed, positive, {}},
        {"x - y", mixed, positive, {}},
        {"x * y", mixed, positive, {}},
        {"x / y", mixed, positive, {}},
        {"x < y", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"x > y", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"x ? y : z", {0, 1, -2, 0.5f}, positive, mixed},
        {"x == y", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"x != y", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"x <= y", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"x >= y", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"sin(x)", mixed, {}, {}},
        {"cos(x)", mixed, {}, {}},
        {"tan(x)", mixed, {}, {}},
        {"asin(x)", unit, {}, {}},
        {"acos(x)", unit, {}, {}},
        {"atan(x)", mixed, {}, {}},
        {"sinh(x)", mixed, {}, {}},
        {"cosh(x)", mixed, {}, {}},
        {"tanh(x)", mixed, {}, {}},
        {"asinh(x)", mixed, {}, {}},
        {"acosh(x)", {1, 1.5f, 2, 10}, {}, {}},
        {"atanh(x)", unit, {}, {}},
        {"isinf(x)", mixed, {}, {}},
        {"isnan(x)", mixed, {}, {}},
        {"exp(x)", mixed, {}, {}},
        {"ln(x)", positive, {}, {}},
        {"log10(x)", positive, {}, {}},
        {"log2(x)", positive, {}, {}},
        {"pow(x, y)", positive, mixed, {}},
        {"sqrt(x)", positive, {}, {}},
        {"floor(x)", mixed, {}, {}},
        {"ceil(x)", mixed, {}, {}},
        {"fract(x)", mixed, {}, {}},
        {"abs(x)", mixed, {}, {}},
        {"mod(x, y)", mixed, positive, {}},
        {"clamp(x, y, z)", mixed, {-1, -1, 0, 0}, {1, 1, 1, 2}},
        {"min(x, y)", mixed, unit, {}},
        {"max(x, y)", mixed, unit, {}},
        {"step(x, y)", mixed, {-2.5f, 0, 0.5f, 3}, {}},
        {"smoothstep(x, y, z)", {0, 0, 1, -1}, {1, 2, 3, 1}, {0.5f, 3, 2, 0.25f}},
        {"mix(x, y, z)", unit, positive, mixed},
    };
    size_t tested = 0;
    for (const Case& c : cases) {
        LaneRun run;
        run.x = c.x;
        run.y = c.y;
        run.z = c.z;
        const Four lanes = run.Run(c.text);
        const Four block = BlockRun(c.text, c.x, c.y, c.z);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(SameBits(lanes[i], block[i])) << c.text << " lane " << i << ": " << lanes[i] << " vs " << block[i];
        ++tested;
    }
    EXPECT_EQ(tested + 1, 44u) << "every function but exp2 is in the table";

    for (float x : {-8.0f, -3.3f, -1.0f, 0.0f, 0.1f, 1.0f, 2.5f, 7.9f, 8.0f}) {
        LaneRun run;
        run.x = {x, x, x, x};
        const float lane = run.Run("exp2(x)")[0];
        const float block = BlockRun("exp2(x)", run.x, {}, {})[0];
        EXPECT_NEAR(lane, block, 2e-6f * block) << x;
    }
}

TEST(ExprCodegen, WhatCannotBeGeneratedOutputsZeros)
{
    struct Case {
        std::string text;
        std::map<std::string, const float*> inputs;
        const char* warning;
    };
    const Four x{1, 2, 3, 4};
    // Each "+" on the right nests one lane deeper: 65 terms need 65 lanes.
    std::string deep = "x";
    for (int i = 1; i < ExprLaneCount + 1; ++i)
        deep = "x+(" + deep + ")";
    const std::string fits = deep.substr(3, deep.size() - 4);
    const Case cases[] = {
        {deep, {{"x", x.data()}}, "Warning: expression needs 65 lanes, the stack has 64\n"},
        {"x y", {{"x", x.data()}}, "Warning: expression did not parse: Parse error at 'y'\n"},
        {"sin", {}, "Warning: expression did not parse: \"sin\" is a function and can't be used as a variable\n"},
        {"x * q", {{"x", x.data()}}, "Warning: unknown variable q\n"},
    };
    for (const Case& c : cases) {
        LaneRun run;
        run.out = {9, 9, 9, 9};
        EXPECT_EQ(run.Run(c.text, c.inputs), (Four{0, 0, 0, 0})) << c.text.substr(0, 40);
        EXPECT_EQ(run.printed, c.warning);
        EXPECT_EQ(run.Records(), 2u); // the push of 0 and the store
    }

    // The deepest expression the stack takes still runs.
    LaneRun run;
    run.x = x;
    EXPECT_EQ(run.Run(fits), (Four{64, 128, 192, 256}));
    EXPECT_EQ(run.printed, "");
}

TEST(ExprCodegen, EachProgramHasAStackOfItsOwn)
{
    SgProgram first;
    SgProgram second;
    ExprLane* a = GetExprScratch(first);
    ExprLane* b = GetExprScratch(second);
    EXPECT_NE(a, b);
    for (int k = 0; k < ExprLaneCount; ++k)
        EXPECT_EQ(a[k], ExprLane(0.0f));
}
