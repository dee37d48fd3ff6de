#pragma once

// Flush-to-zero and denormals-are-zero for the life of the guard; the caller's mode comes
// back on destruction. SgPatch::Process holds one per block, so a decaying tail never slows
// to a crawl and a host's floating-point mode is left as it was; tests computing reference
// values to the last bit hold one too; audio thread only; no allocation.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

class SgDenormalGuard {
public:
    SgDenormalGuard()
    {
#if defined(__x86_64__) || defined(__i386__)
        _saved = _mm_getcsr();
        _mm_setcsr(_saved | FlushToZero | DenormalsAreZero);
#elif defined(__aarch64__)
        __asm__ volatile("mrs %0, fpcr" : "=r"(_saved));
        __asm__ volatile("msr fpcr, %0" ::"r"(_saved | FlushToZero));
#endif
    }

    ~SgDenormalGuard()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(_saved);
#elif defined(__aarch64__)
        __asm__ volatile("msr fpcr, %0" ::"r"(_saved));
#endif
    }

    SgDenormalGuard(const SgDenormalGuard&) = delete;
    SgDenormalGuard& operator=(const SgDenormalGuard&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned FlushToZero = 0x8000;     // MXCSR FTZ
    static constexpr unsigned DenormalsAreZero = 0x0040; // MXCSR DAZ
    unsigned _saved = 0;
#elif defined(__aarch64__)
    static constexpr uint64_t FlushToZero = uint64_t(1) << 24; // FPCR FZ: flushes inputs and results
    uint64_t _saved = 0;
#endif
};
