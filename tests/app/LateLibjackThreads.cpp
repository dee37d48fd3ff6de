// Preloaded into the program (LD_PRELOAD): every thread that libjack starts is held back, as
// on a machine too loaded to schedule it, until its start argument is deleted (libjack
// deletes its message buffer once it has waited a second for the thread in vain), and runs
// right after that; with MALLOC_PERTURB_ set, what it finds there is garbage, so a thread
// that still uses it crashes at once. A thread whose argument is never deleted never runs.
// Each appends "started" to the file named by ONDREL_LATE_THREADS when it is made and
// "running" when it runs, so that a test knows when every one has had its turn; the file
// says "loaded" first.

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

void Note(const char* line)
{
    const char* path = std::getenv("ONDREL_LATE_THREADS");
    if (path == nullptr)
        return;
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    [[maybe_unused]] const ssize_t written = write(file, line, std::strlen(line));
    close(file);
}

struct Start {
    void* (*routine)(void*);
    void* argument;
    bool released = false;
    Start* next = nullptr;
};

// The threads held back. Every operator delete of the process, from before this library's
// constructors to after its destructors, takes the lock (initialised as a constant); the
// condition is used only while a thread is held.
std::mutex held;
std::condition_variable releasing;
Start* waiting = nullptr;

void* RunLate(void* start)
{
    Start& what = *static_cast<Start*>(start);
    {
        std::unique_lock lock(held);
        releasing.wait(lock, [&] { return what.released; });
    }
    Note("running\n");
    void* (*routine)(void*) = what.routine;
    void* argument = what.argument;
    delete &what;
    return routine(argument);
}

// Lets the threads go whose argument lies in the block at `begin` (now freed).
void Release(std::uintptr_t begin, std::size_t size)
{
    std::lock_guard lock(held);
    bool any = false;
    for (Start** link = &waiting; *link != nullptr;) {
        Start* start = *link;
        const auto argument = reinterpret_cast<std::uintptr_t>(start->argument);
        if (argument >= begin && argument < begin + size) {
            start->released = any = true;
            *link = start->next;
        } else {
            link = &start->next;
        }
    }
    if (any)
        releasing.notify_all();
}

void Delete(void* block)
{
    if (block == nullptr)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t size = malloc_usable_size(block);
    std::free(block);
    Release(begin, size);
}

bool InLibjack(void* (*routine)(void*))
{
    Dl_info where;
    return dladdr(reinterpret_cast<void*>(routine), &where) != 0 && where.dli_fname != nullptr &&
           std::strstr(where.dli_fname, "libjack") != nullptr;
}

[[gnu::constructor]] void Loaded()
{
    Note("loaded\n");
}

} // namespace

void operator delete(void* block) noexcept
{
    Delete(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    Delete(block);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!InLibjack(routine))
        return create(thread, attributes, routine, argument);
    auto* start = new Start{routine, argument};
    {
        std::lock_guard lock(held);
        start->next = waiting;
        waiting = start;
    }
    const int result = create(thread, attributes, RunLate, start);
    if (result == 0) {
        Note("started\n");
    } else {
        Release(reinterpret_cast<std::uintptr_t>(argument), 1);
        delete start;
    }
    return result;
}
