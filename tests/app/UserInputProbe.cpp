// A user at the real program's new document window, through the X server: once it has the
// keys, types Ctrl+N. Fails unless, once the new document's window shows, the
// window typed into carries the time of the key (_NET_WM_USER_TIME, which a window manager
// reads to judge whose window may take the focus), not one the program took otherwise.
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

#include <chrono>
#include <cstdarg>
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
                    _keys.push_back(event.xkey.time);
            }
        }
        return true;
    }

    // The times of the keys pressed in the window watched for keys, in the order pressed.
    const std::vector<Time>& Keys() const { return _keys; }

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
    ::Window _root = None;
    int _process = -1;
    bool _ended = false;
    std::vector<Time> _keys;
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
    const auto newWindowShows = [&] {
        for (const ::Window window : probe.Made())
            if (window != document && WindowTitleOnServer(window) == title && WindowViewable(window))
                return true;
        return false;
    };
    if (!probe.WaitUntil(newWindowShows))
        return Fail("no new document window showed after Ctrl+N");
    // The program notes the time of each key as it reads it, and read the N before it made the
    // new window in answer.
    const std::vector<Time>& keys = probe.Keys();
    const unsigned long noted = probe.Cardinal(document, "_NET_WM_USER_TIME").value_or(0);
    if (keys.size() != 2)
        return Fail("the document window heard %zu key presses, not the 2 of Ctrl+N", keys.size());
    if (noted != keys[0] && noted != keys[1])
        return Fail("the document window carries the time %lu, not that of Ctrl, %lu, or N, %lu", noted, keys[0],
                    keys[1]);
    std::printf("Ctrl and N pressed at server times %lu and %lu; the document window carries %lu\n", keys[0], keys[1],
                noted);
    return 0;
}
