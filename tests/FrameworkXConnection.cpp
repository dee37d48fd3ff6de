/*
 * Uses JUCE's own Xlib display to make a round trip and to ask whether a window is viewable. Both
 * calls run under JUCE's X lock, and each returns 0 or false when there is no display.
 */
#include "FrameworkXConnection.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

int RoundTripOnFrameworkConnection()
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (!display)
        return 0;
    const auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The False argument keeps queued events. QueuedAlready then counts them without reading any
    // more.
    x11.xSync(display, False);
    return x11.xEventsQueued(display, QueuedAlready);
}

bool ViewableOnServer(juce::Component& window)
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::ComponentPeer* peer = window.getPeer();
    if (!display || !peer)
        return false;
    const auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes;
    // IsViewable requires the window and every ancestor to be mapped.
    return x11.xGetWindowAttributes(display, reinterpret_cast<::Window>(peer->getNativeHandle()), &attributes) &&
           attributes.map_state == IsViewable;
}
