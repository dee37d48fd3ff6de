#include "QueuedWindowEvents.h"

// The framework's X11 declarations come with Xlib's headers; only files that talk to the X
// server take them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace {

void HandOver(int mode)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display)
        return;
    const auto& x11 = *juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x11.xEventsQueued(display, mode);
    }
    // The framework's own reader for the connection takes every queued event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11.xConnectionNumber(display));
}

} // namespace

// Only what is queued already: this reads nothing from the socket.
void HandOverQueuedWindowEvents() { HandOver(QueuedAlready); }

bool WakeForArrivedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display || juce::ComponentPeer::getNumPeers() == 0)
        return false;
    const auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11.xEventsQueued(display, QueuedAfterReading) == 0)
        return false;
    // A message of no type to one of the program's windows, which the framework ignores: its
    // arrival makes the connection readable, and the framework then reads every event queued.
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = reinterpret_cast<::Window>(juce::ComponentPeer::getPeer(0)->getNativeHandle());
    wake.xclient.message_type = None;
    wake.xclient.format = 32;
    x11.xSendEvent(display, wake.xclient.window, False, NoEventMask, &wake);
    x11.xFlush(display);
    return true;
}
#else
void HandOverQueuedWindowEvents() {}
bool WakeForArrivedWindowEvents() { return false; }
#endif
