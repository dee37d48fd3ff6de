#pragma once

// The kinds that filter a signal: the biquad with coefficient inputs, the resonant low-pass,
// the one-pole low-pass and high-pass and the DC blocker. Each appends one record per voice
// whose kernel lives in dsp/Filters.h; histories live through recompiles.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "dsp/Filters.h"

class SgBiQuadNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Input a1{this, "a1"}; // feed-forward coefficients
    Input a2{this, "a2"};
    Input a3{this, "a3"};
    Input b1{this, "b1"}; // feedback coefficients
    Input b2{this, "b2"};
    Output out{this, "out"};

private:
    SgVoiceStates<BiQuad> _states;
};

// The resonant low-pass; cutoff and resonance are taken at each run's first frame.
class SgFilterNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;
    // Runs voices in groups in vector lanes, the rest one to a record; model thread; may allocate.
    void Compile(SgProgram& program) override;

    Input frequency{this, "frequency"}; // cutoff in hertz
    Input resonance{this, "resonance"}; // 0 .. 1
    Input in{this, "in"};
    Output out{this, "out"};

private:
    SgVoiceStates<BiQuad> _states;
};

class SgLowPassNode : public SgNode {
public:
    using _LowPass = LowPassState;

    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input alpha{this, "alpha"};
    Input in{this, "in"};
    Output out{this, "out"};

private:
    SgVoiceStates<_LowPass> _states;
};

class SgHighPassNode : public SgNode {
public:
    using _HighPass = HighPassState;

    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input alpha{this, "alpha"};
    Input in{this, "in"};
    Output out{this, "out"};

private:
    SgVoiceStates<_HighPass> _states;
};

class SgDCBlockerNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input input{this, "input"};
    Output output{this, "output"};

private:
    SgVoiceStates<DCBlocker> _states;
};
