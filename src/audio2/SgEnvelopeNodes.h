#pragma once

// The kinds that follow or react to a control signal: the ADSR envelope, the peak follower,
// sample and hold, and the zero-crossing frequency estimate. Each appends one record per voice
// whose kernel lives in dsp/Envelopes.h; per-voice state lives through recompiles.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "dsp/Envelopes.h"

class SgADSRNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;
    // Runs voices eight to a record in vector lanes where the processor has AVX2, the rest one to a
    // record; model thread; may allocate.
    void Compile(SgProgram& program) override;

    Input a{this, "a"}; // attack time in seconds
    Input d{this, "d"}; // decay time in seconds
    Input s{this, "s"}; // sustain as a fraction of the peak
    Input r{this, "r"}; // release time in seconds
    Input gate{this, "gate"};
    Output env{this, "env"};

private:
    SgVoiceStates<ADSR> _states;
};

class SgEnvFollowNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out{this, "out"};

private:
    SgVoiceStates<PeakLevel> _states;
};

class SgSampleAndHoldNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Input trigger{this, "trigger"};
    Output out{this, "out"};

private:
    SgVoiceStates<SampleAndHold> _states;
};

// Hertz at a fixed 44100 frames per second.
class SgZeroCrossNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out{this, "out"};

private:
    SgVoiceStates<ZeroCross> _states;
};
