#pragma once

#include "audio2/SgNode.h"

#include <atomic>
#include <cstdint>

// A value set from the user interface as a signal. A new target glides over 4410 frames; a
// settled constant is left out of the program and its buffer simply keeps the value.
class SgConstantNode : public SgNode {
public:
    static constexpr uint64_t RampFrames = 4410;

    SgConstantNode();

    // Jump: fills voice 0's buffer with v and settles there; model thread; may allocate.
    void SetValue(float value);
    // Glide toward v from the next frame the record runs; a constant left out of the last
    // compile needs a recompile first (see _active); model thread; no allocation.
    void SetTarget(float value);

    void CompileVoice(SgProgram& program, int voice) override;

    Output out{this, "out"};

    float _value = 0;
    float _target = 0;
    // The last compile appended the glide record.
    bool _active = false;
    uint64_t _rampCount = RampFrames;
};

// Put between an engine input and its sources while the input is rewired: fades from "a"
// to "b" and raises _done at the end.
class SgCrossfadeNode : public SgNode {
public:
    void Compile(SgProgram& program) override;
    void CompileVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Output out{this, "out"};

    std::atomic<bool> _done{false};
    float _position = 0;
};
