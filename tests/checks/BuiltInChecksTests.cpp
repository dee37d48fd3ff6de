#include "util/TestRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class BuiltInCheck : public testing::TestWithParam<std::string> {
};

// Each registered check asserts its own results and stops the process when one fails.
TEST_P(BuiltInCheck, Passes)
{
    TestFunction check = TestRegistry::Instance().Find(GetParam());
    ASSERT_NE(check, nullptr);
    testing::internal::CaptureStdout(); // some checks print what they compute
    check();
    testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Registry, BuiltInCheck, testing::ValuesIn(TestRegistry::Instance().GetNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(TestRegistry, HoldsEveryCheckOnceInItsOrder)
{
    const std::vector<std::string> expected = {
        "testBox",        "testInterval",   "testLine",        "testLine2",      "testLineSegment", "testPlane",
        "testTriangle",   "testMat",        "testMatrix",      "testQuaternion", "testVec",         "testHashMap",
        "testIterator",   "testLightPipe",  "testObjectCount", "testWeakPtr",
    };
    EXPECT_EQ(TestRegistry::Instance().GetNames(), expected);
}

TEST(TestRegistryDeathTest, ASecondRegistrationOfANameStopsTheProgram)
{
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
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "box add test\n");
}

} // namespace
