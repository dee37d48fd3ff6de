#pragma once

// Kinds that transform a signal with heavy per-voice state: the STK reverb and
// the phase-vocoder pitch shifter.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "dsp/PitchShifter.h"
#include "dsp/Reverb.h"

// Mono in, stereo out; "mix" 0 dry to 1 wet and "decay" (T60 in seconds) read
// once per run.
class SgReverbNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Input mix{this, "mix"};
    Input decay{this, "decay"};
    Output outLeft{this, "outLeft"};
    Output outRight{this, "outRight"};

private:
    SgVoiceStates<Reverb> _reverbs;
};

// Shifts "in" by the frequency ratio |"shift"|, read once per run; the output
// lags by 1024 frames.
class SgPitchShiftNode : public SgNode {
public:
    // A voice's first compile makes its state (about 426 kB). Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out{this, "out"};
    Input shift{this, "shift"};

private:
    SgVoiceStates<PitchShifter> _shifters;
};
