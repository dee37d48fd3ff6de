#pragma once

// Requests that reach a program's window from outside, as a window manager sends them,
// on a connection of their own to the X server.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Names the close request on the X server as a window manager does at its start. A
// program looks the names up once, when it opens its display, and without them has no way
// to hear a close request: call before the program starts.
void InternCloseRequestAtoms();
// The close request of a window's close button (WM_DELETE_WINDOW).
void RequestWindowClose(unsigned long window);
// The title the X server holds for the window (WM_NAME).
std::string WindowTitleOnServer(unsigned long window);
// Whether the window is shown on the screen as the X server holds it: a window of the
// root's, mapped. False once it is hidden or gone.
bool WindowShownOnServer(unsigned long window);
// Whether the X server shows the window: it and every window above it mapped, under a
// window manager's frame or not. Only a viewable window takes the focus (XSetInputFocus
// fails with BadMatch on any other). False once it is gone.
bool WindowViewable(unsigned long window);
// Whether a window manager that runs has named its check window on the root window
// (_NET_SUPPORTING_WM_CHECK), as it does once it has taken the screen: the window lives and
// names itself, unlike one left named by a window manager that has ended.
bool WindowManagerNamedOnRoot();
// Whether a window manager that frames windows has framed every window on the screen, as it
// does with those already there once it has started: each viewable window of the root's
// that is not a window manager's own (override-redirect or input-only) is a frame holding a
// window marked as managed (WM_STATE).
bool EveryWindowManaged();
// The window's size as the X server holds it (a window manager may have set another than
// the program asked for); 0 x 0 once it is gone.
std::pair<int, int> WindowSizeOnServer(unsigned long window);
// Where the X server stacks the window among the screen's windows, counted from the bottom:
// the place of the root's child that holds it (the frame a window manager put it in, or
// itself); -1 when it is not on the screen.
int StackingPlace(unsigned long window);
// The first window on the screen of that title (WM_NAME), viewable, at any depth (a window
// manager's frame holds it); 0 for none.
unsigned long ViewableWindowTitled(const std::string& title);
// The same once the X server reports it shown, for at most `seconds`; 0 when it never shows.
// On any thread: it waits on a connection of its own, not on the program.
unsigned long WhenViewableWindowTitled(const std::string& title, double seconds);
// The title of the window that has the X keyboard focus: the focus window's own, or that of
// the nearest window above it that has one; empty for none.
std::string FocusWindowTitle();
// Runs `act` (a key that closes the window, say), then returns as the X server reports the
// window unmapped or gone: the moment a user sees it leave the screen. Returns at once, after
// `act`, when the window does not show to begin with.
void AfterWindowLeaves(unsigned long window, const std::function<void()>& act);

// Another program's window on the X server, on a connection and a thread of its own: a
// plain window of that title at the screen's top left, which counts the keys typed into it
// and whether it had the focus, notes the time of each key and click on itself as toolkits
// do (_NET_WM_USER_TIME) unless told not to (as xterm and xev), and, as a program does where
// no window manager hands the focus over, takes the focus when clicked, at the time of the
// click. Named as a window of the process `pid` when given (_NET_WM_PID).
class OtherProgramWindow {
public:
    enum class UserTime { Noted, NotNoted };
    explicit OtherProgramWindow(const std::string& title, long pid = 0, UserTime userTime = UserTime::Noted);
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    unsigned long Window() const { return _window; }
    // Its middle on the screen, where a click reaches it once it is viewable.
    std::pair<int, int> Middle() const;
    int KeysTyped() const { return _keys; }
    bool HadFocus() const { return _focused; }

private:
    void _Run();

    struct _XDisplay* _display = nullptr;
    unsigned long _window = 0;
    bool _notesUserTime = true;
    std::atomic<int> _keys{0};
    std::atomic<bool> _focused{false};
    std::thread _thread;
};

// A user who closes each window the moment it shows: the close request (WM_DELETE_WINDOW)
// goes to every window of the root's that takes it, as the X server reports it mapped, each
// time it maps from now on (a window a window manager frames is watched from when it was
// made, or hidden), on a connection and a thread of its own.
class CloseAsTheyShow {
public:
    CloseAsTheyShow();
    ~CloseAsTheyShow();
    CloseAsTheyShow(const CloseAsTheyShow&) = delete;
    CloseAsTheyShow& operator=(const CloseAsTheyShow&) = delete;

    // The windows sent the request so far, once for each time they mapped.
    std::vector<unsigned long> Closed() const;

private:
    void _Run();
    // Its maps and unmaps are reported from now on; true when it is mapped already.
    bool _Watch(unsigned long window);
    // Sends the request when the window takes it.
    void _Close(unsigned long window);

    struct xcb_connection_t* _connection = nullptr;
    unsigned long _root = 0, _window = 0, _protocols = 0, _closeRequest = 0, _stop = 0;
    // The windows watched that are mapped now, each sent the request once for it.
    std::vector<unsigned long> _mapped;
    mutable std::mutex _mutex;
    std::vector<unsigned long> _closed;
    std::thread _thread;
};

// Another program that holds text on the clipboard (CLIPBOARD), as a user's copy leaves it,
// on a connection and a thread of its own: it hands the text to whoever pastes it, as UTF-8,
// and counts each hand-over once the X server has passed it on, so that input sent
// afterwards reaches the paster after the text.
class ClipboardText {
public:
    // Holds the text once this returns.
    explicit ClipboardText(std::string text);
    ~ClipboardText();
    ClipboardText(const ClipboardText&) = delete;
    ClipboardText& operator=(const ClipboardText&) = delete;

    int HandedOver() const { return _handedOver; }

private:
    void _Run();

    std::string _text;
    struct xcb_connection_t* _connection = nullptr;
    unsigned long _window = 0, _clipboard = 0, _utf8 = 0, _targets = 0, _stop = 0;
    std::atomic<int> _handedOver{0};
    std::thread _thread;
};

// A window manager that has yet to do what it is asked, as one on a busy machine: from its
// making, the X server hands it every request to map, move or restack a window of the root's
// and carries none out, until Grant carries them out in the order asked and lets the
// windows be again. It owns no window manager's selection: a program takes it for none.
class StalledWindowManager {
public:
    StalledWindowManager();
    ~StalledWindowManager() { Grant(); }
    StalledWindowManager(const StalledWindowManager&) = delete;
    StalledWindowManager& operator=(const StalledWindowManager&) = delete;

    // False where another window manager has the screen.
    bool HasTheScreen() const { return _connection != nullptr; }
    void Grant();

private:
    struct xcb_connection_t* _connection = nullptr;
    unsigned long _root = 0;
};
