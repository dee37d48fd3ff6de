#pragma once

// The kinds that generate signals: the band-limited analog oscillator, the phasor, filtered
// noise, the 16-step sequencer and the timer. Each appends one record per voice whose kernel
// lives in dsp/Oscillators.h; per-voice state lives through recompiles.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "dsp/Oscillators.h"

#include <array>
#include <cstdint>
#include <memory>

class SgAnalogOscNode : public SgNode {
public:
    enum Wave : int32_t { Sine = 0, Pulse = 1, Triangle = 2, Saw = 3 };

    // Appends the record of the selected wave; any other wave appends nothing, so the output
    // keeps what it held. Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;
    // Runs saw voices in groups in vector lanes; model thread; may allocate.
    void Compile(SgProgram& program) override;

    Input pitch{this, "pitch"}; // hertz
    Input sync{this, "sync"};
    Input amplitude{this, "amplitude"};
    Input shape{this, "shape"};
    Output out{this, "out"};
    // Written by the editor, which then asks for a recompile; only the compile reads it.
    int32_t _wave = Sine;

private:
    SgVoiceStates<AnalogOsc> _states;
};

// Phase in radians at a fixed 44100 frames per second.
class SgPhasorNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input frequency{this, "frequency"};
    Input sync{this, "sync"};
    Output output{this, "output"};

private:
    SgVoiceStates<Phasor> _states;
};

class SgNoiseNode : public SgNode {
public:
    using _Noise = NoiseState;

    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input alpha{this, "alpha"};
    Output out{this, "out"};

private:
    SgVoiceStates<_Noise> _states;
};

class SgSeq16Node : public SgNode {
public:
    static constexpr int StepCount = 16;

    // Model thread; may allocate.
    SgSeq16Node();
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input clock{this, "clock"};
    Input reset{this, "reset"};
    std::array<std::unique_ptr<Input>, StepCount> steps; // "step1" .. "step16"
    Output out{this, "out"};
    Output step{this, "step"};

private:
    SgVoiceStates<Seq16> _states;
};

class SgTimerNode : public SgNode {
public:
    using _Timer = TimerState;

    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input trigger{this, "trigger"};
    Output time{this, "time"};

private:
    SgVoiceStates<_Timer> _states;
};
