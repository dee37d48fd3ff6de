#pragma once

// Starting one of the desktop's helper programs (a browser opener, a database refresh)
// so that it takes nothing of this process but its environment.

#include <string>
#include <vector>

#include <sys/types.h>

// Starts the program named by the first argument, looked up on PATH. Its standard streams
// are /dev/null, so nothing it prints reaches the console; it inherits no other descriptor
// (a device's or a window system's socket would stay open as long as it runs) and starts
// with the signals of a fresh program. In a session of its own when asked, to run on apart
// from the program. The child's id, for the caller to reap, or -1 when it could not start.
pid_t StartQuietChild(const std::vector<std::string>& arguments, bool ownSession);
