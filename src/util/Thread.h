#pragma once

// A thread that runs the object's Run. Destroying a started Thread joins it first: a
// derived class whose Run uses its own members calls Join in its own destructor.

#include <thread>

class Thread {
public:
    virtual ~Thread();

    void Start();
    // Throws std::system_error when the thread is not joinable or joins itself.
    void Join();

protected:
    virtual void Run() = 0;

private:
    std::thread _thread;
    bool _started = false;
};
