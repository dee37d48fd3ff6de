#pragma once

// Sinks that hand signal values from the audio thread to the drawing code without locks. The
// slots and queues are shared with the editor: each record keeps its own in the program's
// keep-alive list, so one in use lives at least as long as the program.

#include "audio2/SgNode.h"
#include "audio2/SgProgram.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <vector>

// Keeps, per voice, the first sample of each run of "in" for value displays and lights.
class SgValueNode : public SgNode {
public:
    // Makes the voice's slot; an unconnected input shows 0 from now on; model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    // The latest value of a voice, 0 for a voice never compiled; model thread; no allocation.
    float GetValue(int32_t voice) const;

    Input in{this, "in"};

private:
    SgVoiceStates<std::atomic<float>> _slots;
};

// Pushes, per voice, every sample of "in" into a queue of 2048 values that meters and
// waveform displays empty each drawn frame; samples that find the queue full are dropped.
class SgTapNode : public SgNode {
public:
    using Queue = boost::lockfree::spsc_queue<float>;
    static constexpr size_t Capacity = 2048;

    // Makes the voice's queue, also for an unconnected input; model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    // Moves every value queued for a voice, oldest first, to the end of `out`; the only
    // consumer of the queues; model thread; may allocate.
    void Read(int32_t voice, std::vector<float>& out);

    Input in{this, "in"};

private:
    SgVoiceStates<Queue> _queues;
};
