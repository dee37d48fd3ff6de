/*
 * Compiles the crossfade into one record per voice that blends frame by frame: with c = 0.25, a =
 * 0 and b = 4 the result is 1, and a c outside 0..1 extrapolates.
 */
#include "audio2/SgLegacyCrossfadeNode.h"

#include "audio2/SgProgram.h"

namespace {

struct BlendKernel {
    const float* a;
    const float* b;
    const float* c;
    float* result;

    void Run(const SgProcessInfo& info) const
    {
        for (uint64_t i = info.start; i < info.start + info.frames; ++i)
            result[i] = c[i] * b[i] + (1 - c[i]) * a[i];
    }
};

} // namespace

void SgLegacyCrossfadeNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, BlendKernel{a.GetData(voice), b.GetData(voice), c.GetData(voice), result.GetData(voice)});
}
