#pragma once

// A one-frame delay that closes a cycle, made of two nodes sharing one memory slot per voice.
// The write node's "after" is wired to the read node's "before": that wire carries no samples,
// it only puts the read node after the write node in the graph. Inside a cycle the compile
// drops the read node's dependency, orders it first and runs the whole group frame by frame,
// so each frame the read node gives what the write node stored at the previous frame.

#include "audio2/SgNode.h"

#include <memory>
#include <vector>

using SgUnitDelayMemory = std::vector<float>;

// Outputs memory[voice] at the run's first frame.
class SgReadNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;
    bool BreaksFeedback() const override { return true; }

    Input before{this, "before"};
    Output out{this, "out"};
    // One slot per voice, shared with the paired write node; set before the first compile and
    // never resized afterwards (records point into it).
    std::shared_ptr<SgUnitDelayMemory> _memory;
};

// Stores "in" at the run's first frame into memory[voice].
class SgWriteNode : public SgNode {
public:
    void CompileVoice(SgProgram& program, int voice) override;

    Input in{this, "in"};
    Output after{this, "after"};
    std::shared_ptr<SgUnitDelayMemory> _memory;
};

// Makes the two nodes one delay: one shared memory of 16 zero slots (every voice count the
// editor makes) and the wire from "after" to "before". Model thread; may allocate.
void PairUnitDelay(SgReadNode& read, SgWriteNode& write);
