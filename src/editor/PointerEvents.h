#pragma once

// The window's mouse events as the editor's pointer events: a pure mapping, so the
// rules can be checked without a window.

#include "ondrel/Event.h"

// What the component reads from one framework mouse event.
struct PointerInput {
    int x = 0, y = 0;      // whole pixels from the component's top-left corner
    int height = 0;        // the component's height
    bool rightButton = false;
    bool shift = false, alt = false, ctrl = false;
    int clickCount = 1;
    float wheelDeltaY = 0; // the wheel's vertical delta
};

// The event of the given type (one of EventType's five): the position with y counted
// upwards from the bottom edge (x, height - y); the right button, the modifier keys and
// the double click (click count exactly 2) only on a press; the wheel rotation, -2
// times the vertical delta, only on a wheel event; scale 1 and everything else zero.
Event MakePointerEvent(const char* type, const PointerInput& input);
