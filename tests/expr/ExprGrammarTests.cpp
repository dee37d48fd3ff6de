#include "AllocationCounter.h"
#include "ExprTestUtil.h"

#include "expr/ExprParser.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

using ExprTree::expression_ast;

namespace {

struct Parsed {
    bool matched;
    size_t stop;
    std::string tree;
};

Parsed ParseTree(const std::string& text)
{
    expression_ast root;
    size_t stop = 0;
    bool matched = ExprTree::ParseText(text, root, stop);
    return {matched, stop, matched ? TreeText(root) : ""};
}

struct TreeCase {
    const char* text;
    const char* tree;
};

struct StopCase {
    const char* text;
    bool matched;
    size_t stop;
};

} // namespace

TEST(ExprGrammar, PrecedenceAndAssociativity)
{
    const TreeCase cases[] = {
        {"x + 1", "+(x, 1)"},
        {" \t\n\v\f\rx+1\r\n ", "+(x, 1)"},
        {"a - b - c", "-(-(a, b), c)"},
        {"a / b * c", "*(/(a, b), c)"},
        {"a + b * c", "+(a, *(b, c))"},
        {"a * b ^ c", "*(a, pow(b, c))"},
        {"2^3^2", "pow(pow(2, 3), 2)"},
        {"-2^2", "pow(-unary(2), 2)"},
        {"2^-3", "pow(2, -unary(3))"},
        {"--2", "-unary(-2)"},
        {"+2", "2"},
        {"-x * y", "*(-unary(x), y)"},
        {"a < b < c", "<(<(a, b), c)"},
        {"a <= b >= c", ">=(<=(a, b), c)"},
        {"a + 1 > b", ">(+(a, 1), b)"},
        {"a == b != c", "!=(==(a, b), c)"},
        {"a < b == c > d", "==(<(a, b), >(c, d))"},
        {"a ? b : c ? d : f", "?(a, b, ?(c, d, f))"},
        {"a ? b ? c : d : f", "?(a, ?(b, c, d), f)"},
        {"a == b ? c : d", "?(==(a, b), c, d)"},
        {"((x))", "x"},
        {"(a + b) * c", "*(+(a, b), c)"},
        {"clamp(a*2, 0, 1)", "clamp(*(a, 2), 0, 1)"},
        {"x (y)", "x(y)"},
        {"sin(cos(x), y ? 1 : 2)", "sin(cos(x), ?(y, 1, 2))"},
    };
    for (const TreeCase& c : cases) {
        Parsed parsed = ParseTree(c.text);
        EXPECT_TRUE(parsed.matched) << c.text;
        EXPECT_EQ(parsed.stop, std::string(c.text).size()) << c.text;
        EXPECT_EQ(parsed.tree, c.tree) << c.text;
    }
}

TEST(ExprGrammar, NamesConstantsAndNumbers)
{
    const TreeCase cases[] = {
        {"x1", "x1"},         {"e2", "e2"},       {"e", "2.71828"}, {"pi", "3.14159"},
        {"PI", "PI"},         {"E", "E"},         {"pi(2)", "3.14159(2)"}, {"sin", "sin"},
        {"5.", "5"},          {".5", "0.5"},      {"1.5e3", "1500"},  {"2E-1", "0.2"},
        {"2*e", "*(2, 2.71828)"}, {"inf", "inf"}, {"Infinity", "inf"}, {"-INF", "-unary(inf)"}, {"+INF", "inf"},
    };
    for (const TreeCase& c : cases) {
        Parsed parsed = ParseTree(c.text);
        EXPECT_TRUE(parsed.matched) << c.text;
        EXPECT_EQ(parsed.tree, c.tree) << c.text;
    }

    expression_ast root;
    size_t stop = 0;
    ASSERT_TRUE(ExprTree::ParseText("nan(whatever)", root, stop));
    EXPECT_EQ(stop, 13u);
    EXPECT_TRUE(std::isnan(root.Number()));
    ASSERT_TRUE(ExprTree::ParseText("pi", root, stop));
    EXPECT_EQ(root.Number(), 3.141592653589793);
    ASSERT_TRUE(ExprTree::ParseText("e", root, stop));
    EXPECT_EQ(root.Number(), 2.718281828459045);
}

TEST(ExprGrammar, WhereTheParseStops)
{
    const StopCase cases[] = {
        {"2 3", true, 2},   {"1x", true, 1},   {"a = b", true, 2}, {"a_b", true, 1},
        {"f()", true, 1},   {"f(x", true, 1},  {"f (x", true, 2},  {"info", true, 3},
        {"a < = b", true, 2}, {"x\xc3\xa9", true, 1}, {"--x", false, 0}, {"- -x", false, 0},
        {"+x", false, 0},   {"", false, 0},    {" \t ", false, 0}, {".", false, 0},
        {"(x", false, 0},   {"x ?", true, 2},
        // A conditional whose "?" part fails ends before it.
        {"a ? b :c ? d", true, 9}, {"a ? b :c ? deaa ? b :c ? dea", true, 9}, {"a?(b?c", true, 1},
    };
    for (const StopCase& c : cases) {
        Parsed parsed = ParseTree(c.text);
        EXPECT_EQ(parsed.matched, c.matched) << c.text;
        EXPECT_EQ(parsed.stop, c.stop) << c.text;
    }
}

TEST(ExprGrammar, ANumberThatOverflowsFailsWhereItStarts)
{
    // The parse once went on after the exponent of such a number and read what followed
    // as the expression: 1e999(x) was x, and 1e999e was e.
    const std::string excessDigits(330, '1');
    const std::string excessDigitsThenName = excessDigits + "x";
    const StopCase cases[] = {
        {"1e999", false, 0},     {"(-1e999", false, 0},    {"1e-999", false, 0},   {"0e999", false, 0},
        {".5e999", false, 0},    {"5.e+999", false, 0},    {"1e999(x)", false, 0}, {"-1e999(x)", false, 0},
        {"1e999e", false, 0},    {"2*1e999(x)", true, 1},  {"a<=1e999(x)", true, 1}, {"f(1e999)", true, 1},
        {excessDigits.c_str(), false, 0}, {excessDigitsThenName.c_str(), false, 0},
        // An exponent beyond an int is no exponent, and nan( without ")" no number.
        {"1e99999999999", true, 1}, {"nan(x", true, 3}, {"-nan(x", true, 4}, {"nan(a(b)", true, 8},
        {"nan(x)+nan(", true, 10},
    };
    for (const StopCase& c : cases) {
        Parsed parsed = ParseTree(c.text);
        EXPECT_EQ(parsed.matched, c.matched) << c.text;
        EXPECT_EQ(parsed.stop, c.stop) << c.text;
    }
}

TEST(ExprGrammar, TreeIsAValueType)
{
    expression_ast root;
    size_t stop = 0;
    ASSERT_TRUE(ExprTree::ParseText("clamp(a + b, sin(c), 1)", root, stop));
    expression_ast copy = root;
    root.Call().arguments.clear();
    EXPECT_EQ(TreeText(copy), "clamp(+(a, b), sin(c), 1)");
    expression_ast assigned;
    assigned = copy;
    copy = expression_ast(1.0);
    EXPECT_EQ(TreeText(assigned), "clamp(+(a, b), sin(c), 1)");
}

TEST(ExprGrammar, FreeingAWideTreeCopiesNone)
{
    // A call of 64 arguments, each a chain of 64 sums. Freeing it once copied every chain
    // as its list of pending calls grew, and every copy's own freeing did the same: the
    // text in the fuzzing corpus took seconds to fail.
    constexpr int wide = 64;
    std::vector<expression_ast> arguments;
    for (int i = 0; i < wide; ++i) {
        expression_ast chain(1.0);
        for (int j = 0; j < wide; ++j)
            chain += expression_ast(2.0);
        arguments.push_back(std::move(chain));
    }
    auto tree = std::make_unique<expression_ast>(ExprTree::call_node(ExprTree::MakeIdentifier("max"), std::move(arguments)));
    CountAllocations counter;
    tree.reset();
    EXPECT_LT(counter.Allocations(), wide) << "only the pending list's own growth";
}

namespace {

// Runs `work` on a thread with a stack of the given size.
void RunOnSmallStack(size_t bytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
}

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// `levels` parentheses around a sum of `terms` terms.
std::string Nested(int levels, int terms)
{
    return Repeat("(", levels) + "x" + Repeat("+x", terms - 1) + Repeat(")", levels);
}

} // namespace

TEST(ExprGrammar, DeepAndLongTextOnASmallStack)
{
    using ExprTree::MaxNesting;
    using ExprTree::MaxOperators;
    struct LimitCase {
        std::string text;
        bool ok;
        const char* error;
    };
    const LimitCase cases[] = {
        {Nested(ExprTree::InPlaceNesting, 1), true, ""},
        {Nested(MaxNesting, 1), true, ""},
        {Nested(MaxNesting + 1, 1), false, "Parse error at '('"},
        {Repeat("sin(", MaxNesting) + "x" + Repeat(")", MaxNesting), true, ""},
        {Repeat("x?1:", MaxNesting) + "2", true, ""},
        {Repeat("x?1:", MaxNesting + 1) + "2", false, "Parse error at '?'"},
        {Repeat("(x?", MaxNesting / 2) + "1" + Repeat(":2)", MaxNesting / 2), true, ""},
        {Repeat("(x?", MaxNesting / 2) + "(1)" + Repeat(":2)", MaxNesting / 2), false, "Parse error at '('"},
        // Nesting that closes again does not add up.
        {Repeat("(((x)))+", MaxNesting) + "1", true, ""},
        {Nested(0, MaxOperators + 1), true, ""},
        {Nested(0, MaxOperators + 2), false, "Parse error at '+'"},
        {"x" + Repeat("^x", MaxOperators), true, ""},
        {Nested(MaxNesting, MaxOperators + 1), true, ""},
        {Nested(MaxNesting - 1, 2) + ")", false, "Parse error at ')'"},
        {Repeat("(", 100000), false, "Parse error at '('"},
    };
    RunOnSmallStack(256 * 1024, [&] {
        for (const LimitCase& c : cases) {
            ExprParser parser;
            EXPECT_EQ(parser.Parse(c.text), c.ok) << c.text.substr(0, 60);
            EXPECT_EQ(parser.GetError(), c.error) << c.text.substr(0, 60);
            if (c.ok) {
                // Copying and freeing the deepest trees stay within the stack too.
                expression_ast copy = *parser.GetTree();
                EXPECT_EQ(copy.IsCall(), parser.GetTree()->IsCall());
            }
        }
    });
}

namespace {

// How many times the grammar entered a rule while parsing the text.
size_t RuleAttempts(const std::string& text)
{
    const ExprTree::TextMeasure measure = ExprTree::MeasureText(text);
    EXPECT_EQ(measure.breach, std::string::npos) << "within the limits: " << text.substr(0, 60);
    expression_ast root;
    size_t stop = 0;
    size_t attempts = 0;
    ExprTree::ParseTextAnyDepth(text, measure.nesting, root, stop, &attempts);
    return attempts;
}

double RuleAttemptsPerByte(const std::string& text)
{
    return double(RuleAttempts(text)) / double(text.size());
}

} // namespace

TEST(ExprGrammar, WorkGrowsLinearlyWithTheText)
{
    // Refused texts once made the grammar parse the same conditionals again on every level
    // of nesting: two more copies of the first text took four times as long. Each family is
    // parsed with 4 and with 16 pieces (the unfixed grammar needs about a second for the
    // latter); the rules entered per byte must not grow.
    struct Family {
        const char* name;
        std::function<std::string(int)> text;
    };
    const Family families[] = {
        {"refused conditionals", [](int n) { return Repeat("a ? b :c ? dea", n); }},
        {"unclosed conditionals", [](int n) { return Repeat("a?b:(c?d:", n) + "e"; }},
        {"nested conditionals", [](int n) { return Repeat("a?b:(c?d:", n) + "e" + Repeat(")", n); }},
        {"refused else branches", [](int n) { return Repeat("a?b:", n) + "c?d"; }},
        {"refused then branches", [](int n) { return Repeat("a?", n) + "b"; }},
        {"then branches", [](int n) { return Repeat("a?", n) + "b" + Repeat(":c", n); }},
        {"deep parentheses", [](int n) { return Repeat("(", n) + "a" + Repeat(")", n); }},
        {"unclosed parentheses", [](int n) { return Repeat("(", n) + "a"; }},
        {"unclosed calls", [](int n) { return Repeat("sin(a,", n) + "a"; }},
        {"unclosed negations", [](int n) { return Repeat("-(", n) + "a"; }},
        {"unclosed comparisons", [](int n) { return Repeat("a<=(", n) + "b"; }},
        {"long chains", [](int n) { return "a" + Repeat(" + b*c^-d <= e == f ? g : h", n); }},
    };
    for (const Family& family : families) {
        const double few = RuleAttemptsPerByte(family.text(4));
        const double many = RuleAttemptsPerByte(family.text(16));
        EXPECT_LT(many, few * 1.25) << family.name;
    }
}

TEST(ExprGrammar, NestedCallsAreNotCopied)
{
    // The grammar once copied each argument into its call's list: every level of nested
    // calls copied the whole tree below it, and 255 levels in under 2 KB took a second to
    // parse under the sanitizers. The allocations per byte must not grow with the depth.
    struct Family {
        const char* name;
        std::function<std::string(int)> text;
    };
    const Family families[] = {
        {"calls of sums", [](int n) { return Repeat("sin(x+", n) + "x" + Repeat(")", n); }},
        {"last arguments", [](int n) { return Repeat("max(x,", n) + "x" + Repeat(")", n); }},
        {"first arguments", [](int n) { return Repeat("mix(", n) + "x" + Repeat(",1,2)", n); }},
    };
    for (const Family& family : families) {
        auto allocationsPerByte = [&](int levels) {
            const std::string text = family.text(levels);
            expression_ast root;
            size_t stop = 0;
            CountAllocations counter;
            EXPECT_TRUE(ExprTree::ParseTextAnyDepth(text, levels, root, stop)) << family.name;
            EXPECT_EQ(stop, text.size()) << family.name;
            return double(counter.Allocations()) / double(text.size());
        };
        const double few = allocationsPerByte(16);
        const double many = allocationsPerByte(128);
        EXPECT_LT(many, few * 1.25) << family.name;
    }
}

TEST(ExprGrammar, RulesEnteredStayWithinABoundPerByte)
{
    // A prefix and an atom, repeated. After a number whose exponent overflows, the parse
    // once went on from where that number's parser had stopped: in parentheses or after
    // a sign, each repetition doubled the work.
    const std::string prefixes[] = {"",   "(",   "-",   "(-",  "-(",   "((",   "f(",   "-f(", "f(a,", "a+",
                                    "a-", "a^-", "a?",  "a?b:", "a?(", "a<=",  "a==",  "--",  "nan(", " ("};
    const std::string atoms[] = {"1e999", "-1e999", "8e881889", "1e-999", "0e999", ".5e999", "1e+999",
                                 "nan(",  "nan(x)", "inf",      "x",      "1",     ".",      "e",
                                 "(",     ")",      "-",        "?",      ":",     ","};
    for (const std::string& prefix : prefixes) {
        for (const std::string& atom : atoms) {
            const std::string text = Repeat(prefix + atom, 16);
            EXPECT_LE(RuleAttempts(text), ExprTree::MaxRuleAttemptsPerByte * (text.size() + 1))
                << "(" << prefix << ")(" << atom << ") repeated";
        }
    }
}

TEST(ExprGrammar, LongSumEvaluates)
{
    // A sum of the most terms allowed, with each term its own variable value.
    std::string text = "x";
    for (int i = 1; i <= ExprTree::MaxOperators; ++i)
        text += i % 2 ? "+x" : "-1";
    ExprParser parser;
    ASSERT_TRUE(parser.Parse(text));
    const float x[2] = {1.0f, 2.0f};
    parser.SetInput(0, x);
    float out[2];
    parser.Evaluate(2, out);
    const int ones = ExprTree::MaxOperators / 2;
    EXPECT_EQ(out[0], float(1 + ones - ones));
    EXPECT_EQ(out[1], float(2 * (ones + 1) - ones));
}
