#pragma once

// The window of the desktop's file dialog on the X server. zenity names no window it
// belongs to (with WINDOWID or --attach alike): under a window manager any window of the
// program is raised over it when clicked, and without one it never gets the keyboard.
// Here the program does for it what JUCE does for its own modal windows.
// Message thread only.

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/types.h>

#include <set>

class DesktopDialogWindow {
public:
    // The window of a process of the group `group`, kept in front of `owner` (the X window
    // of the program's window the dialog was opened from; 0 for none), for the invisible
    // modal component that stands for the dialog in the program. While this lives the
    // keyboard focus (KeyboardFocus) gives it the keys once it shows, and takes them back
    // when it goes.
    DesktopDialogWindow(pid_t group, unsigned long owner, juce::Component& modal);
    ~DesktopDialogWindow();
    DesktopDialogWindow(const DesktopDialogWindow&) = delete;
    DesktopDialogWindow& operator=(const DesktopDialogWindow&) = delete;

    // Looks for the window among those the screen shows now (asked on the X server's events
    // of windows shown): true once found, when it is also marked as transient for the
    // owner's top-level window.
    bool Find();
    // Its X window once found, else 0.
    unsigned long Window() const { return _window; }
    juce::Component& Modal() const { return _modal; }

private:
    pid_t _group;
    unsigned long _owner;
    juce::Component& _modal;
    unsigned long _window = 0;
    // Windows shown by other processes: each is asked about once.
    std::set<unsigned long> _others;
    juce::SharedResourcePointer<KeyboardFocus> _focus;
};
