/*
 * Tests the assertion helpers. QualifiedFunctionName must cut a compiler's pretty signature down
 * to its qualified name, and the death tests match the exact text that Assert, AssertEqual,
 * FatalError and AssertClose print before the process dies. Registry::Checks raises the asserts
 * from inside a namespaced class, so the reported function name must carry that qualification.
 */
#include "util/Assert.h"

#include <gtest/gtest.h>

namespace {

// Counts its calls, so a test can see how many times an operand was evaluated.
struct Counter {
    int value = 0;
    int Next() { return ++value; }
};

struct Near {
    float v;
};
bool Close(Near a, Near b) { return (a.v - b.v) * (a.v - b.v) < 0.001f; }
// Prints the "Near(1)" form that the AssertClose death test expects beside each operand's text.
std::ostream& operator<<(std::ostream& out, Near n) { return out << "Near(" << n.v << ")"; }

} // namespace

namespace Registry {
struct Checks {
    static void Register(bool known) { Assert(!known); }
    int Compare(int a, int b) const
    {
        AssertEqual(a, b);
        return a;
    }
};
} // namespace Registry

TEST(QualifiedFunctionName, DropsReturnTypeParametersAndQualifiers)
{
    const struct {
        const char* pretty;
        const char* name;
    } cases[] = {
        {"static void TestRegistry::RegisterTest(const string&, std::function<void()>)", "TestRegistry::RegisterTest"},
        {"float& Matrix::operator()(int, int)", "Matrix::operator()"},
        {"bool operator<(const A&, const A&)", "operator<"},
        {"Foo::operator int() const", "Foo::operator int"},
        {"Foo::Foo()", "Foo::Foo"},
        {"std::map<int, int> ns::Store<T>::Get(int) const [with T = float]", "ns::Store<T>::Get"},
        {"void {anonymous}::Helper()", "{anonymous}::Helper"},
        {"const std::string& A::B::Name() const &&", "A::B::Name"},
        {"main", "main"},
    };
    // Streams the pretty text on a failure, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(AssertDetail::QualifiedFunctionName(c.pretty), c.name) << c.pretty;
}

TEST(AssertDeathTest, AssertNamesConditionFunctionAndPlace)
{
    EXPECT_DEATH(Registry::Checks::Register(true),
                 "^Assertion failed: !known in Registry::Checks::Register \\(tests/util/AssertTests.cpp:[0-9]+\\)\n");
}

TEST(AssertDeathTest, FatalErrorWritesStandardErrorThenTheErrorLine)
{
    EXPECT_DEATH(FatalError("disk full"), "^disk full\n$");
    // With the console log sent to standard error as well, the order shows:
    // the message first, then the log's "Error:" line.
    EXPECT_DEATH(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            FatalError("disk full");
        },
        "^disk full\nError: disk full\n$");
    testing::internal::CaptureStdout();
    LogError("disk full");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: disk full\n");
}

TEST(AssertDeathTest, AssertEqualShowsBothTextsAndValues)
{
    Registry::Checks checks;
    EXPECT_EQ(checks.Compare(4, 4), 4);
    EXPECT_DEATH(checks.Compare(4, 5),
                 "^Assertion failed: a == b \\(4 != 5\\) in Registry::Checks::Compare \\(tests/util/AssertTests.cpp:[0-9]+\\)\n");
}

TEST(AssertDeathTest, AssertEqualEvaluatesEachOperandOnce)
{
    Counter counter;
    AssertEqual(counter.Next(), 1);
    EXPECT_EQ(counter.value, 1);
    // C++ leaves the evaluation order of the two operands open, so the pattern accepts either
    // order of 1 and 2.
    EXPECT_DEATH(
        {
            Counter c;
            AssertEqual(c.Next(), c.Next());
        },
        "Assertion failed: c.Next\\(\\) == c.Next\\(\\) \\((1 != 2|2 != 1)\\)");
}

TEST(AssertDeathTest, AssertCloseLogsToStandardOutputAndAborts)
{
    // This call holds, since the squared difference is 0.0001, below 0.001.
    AssertClose(Near{1.0f}, Near{1.01f});
    // EXPECT_EXIT, not EXPECT_DEATH, so the test can also require that the process ended by
    // SIGABRT.
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf()); // death tests match standard error only
            AssertClose(Near{1.0f}, Near{2.0f});
        },
        testing::KilledBySignal(SIGABRT),
        "^tests/util/AssertTests.cpp:[0-9]+: assertion failed 'AssertClose\\(Near\\{1.0f\\}=Near\\(1\\), Near\\{2.0f\\}=Near\\(2\\)\\)'\n$");
}
