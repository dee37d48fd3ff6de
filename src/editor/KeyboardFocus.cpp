// The framework's X11 declarations come with Xlib's headers, before anything includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "KeyboardFocus.h"

#include "DesktopDialogWindow.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// The native window of the program's that last took the focus while a dialog blocked it.
void* strayFocusWindow = nullptr;

void FindEditableFields(juce::Component& parent, std::vector<juce::TextEditor*>& fields)
{
    for (juce::Component* child : parent.getChildren()) {
        auto* field = dynamic_cast<juce::TextEditor*>(child);
        if (field && field->isShowing() && field->isEnabled() && !field->isReadOnly() && field->getWantsKeyboardFocus())
            fields.push_back(field);
        else
            FindEditableFields(*child, fields);
    }
}

// The button that a press of Escape clicks in the window (a dialog's Cancel), or null.
juce::Button* FindEscapeButton(juce::Component& parent)
{
    for (juce::Component* child : parent.getChildren()) {
        auto* button = dynamic_cast<juce::Button*>(child);
        if (button && button->isShowing() && button->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)))
            return button;
        if (juce::Button* found = FindEscapeButton(*child))
            return found;
    }
    return nullptr;
}

// A file dialog's name field swallows Escape, as text fields do, so the dialog's Cancel,
// which Escape presses anywhere else in it, would never hear it: the field passes it on.
void PassEscapeToFileDialog(juce::TextEditor& field)
{
    if (!dynamic_cast<juce::FileBrowserComponent*>(field.getParentComponent()) || field.onEscapeKey)
        return;
    field.onEscapeKey = [&field] {
        if (juce::Button* cancel = FindEscapeButton(*field.getTopLevelComponent()))
            cancel->triggerClick();
    };
}

// The dialog in front takes the keyboard focus. A menu is left as it is: it takes no focus.
void GiveFocusToModal()
{
    juce::Component* modal = juce::Component::getCurrentlyModalComponent();
    if (!modal)
        return;
    if (juce::ComponentPeer* peer = modal->getPeer()) {
        if ((peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
            juce::ModalComponentManager::getInstance()->bringModalComponentsToFront(true);
    } else {
        // One with no window of the program's (the desktop's dialog) brings its own forward.
        modal->inputAttemptWhenModal();
    }
}

} // namespace

bool FocusOnlyTextField(juce::TopLevelWindow& window)
{
    std::vector<juce::TextEditor*> fields;
    FindEditableFields(window, fields);
    if (fields.size() != 1)
        return false;
    // When the window becomes active it grabs the focus again, which would take it from
    // the field; a window that does not want it leaves it where it is.
    window.setWantsKeyboardFocus(false);
    fields.front()->grabKeyboardFocus();
    fields.front()->selectAll();
    return true;
}

void NoteFocusTakenWhileBlocked(juce::Component& window)
{
    if (juce::ComponentPeer* peer = window.getPeer())
        strayFocusWindow = peer->getNativeHandle();
}

bool BringForwardWhatBlocks(juce::Component& window)
{
    if (!window.isCurrentlyBlockedByAnotherModalComponent())
        return false;
    GiveFocusToModal();
    return true;
}

DialogFieldFocus::DialogFieldFocus() { juce::Desktop::getInstance().addFocusChangeListener(this); }

DialogFieldFocus::~DialogFieldFocus() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

void DialogFieldFocus::globalFocusChanged(juce::Component* focused)
{
    // The framework brings a dialog forward on a click in a window it blocks, not when that
    // window takes the focus otherwise, and never the desktop's dialog, which has no window
    // of the program's.
    if (juce::ComponentPeer* peer = focused ? focused->getPeer() : nullptr;
        peer && peer->isFocused() && focused->isCurrentlyBlockedByAnotherModalComponent()) {
        NoteFocusTakenWhileBlocked(*focused);
        GiveFocusToModal();
    }
    // A window holds the focus itself after it took it on being shown.
    if (auto* window = dynamic_cast<juce::TopLevelWindow*>(focused))
        FocusOnlyTextField(*window);
    // The field that has just taken the focus, from the window or by a click.
    if (auto* field = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()))
        PassEscapeToFileDialog(*field);
}

#if JUCE_LINUX || JUCE_BSD
namespace {

// Whether the X focus is on no window or the root window, and whether it is on one of
// `windows`.
struct XFocus {
    bool onRoot = false;
    bool onWindow = false;
};
XFocus AskXFocus(std::initializer_list<::Window> windows)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display)
        return {};
    const auto& x11 = *juce::X11Symbols::getInstance();
    ::Window focus = 0;
    int revertTo = 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x11.xGetInputFocus(display, &focus, &revertTo);
    return {focus == None || focus == PointerRoot || focus == x11.xRootWindow(display, x11.xDefaultScreen(display)),
            focus != 0 && std::find(windows.begin(), windows.end(), focus) != windows.end()};
}

} // namespace

bool KeyboardFocusFellToRoot()
{
    return AskXFocus({}).onRoot;
}

bool KeyboardFocusStrayed()
{
    const XFocus focus = AskXFocus({reinterpret_cast<::Window>(strayFocusWindow), DesktopDialogWindow::LastEnded()});
    return focus.onRoot || focus.onWindow;
}

bool WakeForWaitingXEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display || juce::ComponentPeer::getNumPeers() == 0)
        return false;
    const auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11.xEventsQueued(display, QueuedAlready) == 0)
        return false;
    // A message of no type to one of the program's windows, which the framework ignores:
    // its arrival wakes the framework, which then handles every event queued.
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = reinterpret_cast<::Window>(juce::ComponentPeer::getPeer(0)->getNativeHandle());
    wake.xclient.message_type = None;
    wake.xclient.format = 32;
    x11.xSendEvent(display, wake.xclient.window, False, NoEventMask, &wake);
    x11.xFlush(display);
    return true;
}

juce::Component* FrontWindow(const std::vector<juce::Component*>& windows)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display)
        return windows.empty() ? nullptr : windows.back();
    const auto& x11 = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Window root = x11.xRootWindow(display, x11.xDefaultScreen(display));
    // A window's parent, and its children from the bottom up.
    const auto queryTree = [&](::Window window, ::Window& parent) {
        ::Window rootReturn = 0, *list = nullptr;
        unsigned int count = 0;
        parent = 0;
        std::vector<::Window> children;
        if (x11.xQueryTree(display, window, &rootReturn, &parent, &list, &count) && list)
            children.assign(list, list + count);
        if (list)
            x11.xFree(list);
        return children;
    };
    ::Window rootParent = 0;
    const std::vector<::Window> stack = queryTree(root, rootParent);
    juce::Component* front = nullptr;
    std::ptrdiff_t frontIndex = -1;
    for (juce::Component* window : windows) {
        juce::ComponentPeer* peer = window ? window->getPeer() : nullptr;
        if (!peer)
            continue;
        // The root window's child that holds it: itself, or the frame a window manager made.
        ::Window topLevel = reinterpret_cast<::Window>(peer->getNativeHandle());
        for (::Window parent = 0;; topLevel = parent) {
            queryTree(topLevel, parent);
            if (parent == 0 || parent == root)
                break;
        }
        const auto at = std::find(stack.begin(), stack.end(), topLevel);
        if (at != stack.end() && at - stack.begin() > frontIndex) {
            frontIndex = at - stack.begin();
            front = window;
        }
    }
    return front;
}

void RaiseToFront(juce::Component& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    juce::ComponentPeer* peer = window.getPeer();
    if (display && peer) {
        // The framework only asks a window manager to raise it: without one, nothing would.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xMapRaised(display, reinterpret_cast<::Window>(peer->getNativeHandle()));
    }
    window.toFront(true);
}
#else
bool KeyboardFocusFellToRoot() { return false; }

bool KeyboardFocusStrayed() { return false; }

bool WakeForWaitingXEvents() { return false; }

juce::Component* FrontWindow(const std::vector<juce::Component*>& windows)
{
    return windows.empty() ? nullptr : windows.back();
}

void RaiseToFront(juce::Component& window) { window.toFront(true); }
#endif
