/*
 * Gives each event type name its one address; readers compare pointers, so only these definitions
 * count.
 */
#include "Event.h"

const char* const EventType::MouseDown = "MouseDown";
const char* const EventType::MouseDrag = "MouseDrag";
const char* const EventType::MouseUp = "MouseUp";
const char* const EventType::MouseMove = "MouseMove";
const char* const EventType::MouseWheel = "MouseWheel";
