/*
 * Appends per-voice filter records that run dsp kernels over each voice's buffers, with state kept
 * per voice across compiles. The resonant low-pass is the one kind here that overrides Compile: it
 * hands SgCompileVoiceLanes a callback that builds a lane kernel for a group of voices, the lane
 * count arriving as a compile-time value so the kernel's array sizes and its choice of routine are
 * fixed by type. The other kinds, and the resonant filter's CompileVoice, append one record per
 * voice.
 */
#include "audio2/SgFilterNodes.h"

#include "audio2/SgVoiceLanes.h"
#include "dsp/VoiceLanes.h"

namespace {

struct BiQuadKernel {
    BiQuad* state;
    const float* in;
    const float* a1;
    const float* a2;
    const float* a3;
    const float* b1;
    const float* b2;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        // The five coefficients come in as buffers from the node's inputs, so unlike the resonant
        // low-pass this record needs no sample rate.
        RunBiQuad(*state, in, a1, a2, a3, b1, b2, out, info.start, info.frames);
    }
};

struct ResonantLowPassKernel {
    BiQuad* state;
    const float* frequency;
    const float* resonance;
    const float* in;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        RunResonantLowPass(*state, frequency, resonance, in, out, info.start, info.frames, info.sampleRate);
    }
};

// Voices of the resonant low-pass, one in each vector lane.
template <int Lanes>
struct ResonantLowPassLanesKernel {
    BiQuad* state[Lanes];
    const float* frequency[Lanes];
    const float* resonance[Lanes];
    const float* in[Lanes];
    float* out[Lanes];
    void Run(const SgProcessInfo& info) const
    {
        // Resolved at compile time from Lanes: 8 runs the eight-lane routine, and any other count
        // runs the four-lane one.
        if constexpr (Lanes == 8)
            RunResonantLowPass8(state, frequency, resonance, in, out, info.start, info.frames, info.sampleRate);
        else
            RunResonantLowPass4(state, frequency, resonance, in, out, info.start, info.frames, info.sampleRate);
    }
};

struct LowPassKernel {
    LowPassState* state;
    const float* alpha;
    const float* in;
    float* out;
    // The smoothing coefficient alpha is read from a buffer, like the signal itself, rather than
    // fixed at compile time.
    void Run(const SgProcessInfo& info) const { RunLowPass(*state, alpha, in, out, info.start, info.frames); }
};

struct HighPassKernel {
    HighPassState* state;
    const float* alpha;
    const float* in;
    float* out;
    void Run(const SgProcessInfo& info) const { RunHighPass(*state, alpha, in, out, info.start, info.frames); }
};

struct DCBlockerKernel {
    DCBlocker* state;
    const float* input;
    float* output;
    void Run(const SgProcessInfo& info) const { RunDCBlocker(*state, input, output, info.start, info.frames); }
};

} // namespace

void SgBiQuadNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, BiQuadKernel{_states.Use(program, voice), in.GetData(voice), a1.GetData(voice),
                                      a2.GetData(voice), a3.GetData(voice), b1.GetData(voice), b2.GetData(voice),
                                      out.GetData(voice)});
}

void SgFilterNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, ResonantLowPassKernel{_states.Use(program, voice), frequency.GetData(voice),
                                               resonance.GetData(voice), in.GetData(voice), out.GetData(voice)});
}

void SgFilterNode::Compile(SgProgram& program)
{
    // Unlike the ADSR, no lane count is given here, so the helper picks the group size; each group
    // becomes one record of the matching kernel.
    SgCompileVoiceLanes(*this, program, [&](auto lanes, int first) {
        // `lanes` serves as a template argument, so it must carry its count in its type, as
        // std::integral_constant does; the braces null any unused lane.
        ResonantLowPassLanesKernel<lanes> kernel{};
        for (int lane = 0; lane < lanes; ++lane) {
            kernel.state[lane] = _states.Use(program, first + lane);
            kernel.frequency[lane] = frequency.GetData(first + lane);
            kernel.resonance[lane] = resonance.GetData(first + lane);
            kernel.in[lane] = in.GetData(first + lane);
            kernel.out[lane] = out.GetData(first + lane);
        }
        program.Append(this, kernel);
    });
}

void SgLowPassNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, LowPassKernel{_states.Use(program, voice), alpha.GetData(voice), in.GetData(voice),
                                       out.GetData(voice)});
}

void SgHighPassNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, HighPassKernel{_states.Use(program, voice), alpha.GetData(voice), in.GetData(voice),
                                        out.GetData(voice)});
}

void SgDCBlockerNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, DCBlockerKernel{_states.Use(program, voice), input.GetData(voice), output.GetData(voice)});
}
