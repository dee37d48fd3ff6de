/*
 * Answers the compile's kernel questions from cached processor checks and two process-wide
 * atomics: the portable switch, first read from the environment, and the lane cap, which starts at
 * 8.
 */
#include "audio2/SgKernelChoice.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool>& Forced()
{
    // Read once, on the first call; SgForcePortableKernels later overrides it.
    static std::atomic<bool> forced{std::getenv("ONDREL_PORTABLE_KERNELS") != nullptr};
    return forced;
}

std::atomic<int>& LaneCap()
{
    static std::atomic<int> cap{8};
    return cap;
}

} // namespace

bool SgProcessorHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
#else
    static const bool has = false;
#endif
    return has;
}

bool SgProcessorHasAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx512f");
#else
    static const bool has = false;
#endif
    return has;
}

bool SgUseVectorKernels()
{
    static const bool available = SgProcessorHasAvx2();
    return available && !Forced().load(std::memory_order_relaxed);
}

bool SgUseWidestVectorKernels()
{
    return SgProcessorHasAvx512() && SgUseVectorKernels();
}

bool SgUseFrameKernels() { return !Forced().load(std::memory_order_relaxed); }

bool SgUseFusedKernels() { return !Forced().load(std::memory_order_relaxed); }

// Returns the previous setting so a test can restore it.
bool SgForcePortableKernels(bool portable) { return Forced().exchange(portable, std::memory_order_relaxed); }

int SgVoiceLaneWidth()
{
#if defined(__x86_64__)
    // Only x86-64 gets lanes: with AVX2 and a cap of 4 the width is 4, and forced portable kernels
    // give 1.
    static const int widest = SgProcessorHasAvx2() ? 8 : 4;
#else
    static const int widest = 1;
#endif
    if (Forced().load(std::memory_order_relaxed))
        return 1;
    return std::min(widest, LaneCap().load(std::memory_order_relaxed));
}

int SgCapVoiceLanes(int widest) { return LaneCap().exchange(widest, std::memory_order_relaxed); }
