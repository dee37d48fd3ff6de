#include "audio2/SgKernelChoice.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

bool ProcessorHasVectors()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<bool>& Forced()
{
    static std::atomic<bool> forced{std::getenv("ONDREL_PORTABLE_KERNELS") != nullptr};
    return forced;
}

std::atomic<int>& LaneCap()
{
    static std::atomic<int> cap{8};
    return cap;
}

} // namespace

bool SgUseVectorKernels()
{
    static const bool available = ProcessorHasVectors();
    return available && !Forced().load(std::memory_order_relaxed);
}

bool SgUseWidestVectorKernels()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = __builtin_cpu_supports("avx512f");
#else
    static const bool available = false;
#endif
    return available && SgUseVectorKernels();
}

bool SgUseFrameKernels() { return !Forced().load(std::memory_order_relaxed); }

bool SgUseFusedKernels() { return !Forced().load(std::memory_order_relaxed); }

bool SgForcePortableKernels(bool portable) { return Forced().exchange(portable, std::memory_order_relaxed); }

int SgVoiceLaneWidth()
{
#if defined(__x86_64__)
    static const int widest = __builtin_cpu_supports("avx2") ? 8 : 4;
#else
    static const int widest = 1;
#endif
    if (Forced().load(std::memory_order_relaxed))
        return 1;
    return std::min(widest, LaneCap().load(std::memory_order_relaxed));
}

int SgCapVoiceLanes(int widest) { return LaneCap().exchange(widest, std::memory_order_relaxed); }
