#pragma once

// The framework's own X connection, kept apart: Xlib's macros clash with other headers.

namespace juce {
class Component;
}

// A round trip on the connection (as any query or buffer swap makes), which reads every
// event the server has sent so far into Xlib's queue. Returns how many events wait there.
int RoundTripOnFrameworkConnection();

// Whether the X server shows the component's window (mapped, and every window above it):
// where a click through the server reaches it.
bool ViewableOnServer(juce::Component& window);
