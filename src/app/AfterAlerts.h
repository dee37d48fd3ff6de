#pragma once

// What follows an alert or other modal window of the program: work that would open a
// window waits until it has been answered.

#include <functional>

// Runs `then` once no alert or other modal window is open any more and the input that
// reached the program meanwhile (Ctrl+Q typed while it was busy, say) has been handled: a
// window opened before the alert is answered would cover it.
void WhenNoModalWindow(std::function<void()> then);
