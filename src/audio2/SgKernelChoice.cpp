#include "audio2/SgKernelChoice.h"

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

} // namespace

bool SgUseVectorKernels()
{
    static const bool available = ProcessorHasVectors();
    return available && !Forced().load(std::memory_order_relaxed);
}

bool SgUseFrameKernels() { return !Forced().load(std::memory_order_relaxed); }

bool SgForcePortableKernels(bool portable) { return Forced().exchange(portable, std::memory_order_relaxed); }
