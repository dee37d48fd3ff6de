#include "app/OndrelApplication.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The framework says nothing when it cannot open the display: it crashes placing the first
// window, and with none set it tries ":0", which may be someone else's. So the display is
// tried before the framework starts.
bool DisplayOpens()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fputs("ondrel: no display is set (DISPLAY is empty)\n", stderr);
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!opened)
        std::fprintf(stderr, "ondrel: cannot open display \"%s\"\n", display);
    return opened;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!DisplayOpens())
        return EXIT_FAILURE;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new OndrelApplication(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
