#pragma once

// The replies from the X server that the program awaits as it handles keys, counted where
// libxcb hands them over: Xlib's requests and XCB's alike wait there, on any connection.
// Each round trip is one, the cost of a key on a remote display. A program that links this
// exports xcb_wait_for_reply and xcb_wait_for_reply64 (ondrel_test_replies does).

#include <functional>
#include <map>
#include <string>

// While one lives, on the thread that made it (the message thread): the replies awaited as
// the framework handles each key pressed and each focus change before it, from the moment it
// takes the event from its queue to its next look at the queue, and those awaited inside the
// focus rule that the framework asks for each key event (pressed, released). With `rule`
// false the framework asks no rule meanwhile: what the framework alone awaits for a key.
class KeyReplies {
public:
    explicit KeyReplies(bool rule = true);
    ~KeyReplies();
    KeyReplies(const KeyReplies&) = delete;
    KeyReplies& operator=(const KeyReplies&) = delete;

    // Keys pressed since, as the framework took them.
    long Keys() const;
    // Replies awaited while it handled them and the focus changes, by connection:
    // "framework" (its Xlib connection) and "other" (the focus code's, any other).
    std::map<std::string, long> ForKeys() const;
    long ForKeysInAll() const;
    // Replies awaited inside the focus rule, on any connection.
    long InTheRule() const;
};
