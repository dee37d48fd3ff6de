#include "util/Thread.h"

#include <future>

Thread::~Thread()
{
    if (_started && _thread.joinable())
        _thread.join();
}

void Thread::Start()
{
    // Run waits until the thread object is stored, so it may join or inspect itself.
    std::promise<void> stored;
    _thread = std::thread([this, ready = stored.get_future()] {
        ready.wait();
        Run();
    });
    _started = true;
    stored.set_value();
}

void Thread::Join()
{
    _thread.join();
    _thread = std::thread();
    _started = false;
}
