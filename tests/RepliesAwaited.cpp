/*
 * Counts the X server round trips made while the framework handles keys. It puts its own functions
 * in the way at two points. xcb_wait_for_reply and xcb_wait_for_reply64 are wrapped and forwarded
 * to the next definition found with RTLD_NEXT. JUCE's shared X11Symbols table gets NextEvent and
 * Pending in place of xNextEvent and xPending, and the focus rule pointer is replaced as well.
 * KeyReplies installs these hooks and restores them when it ends. Counting happens only on the
 * thread that built the KeyReplies.
 */
#include "RepliesAwaited.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace juce {
// The framework's question for each key (cmake/Juce.cmake).
extern Component* (*ondrelKeyFocusRule)(ComponentPeer&);
} // namespace juce

namespace {

// What is counted, on the counting thread only: the OpenGL thread's replies are its own.
struct Counts {
    // Null when there is no display; then every reply counts as "other".
    xcb_connection_t* framework = nullptr;
    bool inKey = false;
    // A depth rather than a flag, so a rule call made inside another still counts until the outer
    // one returns.
    int inRule = 0;
    long keys = 0, forKeysOnFramework = 0, forKeysOnOther = 0, rule = 0;
};
Counts counts;
// The thread counted on, while one is.
std::atomic<std::thread::id> counted{};

// Whether the caller is the thread counted on: the counts are its alone.
Counts* Counting()
{
    // The default id belongs to no thread, so nothing is counted while no KeyReplies lives.
    return std::this_thread::get_id() == counted.load() ? &counts : nullptr;
}

juce::X11Symbols::XNextEvent frameworkNextEvent = nullptr;
juce::X11Symbols::XPending frameworkPending = nullptr;
juce::Component* (*rule)(juce::ComponentPeer&) = nullptr;

void NoteReply(xcb_connection_t* connection)
{
    Counts* counting = Counting();
    if (!counting)
        return;
    if (counting->inKey)
        ++(connection == counting->framework ? counting->forKeysOnFramework : counting->forKeysOnOther);
    if (counting->inRule > 0)
        ++counting->rule;
}

// The handling of a key ends where the framework looks at its queue again.
void KeyHandled()
{
    if (Counts* counting = Counting())
        counting->inKey = false;
}

int NextEvent(::Display* display, XEvent* event)
{
    // Called before the real call, which may block, so the previous key's span ends as soon as the
    // framework looks again.
    KeyHandled();
    const int result = frameworkNextEvent(display, event);
    if (Counts* counting = Counting()) {
        // The focus coming to a window is handled for the keys that follow it.
        counting->inKey = event->type == XCB_KEY_PRESS || event->type == XCB_FOCUS_IN || event->type == XCB_FOCUS_OUT;
        counting->keys += event->type == XCB_KEY_PRESS;
    }
    return result;
}

int Pending(::Display* display)
{
    KeyHandled();
    return frameworkPending(display);
}

juce::Component* Rule(juce::ComponentPeer& reached)
{
    Counts* counting = Counting();
    if (counting)
        ++counting->inRule;
    // Rule is installed only when a rule exists, so this pointer is set here.
    juce::Component* chosen = rule(reached);
    if (counting)
        --counting->inRule;
    return chosen;
}

template <typename Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void* xcb_wait_for_reply(xcb_connection_t* connection, unsigned int request, xcb_generic_error_t** error)
{
    // The real function is looked up once, on the first call, by a function-local static.
    static const auto real = Real<decltype(&xcb_wait_for_reply)>("xcb_wait_for_reply");
    NoteReply(connection);
    return real(connection, request, error);
}

extern "C" void* xcb_wait_for_reply64(xcb_connection_t* connection, uint64_t request, xcb_generic_error_t** error)
{
    static const auto real = Real<decltype(&xcb_wait_for_reply64)>("xcb_wait_for_reply64");
    NoteReply(connection);
    return real(connection, request, error);
}

KeyReplies::KeyReplies(bool withRule)
{
    // Resets the shared counts, so each KeyReplies starts from zero.
    counts = Counts{};
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ::Display* display = windowSystem ? windowSystem->getDisplay() : nullptr;
    counts.framework = display ? XGetXCBConnection(display) : nullptr;
    auto& x11 = *juce::X11Symbols::getInstance();
    frameworkNextEvent = x11.xNextEvent;
    frameworkPending = x11.xPending;
    x11.xNextEvent = NextEvent;
    x11.xPending = Pending;
    rule = juce::ondrelKeyFocusRule;
    juce::ondrelKeyFocusRule = withRule && rule ? Rule : nullptr;
    // Set last, so nothing is counted before every hook is in place.
    counted = std::this_thread::get_id();
}

KeyReplies::~KeyReplies()
{
    auto& x11 = *juce::X11Symbols::getInstance();
    x11.xNextEvent = frameworkNextEvent;
    x11.xPending = frameworkPending;
    // The rule is restored even when `withRule` nulled it.
    juce::ondrelKeyFocusRule = rule;
    counted = std::thread::id{};
}

long KeyReplies::Keys() const
{
    return counts.keys;
}

std::map<std::string, long> KeyReplies::ForKeys() const
{
    return {{"framework", counts.forKeysOnFramework}, {"other", counts.forKeysOnOther}};
}

long KeyReplies::ForKeysInAll() const
{
    return counts.forKeysOnFramework + counts.forKeysOnOther;
}

long KeyReplies::InTheRule() const
{
    return counts.rule;
}
