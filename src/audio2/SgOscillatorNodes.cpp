/*
 * Turns the generator nodes into program records. For each voice, a node takes its persistent
 * state from `_states.Use`, resolves its input and output buffers with `GetData`, and packs those
 * plain pointers into a small kernel struct. It then appends that struct with `program.Append`,
 * and the struct's `Run` later hands the pointers, the chunk's start and frame count, and in some
 * kinds the sample rate, to the matching dsp routine. The analog oscillator picks its routine from
 * `_wave` at compile time. Saw voices are packed several to one record, one voice per vector lane.
 */
#include "audio2/SgOscillatorNodes.h"

#include "audio2/SgVoiceLanes.h"
#include "dsp/VoiceLanes.h"

#include "util/Format.h"

namespace {

// `Kernel` is the dsp routine itself, passed as a template value, so this one struct serves both
// pulse and saw; the captured pointers stay valid because buffers never move once made.
template <auto Kernel>
struct WithShapeKernel {
    AnalogOsc* state;
    const float* pitch;
    const float* sync;
    const float* amplitude;
    const float* shape;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        Kernel(*state, pitch, sync, amplitude, shape, out, info.start, info.frames, info.sampleRate);
    }
};

// The same as the struct above but with no shape buffer; it serves sine and triangle.
template <auto Kernel>
struct WithoutShapeKernel {
    AnalogOsc* state;
    const float* pitch;
    const float* sync;
    const float* amplitude;
    float* out;
    void Run(const SgProcessInfo& info) const
    {
        Kernel(*state, pitch, sync, amplitude, out, info.start, info.frames, info.sampleRate);
    }
};

// Saw voices, one in each vector lane.
template <int Lanes>
struct SawLanesKernel {
    // Every array is indexed by lane, and lane k holds voice first + k of the group it was
    // compiled for.
    AnalogOsc* state[Lanes];
    const float* pitch[Lanes];
    const float* sync[Lanes];
    const float* amplitude[Lanes];
    const float* shape[Lanes];
    float* out[Lanes];
    void Run(const SgProcessInfo& info) const
    {
        // Any lane count other than 8 runs the four-lane routine.
        if constexpr (Lanes == 8)
            RunAnalogOscSaw8(state, pitch, sync, amplitude, shape, out, info.start, info.frames, info.sampleRate);
        else
            RunAnalogOscSaw4(state, pitch, sync, amplitude, shape, out, info.start, info.frames, info.sampleRate);
    }
};

struct PhasorKernel {
    Phasor* state;
    const float* frequency;
    const float* sync;
    float* output;
    // Unlike the oscillator kinds, no sample rate is passed here.
    void Run(const SgProcessInfo& info) const { RunPhasor(*state, frequency, sync, output, info.start, info.frames); }
};

struct NoiseKernel {
    NoiseState* state;
    const float* alpha;
    float* out;
    void Run(const SgProcessInfo& info) const { RunNoise(*state, alpha, out, info.start, info.frames); }
};

struct Seq16Kernel {
    Seq16* state;
    const float* clock;
    const float* reset;
    const float* steps[SgSeq16Node::StepCount];
    float* out;
    float* step;
    void Run(const SgProcessInfo& info) const
    {
        RunSeq16(*state, clock, reset, steps, out, step, info.start, info.frames);
    }
};

struct TimerKernel {
    TimerState* state;
    const float* trigger;
    float* time;
    void Run(const SgProcessInfo& info) const
    {
        RunTimer(*state, trigger, time, info.start, info.frames, info.sampleRate);
    }
};

} // namespace

void SgAnalogOscNode::CompileVoice(SgProgram& program, int voice)
{
    // `_wave` is read only here, so a wave change takes effect at the next compile.
    switch (_wave) {
    case Sine:
        program.Append(this, WithoutShapeKernel<RunAnalogOscSine>{_states.Use(program, voice), pitch.GetData(voice),
                                                                  sync.GetData(voice), amplitude.GetData(voice),
                                                                  out.GetData(voice)});
        break;
    case Pulse:
        program.Append(this, WithShapeKernel<RunAnalogOscPulse>{_states.Use(program, voice), pitch.GetData(voice),
                                                                sync.GetData(voice), amplitude.GetData(voice),
                                                                shape.GetData(voice), out.GetData(voice)});
        break;
    case Triangle:
        program.Append(this, WithoutShapeKernel<RunAnalogOscTriangle>{_states.Use(program, voice),
                                                                      pitch.GetData(voice), sync.GetData(voice),
                                                                      amplitude.GetData(voice), out.GetData(voice)});
        break;
    case Saw:
        program.Append(this, WithShapeKernel<RunAnalogOscSaw>{_states.Use(program, voice), pitch.GetData(voice),
                                                              sync.GetData(voice), amplitude.GetData(voice),
                                                              shape.GetData(voice), out.GetData(voice)});
        break;
    default:
        break;
    }
}

// Saw voices share vector-lane records; the other waves take one record per voice.
void SgAnalogOscNode::Compile(SgProgram& program)
{
    // `SgNode::Compile` calls `CompileVoice` once for each voice in `GetVoiceCount()`.
    if (_wave != Saw) {
        SgNode::Compile(program);
        return;
    }
    // `lanes` arrives as a compile-time value, since it sizes `SawLanesKernel`, and `first` is the
    // group's first voice.
    SgCompileVoiceLanes(*this, program, [&](auto lanes, int first) {
        // The struct is value-initialised, and the loop below then fills every lane up to `lanes`.
        SawLanesKernel<lanes> kernel{};
        for (int lane = 0; lane < lanes; ++lane) {
            kernel.state[lane] = _states.Use(program, first + lane);
            kernel.pitch[lane] = pitch.GetData(first + lane);
            kernel.sync[lane] = sync.GetData(first + lane);
            kernel.amplitude[lane] = amplitude.GetData(first + lane);
            kernel.shape[lane] = shape.GetData(first + lane);
            kernel.out[lane] = out.GetData(first + lane);
        }
        program.Append(this, kernel);
    });
}

void SgPhasorNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, PhasorKernel{_states.Use(program, voice), frequency.GetData(voice), sync.GetData(voice),
                                      output.GetData(voice)});
}

void SgNoiseNode::CompileVoice(SgProgram& program, int voice)
{
    program.Append(this, NoiseKernel{_states.Use(program, voice), alpha.GetData(voice), out.GetData(voice)});
}

SgSeq16Node::SgSeq16Node()
{
    // These inputs join the input list after clock and reset, which were made as members before
    // this body ran. They are destroyed in reverse order, so each one leaves from the end of the
    // list. Example: i = 0 gives the name "step1".
    for (int i = 0; i < StepCount; ++i)
        steps[size_t(i)] = std::make_unique<Input>(this, Format("step%", i + 1));
}

void SgSeq16Node::CompileVoice(SgProgram& program, int voice)
{
    // The step pointers are left empty here and filled in by the loop, one `GetData` per step
    // input for this voice.
    Seq16Kernel kernel{_states.Use(program, voice), clock.GetData(voice), reset.GetData(voice), {},
                       out.GetData(voice), step.GetData(voice)};
    for (int i = 0; i < StepCount; ++i)
        kernel.steps[i] = steps[size_t(i)]->GetData(voice);
    program.Append(this, kernel);
}

void SgTimerNode::CompileVoice(SgProgram& program, int voice)
{
    // The sample rate is passed on to `RunTimer` for each run of the record.
    program.Append(this, TimerKernel{_states.Use(program, voice), trigger.GetData(voice), time.GetData(voice)});
}
