#pragma once

// The window of the desktop's file dialog on the X server. zenity names no window it
// belongs to (with WINDOWID or --attach alike): under a window manager any window of the
// program is raised over it when clicked, and without one it never gets the keyboard.
// Here the program does for it what JUCE does for its own modal windows.
// Message thread only.

#include <sys/types.h>

#include <set>

class DesktopDialogWindow {
public:
    // The window of a process of the group `group`, kept in front of `owner` (the X window
    // of the program's window the dialog was opened from; 0 for none).
    DesktopDialogWindow(pid_t group, unsigned long owner);
    ~DesktopDialogWindow();
    DesktopDialogWindow(const DesktopDialogWindow&) = delete;
    DesktopDialogWindow& operator=(const DesktopDialogWindow&) = delete;

    // Looks for the window until it shows (called on a timer). Then it is marked as
    // transient for the owner's top-level window and brought to the front with the
    // keyboard focus; and brought forward again whenever a window of the program that it
    // blocks holds the focus (one a window manager handed it to, say).
    void Watch();
    // Brings it to the front with the keyboard focus, once it has shown.
    void BringForward() const;

    // The window of the dialog that ended last, or 0. The X server takes it from the screen
    // only a moment after its process has gone, and may still give it the focus meanwhile.
    static unsigned long LastEnded();

private:
    pid_t _group;
    unsigned long _owner;
    unsigned long _window = 0;
    // Windows shown by other processes: each is asked about once.
    std::set<unsigned long> _others;
};

// Gives the keyboard focus to the program's window whose X window is `window`, at once,
// while the framework's dialog `dialog` that was opened over it still shows. When the
// focused window goes, a window manager hands the focus to the window focused before it
// (one clicked while the dialog blocked it), and later than the program could take it
// back; a dialog that no longer has the focus leaves it where it is.
void GiveFocusBackBeforeDialogGoes(unsigned long window, unsigned long dialog);
