#include "TestHost.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!testing::GTEST_FLAG(list_tests))
        EnsureDisplay();
    return RUN_ALL_TESTS();
}
