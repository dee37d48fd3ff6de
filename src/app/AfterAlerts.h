#pragma once

// What follows an alert or other modal window of the program: the keys go back to the
// program's window in front, and work that would open a window waits until they have.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Hands the keys back once the alert it watches has gone, and goes with it.
class KeysAfterAlert : private juce::ComponentListener {
public:
    explicit KeysAfterAlert(juce::Component& alert) { alert.addComponentListener(this); }

private:
    void componentBeingDeleted(juce::Component& alert) override;
};

// Runs `then` once no alert or other modal window is open any more, the last one has gone
// from the screen, the window in front has the focus back (from KeysBackAfterAlert or
// a window manager) and the keys typed meanwhile have been handled: a window opened before
// then would lose the focus again to that one, which takes the X focus when it hears it
// got it. Waits about a second at most for the focus, which another program may hold.
void WhenNoModalWindow(std::function<void()> then, int tries = 50);
