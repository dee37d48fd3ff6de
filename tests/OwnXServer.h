#pragma once

// A JUCE program given no DISPLAY opens ":0.0", which on a test machine may be another
// test's private server, gone when that test ends.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Runs the test program again on a private X server (`runOnXvfb`: tests/run-on-xvfb, which
// keeps the server's log when the program fails) when none is set. `arguments`: main's,
// ending in a null. Returns only when DISPLAY is set or the server could not be started.
inline void EnsureOwnXServer(std::vector<char*> arguments, const char* runOnXvfb)
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return;
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    arguments.at(0) = const_cast<char*>(self.c_str());
    arguments.insert(arguments.begin(), const_cast<char*>(runOnXvfb));
    execv(runOnXvfb, arguments.data());
    std::fprintf(stderr, "no X server for the tests: %s: %s\n", runOnXvfb, std::strerror(errno));
}
