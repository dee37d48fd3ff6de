#pragma once

// Kinds that compute each output frame from the input frames of the same frame: the four
// operators, sine, clamp, soft clip, the mapper's curve, and three sources describing the
// block or making noise. Each appends one record per voice; an unconnected input reads zeros.

#include "audio2/SgNode.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// sum = a + b
class SgAddNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;
    // Adds the first four frames of the buffers as one four-float lane, whatever the run;
    // model thread; may allocate.
    void CompileControlVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Output sum{this, "sum"};
};

// difference = a - b
class SgSubNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Output difference{this, "difference"};
};

// product = a x b
class SgMultNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Output product{this, "product"};
};

// quotient = a / b, and 0 where b is zero of either sign.
class SgDivNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Output quotient{this, "quotient"};
};

// out = sin(theta), theta in radians.
class SgSinNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input theta{this, "theta"};
    Output out{this, "out"};
};

// output = input held to [min, max]; min wins where min > max, NaN passes through.
class SgRangeNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input input{this, "input"};
    Input min{this, "min"};
    Input max{this, "max"};
    Output output{this, "output"};
};

// out = tanh(128 x in): a hard-driven soft clip saturating at -1 and 1.
class SgDistortionNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out{this, "out"};
};

// The mapper's quadratic curve over "in" held to [0, 1]: _y0 at 0, _y1 at 1, bent by
// _control (= 2 x the value at 0.5 - the mean of the ends). The editor writes the three
// members at any time; each run loads them once.
class SgBezierNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output out{this, "out"};

    std::atomic<float> _y1{0};
    std::atomic<float> _control{0};
    std::atomic<float> _y0{0};
};

// Seconds since the engine started at every frame: frame position over the sample rate.
class SgTimeNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Output time{this, "time"};
};

// The block's sample rate at every frame.
class SgSampleRateNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Output sampleRate{this, "sampleRate"};
};

// White noise in [0, 1) from a linear congruential generator,
// seed = (seed x 1103515245 + 12345) mod 2^31, out = seed x 2^-31.
//
// A seeding is counted, not compared: a run that finds the count moved since the seeding it
// last took starts from the newest seed, so every seeding restarts the sequence at the next
// run, even one that sets the value the generator held when that run began.
class SgRandomNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    // Restarts the sequence from `seed` at the next run; model thread; no allocation.
    void SetSeed(int32_t seed);
    // The seed the next run starts from: the last seeding until a run takes it, then the
    // generator's state; model thread; no allocation.
    int32_t GetSeed() const;

    Output out{this, "out"};

private:
    struct GeneratorKernel;

    // The editor's seedings: how many so far in the high half, the last seed in the low half.
    std::atomic<uint64_t> _seedings{0};
    // Written by the audio thread only: the generator's state, and the count of seedings it
    // has taken (stored after the state, so a reader that sees the count sees the state).
    std::atomic<int32_t> _seed{0};
    std::atomic<uint32_t> _seedingsTaken{0};
};

// Runs of add, subtract, multiply and divide nodes in which each node takes the one before it
// on one input and a settled constant on the other, fused into one record per voice. That
// record applies every node's operation and rounds it on its own, in order, reads each
// constant from its buffer at every frame and writes every node's output buffer, so it gives
// the samples of the nodes' own records; what goes is the dispatch per node and the trip
// through memory between them. The chain runs where its first node would; every node after
// it is its consumer, and nothing between them can read its output or write its inputs. A
// vector path: nothing is fused while the portable kernels are chosen. Inside a loop that
// runs sample by sample the same fusion works frame by frame on any other input made before
// the chain (see InLoop).
class SgArithmeticChains {
public:
    // No chains until Find.
    SgArithmeticChains() = default;
    explicit SgArithmeticChains(const std::vector<SgNode*>& alone) { Find(alone); }

    // Finds the chains among `alone`: the nodes that a compile runs each in a group of its own
    // in the top-level program, in the order it emits them, forgetting the chains found before.
    // Call it before any of them is compiled. Reuses this object's lists, so finding the chains
    // of an unchanged patch again allocates nothing; model thread; may allocate.
    void Find(const std::vector<SgNode*>& alone);

    // Finds the chains inside the group of a loop that runs sample by sample, `group` in the
    // order it runs; there a node's other input may be any signal made before the chain's
    // first node, as long as no node between reads a chain node's output (it would expect
    // the frame before). Plain code, off only with the portable kernels; model thread; may
    // allocate.
    static SgArithmeticChains InLoop(const std::vector<SgNode*>& group);

    // Compiles `node` when it belongs to a chain (its first node appends the chain's records,
    // the others nothing) and returns true; false for a node the caller compiles as usual.
    // Outside loops the records carry their lists in the program's area (a program reused
    // for an unchanged patch grows nothing); model thread; may allocate.
    bool Compile(SgProgram& program, SgNode* node) const;

    size_t GetChainCount() const { return _chains; }

private:
    struct Member {
        SgNode* node;
        SgNode::Input* chained;  // the input that carries the chain
        SgNode::Input* constant; // the other input: a settled constant outside loops
        SgNode::Output* out;
        uint32_t operation; // the kind and which input carries the chain, as the record knows it
        int next = -1;      // the member the chain goes on to
        bool inside = false; // an earlier member's chain computes this one
        int first = -1;      // in a loop: the member the chain starts at
        int position = -1;   // in a loop: where the node runs in its group
    };

    // The member for an add, subtract, multiply or divide node, chained on "a"; false for others.
    static bool MakeMember(SgNode* node, Member& member);
    void _Index();

    bool _inLoop = false;

    std::vector<Member> _members;            // in emission order
    std::vector<std::pair<SgNode*, int>> _find; // node to member, sorted by node
    size_t _chains = 0;
};
