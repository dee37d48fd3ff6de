// The tests' wait for the program to have handled all that an input set off.

#include "../GuiTest.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A program still busy when the wait's limit comes (a message that takes longer): the wait
// fails the test there, saying so, rather than letting the check that follows it run before
// the program has done what it checks. Once the program is idle it passes.
TEST(HandleUntilIdle, FailsTheTestWhereTheProgramIsStillBusy)
{
    Watchdog watchdog(60);
    juce::MessageManager::callAsync([] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    EXPECT_NONFATAL_FAILURE(HandleUntilIdle(1), "the program never went idle");
    HandleUntilIdle();
}
