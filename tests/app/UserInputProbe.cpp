// A user at the real program's document windows, through the X server: types Ctrl+N into the
// new document's window once it has the keys; then clicks another program's window that notes
// no user time (as xterm) and the document in front, and types Ctrl+N once that has the keys;
// then types Ctrl+N into the document in front while a click in it is held before it reaches
// the program, as a window manager holds a click while it acts on it. Fails unless each time
// the window opened takes the keys and keeps them, and the window typed into carries the time
// of the keys (_NET_WM_USER_TIME, which a window manager reads to judge whose window may take
// the focus), not one the program took otherwise, nor the click's before them.
//   user_input_probe
//   user_input_probe --window-manager
// waits until a window manager has taken the screen;
//   user_input_probe --window <title> <process id>
//   user_input_probe --focused-window <title> <process id>
// print the id of the window of that title once it shows (and has the keyboard focus),
// failing when the process has ended first.
// Waits on the X server's events (and a process's end) only, each for a minute at most.

#include "XWindowRequests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Probe {
public:
    explicit Probe(Display* display) : _display(display)
    {
        _root = DefaultRootWindow(display);
        // Every window of the root's, those there already and those made from now on, is
        // watched: the program's may show in one, the focus may move to one or through a
        // window manager's.
        XSelectInput(display, _root, SubstructureNotifyMask | PropertyChangeMask);
        ::Window up = None, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, _root, &up, &up, &children, &count) && children)
            for (unsigned i = 0; i < count; ++i)
                Watch(children[i]);
        if (children)
            XFree(children);
    }

    // The window's focus changes, properties, its map and first drawing and those of the windows
    // inside it (a window manager's frame) wake the waits from now on; `more`, such as the keys
    // typed into it.
    void Watch(::Window window, long more = NoEventMask)
    {
        XSelectInput(_display, window,
                     FocusChangeMask | PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask | ExposureMask |
                         more);
    }

    // The waits end, failing, once that process has ended (or has gone, reaped).
    void EndWith(pid_t process)
    {
        _process = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
        _ended = _process < 0;
    }
    ~Probe()
    {
        if (_process >= 0)
            close(_process);
    }
    bool Ended() const { return _ended; }

    // Handles the X server's events until `reached` holds, asked first and after each event;
    // false when a minute has passed first, or the process named has ended.
    bool WaitUntil(const std::function<bool()>& reached)
    {
        using namespace std::chrono;
        const auto end = steady_clock::now() + minutes(1);
        while (!reached()) {
            if (_ended)
                return false;
            if (!XPending(_display)) {
                const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
                pollfd readable[] = {{ConnectionNumber(_display), POLLIN, 0}, {_process, POLLIN, 0}};
                if (left <= 0 || poll(readable, _process >= 0 ? 2 : 1, static_cast<int>(left)) <= 0)
                    return false;
                // A process's descriptor reads once it has ended.
                _ended = readable[1].revents != 0;
            }
            while (XPending(_display)) {
                XEvent event;
                XNextEvent(_display, &event);
                if (event.type == CreateNotify && event.xcreatewindow.parent == _root) {
                    Watch(event.xcreatewindow.window);
                    _made.push_back(event.xcreatewindow.window);
                }
                if (event.type == KeyPress)
                    _keys.push_back({event.xkey.window, event.xkey.time});
                if (event.type == ButtonPress && event.xbutton.window == _holding)
                    _heldAt = event.xbutton.time;
                if (event.type == PropertyNotify && event.xproperty.window == _clock)
                    _now = event.xproperty.time;
            }
        }
        return true;
    }

    // The X server's time now, as it stamps a change to a window of the probe's own.
    Time Now()
    {
        if (_clock == None) {
            XSetWindowAttributes attributes{};
            attributes.event_mask = PropertyChangeMask;
            _clock = XCreateWindow(_display, _root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                   &attributes);
        }
        _now = CurrentTime;
        XChangeProperty(_display, _clock, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        return WaitUntil([&] { return _now != CurrentTime; }) ? _now : CurrentTime;
    }

    // The window that the program's window holds, where a click in it lands; the window itself
    // when it holds none.
    ::Window Inside(::Window window) const
    {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        ::Window inside = window;
        if (XQueryTree(_display, window, &root, &parent, &children, &count) && children && count > 0)
            inside = children[count - 1];
        if (children)
            XFree(children);
        return inside;
    }

    // A click of the first button at that place on the screen.
    void Click(std::pair<int, int> at)
    {
        XTestFakeMotionEvent(_display, DefaultScreen(_display), at.first, at.second, CurrentTime);
        XTestFakeButtonEvent(_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(_display, 1, False, CurrentTime);
        XFlush(_display);
    }

    // A click in the window, held before it reaches the program as a window manager holds one
    // (a passive grab that freezes the pointer) until the window manager, if any, has acted on
    // it, then until `meanwhile` has run: the program reads it after what that typed. The
    // window is one inside the program's, below the window manager's own grab. False when the
    // click never came to be held.
    bool ClickHeldWhile(::Window window, const std::function<bool()>& meanwhile)
    {
        XGrabButton(_display, Button1, AnyModifier, window, False, ButtonPressMask | ButtonReleaseMask, GrabModeSync,
                    GrabModeAsync, None, None);
        _holding = window;
        _heldAt = CurrentTime;
        Click(Middle(window));
        bool held = WaitUntil([&] { return _heldAt != CurrentTime; });
        // As a user's, a millisecond after the click at least: the X server times input in those.
        for (Time now = _heldAt; held && static_cast<int32_t>(now - _heldAt) <= 0;)
            held = (now = Now()) != CurrentTime;
        const bool done = held && meanwhile();
        XAllowEvents(_display, ReplayPointer, CurrentTime);
        XUngrabButton(_display, Button1, AnyModifier, window);
        _holding = None;
        XFlush(_display);
        return done;
    }

    void Type(KeySym key)
    {
        const unsigned code = XKeysymToKeycode(_display, key);
        XTestFakeKeyEvent(_display, code, True, CurrentTime);
        XTestFakeKeyEvent(_display, code, False, CurrentTime);
        XFlush(_display);
    }

    // The middle of the window on the screen.
    std::pair<int, int> Middle(::Window window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(_display, window, &attributes);
        int x = 0, y = 0;
        ::Window child = None;
        XTranslateCoordinates(_display, window, _root, attributes.width / 2, attributes.height / 2, &x, &y, &child);
        return {x, y};
    }

    struct Key {
        ::Window window;
        Time time;
    };
    // The keys pressed in the windows watched for keys, in the order pressed.
    const std::vector<Key>& Keys() const { return _keys; }

    // The windows of the root's made since the probe started, in the order made.
    const std::vector<::Window>& Made() const { return _made; }

    ::Window Focus() const
    {
        ::Window focus = None;
        int revertTo = 0;
        XGetInputFocus(_display, &focus, &revertTo);
        return focus;
    }

    std::optional<unsigned long> Cardinal(::Window window, const char* name) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        if (XGetWindowProperty(_display, window, XInternAtom(_display, name, False), 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 1)
            value = *reinterpret_cast<unsigned long*>(data);
        if (data)
            XFree(data);
        return value;
    }

    void TypeWithControl(KeySym key)
    {
        const unsigned control = XKeysymToKeycode(_display, XK_Control_L), code = XKeysymToKeycode(_display, key);
        XTestFakeKeyEvent(_display, control, True, CurrentTime);
        XTestFakeKeyEvent(_display, code, True, CurrentTime);
        XTestFakeKeyEvent(_display, code, False, CurrentTime);
        XTestFakeKeyEvent(_display, control, False, CurrentTime);
        XFlush(_display);
    }

private:
    Display* _display;
    ::Window _root = None, _clock = None, _holding = None;
    Time _heldAt = CurrentTime;
    Time _now = CurrentTime;
    int _process = -1;
    bool _ended = false;
    std::vector<Key> _keys;
    std::vector<::Window> _made;
};

[[gnu::format(printf, 1, 2)]] int Fail(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::fputs("FAIL: ", stderr);
    std::vfprintf(stderr, format, values);
    std::fputc('\n', stderr);
    va_end(values);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool windowManager = argc == 2 && mode == "--window-manager";
    const bool window = argc == 4 && (mode == "--window" || mode == "--focused-window");
    if (argc != 1 && !windowManager && !window) {
        std::fprintf(stderr,
                     "usage: %s [--window-manager | --window <title> <process id> | "
                     "--focused-window <title> <process id>]\n",
                     argv[0]);
        return 2;
    }
    // Closed on every way out, as the sanitizers' leak check expects.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return Fail("no display");
    // The windows watched may go at any moment: their errors are no failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Probe probe(display.get());
    if (windowManager)
        return probe.WaitUntil(WindowManagerNamedOnRoot) ? 0 : Fail("no window manager took the screen");
    if (window) {
        const std::string title = argv[2];
        const bool focused = mode == "--focused-window";
        probe.EndWith(std::atoi(argv[3]));
        ::Window shown = None;
        if (!probe.WaitUntil([&] {
                return (shown = ViewableWindowTitled(title)) != None && (!focused || probe.Focus() == shown);
            }))
            return Fail(probe.Ended() ? "the program ended before its window \"%s\" showed%s"
                                      : "no window \"%s\" showed%s within a minute",
                        title.c_str(), focused ? " with the keyboard focus" : "");
        std::printf("%lu\n", shown);
        return 0;
    }

    const std::string title = "Untitled.ondrel - Ondrel";
    ::Window document = None;
    if (!probe.WaitUntil([&] { return (document = ViewableWindowTitled(title)) != None; }))
        return Fail("no document window showed");
    // The keys typed into it, and into none of the windows inside it: a key goes up from the
    // window it was typed into only as far as the first window where a client listens for it.
    probe.Watch(document, KeyPressMask);
    // Typed once the window has the keys, as the program gives it them as it starts: nothing the
    // program does to bring it forward comes later.
    if (!probe.WaitUntil([&] { return probe.Focus() == document; }))
        return Fail("the document window did not take the keys; they are at window 0x%lx", probe.Focus());

    probe.TypeWithControl(XK_n);
    // The window of the program's made since the probe started, titled so, that shows and is
    // none of those known.
    const auto newDocument = [&](const std::vector<::Window>& known) {
        for (const ::Window window : probe.Made())
            if (std::find(known.begin(), known.end(), window) == known.end() && WindowTitleOnServer(window) == title &&
                WindowViewable(window))
                return window;
        return ::Window{None};
    };
    std::vector<::Window> documents{document};
    // Once Ctrl+N typed into the last document has opened another: the new one has the keys,
    // and keeps them with Shift (which does nothing) typed four times, each read by the program
    // (it notes the key's time on the window it went to); the one typed into carries the time
    // of Ctrl or N, the last input in it.
    const auto newDocumentKeepsTheKeys = [&](const char* after) {
        const ::Window typedInto = documents.back();
        ::Window opened = None;
        if (!probe.WaitUntil([&] { return (opened = newDocument(documents)) != None; }))
            return Fail("%s: no new document window showed after Ctrl+N", after);
        // Pressed before the new window was made.
        const std::vector<Probe::Key> keys = probe.Keys();
        documents.push_back(opened);
        probe.Watch(opened, KeyPressMask);
        if (!probe.WaitUntil([&] { return probe.Focus() == opened; }))
            return Fail("%s: the new document window did not take the keys; they are at window 0x%lx", after,
                        probe.Focus());
        for (int i = 0; i < 4; ++i) {
            const size_t typed = probe.Keys().size();
            probe.Type(XK_Shift_L);
            if (!probe.WaitUntil([&] { return probe.Keys().size() > typed; }))
                return Fail("%s: Shift reached no document window; the keys are at window 0x%lx", after,
                            probe.Focus());
            const Probe::Key shift = probe.Keys().back();
            if (shift.window != opened)
                return Fail("%s: the new document window took the keys, then window 0x%lx took them back", after,
                            shift.window);
            if (!probe.WaitUntil([&] { return probe.Cardinal(opened, "_NET_WM_USER_TIME") == shift.time; }))
                return Fail("%s: the new document window does not carry the time of Shift typed into it", after);
        }
        if (probe.Focus() != opened)
            return Fail("%s: the new document window took the keys, then window 0x%lx took them", after, probe.Focus());
        if (keys.size() < 2 || keys[keys.size() - 2].window != typedInto || keys.back().window != typedInto)
            return Fail("%s: Ctrl+N did not reach the document window", after);
        const unsigned long noted = probe.Cardinal(typedInto, "_NET_WM_USER_TIME").value_or(0);
        const Time ctrl = keys[keys.size() - 2].time, n = keys.back().time;
        if (noted != ctrl && noted != n)
            return Fail("%s: the document window carries the time %lu, not that of Ctrl, %lu, or N, %lu", after, noted,
                        ctrl, n);
        std::printf("%s: Ctrl and N pressed at server times %lu and %lu; the document window carries %lu\n", after,
                    ctrl, n, noted);
        return 0;
    };
    if (const int failed = newDocumentKeepsTheKeys("typed first"))
        return failed;

    // Another program's window that notes no user time (as xterm) clicked, then the document,
    // then Ctrl+N typed into it once it has the keys.
    const OtherProgramWindow other("Another program", 0, OtherProgramWindow::UserTime::NotNoted);
    if (!probe.WaitUntil([&] { return WindowViewable(other.Window()); }))
        return Fail("the other program's window did not show");
    probe.Click(other.Middle());
    if (!probe.WaitUntil([&] { return probe.Focus() == other.Window(); }))
        return Fail("the other program's window did not take the keys when clicked; they are at window 0x%lx",
                    probe.Focus());
    probe.Click(probe.Middle(documents.back()));
    if (!probe.WaitUntil([&] { return probe.Focus() == documents.back(); }))
        return Fail("the document window did not take the keys when clicked; they are at window 0x%lx", probe.Focus());
    probe.TypeWithControl(XK_n);
    if (const int failed = newDocumentKeepsTheKeys("typed after a click in another program and one in the document"))
        return failed;

    // A click in the document that reaches the program only after Ctrl+N typed after it.
    const ::Window typedInto = documents.back();
    const ::Window inside = probe.Inside(typedInto);
    const bool typed = probe.ClickHeldWhile(inside, [&] {
        const size_t before = probe.Keys().size();
        probe.TypeWithControl(XK_n);
        // Read by the program.
        return probe.WaitUntil([&] {
            return probe.Keys().size() >= before + 2 &&
                   probe.Cardinal(typedInto, "_NET_WM_USER_TIME") == probe.Keys().back().time;
        });
    });
    if (!typed)
        return Fail("the program did not read Ctrl+N typed while a click was held");
    return newDocumentKeepsTheKeys("typed after a click that reached the program after them");
}
