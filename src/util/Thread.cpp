#include "util/Thread.h"

Thread::~Thread()
{
    if (_started && _thread.joinable())
        _thread.join();
}

void Thread::Start()
{
    _thread = std::thread([this] { Run(); });
    _started = true;
}

void Thread::Join()
{
    _thread.join();
    _thread = std::thread();
    _started = false;
}
