#pragma once

#include "audio2/SgNode.h"

#include <atomic>
#include <cstdint>

// A value from the user interface as a signal. A new target glides there over 4410 frames
// (value = 0.001 x target + 0.999 x value per frame); a settled constant, whose whole
// buffer holds its target, is left out of the program and the buffer simply keeps it.
//
// The editor never writes what the glide record writes, the buffer included: SetValue and
// SetTarget post their request in one mailbox word that the record takes whole with an
// exchange at the start of its run, so an edit made while a run is under way is applied at
// the next run, never lost. A request counts as a glide, so the next compile runs the record.
class SgConstantNode : public SgNode {
public:
    static constexpr uint64_t GlideFrames = 4410;

    // Settled on `value` from the start: voice 0's buffer holds it and no record runs until
    // a request; model thread; may allocate.
    explicit SgConstantNode(float value = 0);

    // Jump to v at the next run of the glide record; a node left out of the last compile
    // (_active false) jumps only after the next compile; model thread; no allocation.
    void SetValue(float v);
    // Glide to v from wherever the node is. A node left out of the last compile
    // (_active false) moves only after the next compile; model thread; no allocation.
    void SetTarget(float v);
    // Voice 0's value as the editor sees it: a jump not yet made counts as made, since a
    // constant whose node reaches no output never runs to make it; model thread.
    float GetLevel();
    // A request pending, a glide in progress, or a buffer that does not yet hold the target
    // throughout; the compile's test; model thread; no allocation.
    bool IsGliding() const;
    // The whole buffer holds one value: no glide is under way or has taken a request it has
    // not yet filled out; audio thread only (what it reads, only it writes); no allocation.
    bool HoldsOneValue() const { return _full.load(std::memory_order_relaxed); }

    // One glide record while gliding, else nothing; model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Output out{this, "out"};

    // The last compile appended the glide record; model thread.
    bool _active = false;

    // For tests: called on the audio thread right after a run has taken the editor's
    // requests, to hold it there while a compile reads the node. Set only while no audio
    // thread runs.
    static inline void (*afterTakingRequests)() = nullptr;

private:
    struct GlideKernel;

    // Applies what the editor posted since the last run; audio thread only; no allocation.
    void _TakeRequests();

    // Editor requests: a pending jump value in the high half, a pending glide target in the
    // low half, each a float's bits or `NoRequest`.
    std::atomic<uint64_t> _requests;
    // The glide, written by the audio thread only; the compile reads the counter.
    float _value = 0;
    float _target = 0;
    // The whole buffer holds the settled target; set by the audio thread (lowered before it
    // takes a request), read by the compile.
    std::atomic<bool> _full{true};
    std::atomic<uint64_t> _rampCount{GlideFrames};
};
