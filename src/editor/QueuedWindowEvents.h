#pragma once

// The framework reads window events when the X connection's socket becomes readable.
// Any other round trip on that connection (the OpenGL canvas swapping its buffers on
// the render thread, a query the framework makes on the message thread) can move
// events that have already arrived into Xlib's own queue, where the socket wait never
// sees them: a click or a key then waits until the next event comes, which may be the
// next time the pointer moves (seconds, in a plug-in whose host only idles it).

#include <juce_events/juce_events.h>

// Called on the message thread, hands such events over now.
void HandOverQueuedWindowEvents();
// True when events have reached the connection and wait unread (keys typed while the
// program was busy); the framework reads them on the message loop's next turn.
bool WindowEventsWaiting();

// Hands them over 60 times a second while it lives. Held through a
// juce::SharedResourcePointer by everything that shows windows, so one runs at most.
class QueuedWindowEventWatch : private juce::Timer {
public:
    QueuedWindowEventWatch() { startTimerHz(60); }
    ~QueuedWindowEventWatch() override { stopTimer(); }

private:
    void timerCallback() override { HandOverQueuedWindowEvents(); }
};
