#include "audio2/SgEnvelopeNodes.h"

namespace {

struct ADSRKernel {
    ADSR* state;
    const float* a;
    const float* d;
    const float* s;
    const float* r;
    const float* gate;
    float* env;
    void Run(const SgProcessInfo& info) const
    {
        RunADSR(*state, a, d, s, r, gate, env, info.start, info.frames, info.sampleRate);
    }
};

struct EnvFollowKernel {
    PeakLevel* state;
    const float* in;
    float* out;
    void Run(const SgProcessInfo& info) const { RunEnvFollow(*state, in, out, info.start, info.frames); }
};

struct SampleAndHoldKernel {
    SampleAndHold* state;
    const float* in;
    const float* trigger;
    float* out;
    void Run(const SgProcessInfo& info) const { RunSampleAndHold(*state, in, trigger, out, info.start, info.frames); }
};

struct ZeroCrossKernel {
    ZeroCross* state;
    const float* in;
    float* out;
    void Run(const SgProcessInfo& info) const { RunZeroCross(*state, in, out, info.start, info.frames); }
};

} // namespace

void SgADSRNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, ADSRKernel{_states.Use(program, voice), a.GetData(voice), d.GetData(voice), s.GetData(voice),
                                    r.GetData(voice), gate.GetData(voice), env.GetData(voice)});
}

void SgEnvFollowNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, EnvFollowKernel{_states.Use(program, voice), in.GetData(voice), out.GetData(voice)});
}

void SgSampleAndHoldNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, SampleAndHoldKernel{_states.Use(program, voice), in.GetData(voice), trigger.GetData(voice),
                                             out.GetData(voice)});
}

void SgZeroCrossNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, ZeroCrossKernel{_states.Use(program, voice), in.GetData(voice), out.GetData(voice)});
}
