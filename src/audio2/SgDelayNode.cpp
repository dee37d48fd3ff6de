/*
 * Builds one record per voice: the echo runs the voice's Delay line over the run, while the
 * feedback delay copies "in" to "out" unchanged and gets its delay only from where the compile
 * places it.
 */
#include "audio2/SgDelayNode.h"

#include <cstring>

namespace {

struct DelayKernel {
    const float* in;
    const float* mix;
    const float* time;
    const float* feedback;
    float* out;
    Delay* delay;
    void Run(const SgProcessInfo& info) const
    {
        // The run's start and frame count are narrowed to int for Delay::Process.
        delay->Process(in, mix, time, feedback, out, int(info.start), int(info.frames));
    }
};

struct CopyKernel {
    const float* in;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        // memmove: a node wired to itself copies a buffer onto itself.
        std::memmove(out + info.start, in + info.start, info.frames * sizeof(float));
    }
};

} // namespace

void SgDelayNode::CompileVoice(SgProgram& program, int voice)
{
    // The line comes from _delays per voice, so the echo carries on across recompiles.
    program.Append(this, DelayKernel{in.GetData(voice), mix.GetData(voice), time.GetData(voice),
                                     feedback.GetData(voice), out.GetData(voice), _delays.Use(program, voice)});
}

void SgFeedbackDelayNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, CopyKernel{in.GetData(voice), out.GetData(voice)});
}
