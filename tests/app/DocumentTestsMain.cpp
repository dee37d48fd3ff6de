#include "../OwnXServer.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // As given: InitGoogleTest takes out the arguments it reads.
    const std::vector<char*> arguments(argv, argv + argc + 1);
    testing::InitGoogleTest(&argc, argv);
    // The documents and the audio settings make JUCE open the display.
    if (!testing::GTEST_FLAG(list_tests))
        EnsureOwnXServer(arguments, ONDREL_RUN_ON_XVFB);
    return RUN_ALL_TESTS();
}
