// The framework's X11 declarations come with Xlib's headers, before anything includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "DesktopDialogWindow.h"

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include <unistd.h>

#if JUCE_LINUX || JUCE_BSD
namespace {

// The framework's X connection, locked while this lives, with X errors ignored: the
// dialog's window is another process's and may go at any moment, and a plug-in's host may
// end the process on an error.
class XSession {
public:
    XSession() : x11(*juce::X11Symbols::getInstance())
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        display = windowSystem ? windowSystem->getDisplay() : nullptr;
        if (display) {
            _previous = x11.xSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
            root = x11.xRootWindow(display, x11.xDefaultScreen(display));
        }
    }
    ~XSession()
    {
        if (display) {
            // Every error of these requests arrives before the handler goes.
            x11.xSync(display, False);
            x11.xSetErrorHandler(_previous);
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    Atom Intern(const char* name) const { return x11.xInternAtom(display, name, False); }

    // A property of 32-bit items of that type; empty when the window has none (or is gone).
    std::vector<unsigned long> Property(::Window window, Atom name, Atom type) const
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> items;
        if (x11.xGetWindowProperty(display, window, name, 0, 4096, False, type, &actualType, &format, &count, &after,
                                   &data) == Success &&
            data && actualType == type && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        if (data)
            x11.xFree(data);
        return items;
    }

    bool HasProperty(::Window window, Atom name) const
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = x11.xGetWindowProperty(display, window, name, 0, 0, False, AnyPropertyType, &actualType,
                                                &format, &count, &after, &data) == Success &&
                         actualType != None;
        if (data)
            x11.xFree(data);
        return has;
    }

    // The window's children from the bottom up; its parent into `parent`, 0 when it is gone.
    std::vector<::Window> Children(::Window window, ::Window* parent = nullptr) const
    {
        ::Window rootReturn = 0, up = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<::Window> children;
        if (x11.xQueryTree(display, window, &rootReturn, &up, &list, &count) && list)
            children.assign(list, list + count);
        if (list)
            x11.xFree(list);
        if (parent)
            *parent = up;
        return children;
    }

    bool Viewable(::Window window) const
    {
        XWindowAttributes attributes;
        return x11.xGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    // A window manager holds the selection it is named by, and loses it with its end.
    bool WindowManagerRuns() const
    {
        const std::string selection = "WM_S" + std::to_string(x11.xDefaultScreen(display));
        return x11.xGetSelectionOwner(display, Intern(selection.c_str())) != None;
    }

    // The client window that holds `window`: the first one up that a window manager
    // manages (the program's own, or the host's that a plug-in's is embedded in), or
    // without one the root's child.
    ::Window TopLevel(::Window window) const
    {
        const Atom state = Intern("WM_STATE");
        for (::Window parent = 0;; window = parent) {
            if (HasProperty(window, state))
                return window;
            Children(window, &parent);
            if (parent == 0 || parent == root)
                return window;
        }
    }

    ::Display* display = nullptr;
    ::Window root = 0;
    const juce::X11Symbols& x11;

private:
    juce::XWindowSystemUtilities::ScopedXLock _lock;
    XErrorHandler _previous = nullptr;
};

// Whether the X focus is on one of the program's windows.
bool ProgramHasFocus(const XSession& x)
{
    ::Window focus = 0;
    int revertTo = 0;
    x.x11.xGetInputFocus(x.display, &focus, &revertTo);
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (reinterpret_cast<::Window>(juce::ComponentPeer::getPeer(i)->getNativeHandle()) == focus)
            return true;
    return false;
}

} // namespace

DesktopDialogWindow::DesktopDialogWindow(pid_t group, unsigned long owner) : _group(group), _owner(owner) {}

DesktopDialogWindow::~DesktopDialogWindow()
{
    if (_window != 0)
        FocusStraysOn(_window);
}

void DesktopDialogWindow::Watch()
{
    if (_window != 0) {
        bool programHasFocus = false;
        {
            const XSession x;
            programHasFocus = x.display && ProgramHasFocus(x);
        }
        if (programHasFocus)
            BringForward();
        return;
    }
    {
        const XSession x;
        if (!x.display)
            return;
        // Under a window manager the windows it manages (the root's children are its frames).
        const std::vector<::Window> candidates = x.WindowManagerRuns()
                                                     ? x.Property(x.root, x.Intern("_NET_CLIENT_LIST"), XA_WINDOW)
                                                     : x.Children(x.root);
        const Atom pidName = x.Intern("_NET_WM_PID");
        for (const ::Window candidate : candidates) {
            // Asked again until it shows: its process may not have named itself yet.
            if (_others.count(candidate) != 0 || !x.Viewable(candidate))
                continue;
            // zenity may be a process its child started, in its group.
            const std::vector<unsigned long> pid = x.Property(candidate, pidName, XA_CARDINAL);
            if (!pid.empty() && getpgid(static_cast<pid_t>(pid.front())) == _group) {
                _window = candidate;
                break;
            }
            _others.insert(candidate);
        }
        if (_window == 0)
            return;
        if (_owner != 0) {
            const ::Window owner = x.TopLevel(_owner);
            x.x11.xChangeProperty(x.display, _window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                  reinterpret_cast<const unsigned char*>(&owner), 1);
        }
    }
    BringForward();
}

void DesktopDialogWindow::BringForward() const
{
    if (_window == 0)
        return;
    const XSession x;
    if (!x.display)
        return;
    if (x.WindowManagerRuns()) {
        // Asked as a pager asks, which a window manager grants whatever the user did last.
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = _window;
        activate.xclient.message_type = x.Intern("_NET_ACTIVE_WINDOW");
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 2;
        activate.xclient.data.l[1] = CurrentTime;
        x.x11.xSendEvent(x.display, x.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    } else if (x.Viewable(_window)) {
        x.x11.xMapRaised(x.display, _window);
        x.x11.xSetInputFocus(x.display, _window, RevertToParent, CurrentTime);
    }
}

#else
DesktopDialogWindow::DesktopDialogWindow(pid_t group, unsigned long owner) : _group(group), _owner(owner) {}
DesktopDialogWindow::~DesktopDialogWindow() {}
void DesktopDialogWindow::Watch() {}
void DesktopDialogWindow::BringForward() const {}
#endif
