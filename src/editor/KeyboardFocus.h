#pragma once

// The keyboard focus between the program's windows under X. A window becomes active only
// some time after it is shown (when the X server or the window manager hands it the
// focus), and it then takes the focus itself; and when a window that had the X focus
// goes away without a window manager, the focus falls to the root window, where no key
// reaches the program until it is clicked.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Gives the window's only text field the keyboard focus with its text selected, so that
// typing replaces it, and keeps the focus there: the window stops taking the focus itself,
// as it otherwise does again when it becomes active. False, doing nothing, when the window
// holds no editable text field or more than one.
bool FocusOnlyTextField(juce::TopLevelWindow& window);

// While it lives, a window that takes the keyboard focus itself hands it on to its only
// text field (the file dialogs' name field, say): typing into a dialog that was never
// clicked reaches the field. Escape in a file dialog's name field then cancels the
// dialog, as Escape does anywhere else in it. A window that a dialog blocks and that took
// the X focus (a window manager hands it over when its title bar is clicked) gives it to
// the dialog at once, JUCE's or the desktop's: the keys typed next reach the dialog, not a
// window that ignores them. Held through a juce::SharedResourcePointer by everything that
// opens such dialogs, so one listens at most.
class DialogFieldFocus : private juce::FocusChangeListener {
public:
    DialogFieldFocus();
    ~DialogFieldFocus() override;

private:
    void globalFocusChanged(juce::Component* focused) override;
};

// When a dialog, question or menu blocks the window, the dialog or question comes forward
// with the keyboard focus (a menu stays as it is) and true is returned: what the user
// asked of the window (a close request, say) waits until it is answered.
bool BringForwardWhatBlocks(juce::Component& window);

// Notes that the window took the X focus, or was about to, while a dialog blocked it: the
// focus found there later has strayed (KeyboardFocusStrayed).
void NoteFocusTakenWhileBlocked(juce::Component& window);

// True when the X focus is on no window or on the root window; false on other platforms.
bool KeyboardFocusFellToRoot();
// The same, or the X focus is on the window of the program that last took it while a
// dialog blocked it (a window manager hands the focus back to the window last clicked
// when a dialog goes, which the user never chose to type into), or on the desktop's
// dialog that has just ended.
bool KeyboardFocusStrayed();

// True when X events that reached the program wait unhandled, keys typed among them; it then
// has them handled soon. A request that waits for the X server's reply (as the calls here
// do) reads the events that came before it into Xlib's queue, where the framework, woken
// only when its connection has data, leaves them until another event arrives. False on
// other platforms.
bool WakeForWaitingXEvents();

// The one of the windows that the X server stacks in front of the others (under a window
// manager, by the frames it put them in); the last one on other platforms; null for none.
juce::Component* FrontWindow(const std::vector<juce::Component*>& windows);

// Brings a showing top-level window in front of the others and gives it the keyboard focus,
// with a window manager or without one.
void RaiseToFront(juce::Component& window);
