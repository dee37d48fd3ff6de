#include "audio2/SgFilterNodes.h"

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

// Four voices of the resonant low-pass, one in each vector lane.
struct ResonantLowPass4Kernel {
    BiQuad* state[4];
    const float* frequency[4];
    const float* resonance[4];
    const float* in[4];
    float* out[4];
    void Run(const SgProcessInfo& info) const
    {
        RunResonantLowPass4(state, frequency, resonance, in, out, info.start, info.frames, info.sampleRate);
    }
};

struct LowPassKernel {
    LowPassState* state;
    const float* alpha;
    const float* in;
    float* out;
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

// Voices in groups of four share a record; the rest take one record each.
void SgFilterNode::Compile(SgProgram& program)
{
    const int voices = GetVoiceCount();
    int voice = 0;
    for (; voice + 4 <= voices; voice += 4) {
        ResonantLowPass4Kernel kernel{};
        for (int lane = 0; lane < 4; ++lane) {
            kernel.state[lane] = _states.Use(program, voice + lane);
            kernel.frequency[lane] = frequency.GetData(voice + lane);
            kernel.resonance[lane] = resonance.GetData(voice + lane);
            kernel.in[lane] = in.GetData(voice + lane);
            kernel.out[lane] = out.GetData(voice + lane);
        }
        program.Append(this, kernel);
    }
    for (; voice < voices; ++voice)
        CompileVoice(program, voice);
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
