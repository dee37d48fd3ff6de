#include "app/CrashDump.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// Only async-signal-safe calls below: no allocation, no stdio.
void WriteText(int fd, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void WriteNumber(int fd, uint64_t value, unsigned base)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = 0;
    do {
        *--p = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    if (base == 16) {
        *--p = 'x';
        *--p = '0';
    }
    WriteText(fd, p);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

void WriteCrashDump(int signal, siginfo_t* info, void*)
{
    const int saved = errno;
    const int fd = open("Ondrel.dmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteText(fd, "Ondrel crashed\nsignal: ");
        WriteText(fd, SignalName(signal));
        WriteText(fd, " (");
        WriteNumber(fd, uint64_t(signal), 10);
        WriteText(fd, ")\ncode: ");
        WriteNumber(fd, uint64_t(int64_t(info->si_code)), 10);
        WriteText(fd, "\naddress: ");
        WriteNumber(fd, uint64_t(uintptr_t(info->si_addr)), 16);
        WriteText(fd, "\nthread: ");
        WriteNumber(fd, uint64_t(syscall(SYS_gettid)), 10);
        WriteText(fd, "\nbacktrace:\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        fsync(fd);
        close(fd);
    }
    errno = saved;
    // The handler was reset to the default on entry (SA_RESETHAND). A fault returns to
    // the faulting instruction and raises again; an abort or a sent signal is raised
    // anew and taken once this handler returns.
    raise(signal);
}

} // namespace

void InstallCrashDumpHandler()
{
    // backtrace loads its unwinder on first use, which allocates: do it now, not in the handler.
    void* frame;
    backtrace(&frame, 1);

    static char alternateStack[1 << 16];
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = WriteCrashDump;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : crashSignals)
        sigaction(signal, &action, nullptr);
}
