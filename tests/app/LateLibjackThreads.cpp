// Preloaded into the program (LD_PRELOAD): every thread that libjack starts runs only after
// libjack has given up waiting for it, as on a machine too loaded to schedule it within the
// second libjack allows. Each such thread appends "started" to the file named by
// ONDREL_LATE_THREADS when it is made and "running" when it runs, so that a test knows when
// every one has had its turn; the file says "loaded" first.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// libjack sleeps a millisecond at a time, a thousand times at most, before giving up.
constexpr time_t lateBySeconds = 3;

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
};

void* RunLate(void* start)
{
    const Start what = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    timespec late{lateBySeconds, 0};
    while (nanosleep(&late, &late) != 0) {
    }
    Note("running\n");
    return what.routine(what.argument);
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

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!InLibjack(routine))
        return create(thread, attributes, routine, argument);
    auto* start = new Start{routine, argument};
    const int result = create(thread, attributes, RunLate, start);
    if (result == 0)
        Note("started\n");
    else
        delete start;
    return result;
}
