// A program that installs the crash-dump handler and then crashes in the way its
// argument names: "pointer" (a bad pointer), "overflow" (unbounded recursion) or "abort".

#include "app/CrashDump.h"

#include <cstdlib>
#include <cstring>

namespace {

volatile int* volatile badPointer = reinterpret_cast<int*>(16);

int Recurse(int depth)
{
    volatile char frame[512];
    frame[depth % 512] = char(depth);
    return Recurse(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char** argv)
{
    InstallCrashDumpHandler();
    if (argc > 1 && std::strcmp(argv[1], "pointer") == 0)
        return *badPointer;
    if (argc > 1 && std::strcmp(argv[1], "overflow") == 0)
        return Recurse(0);
    std::abort();
}
