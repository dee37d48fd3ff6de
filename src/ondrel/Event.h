#pragma once

// One pointer event on its way from the editor component through the editor to
// patches, nodes and widgets.

#include "math/Vec.h"

#include <cstdint>

class OndrelEditor;

// The event type names. Types are compared by pointer with these constants, never
// by text, so every producer and reader uses these five.
namespace EventType {
extern const char* const MouseDown;
extern const char* const MouseDrag;
extern const char* const MouseUp;
extern const char* const MouseMove;
extern const char* const MouseWheel;
} // namespace EventType

enum MouseButton : std::int32_t { NoButton = 0, LeftButton = 1, MiddleButton = 2, RightButton = 3 };

enum EventModifier : std::int32_t { ShiftModifier = 1, AltModifier = 2, ControlModifier = 4 };

struct Event {
    const char* type = nullptr;
    std::int32_t button = NoButton;
    // The pointer in the frame of whoever receives the event.
    Vec2 position;
    // The pointer in view coordinates, set by the editor and kept by every conversion.
    Vec2 viewPosition;
    // Where the zero of `position`'s frame lies in patch coordinates: (0, 0) in the
    // patch, the node's position inside a node.
    Vec2 origin;
    std::int32_t modifiers = 0;
    // -2 times the wheel's vertical delta on "MouseWheel".
    float wheelRotation = 0;
    float scale = 1;
    bool doubleClick = false;
    bool doubleTap = false;
    // The dispatching editor; null until the editor takes the event.
    OndrelEditor* editor = nullptr;

    bool Is(const char* eventType) const { return type == eventType; }
    // The pointer in patch coordinates, whatever frame `position` is in.
    Vec2 GetPatchPosition() const { return position + origin; }
};
