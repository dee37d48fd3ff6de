/*
 * Wires each envelope-family node into the program as records that call a dsp kernel with the
 * voice's state and buffers. ADSR alone overrides Compile, grouping voices into eight-lane records
 * through SgCompileVoiceLanes; the other kinds append one record per voice through CompileVoice.
 * State comes from per-voice stores, so a voice's envelope stage or held value carries on across
 * compiles.
 */
#include "audio2/SgEnvelopeNodes.h"

#include "audio2/SgVoiceLanes.h"
#include "dsp/VoiceLanes.h"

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
        // Only the ADSR among these records takes the run's sample rate, which its times in
        // seconds need.
        RunADSR(*state, a, d, s, r, gate, env, info.start, info.frames, info.sampleRate);
    }
};

// Eight envelope voices, one in each vector lane. Four lanes run no faster than four one-voice
// records (the stages' selects cost what the branches of one voice cost), so there are none.
struct ADSR8Kernel {
    ADSR* state[8];
    const float* a[8];
    const float* d[8];
    const float* s[8];
    const float* r[8];
    const float* gate[8];
    float* env[8];
    void Run(const SgProcessInfo& info) const
    {
        RunADSR8(state, a, d, s, r, gate, env, info.start, info.frames, info.sampleRate);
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

void SgADSRNode::Compile(SgProgram& program)
{
    // The callback gets the number of lanes to fill and the group's first voice; voices first
    // through first + lanes - 1 each bring their own state and buffers.
    SgCompileVoiceLanes<8>(*this, program, [&](auto lanes, int first) {
        // The braces null every pointer, so lanes past `lanes` hold null rather than garbage.
        ADSR8Kernel kernel{};
        for (int lane = 0; lane < lanes; ++lane) {
            kernel.state[lane] = _states.Use(program, first + lane);
            kernel.a[lane] = a.GetData(first + lane);
            kernel.d[lane] = d.GetData(first + lane);
            kernel.s[lane] = s.GetData(first + lane);
            kernel.r[lane] = r.GetData(first + lane);
            kernel.gate[lane] = gate.GetData(first + lane);
            kernel.env[lane] = env.GetData(first + lane);
        }
        program.Append(this, kernel);
    });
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
