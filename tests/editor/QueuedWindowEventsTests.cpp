// Input that another round trip on the window connection has already read from the
// socket into Xlib's queue, where the message loop's wait on the socket cannot see it.

#include "../GuiTest.h"
#include "../FrameworkXConnection.h"
#include "editor/QueuedWindowEvents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct ClickTarget : juce::Component {
    int releases = 0;
    void mouseUp(const juce::MouseEvent&) override { ++releases; }
};

} // namespace

// A window without a canvas, so that no render thread reads the connection meanwhile.
TEST(QueuedWindowEvents, AClickAlreadyReadFromTheConnectionArrivesWhileTheWatchLives)
{
    Watchdog watchdog(60);
    juce::SharedResourcePointer<QueuedWindowEventWatch> watch;
    auto window = std::make_unique<juce::DocumentWindow>("Target", juce::Colours::black, 0);
    window->setUsingNativeTitleBar(true);
    auto* target = new ClickTarget;
    target->setSize(300, 200);
    window->setContentOwned(target, true);
    window->setTopLeftPosition(20, 20);
    window->setVisible(true);
    // Clicked once the X server shows it: a click before that goes to the window below.
    ASSERT_TRUE(PumpUntil([&] { return ViewableOnServer(*window); }));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int releases = target->releases;
        const juce::Point<int> at = target->localPointToGlobal(juce::Point<int>(150, 100));
        // Sent while the message loop waits, so the click's events wait in the socket; the
        // round trip, answered after them, reads them into Xlib's queue on its way.
        const std::string click =
            "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
        ASSERT_EQ(std::system(click.c_str()), 0);
        ASSERT_GT(RoundTripOnFrameworkConnection(), 0);
        EXPECT_TRUE(PumpUntil([&] { return target->releases > releases; })) << "the click waits in Xlib's queue";
    }
}
