// The framework's X11 declarations come with Xlib's headers, before anything includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "DesktopDialogWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The framework's X connection, locked while this lives. Every request that may fail is
// checked on its own and its error dropped: the dialog's window is another process's and
// may go at any moment. Xlib's error handler is the whole process's (a plug-in's host's),
// and is left alone.
class XSession {
    struct Free {
        void operator()(void* reply) const { std::free(reply); }
    };
    // A request's reply, or null when it failed; its error is dropped.
    template <typename ReplyFunction, typename Cookie>
    auto Reply(ReplyFunction reply, Cookie cookie) const
    {
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<std::remove_pointer_t<decltype(reply(connection, cookie, &error))>, Free> answer(
            reply(connection, cookie, &error));
        std::free(error);
        return answer;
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

    // The window that has the keyboard focus, or none.
    xcb_window_t Focus() const
    {
        const auto reply = Reply(xcb_get_input_focus_reply, xcb_get_input_focus(connection));
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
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

// Brings the window to the front with the keyboard focus: asked of a window manager when
// one runs.
void BringWindowForward(const XSession& x, xcb_window_t window)
{
    if (x.WindowManagerRuns()) {
        // Asked as a pager asks, which a window manager grants whatever the user did last.
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.window = window;
        activate.type = x.Intern("_NET_ACTIVE_WINDOW");
        activate.format = 32;
        activate.data.data32[0] = 2;
        activate.data.data32[1] = XCB_CURRENT_TIME;
        x.Check(xcb_send_event_checked(x.connection, 0, x.root,
                                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                       reinterpret_cast<const char*>(&activate)));
    } else if (x.Viewable(window)) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        x.Check(xcb_map_window_checked(x.connection, window));
        x.Check(xcb_configure_window_checked(x.connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
        x.Check(xcb_set_input_focus_checked(x.connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
    }
}

unsigned long lastEndedWindow = 0;

// Whether the X focus is on one of the program's windows.
bool ProgramHasFocus(const XSession& x)
{
    const xcb_window_t focus = x.Focus();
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
        lastEndedWindow = _window;
}

unsigned long DesktopDialogWindow::LastEnded()
{
    return lastEndedWindow;
}

void DesktopDialogWindow::Watch()
{
    if (_window != 0) {
        bool programHasFocus = false;
        {
            const XSession x;
            programHasFocus = x && ProgramHasFocus(x);
        }
        if (programHasFocus)
            BringForward();
        return;
    }
    {
        const XSession x;
        if (!x)
            return;
        // Under a window manager the windows it manages (the root's children are its frames).
        const std::vector<uint32_t> candidates =
            x.WindowManagerRuns() ? x.Property(x.root, x.Intern("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)
                                  : x.Children(x.root);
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
            return;
        if (_owner != 0) {
            const xcb_window_t owner = x.TopLevel(static_cast<xcb_window_t>(_owner));
            x.Check(xcb_change_property_checked(x.connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(_window),
                                                XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner));
        }
    }
    BringForward();
}

void DesktopDialogWindow::BringForward() const
{
    if (_window == 0)
        return;
    const XSession x;
    if (x)
        BringWindowForward(x, static_cast<xcb_window_t>(_window));
}

void GiveFocusBackBeforeDialogGoes(unsigned long window, unsigned long dialog)
{
    const XSession x;
    const auto target = static_cast<xcb_window_t>(window);
    // A window that the answer opened, say, may have taken the focus already: it keeps it.
    if (!x || target == 0 || dialog == 0 || x.Focus() != static_cast<xcb_window_t>(dialog) || !x.Viewable(target))
        return;
    // Set by the program itself, before the dialog's window goes: a window manager asked to
    // do it would answer only after the X server had seen that window go. Not asked to raise
    // the window either: a plug-in's is the host's window, which would take the focus.
    x.Check(xcb_set_input_focus_checked(x.connection, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME));
}

#else
void GiveFocusBackBeforeDialogGoes(unsigned long, unsigned long) {}
DesktopDialogWindow::DesktopDialogWindow(pid_t group, unsigned long owner) : _group(group), _owner(owner) {}
DesktopDialogWindow::~DesktopDialogWindow() {}
unsigned long DesktopDialogWindow::LastEnded() { return 0; }
void DesktopDialogWindow::Watch() {}
void DesktopDialogWindow::BringForward() const {}
#endif
