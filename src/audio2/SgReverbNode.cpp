/*
 * Compiles the reverb and pitch-shift kinds into one record per voice. Each record captures the
 * voice's input and output buffers and its per-voice DSP state, which SgVoiceStates keeps alive in
 * the program, so a recompile goes on with the same state. The kernels hand the run's start and
 * length to the state's Process, narrowed to int.
 */
#include "audio2/SgReverbNode.h"

namespace {

struct ReverbKernel {
    const float* in;
    const float* mix;
    const float* decay;
    float* left;
    float* right;
    Reverb* reverb;
    void Run(const SgProcessInfo& info) const
    {
        reverb->Process(in, mix, decay, left, right, int(info.start), int(info.frames));
    }
};

struct PitchShiftKernel {
    const float* in;
    const float* shift;
    float* out;
    PitchShifter* shifter;
    void Run(const SgProcessInfo& info) const
    {
        // The whole-hertz sample rate is converted to float on every run.
        shifter->Process(in, shift, out, int(info.start), int(info.frames), float(info.sampleRate));
    }
};

} // namespace

void SgReverbNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, ReverbKernel{in.GetData(voice), mix.GetData(voice), decay.GetData(voice),
                                      outLeft.GetData(voice), outRight.GetData(voice), _reverbs.Use(program, voice)});
}

void SgPitchShiftNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, PitchShiftKernel{in.GetData(voice), shift.GetData(voice), out.GetData(voice),
                                          _shifters.Use(program, voice)});
}
