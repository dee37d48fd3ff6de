#include "TestHost.h"

#include <gtest/gtest.h>

#include <vector>

int main(int argc, char** argv)
{
    // As given: InitGoogleTest takes out the arguments it reads.
    const std::vector<char*> arguments(argv, argv + argc + 1);
    testing::InitGoogleTest(&argc, argv);
    if (!testing::GTEST_FLAG(list_tests))
        EnsureDisplay(arguments);
    return RUN_ALL_TESTS();
}
