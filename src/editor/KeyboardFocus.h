#pragma once

// Which of the process's windows takes the keys, and the X focus made to follow that. The
// rule lives in KeyboardFocus.cpp, in one place: every window that shows, every dialog and
// question, and the desktop's file dialog go through it.
//
// Under X a window gets the keys some time after it is shown, when the X server or a window
// manager hands it the focus; a window manager hands it on again when a window maps, unmaps
// or is clicked; and the server drops a focus request older than the last focus change. So
// the program keeps which window should have the keys as one piece of state, and moves the
// X focus there on the server's own events (a window mapped, the focus moved, a window gone),
// never after a fixed wait.

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/types.h>

#include <memory>
#include <utility>
#include <vector>

class DesktopDialogWindow;

class KeyboardFocus : private juce::FocusChangeListener, private juce::MouseListener, private juce::AsyncUpdater {
public:
    // Held through a juce::SharedResourcePointer by everything that shows windows: one per
    // process (in a plug-in, one for every instance the host has loaded).
    KeyboardFocus();
    ~KeyboardFocus() override;
    KeyboardFocus(const KeyboardFocus&) = delete;
    KeyboardFocus& operator=(const KeyboardFocus&) = delete;

    // The top-level window takes the keys from now on, brought in front of the others: one
    // that a user's action opened or brought forward, or that a dialog is opened over (which
    // gets them back once the dialog has gone).
    static void BringForward(juce::Component& window);
    static void GiveTo(juce::Component& window);
    // Called before the window on the desktop first shows: no window manager gives it the
    // focus as it maps, which may take the keys from the program the user has moved on to;
    // it gets them by the rule.
    static void BeforeShowing(juce::Component& window);

    // When a dialog or question blocks the window, it comes forward with the keys and true
    // is returned: what the user asked of the window (a close request, say) waits until it
    // is answered. A menu is left as it is.
    static bool BringForwardWhatBlocks(juce::Component& window);
    // The dialog or question in front of those that block the window chosen comes forward
    // with the keys (asked of the invisible component that stands for the desktop's dialog,
    // on input to a window it blocks).
    static void BringDialogForward();

    // A dialog or question of the process's own about to leave the screen: the X focus goes
    // on to the window that takes the keys after it before its window unmaps, so that no key
    // typed as it goes is dropped.
    static void HandOn(juce::Component& leaving);
    // The desktop's dialog has been answered: the X focus comes away from it at once.
    static void DialogAnswered();

    // The desktop's dialog, shown for the modal component that stands for it, while it lives.
    void Add(DesktopDialogWindow& dialog);
    void Remove(DesktopDialogWindow& dialog);

private:
    class XLink;

    void globalFocusChanged(juce::Component* focused) override;
    // Remembers where the framework's focus is in each window, and puts it back there when
    // it comes back into the window from another or none, not by a click; true when it did.
    bool _Restore(juce::Component* focused);
    void mouseDown(const juce::MouseEvent& event) override;

    void _Give(juce::Component& window, bool bringForward);
    // The window that input to the component (a click, the X focus) chooses; null when the
    // choice stays as it is.
    juce::Component* _ChosenBy(const juce::Component& component) const;
    // Reads the X server's events, then makes the focus follow the rule.
    void _Events();
    void handleAsyncUpdate() override;
    void _Follow();
    // The X window that should have the keys now; 0 while that is left to others (a menu is
    // up, the desktop's dialog has not shown yet).
    unsigned long _Target();
    // The framework's focus inside that window, as it sends every key to its one focused
    // component, whichever window that is in.
    void _KeysInside(unsigned long window);
    // Asked by the framework as a key reaches the window (ondrelKeyFocusRule): the component
    // that is to take it, where the rule puts the keys now; null to leave the focus as it is.
    juce::Component* _KeyTarget(juce::ComponentPeer& reached);
    // The window of the process's that takes the key by the rule; null for none.
    juce::Component* _KeyWindow(juce::ComponentPeer& reached);
    // Whether a key that reaches the window now waits for the window chosen (ondrelHoldKey):
    // while that is coming, and while keys typed before wait.
    bool _Holds(juce::ComponentPeer& reached);
    // The keys held go, in the order typed, to the window chosen, which is now in front with
    // the focus; those typed after one that chose another window wait for that one.
    void _Replay(unsigned long window);
    // The keys held are dropped, with the bell if any was: the user acted elsewhere, or the
    // window they waited for has gone.
    void _DropHeld();
    // Whether the window of the process's stands in front of the others that take keys.
    static bool _InFront(unsigned long window);
    // The component of the window that takes its keys: where the framework's focus last was
    // in it, a dialog's only text field, or the window itself; null when it is there already.
    juce::Component* _FocusWithin(juce::Component& window);
    // A window of the process's that takes keys now: not one leaving the screen.
    bool _TakesKeys(const juce::Component& window) const;
    // The window of the process's in front of those that show and take keys, which holds
    // the X focus for the one chosen until that shows; 0 for none.
    unsigned long _StandIn();

    std::unique_ptr<XLink> _x;
    juce::Component::SafePointer<juce::Component> _intent;
    // The window the X focus was last sent to, and whether it has had it since.
    unsigned long _target = 0;
    bool _reached = false;
    // The window was chosen by a user's action, and the X server has delivered it no key since.
    bool _keysAwaited = false;
    // That window, or the dialog in front of it, is not yet in front with the focus: keys wait.
    bool _coming = false;
    // Its window manager has been asked again to raise it, as it had the focus under another.
    bool _raiseAsked = false;
    class HeldKeys;
    std::unique_ptr<HeldKeys> _held;
    bool _replaying = false;
    bool _bringForward = false;
    std::vector<DesktopDialogWindow*> _dialogs;
    // The window of the desktop's dialog that ended last, until the focus is seen off it: the
    // X server may leave it the focus for a moment after its process has gone.
    unsigned long _endedDialog = 0;
    bool _following = false;
    // The dialog or question leaving the screen, while the focus is handed on from it.
    juce::Component* _leaving = nullptr;
    // A window that took the framework's focus itself before it had the X focus: once it has
    // that, it chooses where inside it the focus goes, as on gaining the X focus.
    juce::Component::SafePointer<juce::Component> _aheadOfX;
    // The window of the framework's focus when last heard of; each window with the component
    // last focused in it.
    juce::Component::SafePointer<juce::Component> _focusWindow;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Component::SafePointer<juce::Component>>>
        _lastFocused;
};

// Gives the window's only text field the keyboard focus with its text selected, so that
// typing replaces it, and keeps the focus there: the window stops taking the focus itself,
// as it otherwise does again when it becomes active. False, doing nothing, when the window
// holds no editable text field or more than one.
bool FocusOnlyTextField(juce::TopLevelWindow& window);

// The one of the windows that the X server stacks in front of the others (under a window
// manager, by the frames it put them in); the last one on other platforms; null for none.
juce::Component* FrontWindow(const std::vector<juce::Component*>& windows);
