/*
 * Runs every check held by TestRegistry as its own parameterized test case, then checks the
 * registry's contents and order, its rejection of duplicate names, and the edge cases of LightPipe
 * capacity and Thread joining. The registry's name list drives test instantiation, so each
 * registered name becomes one test named after it.
 */
#include "util/LightPipe.h"
#include "util/TestRegistry.h"
#include "util/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace {

// The parameter is the registered name of one check.
class BuiltInCheck : public testing::TestWithParam<std::string> {
};

// Each registered check asserts its own results and stops the process when one fails.
TEST_P(BuiltInCheck, Passes)
{
    // The name comes from GetNames, so a null result would mean Find and GetNames disagree.
    TestFunction check = TestRegistry::Instance().Find(GetParam());
    ASSERT_NE(check, nullptr);
    testing::internal::CaptureStdout(); // some checks print what they compute
    check();
    // The output is discarded, but the capture must still be ended before another one can start.
    testing::internal::GetCapturedStdout();
}

// Each name is used as the test's own name, so it must be a valid test identifier.
INSTANTIATE_TEST_SUITE_P(Registry, BuiltInCheck, testing::ValuesIn(TestRegistry::Instance().GetNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(TestRegistry, HoldsEveryCheckOnceInItsOrder)
{
    // The vectors are compared element by element, so a new check's name goes at the position it
    // has in the registry.
    const std::vector<std::string> expected = {
        "testSgAnalogOscNode",
        "testSgBasic",
        "testSgCombineNode",
        "testSgCrossfadeNode",
        "testSgExprNode",
        "testSgFeedback",
        "testSgReadWriteFeedback",
        "testSgKeyboardNode",
        "testSgPolyMath",
        "testSgPolyMixNode",
        "testSgSpeakerNode",
        "testSgSplitNode",
        "testSgTapNode",
        "testSgValueNode",
        "testSpline",
        "testBox",
        "testInterval",
        "testLine",
        "testLine2",
        "testLineSegment",
        "testPlane",
        "testTriangle",
        "testMat",
        "testMatrix",
        "testQuaternion",
        "testVec",
        "testHashMap",
        "testIterator",
        "testLightPipe",
        "testObjectCount",
        "testWeakPtr",
    };
    EXPECT_EQ(TestRegistry::Instance().GetNames(), expected);
}

TEST(TestRegistryDeathTest, ASecondRegistrationOfANameStopsTheProgram)
{
    // The death test runs in a child process, so the rejected registration leaves this process's
    // registry unchanged, which the count below confirms.
    EXPECT_DEATH(TestRegistry::Instance().RegisterTest("testBox", [] {}),
                 "^Assertion failed: !Contains\\(testNames, name\\) in TestRegistry::RegisterTest "
                 "\\(src/util/TestRegistry.cpp:[0-9]+\\)\n");
    EXPECT_EQ(std::count(TestRegistry::Instance().GetNames().begin(), TestRegistry::Instance().GetNames().end(),
                         "testBox"),
              1);
}

TEST(TestRegistry, BoxCheckPrintsItsLine)
{
    testing::internal::CaptureStdout();
    TestRegistry::Instance().Find("testBox")();
    // The whole captured output must match exactly, including the newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "box add test\n");
}

// A ring of capacity 0 would divide by zero and one of capacity 1 could hold nothing.
TEST(LightPipeDeathTest, CapacityBelowTwoStopsTheProgram)
{
    for (size_t capacity : {0, 1})
        EXPECT_DEATH(LightPipe<int>{capacity}, "Assertion failed: capacity >= 2") << "capacity " << capacity;
    // A capacity-2 ring accepts one push and refuses the second, so it can hold one item fewer
    // than its capacity.
    LightPipe<int> smallest(2);
    EXPECT_TRUE(smallest.Push(1));
    EXPECT_FALSE(smallest.Push(2));
}

struct JoinSelf : Thread {
    // Stays value-initialized when Join does not throw.
    std::errc error{};
    void Run() override
    {
        try {
            Join();
        } catch (const std::system_error& e) {
            // Converts the system error's code value into an errc so the test can compare it.
            error = std::errc(e.code().value());
        }
    }
};

struct Idle : Thread {
    void Run() override {}
};

TEST(Thread, JoinErrorsAreSystemErrors)
{
    Idle idle;
    try {
        // Joining a thread that was never started reports invalid_argument.
        idle.Join(); // never started
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::invalid_argument);
    }
    idle.Start();
    idle.Join();
    EXPECT_THROW(idle.Join(), std::system_error); // joined already
}

// ThreadSanitizer's join interceptor loses track of a thread that tried to join itself and
// then stops the program when the thread is joined for real.
#if !defined(__SANITIZE_THREAD__)
TEST(Thread, JoiningItselfIsADeadlockError)
{
    JoinSelf self;
    self.Start();
    // Run has caught its own error, so this outer join returns normally.
    self.Join();
    EXPECT_EQ(self.error, std::errc::resource_deadlock_would_occur);
}
#endif

} // namespace
