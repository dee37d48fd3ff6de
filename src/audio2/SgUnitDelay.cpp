/*
 * Implements a one-frame delay as a read node and a write node sharing one float slot per voice.
 * Write stores the input at the run's first frame and read copies the slot into the output at its
 * first frame, so in a per-sample walk the pair carries one value per frame. Both kernels also
 * describe themselves as frame operations, so a per-sample program built from them can run as a
 * single frame-operation record.
 */
#include "SgUnitDelay.h"

#include "audio2/SgProgram.h"

namespace {

// The voice's slot, kept alive by the program; null when the memory has no slot for it
// (the pair then moves nothing for that voice).
float* UseSlot(SgProgram& program, const std::shared_ptr<SgUnitDelayMemory>& memory, int voice)
{
    // A voice outside [0, size) gets no slot: with 16 slots, voice 16 yields null and its node
    // appends nothing.
    if (!memory || voice < 0 || size_t(voice) >= memory->size())
        return nullptr;
    // Keeping the memory lets the record hold a plain pointer to the voice's slot.
    return program.Keep(memory)->data() + voice;
}

struct ReadKernel {
    const float* slot;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        // Only the run's first frame moves through the slot; the output's later frames in a longer
        // run are not written.
        if (info.frames > 0)
            out[info.start] = *slot;
    }
    void Describe(SgFrameOps& ops) const { ops.push_back(SgFrameOp::Make(SgFrameOp::Read, slot, nullptr, out)); }
};

struct WriteKernel {
    const float* in;
    float* slot;
    void Run(const SgProcessInfo& info) const
    {
        if (info.frames > 0)
            *slot = in[info.start];
    }
    void Describe(SgFrameOps& ops) const { ops.push_back(SgFrameOp::Make(SgFrameOp::Write, in, nullptr, slot)); }
};

} // namespace

void SgReadNode::CompileVoice(SgProgram& program, int voice)
{
    if (float* slot = UseSlot(program, _memory, voice))
        program.Append(this, ReadKernel{slot, out.GetData(voice)});
}

void SgWriteNode::CompileVoice(SgProgram& program, int voice)
{
    if (float* slot = UseSlot(program, _memory, voice))
        program.Append(this, WriteKernel{in.GetData(voice), slot});
}

void PairUnitDelay(SgReadNode& read, SgWriteNode& write)
{
    // Sixteen zeroed slots, so voices 0 to 15 first read 0. This replaces any memory either node
    // held before.
    read._memory = write._memory = std::make_shared<SgUnitDelayMemory>(16, 0.0f);
    SgNode::Connect(&write.after, &read.before);
}
