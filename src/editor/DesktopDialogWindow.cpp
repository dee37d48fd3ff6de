// The framework's X11 declarations come with Xlib's headers, before anything includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "DesktopDialogWindow.h"

#include "KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib-xcb.h>
#include "XcbReply.h"
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The framework's X connection, locked while this lives. Every request that may fail is
// checked on its own and its error dropped: the dialog's window is another process's and
// may go at any moment. Xlib's error handler is the whole process's (a plug-in's host's),
// and is left alone.
class XSession {
    // A request's reply, or null when it failed.
    template <typename ReplyFunction, typename Cookie>
    auto Reply(ReplyFunction reply, Cookie cookie) const
    {
        return XcbReply(connection, reply, cookie);
    }

public:
    XSession() : x11(*juce::X11Symbols::getInstance())
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        display = windowSystem ? windowSystem->getDisplay() : nullptr;
        if (display) {
            connection = XGetXCBConnection(display);
            root = static_cast<xcb_window_t>(x11.xRootWindow(display, x11.xDefaultScreen(display)));
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    explicit operator bool() const { return connection != nullptr; }

    xcb_atom_t Intern(const char* name) const
    {
        const auto reply = Reply(xcb_intern_atom_reply,
                                 xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // A property of 32-bit items of that type; empty when the window has none (or is gone).
    std::vector<uint32_t> Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        const auto reply = Reply(xcb_get_property_reply, xcb_get_property(connection, 0, window, name, type, 0, 4096));
        std::vector<uint32_t> items;
        if (reply && reply->type == type && reply->format == 32) {
            const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            items.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
        }
        return items;
    }

    bool HasProperty(xcb_window_t window, xcb_atom_t name) const
    {
        const auto reply = Reply(xcb_get_property_reply,
                                 xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    // The window's children from the bottom up; its parent into `parent`, 0 when it is gone.
    std::vector<xcb_window_t> Children(xcb_window_t window, xcb_window_t* parent = nullptr) const
    {
        const auto reply = Reply(xcb_query_tree_reply, xcb_query_tree(connection, window));
        std::vector<xcb_window_t> children;
        if (reply) {
            const xcb_window_t* list = xcb_query_tree_children(reply.get());
            children.assign(list, list + xcb_query_tree_children_length(reply.get()));
        }
        if (parent)
            *parent = reply ? reply->parent : 0;
        return children;
    }

    bool Viewable(xcb_window_t window) const
    {
        const auto reply = Reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(connection, window));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // A window manager holds the selection it is named by, and loses it with its end.
    bool WindowManagerRuns() const
    {
        const std::string selection = "WM_S" + std::to_string(x11.xDefaultScreen(display));
        const auto reply =
            Reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(connection, Intern(selection.c_str())));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The client window that holds `window`: the first one up that a window manager
    // manages (the program's own, or the host's that a plug-in's is embedded in), or
    // without one the root's child.
    xcb_window_t TopLevel(xcb_window_t window) const
    {
        const xcb_atom_t state = Intern("WM_STATE");
        for (xcb_window_t parent = 0;; window = parent) {
            if (HasProperty(window, state))
                return window;
            Children(window, &parent);
            if (parent == 0 || parent == root)
                return window;
        }
    }

    // Waits for the request's answer, and drops its error.
    void Check(xcb_void_cookie_t cookie) const { std::free(xcb_request_check(connection, cookie)); }

    ::Display* display = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    const juce::X11Symbols& x11;

private:
    juce::XWindowSystemUtilities::ScopedXLock _lock;
};

} // namespace

DesktopDialogWindow::DesktopDialogWindow(pid_t group, unsigned long owner, juce::Component& modal)
    : _group(group), _owner(owner), _modal(modal)
{
    _focus->Add(*this);
}

DesktopDialogWindow::~DesktopDialogWindow()
{
    _focus->Remove(*this);
}

bool DesktopDialogWindow::Find()
{
    if (_window != 0)
        return true;
    const XSession x;
    if (!x)
        return false;
    // Under a window manager the windows it manages (the root's children are its frames).
    const std::vector<uint32_t> candidates =
        x.WindowManagerRuns() ? x.Property(x.root, x.Intern("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW) : x.Children(x.root);
    const xcb_atom_t pidName = x.Intern("_NET_WM_PID");
    for (const xcb_window_t candidate : candidates) {
        // Asked again until it shows: its process may not have named itself yet.
        if (_others.count(candidate) != 0 || !x.Viewable(candidate))
            continue;
        // zenity may be a process its child started, in its group.
        const std::vector<uint32_t> pid = x.Property(candidate, pidName, XCB_ATOM_CARDINAL);
        if (!pid.empty() && getpgid(static_cast<pid_t>(pid.front())) == _group) {
            _window = candidate;
            break;
        }
        _others.insert(candidate);
    }
    if (_window == 0)
        return false;
    if (_owner != 0) {
        const xcb_window_t owner = x.TopLevel(static_cast<xcb_window_t>(_owner));
        x.Check(xcb_change_property_checked(x.connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(_window),
                                            XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner));
    }
    return true;
}

#else
DesktopDialogWindow::DesktopDialogWindow(pid_t group, unsigned long owner, juce::Component& modal)
    : _group(group), _owner(owner), _modal(modal)
{
    _focus->Add(*this);
}
DesktopDialogWindow::~DesktopDialogWindow() { _focus->Remove(*this); }
bool DesktopDialogWindow::Find() { return false; }
#endif
