#pragma once

// A watchdog for each test: a hung test ends its process, saying where it hangs.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

// Where a hung test is: the stacks of its threads (through gdb, where it is installed) and
// the processes it started that still run (an xdotool waiting for a focus, say).
inline void PrintWhereItHangs()
{
    const std::string pid = std::to_string(getpid());
    // Yama, where the kernel has it, lets only a process's ancestors trace it.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    const std::string command =
        "command -v gdb >/dev/null && gdb -nx -batch -p " + pid + " -ex 'thread apply all bt' </dev/null >&2 2>&1; "
        "children() { for child in $(pgrep -P \"$1\"); do [ \"$child\" = $$ ] && continue; ps -o pid=,etime=,args= -p \"$child\" >&2; children \"$child\"; done; }; "
        "echo 'Still running, started by the test:' >&2; children " + pid;
    std::system(command.c_str());
}

// Ends the process when a test hangs (a deadlocked render thread never returns), saying where.
class Watchdog {
public:
    explicit Watchdog(int seconds)
    {
        _thread = std::thread([this, seconds] {
            std::unique_lock lock(_mutex);
            if (!_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return _finished; })) {
                std::fprintf(stderr, "Watchdog: %s hung for %d s\n",
                             ::testing::UnitTest::GetInstance()->current_test_info()->name(), seconds);
                PrintWhereItHangs();
                std::_Exit(3);
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(_mutex);
            _finished = true;
        }
        _done.notify_one();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
    std::thread _thread;
};
