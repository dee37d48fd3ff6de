#pragma once

// Kinds that delay a signal without closing a one-frame cycle: the echo delay
// and the feedback delay that breaks a cycle by one run. The one-frame pair is
// in SgUnitDelay.h.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"
#include "dsp/Delay.h"

// An echo: "time" seconds (at a fixed 44100 frames per second) on a line of one
// million frames per voice, "feedback" back into the line, "mix" dry to wet.
class SgDelayNode : public SgNode {
public:
    // A voice's first compile makes its line (4 MB). Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Input mix{this, "mix"};
    Input time{this, "time"};
    Input feedback{this, "feedback"};
    Output out{this, "out"};

private:
    SgVoiceStates<Delay> _delays;
};

// Copies "in" to "out". Inside a cycle the compile runs it before its source, so
// it passes on the source's previous run: a delay of one chunk.
class SgFeedbackDelayNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;
    bool BreaksFeedback() const override { return true; }

    Input in{this, "in"};
    Output out{this, "out"};
};
