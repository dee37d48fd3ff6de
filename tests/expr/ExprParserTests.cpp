/*
 * Tests of ExprParser from text to output: which error Parse reports, what a failed parse leaves
 * behind, the variables, slots, program and stack depth it compiles, how it folds constants, and
 * how Evaluate fills blocks of output without allocating, also with several parsers on separate
 * threads. Each parser is used in the order Parse, then SetInput for each slot, then Evaluate.
 * ProgramText turns a compiled program into postfix text so whole programs can be compared as
 * strings.
 */
#include "AllocationCounter.h"
#include "ExprTestUtil.h"

#include "expr/ExprParser.h"
#include "util/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Renders each instruction as "in" plus its slot, as its formatted constant, or as a call's kernel
// name plus "/" and its arity; "x+y" gives "in0 in1 +/2".
std::string ProgramText(const ExprParser& parser)
{
    std::string text;
    for (const ExprInstruction& instruction : parser.GetProgram()) {
        if (!text.empty())
            text += ' ';
        switch (instruction.opcode) {
        case ExprOpcode::Input: text += "in" + std::to_string(instruction.payload.slot); break;
        case ExprOpcode::Constant: text += Format("%", instruction.payload.value); break;
        case ExprOpcode::Call:
            // The function table ends at an entry whose name is null.
            for (const ExprFunction* f = ExprFunctions; f->name; ++f) {
                // The comma expression appends the name and yields true, so the loop breaks only
                // on a matching kernel; with no match only "/arity" is written.
                if (f->kernel == instruction.payload.kernel && (text += f->name, true))
                    break;
            }
            text += "/" + std::to_string(instruction.arity);
            break;
        }
    }
    return text;
}

} // namespace

// Grammar failures name the character where the parse stopped; the other messages come from
// checking names and argument counts after a successful parse.
TEST(ExprParser, ErrorMessages)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {" ", "Parse error at ' '"},
        {"x y", "Parse error at 'y'"},
        {"f()", "Parse error at '('"},
        {"f(x", "Parse error at '('"},
        {"+x", "Parse error at '+'"},
        {"x +", "Parse error at '+'"},
        {"a_b", "Parse error at '_'"},
        {"pi(2)", "not a function"},
        {"sin", "\"sin\" is a function and can't be used as a variable"},
        {"x(1)", "unknown function \"x\""},
        {"sin(1, 2)", "sin takes 1 argument, 2 given"},
        {"pow(2)", "pow takes 2 arguments, 1 given"},
        {"clamp(x, 1)", "clamp takes 3 arguments, 2 given"},
        // The walk goes on after a problem and the last one met wins.
        {"foo(sin)", "\"sin\" is a function and can't be used as a variable"},
        {"sin(foo(1), 2)", "unknown function \"foo\""},
        {"min(x) + max", "\"max\" is a function and can't be used as a variable"},
    };
    // A fresh parser for each case keeps a previous message from showing through.
    for (const Case& c : cases) {
        ExprParser parser;
        EXPECT_FALSE(parser.Parse(c.text)) << c.text;
        EXPECT_FALSE(parser.IsOk()) << c.text;
        EXPECT_EQ(parser.GetError(), c.error) << c.text;
    }

    // The empty text fails and keeps the message of the previous parse.
    ExprParser parser;
    EXPECT_FALSE(parser.Parse("x y"));
    EXPECT_FALSE(parser.Parse(""));
    EXPECT_EQ(parser.GetError(), "Parse error at 'y'");
}

// After a failed parse there are no variables, and the output is overwritten with zeros, so the
// non-zero starting values prove every element was written.
TEST(ExprParser, FailedParseHasNoVariablesAndOutputsZeros)
{
    ExprParser parser;
    ASSERT_FALSE(parser.Parse("a + sin + b"));
    EXPECT_TRUE(parser.GetVariables().empty());
    float out[5] = {1, 2, 3, 4, 5};
    parser.Evaluate(5, out);
    for (float value : out)
        EXPECT_EQ(value, 0.0f);
    float constant = 0;
    EXPECT_FALSE(parser.IsConstant(constant));
}

TEST(ExprParser, VariablesSlotsProgramsAndDepths)
{
    struct Case {
        const char* text;
        std::vector<std::string> variables;
        const char* program;
        int64_t depth;
    };
    // The depth is the most values on the stack at once: "b*a + a" pushes two, the multiply leaves
    // one, and the last input makes two again. Variables take slots in order of first use and case
    // counts, so "X + x" has two.
    const Case cases[] = {
        {"1+1", {}, "2", 1},
        {"e", {}, "2.71828", 1},
        {"x", {"x"}, "in0", 1},
        {"x+x", {"x"}, "in0 in0 +/2", 2},
        {"x+y", {"x", "y"}, "in0 in1 +/2", 2},
        {"b*a + a", {"b", "a"}, "in0 in1 */2 in1 +/2", 2},
        {"sin(x)", {"x"}, "in0 sin/1", 1},
        {"clamp(x, y, z)", {"x", "y", "z"}, "in0 in1 in2 clamp/3", 3},
        {"x + (y * (z - w))", {"x", "y", "z", "w"}, "in0 in1 in2 in3 -/2 */2 +/2", 4},
        {"c ? a : -a", {"c", "a"}, "in0 in1 in1 -unary/1 ?/3", 3},
        {"X + x", {"X", "x"}, "in0 in1 +/2", 2},
    };
    for (const Case& c : cases) {
        ExprParser parser;
        ASSERT_TRUE(parser.Parse(c.text)) << c.text << ": " << parser.GetError();
        EXPECT_EQ(parser.GetVariables(), c.variables) << c.text;
        EXPECT_EQ(parser.GetSlotCount(), c.variables.size()) << c.text;
        EXPECT_EQ(ProgramText(parser), c.program) << c.text;
        EXPECT_EQ(parser.GetStackDepth(), c.depth) << c.text;
    }

    ExprParser parser;
    ASSERT_TRUE(parser.Parse("e"));
    float value = 0;
    // A text folded down to one number is constant and yields it as a float.
    ASSERT_TRUE(parser.IsConstant(value));
    EXPECT_EQ(value, 2.7182817f);
    // The variable keeps "x*0" unfolded, so it is not constant.
    ASSERT_TRUE(parser.Parse("x*0"));
    EXPECT_FALSE(parser.IsConstant(value));
}

// Only subtrees made entirely of constants fold; "x + 1 + 2" groups as +(+(x, 1), 2), so no such
// subtree is left, while "1 < 2" folds to 1 and "1/0" to 0.
TEST(ExprParser, ConstantFolding)
{
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"sin(pi/2) + x", "+(1, x)"},
        {"1/0", "0"},
        {"2+3*4", "14"},
        {"x * (2 + 3)", "*(x, 5)"},
        {"x * 0", "*(x, 0)"},
        {"(1 + 2) * x + 4 / 2", "+(*(3, x), 2)"},
        {"x + 1 + 2", "+(+(x, 1), 2)"},
        {"min(x, 1 < 2)", "min(x, 1)"},
    };
    for (const Case& c : cases) {
        ExprParser parser;
        ASSERT_TRUE(parser.Parse(c.text)) << c.text;
        EXPECT_EQ(TreeText(*parser.GetTree()), c.tree) << c.text;
    }

    // Folding computes in single precision, as the kernels do at run time.
    ExprParser parser;
    ASSERT_TRUE(parser.Parse("0.1 + 0.2"));
    // Adding 0.1f and 0.2f in float and widening the sum differs from the double sum 0.1 + 0.2, so
    // this shows the precision used.
    EXPECT_EQ(parser.GetTree()->Number(), double(0.1f + 0.2f));
}

TEST(ExprParser, EvaluatesBlocks)
{
    ExprParser parser;
    ASSERT_TRUE(parser.Parse("x+x"));
    const float x[3] = {1, 2, 3};
    parser.SetInput(0, x);
    float out[3];
    parser.Evaluate(3, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 6);

    // Longer runs than the largest block are computed in pieces.
    ASSERT_TRUE(parser.Parse("a * 2 - b"));
    std::vector<float> a(600), b(600), result(600);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = float(i);
        b[i] = float(i % 7);
    }
    parser.SetInput(0, a.data());
    parser.SetInput(1, b.data());
    parser.Evaluate(result.size(), result.data());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(result[i], float(2 * i - i % 7)) << i;
}

TEST(ExprParser, EvaluationAllocatesNothing)
{
    ExprParser parser;
    ASSERT_TRUE(parser.Parse("clamp(sin(x) * y + 0.5, 0, 1) + (y > 0.25 ? x : -x) + pow(x, 2)"));
    std::vector<float> x(256), y(256), out(256);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = float(i) / 256;
        y[i] = 1 - x[i];
    }
    parser.SetInput(0, x.data());
    parser.SetInput(1, y.data());

    {
        // Counting stops when the counter leaves this scope, so the checks below are not counted.
        CountAllocations allocations;
        // Whole chunks, single frames and odd lengths alike.
        for (size_t count : {256, 1, 255, 1, 17, 256})
            parser.Evaluate(count, out.data());
        EXPECT_EQ(allocations.Count(), 0);
    }

    for (size_t i = 0; i < x.size(); ++i) {
        const float clamped = std::min(std::max(std::sin(x[i]) * y[i] + 0.5f, 0.0f), 1.0f);
        // The reference is computed in float with the same operations, so exact equality is
        // expected.
        const float expected = clamped + (y[i] > 0.25f ? x[i] : -x[i]) + std::pow(x[i], 2.0f);
        ASSERT_EQ(out[i], expected) << i;
    }
}

TEST(ExprParser, ParsersWorkOnDifferentThreadsAtOnce)
{
    // Folding on one thread while others evaluate: nothing is shared between parsers.
    std::atomic<bool> stop{false};
    // Each thread adds one here for every failed parse or mismatched output.
    std::atomic<int> wrong{0};
    auto evaluate = [&](float scale) {
        ExprParser parser;
        // A scale of 3 gives the text "x * 3 + sqrt(x)".
        if (!parser.Parse("x * " + std::to_string(int(scale)) + " + sqrt(x)")) {
            ++wrong;
            return;
        }
        std::vector<float> x(256), out(256);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(i);
        parser.SetInput(0, x.data());
        for (int round = 0; round < 200; ++round) {
            parser.Evaluate(x.size(), out.data());
            for (size_t i = 0; i < x.size(); ++i)
                wrong += out[i] != x[i] * scale + std::sqrt(x[i]);
        }
    };
    std::thread folder([&] {
        while (!stop) {
            ExprParser parser;
            wrong += !parser.Parse("sin(1) * cos(2) + pow(3, 4) - mod(5, 3) + x");
        }
    });
    std::thread first(evaluate, 3.0f);
    std::thread second(evaluate, 5.0f);
    first.join();
    second.join();
    // Stop is set only after both evaluators finish, so folding runs throughout their evaluation.
    stop = true;
    folder.join();
    EXPECT_EQ(wrong.load(), 0);
}
