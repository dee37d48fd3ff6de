#pragma once

// The reply to a checked XCB request, or null when the request failed. Its error is dropped:
// the windows asked about may be another process's and go at any moment, and Xlib's error
// handler is the whole process's (a plug-in's host's), so none is raised.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

struct XcbReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename ReplyFunction, typename Cookie>
auto XcbReply(xcb_connection_t* connection, ReplyFunction reply, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<std::remove_pointer_t<decltype(reply(connection, cookie, &error))>, XcbReplyFree> answer(
        reply(connection, cookie, &error));
    std::free(error);
    return answer;
}
