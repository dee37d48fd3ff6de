#pragma once

// The time an input may take, in proportion to its size. libFuzzer's -timeout counts wall
// time, which a busy machine stretches many times over, so the fuzz runs give it only as a
// guard against hangs; an input whose work is out of proportion to its size is caught here,
// by the processor time that the process spent on it, which the machine's load barely moves.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

class CpuBudget {
public:
    // `fixed` seconds for any input, and `perKilobyte` seconds for each 1024 bytes of it.
    CpuBudget(size_t size, double fixed, double perKilobyte)
        : _size(size)
        , _limit(fixed + perKilobyte * double(size) / 1024)
        , _start(Now())
    {
    }

    ~CpuBudget()
    {
        const double spent = Now() - _start;
        if (spent > _limit) {
            std::fprintf(stderr, "an input of %zu bytes took %.2f s of processor time, over its budget of %.2f s\n",
                         _size, spent, _limit);
            std::abort();
        }
    }

    CpuBudget(const CpuBudget&) = delete;
    CpuBudget& operator=(const CpuBudget&) = delete;

private:
    static double Now()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    size_t _size;
    double _limit;
    double _start;
};
