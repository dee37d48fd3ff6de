#include "XWindowRequests.h"

#include "editor/XcbReply.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <poll.h>

// Xlib's hook for an extension's errors, from its internal header, whose min and max macros
// would break the standard library's.
extern "C" int (*XESetError(Display*, int, int (*)(Display*, xError*, XExtCodes*, int*)))(Display*, xError*,
                                                                                           XExtCodes*, int*);

namespace {

using Connection = std::unique_ptr<Display, int (*)(Display*)>;

// A connection of its own to the X server, whose errors are dropped: the windows it asks
// about are other programs' and may go at any moment. They are dropped by the connection
// (an extension's error hook, which Xlib asks before its error handler), never by swapping
// that handler, which is the whole process's: errors of the program's own meanwhile still
// reach it, whichever thread waits here.
Connection Open()
{
    Connection display(XOpenDisplay(nullptr), XCloseDisplay);
    if (display)
        XESetError(display.get(), XAddExtension(display.get())->extension,
                   [](Display*, xError*, XExtCodes*, int* status) {
                       // What the request that failed returns: nothing.
                       *status = 0;
                       return 1;
                   });
    return display;
}

// The window's children from the bottom up, and its parent.
std::vector<::Window> Children(Display* display, ::Window window, ::Window* parent = nullptr)
{
    ::Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<::Window> children;
    if (XQueryTree(display, window, &root, &up, &list, &count) && list)
        children.assign(list, list + count);
    if (list)
        XFree(list);
    if (parent)
        *parent = up;
    return children;
}

// The 32-bit values of a window's property of that type (Xlib hands them as longs); none
// when the window has no such property, or is gone.
std::vector<unsigned long> PropertyValues(Display* display, ::Window window, Atom name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual != None && format == 32 && data)
        values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// The title the X server holds for the window, as UTF-8 (programs store it so, which
// XFetchName does not read); empty for none.
std::string Title(Display* display, ::Window window)
{
    XTextProperty property;
    if (!XGetWMName(display, window, &property))
        return {};
    char** texts = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(display, &property, &texts, &count) == Success && count > 0)
        title = texts[0];
    if (texts)
        XFreeStringList(texts);
    XFree(property.value);
    return title;
}

::Window FindViewableTitled(Display* display, ::Window window, const std::string& title)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    if (Title(display, window) == title)
        return window;
    for (::Window child : Children(display, window))
        if (::Window found = FindViewableTitled(display, child, title))
            return found;
    return 0;
}

} // namespace

void InternCloseRequestAtoms()
{
    if (Connection display = Open()) {
        XInternAtom(display.get(), "WM_PROTOCOLS", False);
        XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
        XSync(display.get(), False);
    }
}

void RequestWindowClose(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XSync(display.get(), False);
}

std::string WindowTitleOnServer(unsigned long window)
{
    Connection display = Open();
    return display ? Title(display.get(), window) : std::string();
}

bool WindowShownOnServer(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return false;
    // Only a window that is one of the root's children is asked about: a window that has
    // gone would raise an error.
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i)
        found = found || children[i] == window;
    if (children)
        XFree(children);
    XWindowAttributes attributes;
    return found && XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable;
}

bool WindowViewable(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return false;
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable;
    return viewable;
}

bool WindowManagerNamedOnRoot()
{
    Connection display = Open();
    if (!display)
        return false;
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
    // The window the property names, which names itself the same way while it lives.
    const auto named = [&](::Window window) {
        const std::vector<unsigned long> values = PropertyValues(display.get(), window, check, XA_WINDOW);
        return values.size() == 1 ? values.front() : None;
    };
    // The property on the root outlives a window manager that has ended; its window does not.
    const ::Window window = named(DefaultRootWindow(display.get()));
    const bool live = window != None && named(window) == window;
    return live;
}

bool EveryWindowManaged()
{
    Connection display = Open();
    if (!display)
        return false;
    const Atom state = XInternAtom(display.get(), "WM_STATE", False);
    const auto managed = [&](::Window window) {
        return !PropertyValues(display.get(), window, state, AnyPropertyType).empty();
    };
    bool every = true;
    for (const ::Window window : Children(display.get(), DefaultRootWindow(display.get()))) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect || attributes.c_class == InputOnly)
            continue;
        // A window of the root's marked as managed is one a window manager that has ended
        // left there, not yet framed by this one.
        const std::vector<::Window> inside = Children(display.get(), window);
        every = every && std::any_of(inside.begin(), inside.end(), managed);
    }
    return every;
}

std::pair<int, int> WindowSizeOnServer(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return {0, 0};
    XWindowAttributes attributes;
    std::pair<int, int> size{0, 0};
    if (XGetWindowAttributes(display.get(), window, &attributes))
        size = {attributes.width, attributes.height};
    return size;
}

int StackingPlace(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return -1;
    const ::Window root = DefaultRootWindow(display.get());
    const std::vector<::Window> stack = Children(display.get(), root);
    ::Window topLevel = window;
    for (::Window parent = 0; topLevel != 0; topLevel = parent) {
        Children(display.get(), topLevel, &parent);
        if (parent == 0 || parent == root)
            break;
    }
    const auto at = std::find(stack.begin(), stack.end(), topLevel);
    return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
}

unsigned long ViewableWindowTitled(const std::string& title)
{
    Connection display = Open();
    if (!display)
        return 0;
    const ::Window found = FindViewableTitled(display.get(), DefaultRootWindow(display.get()), title);
    return found;
}

unsigned long WhenViewableWindowTitled(const std::string& title, double seconds)
{
    Connection display = Open();
    if (!display)
        return 0;
    Display* x = display.get();
    // Every window's maps, the windows made in it and its title changes, reported from here
    // on: a window manager's frame holds the window, which may be titled after it maps.
    const std::function<void(::Window)> watch = [&](::Window window) {
        XSelectInput(x, window, StructureNotifyMask | SubstructureNotifyMask | PropertyChangeMask);
        for (::Window child : Children(x, window))
            watch(child);
    };
    const ::Window root = DefaultRootWindow(x);
    watch(root);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ::Window found = 0;
    while ((found = FindViewableTitled(x, root, title)) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd connection{ConnectionNumber(x), POLLIN, 0};
        if (XPending(x) == 0 && (left <= 0 || poll(&connection, 1, static_cast<int>(left)) <= 0))
            break;
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == CreateNotify)
                watch(event.xcreatewindow.window);
        }
    }
    return found;
}

std::string FocusWindowTitle()
{
    Connection display = Open();
    if (!display)
        return {};
    ::Window window = 0;
    int revertTo = 0;
    XGetInputFocus(display.get(), &window, &revertTo);
    std::string title;
    const ::Window root = DefaultRootWindow(display.get());
    while (window != 0 && window != PointerRoot && window != root && (title = Title(display.get(), window)).empty())
        Children(display.get(), window, &window);
    return title;
}

void AfterWindowLeaves(unsigned long window, const std::function<void()>& act)
{
    Connection display = Open();
    bool shows = false;
    if (display) {
        XSelectInput(display.get(), window, StructureNotifyMask);
        XWindowAttributes attributes;
        // Asked after the selection: from here on its leaving is reported.
        shows = XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable;
    }
    act();
    for (XEvent event; shows;) {
        XNextEvent(display.get(), &event);
        shows = !((event.type == UnmapNotify || event.type == DestroyNotify) && event.xany.window == window);
    }
}

OtherProgramWindow::OtherProgramWindow(const std::string& title, long pid, UserTime userTime)
    : _notesUserTime(userTime == UserTime::Noted)
{
    _display = Open().release();
    if (!_display)
        return;
    Display* display = _display;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    attributes.event_mask = KeyPressMask | ButtonPressMask | FocusChangeMask;
    _window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 240, 160, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, _window, title.c_str());
    if (pid != 0)
        XChangeProperty(display, _window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    // Where the user put it, which a window manager keeps.
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | USSize;
    XSetWMNormalHints(display, _window, size);
    XFree(size);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint;
    hints->input = True;
    XSetWMHints(display, _window, hints);
    XFree(hints);
    XMapRaised(display, _window);
    XSync(display, False);
    _thread = std::thread([this] { _Run(); });
}

OtherProgramWindow::~OtherProgramWindow()
{
    if (!_display)
        return;
    // A message of its own on another connection ends the thread's wait for events.
    if (Connection other = Open()) {
        XEvent stop{};
        stop.xclient.type = ClientMessage;
        stop.xclient.window = _window;
        stop.xclient.message_type = XInternAtom(other.get(), "_ONDREL_TEST_STOP", False);
        stop.xclient.format = 32;
        XSendEvent(other.get(), _window, False, NoEventMask, &stop);
        XSync(other.get(), False);
    }
    _thread.join();
    XDestroyWindow(_display, _window);
    XCloseDisplay(_display);
}

std::pair<int, int> OtherProgramWindow::Middle() const
{
    Connection display = Open();
    int x = 0, y = 0;
    ::Window child = 0;
    if (display)
        XTranslateCoordinates(display.get(), _window, DefaultRootWindow(display.get()), 120, 80, &x, &y, &child);
    return {x, y};
}

void OtherProgramWindow::_Run()
{
    Display* display = _display;
    const Atom stop = XInternAtom(display, "_ONDREL_TEST_STOP", False);
    const Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", False);
    const Atom windowManager = XInternAtom(display, ("WM_S" + std::to_string(DefaultScreen(display))).c_str(), False);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == stop)
            return;
        if (event.type == KeyPress)
            ++_keys;
        if (event.type == FocusIn)
            _focused = true;
        // What the user did last in it, as toolkits note it for a window manager.
        if (_notesUserTime && (event.type == KeyPress || event.type == ButtonPress)) {
            const long time = static_cast<long>(event.type == KeyPress ? event.xkey.time : event.xbutton.time);
            XChangeProperty(display, _window, userTime, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
        }
        if (event.type == ButtonPress && XGetSelectionOwner(display, windowManager) == None)
            XSetInputFocus(display, _window, RevertToParent, event.xbutton.time);
    }
}

namespace {

xcb_atom_t Intern(xcb_connection_t* connection, const char* name)
{
    auto reply = XcbReply(connection, xcb_intern_atom_reply,
                          xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void SendMessage(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type, uint32_t value)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = value;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Ends the thread that handles the connection's events, then the connection. The message,
// sent to no one's selection, reaches the client that made the window: the thread.
void EndThreadAndDisconnect(xcb_connection_t* connection, unsigned long window, unsigned long stop,
                            std::thread& thread)
{
    if (thread.joinable()) {
        SendMessage(connection, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(stop), 0);
        thread.join();
    }
    xcb_disconnect(connection);
}

} // namespace

CloseAsTheyShow::CloseAsTheyShow()
{
    // A window may go while it is asked about: the errors are dropped.
    _connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(_connection))
        return;
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    _protocols = Intern(_connection, "WM_PROTOCOLS");
    _closeRequest = Intern(_connection, "WM_DELETE_WINDOW");
    _stop = Intern(_connection, "_ONDREL_TEST_STOP");
    // Made before the root is watched: the watch never sees it.
    _window = xcb_generate_id(_connection);
    xcb_create_window(_connection, 0, static_cast<xcb_window_t>(_window), static_cast<xcb_window_t>(_root), 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t made = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_connection, static_cast<xcb_window_t>(_root), XCB_CW_EVENT_MASK, &made);
    // The windows there already (one made hidden, to show later) from their next map on.
    auto tree =
        XcbReply(_connection, xcb_query_tree_reply, xcb_query_tree(_connection, static_cast<xcb_window_t>(_root)));
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i)
        if (children[i] != _window && _Watch(children[i]))
            _mapped.push_back(children[i]);
    _thread = std::thread([this] { _Run(); });
}

CloseAsTheyShow::~CloseAsTheyShow()
{
    EndThreadAndDisconnect(_connection, _window, _stop, _thread);
}

std::vector<unsigned long> CloseAsTheyShow::Closed() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _closed;
}

void CloseAsTheyShow::_Run()
{
    const auto mapped = [this](unsigned long window) {
        return std::find(_mapped.begin(), _mapped.end(), window) != _mapped.end();
    };
    for (;;) {
        const std::unique_ptr<xcb_generic_event_t, XcbReplyFree> event(xcb_wait_for_event(_connection));
        if (!event)
            return;
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE:
            if (reinterpret_cast<xcb_client_message_event_t*>(event.get())->type == _stop)
                return;
            break;
        case XCB_CREATE_NOTIFY: {
            // The window is watched from when it is made as one of the root's (a window
            // manager puts it in a frame before it maps it).
            const auto* made = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            if (made->parent == _root && !made->override_redirect && _Watch(made->window) && !mapped(made->window)) {
                _mapped.push_back(made->window);
                _Close(made->window);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            if (map->event == map->window && !mapped(map->window)) {
                _mapped.push_back(map->window);
                _Close(map->window);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            // The same place in both events.
            const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window;
            _mapped.erase(std::remove(_mapped.begin(), _mapped.end(), window), _mapped.end());
            break;
        }
        default:
            break;
        }
    }
}

bool CloseAsTheyShow::_Watch(unsigned long window)
{
    const auto id = static_cast<xcb_window_t>(window);
    const uint32_t changes = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(_connection, id, XCB_CW_EVENT_MASK, &changes);
    // Asked after the selection: a map that came before it is not reported.
    auto state = XcbReply(_connection, xcb_get_window_attributes_reply, xcb_get_window_attributes(_connection, id));
    return state && !state->override_redirect && state->map_state != XCB_MAP_STATE_UNMAPPED;
}

void CloseAsTheyShow::_Close(unsigned long window)
{
    const auto id = static_cast<xcb_window_t>(window);
    auto protocols =
        XcbReply(_connection, xcb_get_property_reply,
                 xcb_get_property(_connection, 0, id, static_cast<xcb_atom_t>(_protocols), XCB_ATOM_ATOM, 0, 64));
    if (!protocols || protocols->format != 32)
        return;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(protocols.get()));
    const int count = xcb_get_property_value_length(protocols.get()) / 4;
    if (std::find(atoms, atoms + count, static_cast<xcb_atom_t>(_closeRequest)) == atoms + count)
        return;
    SendMessage(_connection, id, static_cast<xcb_atom_t>(_protocols), static_cast<uint32_t>(_closeRequest));
    const std::lock_guard<std::mutex> lock(_mutex);
    _closed.push_back(window);
}

ClipboardText::ClipboardText(std::string text) : _text(std::move(text))
{
    _connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(_connection))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    _clipboard = Intern(_connection, "CLIPBOARD");
    _utf8 = Intern(_connection, "UTF8_STRING");
    _targets = Intern(_connection, "TARGETS");
    _stop = Intern(_connection, "_ONDREL_TEST_STOP");
    _window = xcb_generate_id(_connection);
    xcb_create_window(_connection, 0, static_cast<xcb_window_t>(_window), root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(_connection, static_cast<xcb_window_t>(_window), static_cast<xcb_atom_t>(_clipboard),
                            XCB_CURRENT_TIME);
    // The owner asked for: the request has reached the X server before any paste is typed.
    XcbReply(_connection, xcb_get_selection_owner_reply,
             xcb_get_selection_owner(_connection, static_cast<xcb_atom_t>(_clipboard)));
    _thread = std::thread([this] { _Run(); });
}

ClipboardText::~ClipboardText()
{
    EndThreadAndDisconnect(_connection, _window, _stop, _thread);
}

void ClipboardText::_Run()
{
    for (;;) {
        const std::unique_ptr<xcb_generic_event_t, XcbReplyFree> event(xcb_wait_for_event(_connection));
        if (!event)
            return;
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<xcb_client_message_event_t*>(event.get())->type == _stop)
            return;
        if (type != XCB_SELECTION_REQUEST)
            continue;
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
        // A client of before ICCCM names no property: the target then.
        const xcb_atom_t property = request->property != XCB_ATOM_NONE ? request->property : request->target;
        const bool text = request->target == _utf8;
        if (request->target == _targets) {
            const xcb_atom_t offered[] = {static_cast<xcb_atom_t>(_targets), static_cast<xcb_atom_t>(_utf8)};
            xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                2, offered);
        } else if (text) {
            xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                                static_cast<uint32_t>(_text.size()), _text.data());
        }
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request->time;
        answer.requestor = request->requestor;
        answer.selection = request->selection;
        answer.target = request->target;
        answer.property = text || request->target == _targets ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        xcb_send_event(_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
        // A round trip: the X server has queued the answer for the paster before anything the
        // test sends once it sees the count rise.
        XcbReply(_connection, xcb_get_input_focus_reply, xcb_get_input_focus(_connection));
        if (text)
            ++_handedOver;
    }
}

StalledWindowManager::StalledWindowManager()
{
    _connection = xcb_connect(nullptr, nullptr);
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // One client at a time may take the requests: refused while a window manager runs.
    xcb_generic_error_t* refused = xcb_request_check(
        _connection, xcb_change_window_attributes_checked(_connection, static_cast<xcb_window_t>(_root),
                                                          XCB_CW_EVENT_MASK, &redirect));
    if (refused || xcb_connection_has_error(_connection)) {
        std::free(refused);
        xcb_disconnect(_connection);
        _connection = nullptr;
    }
}

void StalledWindowManager::Grant()
{
    if (!_connection)
        return;
    // Every request the X server handed over before now, after a round trip.
    XcbReply(_connection, xcb_get_input_focus_reply, xcb_get_input_focus(_connection));
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            xcb_map_window(_connection, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            break;
        case XCB_CONFIGURE_REQUEST: {
            const auto& asked = *reinterpret_cast<xcb_configure_request_event_t*>(event);
            // The values the request names, in the order of their bits.
            const std::pair<uint16_t, uint32_t> fields[] = {
                {XCB_CONFIG_WINDOW_X, static_cast<uint32_t>(asked.x)},
                {XCB_CONFIG_WINDOW_Y, static_cast<uint32_t>(asked.y)},
                {XCB_CONFIG_WINDOW_WIDTH, asked.width},
                {XCB_CONFIG_WINDOW_HEIGHT, asked.height},
                {XCB_CONFIG_WINDOW_BORDER_WIDTH, asked.border_width},
                {XCB_CONFIG_WINDOW_SIBLING, asked.sibling},
                {XCB_CONFIG_WINDOW_STACK_MODE, asked.stack_mode}};
            std::vector<uint32_t> values;
            for (const auto& [bit, value] : fields)
                if (asked.value_mask & bit)
                    values.push_back(value);
            xcb_configure_window(_connection, asked.window, asked.value_mask, values.data());
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    // Carried out before the requests go to the windows again.
    XcbReply(_connection, xcb_get_input_focus_reply, xcb_get_input_focus(_connection));
    xcb_disconnect(_connection);
    _connection = nullptr;
}
