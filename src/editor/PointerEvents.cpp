/*
 * Turns one framework mouse reading into an editor Event, flipping y so that it counts upwards
 * from the bottom edge.
 */
#include "PointerEvents.h"

Event MakePointerEvent(const char* type, const PointerInput& input)
{
    Event event;
    event.type = type;
    // With a height of 300, a press at y 40 lands at 260; x passes through unchanged.
    event.position = Vec2(static_cast<float>(input.x), static_cast<float>(input.height - input.y));
    event.scale = 1;
    if (type == EventType::MouseDown) {
        event.button = input.rightButton ? RightButton : NoButton;
        event.modifiers = (input.shift ? ShiftModifier : 0) | (input.alt ? AltModifier : 0) |
                          (input.ctrl ? ControlModifier : 0);
        event.doubleClick = input.clickCount == 2;
    } else if (type == EventType::MouseWheel) {
        event.wheelRotation = -2 * input.wheelDeltaY;
    }
    return event;
}
