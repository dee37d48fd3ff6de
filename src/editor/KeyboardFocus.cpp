// The framework's X11 declarations come with Xlib's headers, before anything includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "KeyboardFocus.h"

#include "DesktopDialogWindow.h"
#include "ModalOwner.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
#include "XcbReply.h"
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

// Which window takes the keys. Only here.
//
// 1. The window chosen, or while a dialog or question blocks it, the one in front of those
//    that block it: JUCE's modal window, or the desktop's dialog once its window shows. A
//    menu takes no focus: while one blocks it, the focus stays where it is. Which windows
//    a dialog blocks is ModalOwner's: in the program every one, in the plug-in only the
//    window of the instance that opened it.
// 2. The window chosen is the one the program last gave the keys to: one that a user's
//    action opened or brought forward, the one a dialog was opened over, the one last
//    clicked (a click in a dialog chooses the window it blocks; one in a window that a
//    dialog blocks chooses it, unless that dialog blocks the window chosen too: then the
//    dialog comes forward). Until it has had the focus, a focus that another window of the
//    program takes meanwhile (the window manager's, as the window before it unmaps or as a
//    dialog goes) is taken back for it; once it has had it, the window of the program that
//    the focus moves to (a click on a title bar, a window manager's key) is chosen the
//    same way, so that a blocked window that takes it gives it back to its dialog at once.
//    A click read after keys typed later (a window manager holds the press while it acts on
//    it, and keys go on meanwhile) chooses no window and brings none forward: what the keys
//    did, a window they opened, stands.
// 3. When that window has gone, the one of the program's windows in front.
// The focus on another program's window is left there; the focus on no window (where it
// falls without a window manager when the window holding it goes; a window manager's own
// window counts as none) or on the desktop's dialog that has ended, until it has left that,
// comes back. A window is brought forward from another program's only with the time of the
// user's input that asked for it (a key or click in the program, or its launch: the
// launcher's time, else the process's start), and not when the user has acted there since:
// a window manager and the X server refuse it then too, and the keys stay where the user is.
// A window manager gives the program's windows no focus as they map: the program asks it,
// and sets none itself on a window it manages, which would override the manager's rules
// (but for a dialog of its own handing the focus it holds on as it goes, which asks it too).
// The X focus is moved on the X server's events, read on a connection of this object's
// own: a window of the process mapped or unmapped, the focus moved, a window of the screen
// made, gone or named; and at once where the program moves it: a window chosen, a dialog of
// its own about to unmap, the desktop's dialog answered.
// While the window that should have it is not on the screen yet and no window manager hands
// the focus on, a window of the process's that is holds it for it, so that the X server
// drops no key meanwhile. Then the framework's focus goes inside that window too, as it
// sends every key to its one focused component, whichever window that is in: where it last
// was in that window when it comes back from another.
// Each key goes where this rule puts it as the key arrives, whatever the framework has heard
// of the X focus by then: to the dialog or question in front; to the window that a user's
// action chose (a dialog answered, a file opened), until the X server has delivered it a key;
// otherwise to the window the X server delivered it to. A key held down repeats only into the
// window its press went to: the O of a Ctrl+O held on types nothing into the dialog it opened.
// Keys belong to the window in front. While the window that a user's action chose (or the
// dialog of the process's that blocks it) is not yet on the screen in front of the program's
// other windows with the X focus, the keys that reach any window of the process's wait, and
// go to it in the order typed, presses and releases with the modifiers held as each was typed,
// once the X server's events (a window mapped or restacked, the focus moved) show it there;
// a key among them that chooses another window (Ctrl+N) makes those after it wait for that
// one. None reaches another window meanwhile. Held keys are dropped, with the X server's bell,
// when the user chooses another window by a click, when the window chosen is refused the focus
// because the user has moved to another program, and when it goes before it came. At most
// `heldPresses` key presses wait: one typed past them is refused with the bell (its release
// with it), so that what reaches the window is the beginning of what was typed, with no gap.
// Keys wait for a window that has the focus under another until it comes in front, the user
// clicks it (replayed then) or elsewhere, or the focus moves on. None waits while a menu is
// up (it takes them itself), nor for a window inside another program's.
// While the desktop's dialog is up or its answer is handled, no key waits: keys typed for
// that dialog reach another program's window, which the program cannot hand them on to.

namespace juce {
// The framework's question for each key (cmake/Juce.cmake).
extern Component* (*ondrelKeyFocusRule)(ComponentPeer&);
#if JUCE_LINUX || JUCE_BSD
// And before it asks a window manager to bring a window forward.
extern bool (*ondrelMayBringForward)();
// Asked as each X key event is read; a key held is handed back through ondrelReplayKey.
extern bool (*ondrelHoldKey)(ComponentPeer&, const XKeyEvent&);
void ondrelReplayKey(ComponentPeer&, XEvent&);
#endif
} // namespace juce

namespace {

// The last key or click read is a click read after input that came later, and its button is
// still down.
bool lateClick = false;

// Whether the window of the process's is minimised, as the focus code has heard from the X
// server; null while it hears nothing.
bool (*minimisedAsHeard)(const juce::ComponentPeer&) = nullptr;

// Component::isShowing, save that a top-level window's being minimised is what the focus code
// heard, where the framework asks the X server each time (a round trip, many per key).
bool Shows(const juce::Component& component)
{
    if (!minimisedAsHeard)
        return component.isShowing();
    const juce::Component* window = &component;
    for (; window->getParentComponent(); window = window->getParentComponent())
        if (!window->isVisible())
            return false;
    const juce::ComponentPeer* peer = window->getPeer();
    return window->isVisible() && peer && !minimisedAsHeard(*peer);
}

void FindEditableFields(juce::Component& parent, std::vector<juce::TextEditor*>& fields)
{
    for (juce::Component* child : parent.getChildren()) {
        auto* field = dynamic_cast<juce::TextEditor*>(child);
        if (field && Shows(*field) && field->isEnabled() && !field->isReadOnly() && field->getWantsKeyboardFocus())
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
        if (button && Shows(*button) && button->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)))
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

// The framework's view of the window: its X window, or 0.
unsigned long XWindowOf(const juce::Component* window)
{
    juce::ComponentPeer* peer = window ? window->getPeer() : nullptr;
    return peer ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

juce::ComponentPeer* PeerOf(unsigned long window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i);
            reinterpret_cast<unsigned long>(peer->getNativeHandle()) == window)
            return peer;
    return nullptr;
}

// A window of the process's that takes keys: no menu, no tooltip.
bool TakesKeys(const juce::Component& window)
{
    const juce::ComponentPeer* peer = window.getPeer();
    return peer && Shows(window) &&
           (peer->getStyleFlags() & (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses)) == 0;
}

} // namespace

namespace {

// The window's only text field, made ready for the focus, as FocusOnlyTextField says; null
// when there is none or more than one.
juce::TextEditor* ReadyOnlyTextField(juce::TopLevelWindow& window)
{
    std::vector<juce::TextEditor*> fields;
    FindEditableFields(window, fields);
    if (fields.size() != 1)
        return nullptr;
    // When the window becomes active it grabs the focus again, which would take it from
    // the field; a window that does not want it leaves it where it is.
    window.setWantsKeyboardFocus(false);
    return fields.front();
}

} // namespace

bool FocusOnlyTextField(juce::TopLevelWindow& window)
{
    juce::TextEditor* field = ReadyOnlyTextField(window);
    if (!field)
        return false;
    field->grabKeyboardFocus();
    field->selectAll();
    return true;
}

#if JUCE_LINUX || JUCE_BSD
namespace {

// The time of the user's input that the window of the process's acts on, as a window manager
// reads it (and the framework, for its own focus requests): on the framework's connection,
// in order with its mapping the window, while its peer, and so the window, lives.
void NoteUserTime(const juce::ComponentPeer& peer, xcb_timestamp_t time)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    if (!display)
        return;
    const auto& x11 = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    static const Atom userTime = juce::XWindowSystemUtilities::Atoms::getCreating(display, "_NET_WM_USER_TIME");
    const long value = time;
    x11.xChangeProperty(display, reinterpret_cast<::Window>(peer.getNativeHandle()), userTime, XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
}

// Whether the server time `a` comes after `b`: it wraps around every 49 days.
bool Later(xcb_timestamp_t a, xcb_timestamp_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

// The framework's reading of the X server's events, and the time of the last key or click it
// read (0 before any) but a late click: the user's input that the program acts on.
juce::X11Symbols::XNextEvent frameworkNextEvent = nullptr;
xcb_timestamp_t lastInputTime = 0;

// The window that the focus rule gives a key reaching the peer; null for none.
juce::Component* (*windowOfKey)(juce::ComponentPeer&) = nullptr;
// Whether a key reaching the peer now waits for the window chosen.
bool (*keyWaits)(juce::ComponentPeer&) = nullptr;

// The X server repeats a key held down as a release and a press of the same time. Each key's
// last release, and the window its last press that was no repeat went to.
std::array<::Time, 256> releasedAt{};
std::array<juce::Component::SafePointer<juce::Component>, 256> pressedInto;

// Whether the key pressed repeats one held down since its press went to another window (or
// one that has gone): the window that a command run by that press opened, say.
bool RepeatsIntoAnotherWindow(const XKeyEvent& key)
{
    juce::ComponentPeer* peer = PeerOf(key.window);
    juce::Component* into = peer && windowOfKey ? windowOfKey(*peer) : nullptr;
    const unsigned int code = key.keycode % releasedAt.size();
    if (key.send_event || key.time != releasedAt[code]) {
        pressedInto[code] = into;
        return false;
    }
    return into != pressedInto[code].getComponent();
}

int NextEventNotingInput(::Display* display, XEvent* event)
{
    const int result = frameworkNextEvent(display, event);
    switch (event->type) {
    case XCB_KEY_PRESS:
    case XCB_BUTTON_PRESS:
        lateClick = event->type == XCB_BUTTON_PRESS && lastInputTime != 0 && Later(lastInputTime, event->xbutton.time);
        if (lateClick)
            break;
        // As desktops expect of the window that has the user's input.
        lastInputTime = static_cast<xcb_timestamp_t>(event->type == XCB_KEY_PRESS ? event->xkey.time
                                                                                  : event->xbutton.time);
        // Not a key that waits: noted on the window it reached, it would date the user's input
        // there after the program's request to raise the window chosen, made before, which a
        // window manager (metacity) then takes as stale and leaves that window under another.
        if (juce::ComponentPeer* peer = PeerOf(event->xany.window);
            peer && !(event->type == XCB_KEY_PRESS && keyWaits && keyWaits(*peer)))
            NoteUserTime(*peer, lastInputTime);
        // The framework passes over an event for no window.
        if (event->type == XCB_KEY_PRESS && RepeatsIntoAnotherWindow(event->xkey))
            event->xany.window = None;
        break;
    case XCB_BUTTON_RELEASE:
        lateClick = false;
        break;
    case XCB_KEY_RELEASE:
        releasedAt[event->xkey.keycode % releasedAt.size()] = event->xkey.time;
        break;
    default:
        break;
    }
    return result;
}

// The time of the user's input that started the program, as the launcher passed it
// ("..._TIME<time>"); 0 for none.
xcb_timestamp_t LaunchTime()
{
    const char* id = std::getenv("DESKTOP_STARTUP_ID");
    const char* time = id ? std::strstr(id, "_TIME") : nullptr;
    return time ? static_cast<xcb_timestamp_t>(std::strtoul(time + 5, nullptr, 10)) : 0;
}

// The X server's time when the process started, given its time now: now less the time since
// the start, no later than that (the start is counted in whole clock ticks since boot, and
// the boot clock also counts a suspend). Now itself when that cannot be read.
xcb_timestamp_t ProcessStart(xcb_timestamp_t now)
{
    std::ifstream stat("/proc/self/stat");
    const std::string fields{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // The 22nd field; the command's name, the 2nd, is in parentheses and may hold anything.
    const std::string::size_type name = fields.rfind(')');
    std::istringstream after(name == std::string::npos ? std::string() : fields.substr(name + 1));
    std::string field;
    for (int skipped = 3; skipped < 22 && after >> field; ++skipped) {
    }
    unsigned long long ticks = 0;
    timespec boot{};
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!(after >> ticks) || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || now == XCB_CURRENT_TIME)
        return now;
    const unsigned long long sinceBoot = static_cast<unsigned long long>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    const unsigned long long startedAt = ticks * 1000 / static_cast<unsigned long long>(perSecond);
    const unsigned long long elapsed = sinceBoot > startedAt ? sinceBoot - startedAt : 0;
    // Before the server's own start: its first moment.
    return elapsed < now ? static_cast<xcb_timestamp_t>(now - elapsed) : 1;
}

} // namespace

// The connection to the X server on which the focus is followed. Its requests' errors come
// back as events and are dropped: a window may go at any moment.
class KeyboardFocus::XLink {
    // A request's reply, or null when it failed. Events that came while it was awaited wait
    // in the connection's queue, for which its descriptor is not readable again: they are
    // asked to be read as a message of their own (`queued`).
    template <typename ReplyFunction, typename Cookie>
    auto Reply(ReplyFunction reply, Cookie cookie) const
    {
        auto answer = XcbReply(_connection, reply, cookie);
        _queued();
        return answer;
    }

public:
    XLink(std::function<void()> readable, std::function<void()> queued) : _queued(std::move(queued))
    {
        int screen = 0;
        _connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(_connection)) {
            xcb_disconnect(_connection);
            _connection = nullptr;
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
        for (int i = 0; i < screen && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        _windowManager = Intern(("WM_S" + std::to_string(screen)).c_str());
        _wmState = Intern("WM_STATE");
        _activeWindow = Intern("_NET_ACTIVE_WINDOW");
        _userTime = Intern("_NET_WM_USER_TIME");
        _userTimeWindow = Intern("_NET_WM_USER_TIME_WINDOW");
        const uint32_t events =
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(_connection, root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(_connection);
        _fd = xcb_get_file_descriptor(_connection);
        juce::LinuxEventLoop::registerFdCallback(_fd, [readable](int) { readable(); });
        // The framework loads its X functions as its window system starts, over any replaced
        // before: in the program, this is made before that.
        juce::XWindowSystem::getInstance();
        auto& x11 = *juce::X11Symbols::getInstance();
        if (x11.xNextEvent != NextEventNotingInput) {
            frameworkNextEvent = x11.xNextEvent;
            x11.xNextEvent = NextEventNotingInput;
        }
        // Where no launcher said when the user started the program: the process's start, which
        // on a busy machine may be seconds before this.
        _started = LaunchTime();
        if (_started == 0)
            _started = ProcessStart(Now());
    }
    ~XLink()
    {
        if (_clock)
            xcb_disconnect(_clock);
        if (!_connection)
            return;
        if (auto* x11 = juce::X11Symbols::getInstanceWithoutCreating(); x11 && x11->xNextEvent == NextEventNotingInput)
            x11->xNextEvent = frameworkNextEvent;
        juce::LinuxEventLoop::unregisterFdCallback(_fd);
        xcb_disconnect(_connection);
    }
    XLink(const XLink&) = delete;
    XLink& operator=(const XLink&) = delete;

    explicit operator bool() const { return _connection != nullptr; }

    // Takes every event that has come, noting when a window manager last made a window
    // active and what became of the windows watched; false when none had that the focus may
    // follow (a property of a window of the process's other than its WM_STATE is not one).
    bool TakeEvents()
    {
        bool any = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
            any = Take(*event) || any;
            std::free(event);
        }
        return any;
    }

    // Hears the window's focus changes, its mapping, its parent and its WM_STATE from now on,
    // and learns the last two now: the rule reads them for each key.
    void Watch(xcb_window_t window)
    {
        if (_watched.count(window))
            return;
        const uint32_t events =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(_connection, window, XCB_CW_EVENT_MASK, &events);
        // Asked after the events are: what changes after the answer comes as an event.
        _watched[window] = Heard{HeldByTheDesktop(window), ReadWmState(window)};
    }
    // Forgets the windows watched that are not among these.
    void KeepWatching(const std::set<xcb_window_t>& windows)
    {
        for (auto window = _watched.begin(); window != _watched.end();)
            window = windows.count(window->first) ? std::next(window) : _watched.erase(window);
    }

    xcb_atom_t Intern(const char* name) const
    {
        const auto reply = Reply(xcb_intern_atom_reply,
                                 xcb_intern_atom(_connection, 0, static_cast<uint16_t>(std::strlen(name)), name));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    xcb_window_t Focus() const
    {
        const auto reply = Reply(xcb_get_input_focus_reply, xcb_get_input_focus(_connection));
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    xcb_window_t Parent(xcb_window_t window) const
    {
        const auto reply = Reply(xcb_query_tree_reply, xcb_query_tree(_connection, window));
        return reply ? reply->parent : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    // The window and the windows that hold it, up to the root's child; none for the focus
    // on no window or on the root window.
    std::vector<xcb_window_t> Ancestry(xcb_window_t window) const
    {
        std::vector<xcb_window_t> windows;
        if (window == XCB_INPUT_FOCUS_POINTER_ROOT)
            return windows;
        for (; window != XCB_WINDOW_NONE && window != root && windows.size() < 32; window = Parent(window))
            windows.push_back(window);
        return windows;
    }

    // For a window of the process's, asked on the framework's own connection, after what it
    // asked before (the window mapped).
    bool Viewable(xcb_window_t window, bool ours) const
    {
        if (::Display* display = ours ? FrameworkDisplay() : nullptr) {
            const auto& x11 = *juce::X11Symbols::getInstance();
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XWindowAttributes attributes{};
            return x11.xGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        }
        const auto reply = Reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(_connection, window));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // A window of the process's that is of the root's, or one a window manager manages: not
    // one inside another program's (a plug-in's editor in its host's window).
    bool OnTheDesktop(xcb_window_t window)
    {
        const Heard& heard = HeardOf(window);
        return heard.heldByTheDesktop || heard.state != WmState::none;
    }
    // A window of the process's that a window manager has minimised.
    bool Minimised(xcb_window_t window) { return HeardOf(window).state == WmState::iconic; }

    // The keyboard focus on a window of the process's, and nothing else, asked on the
    // framework's own connection.
    static void Focus(xcb_window_t window)
    {
        if (::Display* display = FrameworkDisplay()) {
            const auto& x11 = *juce::X11Symbols::getInstance();
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            x11.xSetInputFocus(display, window, RevertToParent, CurrentTime);
            x11.xFlush(display);
        }
    }

    // A property of one 32-bit number; none when the window has no such property (or is gone).
    std::optional<uint32_t> Cardinal(xcb_window_t window, xcb_atom_t name) const
    {
        const auto reply = Reply(xcb_get_property_reply,
                                 xcb_get_property(_connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
            return std::nullopt;
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    }

    bool WindowManagerRuns() const { return WindowManagerWindow() != XCB_WINDOW_NONE; }

    void Bell() const
    {
        xcb_bell(_connection, 0);
        xcb_flush(_connection);
    }

    // A window the window manager made itself (where it puts the focus when it gives it to no
    // window): one of the X client that owns the window manager's selection, as the server
    // hands each client ids from a range of its own.
    bool OfTheWindowManager(xcb_window_t window) const
    {
        const xcb_window_t manager = WindowManagerWindow();
        const uint32_t client = ~xcb_get_setup(_connection)->resource_id_mask;
        return manager != XCB_WINDOW_NONE && (window & client) == (manager & client);
    }

    // The X server's time now: that of a change to a window's property, on a connection that
    // hears of nothing else. XCB_CURRENT_TIME when it cannot be had.
    xcb_timestamp_t Now()
    {
        if (!_clock) {
            _clock = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(_clock)) {
                xcb_disconnect(_clock);
                _clock = nullptr;
                return XCB_CURRENT_TIME;
            }
            _clockWindow = xcb_generate_id(_clock);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(_clock, 0, _clockWindow, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        }
        xcb_change_property(_clock, XCB_PROP_MODE_APPEND, _clockWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(_clock);
        while (xcb_generic_event_t* event = xcb_wait_for_event(_clock)) {
            const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time = changed ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (changed)
                return time;
        }
        return XCB_CURRENT_TIME;
    }

    // The time of the user's input that the program acts on: its last key or click in the
    // program, or the program's start.
    xcb_timestamp_t UserTime() const
    {
        return lastInputTime != 0 && Later(lastInputTime, _started) ? lastInputTime : _started;
    }
    // Whether that input came no earlier than what the user did last in the windows that hold
    // the focus (their toolkit's note of it), than a window manager last making a window
    // active, as far as heard, and than the focus last moved: a window manager that ignores
    // the time of a request (openbox) grants it anyway.
    bool UserActedLast(const std::vector<xcb_window_t>& holders) const
    {
        xcb_timestamp_t latest = _activated;
        for (const xcb_window_t window : holders) {
            // A toolkit may note it on a window of its own, named on the window.
            const xcb_window_t noted = Cardinal(window, _userTimeWindow).value_or(window);
            if (const std::optional<uint32_t> time = Cardinal(noted, _userTime); time && Later(*time, latest))
                latest = *time;
        }
        return (latest == 0 || !Later(latest, UserTime())) && !FocusMovedSince(UserTime());
    }
    // Whether the focus has moved since `time` (a click into a program that notes no user
    // time, before this connection heard anything), as only the X server knows: it judges a
    // request that leaves the focus where it is and changes how it reverts, refused when the
    // focus moved later; granted, that is put back.
    bool FocusMovedSince(xcb_timestamp_t time) const
    {
        const auto before = Reply(xcb_get_input_focus_reply, xcb_get_input_focus(_connection));
        if (!before || before->focus == XCB_WINDOW_NONE || before->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
            return false;
        const uint8_t probe =
            before->revert_to == XCB_INPUT_FOCUS_PARENT ? XCB_INPUT_FOCUS_POINTER_ROOT : XCB_INPUT_FOCUS_PARENT;
        xcb_set_input_focus(_connection, probe, before->focus, time);
        const auto after = Reply(xcb_get_input_focus_reply, xcb_get_input_focus(_connection));
        if (!after || after->focus != before->focus || after->revert_to != probe)
            return true;
        xcb_set_input_focus(_connection, before->revert_to, before->focus, time);
        xcb_flush(_connection);
        return false;
    }

    // In front of the others with the keyboard focus: asked of a window manager for a window
    // of the root's or one it manages, which raises and focuses it together or refuses it by
    // its rules (the X server would grant a focus set here whatever they say); done directly
    // without one; a window inside another program's (a plug-in's in its host's) only takes
    // the focus. For a window of the process's, asked on the framework's own connection,
    // after what it asked before (a window mapped, an alert made) and before what it asks
    // next: the X server serves two connections in no set order. Asked as the program acting
    // on the user's input at `time`: the focus stays where it is when it has moved since.
    void BringForward(xcb_window_t window, bool ours, xcb_timestamp_t time) const
    {
        const bool onTheRoot = Parent(window) == root;
        const bool managed = WindowManagerRuns() && (onTheRoot || ReadWmState(window) != WmState::none);
        const bool topLevel = !managed && onTheRoot;
        ::Display* display = FrameworkDisplay();
        if (ours && display) {
            const auto& x11 = *juce::X11Symbols::getInstance();
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            if (juce::ComponentPeer* peer = PeerOf(window))
                NoteUserTime(*peer, time);
            if (managed) {
                XEvent activate{};
                activate.xclient.type = ClientMessage;
                activate.xclient.window = window;
                activate.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating(display, "_NET_ACTIVE_WINDOW");
                activate.xclient.format = 32;
                activate.xclient.data.l[0] = 1;
                activate.xclient.data.l[1] = static_cast<long>(time);
                x11.xSendEvent(display, x11.xRootWindow(display, x11.xDefaultScreen(display)), False,
                               SubstructureRedirectMask | SubstructureNotifyMask, &activate);
            } else {
                if (topLevel)
                    x11.xMapRaised(display, window);
                x11.xSetInputFocus(display, window, RevertToParent, time);
            }
            x11.xFlush(display);
            return;
        }
        if (managed) {
            xcb_client_message_event_t activate{};
            activate.response_type = XCB_CLIENT_MESSAGE;
            activate.window = window;
            activate.type = _activeWindow;
            activate.format = 32;
            activate.data.data32[0] = 1;
            activate.data.data32[1] = time;
            xcb_send_event(_connection, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&activate));
        } else {
            if (topLevel) {
                const uint32_t above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            }
            xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_PARENT, window, time);
        }
        xcb_flush(_connection);
    }

    xcb_window_t root = XCB_WINDOW_NONE;

private:
    // A window's WM_STATE, as ICCCM names its states: none while no window manager manages it.
    enum class WmState { none, other, iconic };
    // What the X server has said of a window watched, kept from its events.
    struct Heard {
        bool heldByTheDesktop = false;
        WmState state = WmState::none;
    };

    // Held by the root, directly or through frames of the window manager's only. A window
    // manager puts a window in its frame some time before it marks it managed (WM_STATE): it is
    // a window of the desktop meanwhile, not one inside another program's.
    bool HeldByTheDesktop(xcb_window_t window) const
    {
        for (xcb_window_t holder = Parent(window); holder != root; holder = Parent(holder))
            if (holder == XCB_WINDOW_NONE || !OfTheWindowManager(holder))
                return false;
        return true;
    }

    const Heard& HeardOf(xcb_window_t window)
    {
        Watch(window);
        return _watched[window];
    }

    WmState ReadWmState(xcb_window_t window) const
    {
        const auto reply = Reply(xcb_get_property_reply,
                                 xcb_get_property(_connection, 0, window, _wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return WmState::none;
        constexpr uint32_t iconic = 3;
        const bool isIconic = reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4 &&
                              *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == iconic;
        return isIconic ? WmState::iconic : WmState::other;
    }

    // Notes what the event says; whether the focus may follow it.
    bool Take(const xcb_generic_event_t& event)
    {
        switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& changed = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (changed.window == root) {
                if (changed.atom == _activeWindow)
                    _activated = changed.time;
                return true;
            }
            // The program's own notes on its windows (the time of each key) change nothing.
            const auto watched = _watched.find(changed.window);
            if (watched == _watched.end() || changed.atom != _wmState)
                return false;
            watched->second.state = ReadWmState(changed.window);
            return true;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& moved = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            if (const auto watched = _watched.find(moved.window); watched != _watched.end())
                watched->second.heldByTheDesktop = HeldByTheDesktop(moved.window);
            return true;
        }
        case XCB_DESTROY_NOTIFY:
            _watched.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
            return true;
        default:
            return true;
        }
    }

    static ::Display* FrameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem ? windowSystem->getDisplay() : nullptr;
    }

    xcb_window_t WindowManagerWindow() const
    {
        const auto reply = Reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(_connection, _windowManager));
        return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }

    std::function<void()> _queued;
    xcb_connection_t* _connection = nullptr;
    int _fd = -1;
    xcb_atom_t _windowManager = XCB_ATOM_NONE, _wmState = XCB_ATOM_NONE, _activeWindow = XCB_ATOM_NONE,
               _userTime = XCB_ATOM_NONE, _userTimeWindow = XCB_ATOM_NONE;
    std::map<xcb_window_t, Heard> _watched;
    xcb_timestamp_t _started = XCB_CURRENT_TIME, _activated = 0;
    xcb_connection_t* _clock = nullptr;
    xcb_window_t _clockWindow = XCB_WINDOW_NONE;
};

namespace {
constexpr size_t heldPresses = 256;
} // namespace

// The key events held, as the X server sent them, oldest first.
class KeyboardFocus::HeldKeys {
public:
    // Holds the key, or refuses it: a press past `heldPresses` waiting, with the bell, and
    // then its release, so that each key waits whole or not at all. Every other release
    // waits: that of a press held, or of a key down before (one for each key).
    void Take(const XKeyEvent& key, const XLink& x)
    {
        const unsigned int code = key.keycode % _refused.size();
        if (key.type == XCB_KEY_PRESS && _presses >= heldPresses) {
            _refused.set(code);
            x.Bell();
            return;
        }
        if (key.type != XCB_KEY_PRESS && _refused.test(code)) {
            _refused.reset(code);
            return;
        }
        keys.push_back(key);
        _presses += key.type == XCB_KEY_PRESS;
    }
    XKeyEvent Next()
    {
        const XKeyEvent key = keys.front();
        keys.pop_front();
        _presses -= key.type == XCB_KEY_PRESS;
        if (keys.empty())
            _refused.reset();
        return key;
    }
    // Whether a press was among those dropped.
    bool Drop()
    {
        keys.clear();
        _refused.reset();
        return std::exchange(_presses, 0) > 0;
    }

    std::deque<XKeyEvent> keys;

private:
    size_t _presses = 0;
    // The keys whose press was refused, until their release.
    std::bitset<256> _refused;
};
#else
class KeyboardFocus::XLink {
public:
    XLink(std::function<void()>, std::function<void()>) {}
    explicit operator bool() const { return false; }
};
class KeyboardFocus::HeldKeys {
public:
    bool Drop() { return false; }
};
#endif

namespace {
KeyboardFocus* instance = nullptr;
} // namespace

KeyboardFocus::KeyboardFocus()
{
    instance = this;
    _x = std::make_unique<XLink>([this] { _Events(); }, [this] { triggerAsyncUpdate(); });
    _held = std::make_unique<HeldKeys>();
    juce::Desktop::getInstance().addFocusChangeListener(this);
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    juce::ondrelKeyFocusRule = [](juce::ComponentPeer& reached) {
        return instance ? instance->_KeyTarget(reached) : nullptr;
    };
#if JUCE_LINUX || JUCE_BSD
    if (*_x) {
        minimisedAsHeard = [](const juce::ComponentPeer& peer) {
            return instance->_x->Minimised(static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(peer.getNativeHandle())));
        };
        juce::ondrelHoldKey = [](juce::ComponentPeer& reached, const XKeyEvent& key) {
            if (!instance || !instance->_Holds(reached))
                return false;
            instance->_held->Take(key, *instance->_x);
            return true;
        };
    }
    windowOfKey = [](juce::ComponentPeer& reached) { return instance ? instance->_KeyWindow(reached) : nullptr; };
    juce::ondrelMayBringForward = [] { return !lateClick; };
    keyWaits = [](juce::ComponentPeer& reached) { return instance && instance->_Holds(reached); };
#endif
}

KeyboardFocus::~KeyboardFocus()
{
    juce::ondrelKeyFocusRule = nullptr;
    minimisedAsHeard = nullptr;
#if JUCE_LINUX || JUCE_BSD
    windowOfKey = nullptr;
    juce::ondrelMayBringForward = nullptr;
    keyWaits = nullptr;
    juce::ondrelHoldKey = nullptr;
#endif
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    _x.reset();
    instance = nullptr;
}

void KeyboardFocus::BringForward(juce::Component& window)
{
    if (instance)
        instance->_Give(window, true);
}

void KeyboardFocus::GiveTo(juce::Component& window)
{
    if (instance)
        instance->_Give(window, false);
}

void KeyboardFocus::BeforeShowing(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    // A user time of 0: no window manager gives it the focus as it maps.
    if (juce::ComponentPeer* peer = window.getPeer())
        NoteUserTime(*peer, 0);
#else
    juce::ignoreUnused(window);
#endif
}

bool KeyboardFocus::BringForwardWhatBlocks(juce::Component& window)
{
    if (!window.isCurrentlyBlockedByAnotherModalComponent())
        return false;
    BringDialogForward();
    return true;
}

void KeyboardFocus::BringDialogForward()
{
    if (!instance || juce::Component::getNumCurrentlyModalComponents() == 0)
        return;
    instance->_bringForward = true;
    instance->_Follow();
}

void KeyboardFocus::HandOn(juce::Component& leaving)
{
    if (!instance || !leaving.getPeer() || instance->_leaving)
        return;
    const juce::ScopedValueSetter<juce::Component*> handing(instance->_leaving, &leaving);
    instance->_Follow();
}

void KeyboardFocus::DialogAnswered()
{
    if (instance)
        instance->_Follow();
}

void KeyboardFocus::Add(DesktopDialogWindow& dialog)
{
    _dialogs.push_back(&dialog);
    _Follow();
}

void KeyboardFocus::Remove(DesktopDialogWindow& dialog)
{
    _dialogs.erase(std::remove(_dialogs.begin(), _dialogs.end(), &dialog), _dialogs.end());
    if (dialog.Window() != 0)
        _endedDialog = dialog.Window();
    _Follow();
}

void KeyboardFocus::_Give(juce::Component& window, bool bringForward)
{
    juce::Component* topLevel = window.getTopLevelComponent();
    if (!topLevel)
        return;
    _intent = topLevel;
    _reached = false;
    _keysAwaited = true;
    // Until the focus has been followed there. Not while the desktop's dialog is up or its
    // answer is handled: where keys go then is as the rule says above, unheld.
    _coming = _dialogs.empty();
    _raiseAsked = false;
    _bringForward = bringForward;
    _Follow();
}

juce::Component* KeyboardFocus::_ChosenBy(const juce::Component& component) const
{
    juce::Component* window = lateClick ? nullptr : ModalOwner::WindowFor(component);
    if (!window || window == _intent.getComponent() || !TakesKeys(*window))
        return nullptr;
    const juce::Component* blocker = ModalOwner::Blocker(window);
    return blocker && blocker == ModalOwner::Blocker(_intent.getComponent()) ? nullptr : window;
}

void KeyboardFocus::mouseDown(const juce::MouseEvent& event)
{
    // Blocked clicks reach this listener too, after the dialog has heard of them.
    if (!event.eventComponent)
        return;
    if (juce::Component* window = _ChosenBy(*event.eventComponent)) {
        _DropHeld();
        _Give(*window, ModalOwner::Blocker(window) != nullptr);
    } else if (_coming && _reached && ModalOwner::WindowFor(*event.eventComponent) == _intent.getComponent()) {
        // Clicked where it shows with the focus, under another: the user has it before them.
        _coming = false;
        _Follow();
    }
}

void KeyboardFocus::globalFocusChanged(juce::Component* focused)
{
    // A click takes the framework's focus before what it does opens a menu or a dialog,
    // which then blocks the window: the window clicked is chosen as the click begins.
    if (focused && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        if (juce::Component* window = _ChosenBy(*focused); window && !ModalOwner::Blocker(window)) {
            _DropHeld();
            _intent = window;
            _reached = false;
            _keysAwaited = false;
            _coming = false;
            _bringForward = false;
        }
    if (_Restore(focused))
        return;
    // A dialog's window holds the focus itself after it took it on being shown: its field takes it.
    if (auto* window = dynamic_cast<juce::TopLevelWindow*>(focused))
        FocusOnlyTextField(*window);
    // The field that has just taken the focus, from the window or by a click.
    if (auto* field = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()))
        PassEscapeToFileDialog(*field);
}

bool KeyboardFocus::_Restore(juce::Component* focused)
{
    juce::Component* window = focused ? focused->getTopLevelComponent() : nullptr;
    const bool fromElsewhere = window != _focusWindow.getComponent();
    _focusWindow = window;
    if (!focused)
        return false;
    _lastFocused.erase(std::remove_if(_lastFocused.begin(), _lastFocused.end(),
                                      [](const auto& last) { return !last.first; }),
                       _lastFocused.end());
    const auto last = std::find_if(_lastFocused.begin(), _lastFocused.end(),
                                   [window](const auto& last) { return last.first == window; });
    if (last == _lastFocused.end()) {
        _lastFocused.emplace_back(window, focused);
        return false;
    }
    // Back into a window from another or none, not by a click: where it last was in that
    // window. The framework's window forgets that when a component of another window took
    // the focus from it directly (a click in another plug-in instance's window while a
    // dialog is up), and gives it to its first component instead.
    juce::Component* was = last->second.getComponent();
    if (fromElsewhere && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && was && was != focused &&
        Shows(*was) && was->getWantsKeyboardFocus()) {
        // Comes back here.
        was->grabKeyboardFocus();
        if (juce::Component::getCurrentlyFocusedComponent() == was)
            return true;
    }
    last->second = focused;
    return false;
}

bool KeyboardFocus::_TakesKeys(const juce::Component& window) const
{
    return &window != _leaving && TakesKeys(window);
}

unsigned long KeyboardFocus::_Target()
{
    if (!_intent || !_TakesKeys(*_intent)) {
        std::vector<juce::Component*> windows;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (juce::Component& window = juce::ComponentPeer::getPeer(i)->getComponent(); _TakesKeys(window))
                windows.push_back(&window);
        _intent = FrontWindow(windows);
        _reached = false;
        // What waited for the window gone goes with it.
        if (_keysAwaited || _coming)
            _DropHeld();
        _keysAwaited = false;
        _coming = false;
    }
    if (juce::Component* modal = ModalOwner::Blocker(_intent.getComponent())) {
        for (DesktopDialogWindow* dialog : _dialogs)
            if (&dialog->Modal() == modal)
                return dialog->Window();
        juce::Component* window = modal->getTopLevelComponent();
        return window && _TakesKeys(*window) ? XWindowOf(window) : 0;
    }
    return XWindowOf(_intent);
}

void KeyboardFocus::handleAsyncUpdate()
{
    _Events();
}

void KeyboardFocus::_Events()
{
#if JUCE_LINUX || JUCE_BSD
    // What following the focus asks of the server may bring more events with its answers.
    while (_x && *_x && _x->TakeEvents())
        _Follow();
#endif
}

void KeyboardFocus::_Follow()
{
#if JUCE_LINUX || JUCE_BSD
    // Giving the framework's focus comes back here through its listeners.
    if (!_x || !*_x || _following)
        return;
    const juce::ScopedValueSetter<bool> following(_following, true);
    XLink& x = *_x;

    std::set<xcb_window_t> ours;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i) {
        const auto window = static_cast<xcb_window_t>(XWindowOf(&juce::ComponentPeer::getPeer(i)->getComponent()));
        ours.insert(window);
        x.Watch(window);
    }
    x.KeepWatching(ours);
    for (DesktopDialogWindow* dialog : _dialogs)
        if (dialog->Window() == 0 && dialog->Find())
            _reached = false;

    auto target = static_cast<xcb_window_t>(_Target());
    if (target != _target) {
        _target = target;
        _reached = false;
    }
    // A dialog of the process's not yet shown, or a menu: keys wait as they did. A menu takes
    // them itself: none waits for the window under it.
    if (target == 0) {
        const juce::Component* modal = ModalOwner::Blocker(_intent.getComponent());
        const juce::ComponentPeer* peer = modal ? modal->getTopLevelComponent()->getPeer() : nullptr;
        if (_coming && peer && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0) {
            _coming = false;
            _DropHeld();
        }
        return;
    }
    bool ourTarget = ours.count(target) != 0;
    // Keys wait for a window of the process's on the desktop only: held for one that the
    // desktop's dialog now stands in front of, they cannot reach that dialog; one inside
    // another program's (a plug-in's editor in its host's) stands where that program puts it.
    if (_coming && !(ourTarget && x.OnTheDesktop(target))) {
        _coming = false;
        _DropHeld();
    }
    const xcb_window_t focus = x.Focus();
    // Once the focus has left the ended dialog's window, or that has gone, the server may give
    // its id to another program's window.
    if (focus != _endedDialog)
        _endedDialog = 0;
    const std::vector<xcb_window_t> holders = x.Ancestry(focus);
    if (std::find(holders.begin(), holders.end(), target) != holders.end()) {
        if (_bringForward)
            x.BringForward(target, ourTarget, x.Now());
        _bringForward = false;
        _reached = true;
        _KeysInside(target);
        // Asked again as the window manager restacks it.
        if (_coming)
            _coming = !_InFront(target);
        // A window manager that focused it and left it under another (metacity, busy) is asked
        // once more to raise it.
        if (_coming && !_raiseAsked && !_bringForward)
            x.BringForward(target, ourTarget, x.Now());
        _raiseAsked = _raiseAsked || _coming;
        if (!_coming)
            _Replay(target);
        return;
    }
    // Where the focus is: on a window of the process's, on another program's, or on none.
    juce::Component* holder = nullptr;
    for (const xcb_window_t window : holders)
        for (int i = 0; holder == nullptr && i < juce::ComponentPeer::getNumPeers(); ++i)
            if (juce::Component& component = juce::ComponentPeer::getPeer(i)->getComponent();
                XWindowOf(&component) == window)
                holder = &component;
    bool dialogs = focus == _endedDialog;
    for (DesktopDialogWindow* dialog : _dialogs)
        dialogs = dialogs || (dialog->Window() != 0 && std::find(holders.begin(), holders.end(),
                                                                 dialog->Window()) != holders.end());
    // On no program's window: none, or a window manager's own, where it puts the focus when it
    // gives it to no window.
    const bool onNone = holders.empty() || (holder == nullptr && !dialogs && x.OfTheWindowManager(focus));
    // The dialog leaving the screen hands it on before it unmaps.
    const bool onLeaving = holder != nullptr && holder == _leaving;
    if (holder == nullptr && !onNone && !dialogs && !_bringForward) {
        // The user has acted in another program since: what waited for the window goes.
        if (_coming && !x.UserActedLast(holders)) {
            _coming = false;
            _DropHeld();
        }
        return;
    }
    if (holder && !onLeaving && !_bringForward) {
        if (!TakesKeys(*holder))
            return;
        if (juce::Component* chosen = _reached ? _ChosenBy(*holder) : nullptr) {
            // Chosen since the window had the keys; one that a dialog blocks gives them to it.
            _intent = chosen;
            _keysAwaited = false;
            _coming = false;
            _DropHeld();
            target = _target = static_cast<xcb_window_t>(_Target());
            if (target == 0)
                return;
            ourTarget = ours.count(target) != 0;
            if (std::find(holders.begin(), holders.end(), target) != holders.end()) {
                _KeysInside(target);
                return;
            }
            _reached = false;
        }
    }
    if (!x.Viewable(target, ourTarget)) {
        // Asked again on the event that shows it. Meanwhile, with no window manager to hand
        // the focus on, a window of the process's that shows holds it for it, rather than
        // none: the keys it gets wait for the window chosen.
        if (ourTarget && (onNone || dialogs || onLeaving) && !x.WindowManagerRuns())
            if (const auto standIn = static_cast<xcb_window_t>(_StandIn()); standIn != 0)
                XLink::Focus(standIn);
        return;
    }
    // From another program's window (not one that holds the process's, a plug-in's host's)
    // only with the time of the input that asked for it, and only when the user has not
    // moved there since; else with the server's time now, which loses only to what the user
    // does from now on.
    bool fromAnother = holder == nullptr && !onNone && !dialogs;
    for (auto window = ours.begin(); fromAnother && window != ours.end(); ++window) {
        const std::vector<xcb_window_t> up = x.Ancestry(*window);
        fromAnother = std::find(up.begin(), up.end(), focus) == up.end();
    }
    if (fromAnother && !x.UserActedLast(holders)) {
        // Refused, as a window manager refuses it: the keys stay where the user is.
        _bringForward = false;
        _coming = false;
        _DropHeld();
        return;
    }
    // From a dialog leaving, the focus set at once, before the dialog unmaps, so that no key
    // is dropped; a window manager is told as well, with the time now (one asked with an
    // earlier time refuses the focus to what shows next: the next question, the next file).
    // Behind, it takes no note of a focus it did not set itself, and as the dialog unmaps it
    // would hand the focus to the window it focused last (one clicked while the dialog was up).
    if (onLeaving && ourTarget && !_bringForward) {
        XLink::Focus(target);
        if (x.WindowManagerRuns())
            x.BringForward(target, true, x.Now());
    } else
        x.BringForward(target, ourTarget, fromAnother ? x.UserTime() : x.Now());
    _bringForward = false;
    // The framework's focus follows now, not once the framework has read the focus change.
    if (ourTarget)
        _KeysInside(target);
#endif
}

bool KeyboardFocus::_Holds(juce::ComponentPeer& reached)
{
#if JUCE_LINUX || JUCE_BSD
    if (_replaying || !_x || !*_x)
        return false;
    // Keys wait only while a window is coming: none is held for longer.
    if (!_coming)
        return false;
    // Not in a window inside another program's (a plug-in's editor in its host's).
    return _x->OnTheDesktop(static_cast<xcb_window_t>(XWindowOf(&reached.getComponent())));
#else
    juce::ignoreUnused(reached);
    return false;
#endif
}

void KeyboardFocus::_Replay(unsigned long window)
{
#if JUCE_LINUX || JUCE_BSD
    if (_replaying)
        return;
    const juce::ScopedValueSetter<bool> replaying(_replaying, true);
    while (!_held->keys.empty() && !_coming) {
        juce::ComponentPeer* peer = PeerOf(window);
        // Closed by a key held before.
        if (!peer) {
            _DropHeld();
            return;
        }
        XEvent event{};
        event.xkey = _held->Next();
        event.xkey.window = window;
        // Dated there as the press was not when it waited: the user's input in that window.
        if (event.type == XCB_KEY_PRESS)
            NoteUserTime(*peer, static_cast<xcb_timestamp_t>(event.xkey.time));
        juce::ondrelReplayKey(*peer, event);
    }
#else
    juce::ignoreUnused(window);
#endif
}

void KeyboardFocus::_DropHeld()
{
#if JUCE_LINUX || JUCE_BSD
    if (_held->Drop())
        _x->Bell();
#endif
}

bool KeyboardFocus::_InFront(unsigned long window)
{
    std::vector<juce::Component*> windows;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::Component& each = juce::ComponentPeer::getPeer(i)->getComponent(); TakesKeys(each))
            windows.push_back(&each);
    juce::ComponentPeer* peer = PeerOf(window);
    return peer && FrontWindow(windows) == &peer->getComponent();
}

unsigned long KeyboardFocus::_StandIn()
{
#if JUCE_LINUX || JUCE_BSD
    std::vector<juce::Component*> windows;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::Component& window = juce::ComponentPeer::getPeer(i)->getComponent();
            _TakesKeys(window) && _x->Viewable(static_cast<xcb_window_t>(XWindowOf(&window)), true))
            windows.push_back(&window);
    return XWindowOf(FrontWindow(windows));
#else
    return 0;
#endif
}

void KeyboardFocus::_KeysInside(unsigned long target)
{
    juce::ComponentPeer* peer = PeerOf(target);
    if (!peer)
        return;
    juce::Component& window = peer->getComponent();
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == &window && _aheadOfX == &window) {
        // Chooses now, as it does on gaining the X focus.
        _aheadOfX = nullptr;
        window.giveAwayKeyboardFocus();
        focused = nullptr;
    }
    if (focused && (focused == &window || window.isParentOf(focused)))
        return;
    if (auto* topLevel = dynamic_cast<juce::TopLevelWindow*>(&window); topLevel && FocusOnlyTextField(*topLevel))
        return;
    window.grabKeyboardFocus();
}

juce::Component* KeyboardFocus::_KeyTarget(juce::ComponentPeer& reached)
{
    juce::Component* window = _KeyWindow(reached);
    return window ? _FocusWithin(*window) : nullptr;
}

juce::Component* KeyboardFocus::_KeyWindow(juce::ComponentPeer& reached)
{
    juce::Component* window = &reached.getComponent();
    // A key held for it came from another window: the X server has yet to deliver it one.
    if (window == _intent && !_replaying)
        _keysAwaited = false;
    // The window a user's action chose, until the X server has delivered it a key: one
    // delivered to another window of the process's (where the focus was, the window
    // manager's focus, the focus on none as a window goes) is the user's next one for it.
    // Not into or out of a window inside another program's.
    if (_keysAwaited && _intent && _intent != window && _TakesKeys(*_intent)) {
#if JUCE_LINUX || JUCE_BSD
        if (_x && *_x && _x->OnTheDesktop(static_cast<xcb_window_t>(XWindowOf(_intent))) &&
            _x->OnTheDesktop(static_cast<xcb_window_t>(XWindowOf(window))))
            window = _intent;
#endif
    }
    // The dialog or question in front, when it is a window of the process's; the framework
    // sends the key to the desktop's dialog's stand-in or a menu itself.
    if (juce::Component* modal = ModalOwner::Blocker(window))
        window = modal->getTopLevelComponent();
    return window && _TakesKeys(*window) ? window : nullptr;
}

juce::Component* KeyboardFocus::_FocusWithin(juce::Component& window)
{
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused && window.isParentOf(focused))
        return nullptr;
    // Back where it last was in the window, as it left it (a window manager's focus that
    // went elsewhere for a moment leaves the text typed so far as it is).
    const auto last = std::find_if(_lastFocused.begin(), _lastFocused.end(),
                                   [&window](const auto& last) { return last.first == &window; });
    if (last != _lastFocused.end())
        if (juce::Component* was = last->second.getComponent();
            was && was != focused && Shows(*was) && was->getWantsKeyboardFocus() && window.isParentOf(was))
            return was;
    // A dialog's window that holds it itself gives it to its only field, as it does once it
    // has heard of the focus (globalFocusChanged), which may be after this key.
    auto* topLevel = dynamic_cast<juce::TopLevelWindow*>(&window);
    if (juce::TextEditor* field = topLevel && (focused == &window || window.isCurrentlyModal(false))
                                      ? ReadyOnlyTextField(*topLevel)
                                      : nullptr) {
        field->selectAll();
        return field;
    }
    if (focused == &window)
        return nullptr;
    _aheadOfX = &window;
    return &window;
}

#if JUCE_LINUX || JUCE_BSD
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

#else
juce::Component* FrontWindow(const std::vector<juce::Component*>& windows)
{
    return windows.empty() ? nullptr : windows.back();
}
#endif
