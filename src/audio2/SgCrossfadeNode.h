#pragma once

#include "audio2/SgNode.h"

#include <atomic>
#include <cstdint>

// Put between an engine input and its sources while the user rewires it: fades from "a"
// (the old source) to "b" (the new one) over 1000 frames, then raises the done flag that
// the editor polls before it wires the new source directly.
//
// Every voice follows the same fade: a voice record reads weight min(1, p + 0.001 x i) at
// frame i of a run that starts at position p, and one record after the voices moves p on
// by the run's frames. The position is kept as a count of frames, so the fade is the same
// whatever the runs' lengths.
class SgCrossfadeNode : public SgNode {
public:
    static constexpr uint64_t FadeFrames = 1000;

    // The voices' records, then the record that moves the fade on; model thread; may allocate.
    void Compile(SgProgram& program) override;
    // One voice's blend; model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    // Weight of "b" at the start of the next run, 0 to 1; any thread; no allocation.
    float GetPosition() const;

    Input a{this, "a"};
    Input b{this, "b"};
    Output out{this, "out"};

    // Set once by the audio thread when the fade has reached "b"; read by the editor.
    std::atomic<bool> _done{false};

private:
    struct BlendKernel;
    struct AdvanceKernel;

    // Frames faded so far; written by the audio thread only.
    std::atomic<uint64_t> _elapsed{0};
};
