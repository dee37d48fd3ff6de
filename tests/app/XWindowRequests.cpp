#include "XWindowRequests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Connection = std::unique_ptr<Display, int (*)(Display*)>;

Connection Open()
{
    return Connection(XOpenDisplay(nullptr), XCloseDisplay);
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
    // A window that has gone raises an error, which must not end the test.
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display.get(), window, &attributes) && attributes.map_state == IsViewable;
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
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
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const ::Window window = named(DefaultRootWindow(display.get()));
    const bool live = window != None && named(window) == window;
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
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
    // A window gone while it is looked at raises an error, which must not end the test.
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
    return every;
}

std::pair<int, int> WindowSizeOnServer(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return {0, 0};
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    std::pair<int, int> size{0, 0};
    if (XGetWindowAttributes(display.get(), window, &attributes))
        size = {attributes.width, attributes.height};
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
    return size;
}

int StackingPlace(unsigned long window)
{
    Connection display = Open();
    if (!display)
        return -1;
    // A window that has gone raises an error, which must not end the test.
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const ::Window root = DefaultRootWindow(display.get());
    const std::vector<::Window> stack = Children(display.get(), root);
    ::Window topLevel = window;
    for (::Window parent = 0; topLevel != 0; topLevel = parent) {
        Children(display.get(), topLevel, &parent);
        if (parent == 0 || parent == root)
            break;
    }
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
    const auto at = std::find(stack.begin(), stack.end(), topLevel);
    return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
}

unsigned long ViewableWindowTitled(const std::string& title)
{
    Connection display = Open();
    if (!display)
        return 0;
    // A window that goes while the tree is walked raises an error, which must not end the test.
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const ::Window found = FindViewableTitled(display.get(), DefaultRootWindow(display.get()), title);
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
    return found;
}

std::string FocusWindowTitle()
{
    Connection display = Open();
    if (!display)
        return {};
    const auto quiet = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ::Window window = 0;
    int revertTo = 0;
    XGetInputFocus(display.get(), &window, &revertTo);
    std::string title;
    const ::Window root = DefaultRootWindow(display.get());
    while (window != 0 && window != PointerRoot && window != root && (title = Title(display.get(), window)).empty())
        Children(display.get(), window, &window);
    XSync(display.get(), False);
    XSetErrorHandler(quiet);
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
    _display = XOpenDisplay(nullptr);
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
