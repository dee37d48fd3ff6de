#include "QueuedWindowEvents.h"

// The framework's X11 declarations come with Xlib's headers; only files that talk to the X
// server take them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

void HandOverQueuedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display)
        return;
    const auto& x11 = *juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what is queued already: this reads nothing from the socket.
        queued = x11.xEventsQueued(display, QueuedAlready);
    }
    // The framework's own reader for the connection takes every queued event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11.xConnectionNumber(display));
}

bool WindowEventsWaiting()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display || juce::ComponentPeer::getNumPeers() == 0)
        return false;
    const auto& x11 = *juce::X11Symbols::getInstance();
    // On the socket: the framework reads them when the loop next turns.
    pollfd socket{x11.xConnectionNumber(display), POLLIN, 0};
    if (poll(&socket, 1, 0) > 0)
        return true;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11.xEventsQueued(display, QueuedAlready) == 0)
        return false;
    // In Xlib's queue, where the socket wait never sees them: a message of no type to one of
    // the program's windows, which the framework ignores, makes the socket readable.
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
bool WindowEventsWaiting() { return false; }
#endif
