#pragma once

// Kinds that mix, select and regroup signals without keeping state between runs. Voices are
// separate buffers of one output, so the voice kinds move whole buffers between voices and
// ports; their voice counts make the nodes downstream compile the right number of voices.

#include "audio2/SgNode.h"

#include <memory>
#include <vector>

// out = in1 + in2 + in3 + in4.
class SgMixer4x1Node : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Input in1{this, "in1"};
    Input in2{this, "in2"};
    Input in3{this, "in3"};
    Input in4{this, "in4"};
    Output out{this, "out"};
};

// result = c * b + (1 - c) * a, with c unclamped: the editor's three-input "Crossfade".
class SgLegacyCrossfadeNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Input c{this, "c"};
    Output result{this, "result"};
};

// Per frame, the input picked by floor(sel) modulo 8 goes to "out"; a selector that is not a
// number or lies beyond the 32-bit range picks "in1".
class SgMux8Node : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Input sel{this, "sel"};
    Input in1{this, "in1"};
    Input in2{this, "in2"};
    Input in3{this, "in3"};
    Input in4{this, "in4"};
    Input in5{this, "in5"};
    Input in6{this, "in6"};
    Input in7{this, "in7"};
    Input in8{this, "in8"};
    Output out{this, "out"};
};

// Per frame, "in" goes to the output picked as by SgMux8Node; the others hold 0.
class SgDemux8Node : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Input sel{this, "sel"};
    Input in{this, "in"};
    Output out1{this, "out1"};
    Output out2{this, "out2"};
    Output out3{this, "out3"};
    Output out4{this, "out4"};
    Output out5{this, "out5"};
    Output out6{this, "out6"};
    Output out7{this, "out7"};
    Output out8{this, "out8"};
};

// Voice v of "out" carries voice 0 of input v ("in0", "in1", ...).
class SgCombineNode : public SgNode {
public:
    // Makes `count` inputs (none for a count below 1); model thread; may allocate.
    explicit SgCombineNode(int32_t count);
    int GetVoiceCount() const override { return int(inputs.size()); }
    void CompileVoice(SgProgram& program, int voice) override;

    std::vector<std::unique_ptr<Input>> inputs;
    Output out{this, "out"};
};

// Voice v of "out" carries "in<v + 1>".
class SgMonoToQuadNode : public SgNode {
public:
    int GetVoiceCount() const override { return 4; }
    void CompileVoice(SgProgram& program, int voice) override;

    Input in1{this, "in1"};
    Input in2{this, "in2"};
    Input in3{this, "in3"};
    Input in4{this, "in4"};
    Output out{this, "out"};
};

// Voice 0 of "out" carries "right" and voice 1 "left": the order stored patches were made with.
class SgMonoToStereoNode : public SgNode {
public:
    int GetVoiceCount() const override { return 2; }
    void CompileVoice(SgProgram& program, int voice) override;

    Input left{this, "left"};
    Input right{this, "right"};
    Output out{this, "out"};
};

// Output k ("out0", "out1", ...) carries voice k of "in".
class SgSplitNode : public SgNode {
public:
    // Makes `count` outputs (none for a count below 1); model thread; may allocate.
    explicit SgSplitNode(int32_t count);
    int GetVoiceCount() const override { return 1; }
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    std::vector<std::unique_ptr<Output>> outputs;
};

// "out1" .. "out4" carry voices 0 .. 3 of "in".
class SgQuadToMonoNode : public SgNode {
public:
    int GetVoiceCount() const override { return 1; }
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out1{this, "out1"};
    Output out2{this, "out2"};
    Output out3{this, "out3"};
    Output out4{this, "out4"};
};

// "left" carries voice 0 of "in", "right" voice 1.
class SgStereoToMonoNode : public SgNode {
public:
    int GetVoiceCount() const override { return 1; }
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output left{this, "left"};
    Output right{this, "right"};
};

// The sum of every voice of "in" on one voice.
class SgPolyMixNode : public SgNode {
public:
    int GetVoiceCount() const override { return 1; }
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out{this, "out"};
};

// One fixed value per voice, read when compiled.
class SgPolyConstantNode : public SgNode {
public:
    int GetVoiceCount() const override { return int(_values.size()); }
    void CompileVoice(SgProgram& program, int voice) override;

    Output out{this, "out"};
    std::vector<float> _values; // model thread: new values count from the next compile
};
