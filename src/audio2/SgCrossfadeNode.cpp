/*
 * Blends "a" into "b" per voice by a weight read from one shared frame count, and moves that count
 * on once per run. Compile appends the base compile's records first, then the advance record, so
 * every voice reads the same starting count.
 */
#include "audio2/SgCrossfadeNode.h"

#include "audio2/SgProgram.h"

#include <algorithm>

namespace {

// Frame 0 weighs 0, frame 500 weighs 0.5, and from frame 1000 on the weight stays at 1.
float Weight(uint64_t frame)
{
    return float(std::min(1.0, double(frame) * 0.001));
}

} // namespace

struct SgCrossfadeNode::BlendKernel {
    const float* a;
    const float* b;
    float* out;
    const SgCrossfadeNode* node;

    void Run(const SgProcessInfo& info) const
    {
        const uint64_t elapsed = node->_elapsed.load(std::memory_order_relaxed);
        for (uint64_t k = 0; k < info.frames; ++k) {
            const uint64_t i = info.start + k;
            const float w = Weight(elapsed + k);
            out[i] = (1 - w) * a[i] + w * b[i];
        }
    }
};

struct SgCrossfadeNode::AdvanceKernel {
    SgCrossfadeNode* node;

    void Run(const SgProcessInfo& info) const
    {
        // Clamped at FadeFrames, so a finished fade holds weight 1: 990 plus a 64-frame run stores
        // 1000.
        const uint64_t elapsed = std::min(FadeFrames, node->_elapsed.load(std::memory_order_relaxed) + info.frames);
        node->_elapsed.store(elapsed, std::memory_order_relaxed);
        // The flag is tested first, so only the run that completes the fade does the exchange.
        if (elapsed == FadeFrames && !node->_done.load(std::memory_order_relaxed))
            node->_done.exchange(true, std::memory_order_acq_rel);
    }
};

void SgCrossfadeNode::Compile(SgProgram& program)
{
    SgNode::Compile(program);
    program.Append(this, AdvanceKernel{this});
}

void SgCrossfadeNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, BlendKernel{a.GetData(voice), b.GetData(voice), out.GetData(voice), this});
}

float SgCrossfadeNode::GetPosition() const
{
    return Weight(_elapsed.load(std::memory_order_relaxed));
}
