/*
 * Per-voice records pass samples to the editor: the value record stores each run's first sample in
 * an atomic slot, and the tap record pushes the whole run into a single-producer queue that Read
 * drains on the model thread. Slots and queues come from per-voice stores and persist across
 * compiles.
 */
#include "SgDisplayNodes.h"

namespace {

struct ValueKernel {
    std::atomic<float>* slot;
    const float* in;
    void Run(const SgProcessInfo& info) const
    {
        // An empty run leaves the previous value in the slot.
        if (info.frames > 0)
            slot->exchange(in[info.start]);
    }
};

struct TapKernel {
    const float* in;
    SgTapNode::Queue* queue;
    void Run(const SgProcessInfo& info) const
    {
        // What does not fit is dropped: the audio thread never waits for a reader.
        queue->push(in + info.start, info.frames);
    }
};

} // namespace

void SgValueNode::CompileVoice(SgProgram& program, int voice)
{
    std::atomic<float>* slot = _slots.Use(program, voice);
    // With nothing connected no record runs, so the slot is zeroed here, at compile time, instead.
    if (in.IsConnected())
        program.Append(this, ValueKernel{slot, in.GetData(voice)});
    else
        slot->exchange(0.0f);
}

float SgValueNode::GetValue(int32_t voice) const
{
    const std::atomic<float>* slot = _slots.Find(voice);
    return slot ? slot->load() : 0.0f;
}

void SgTapNode::CompileVoice(SgProgram& program, int voice)
{
    Queue* queue = _queues.Use(program, voice, Capacity);
    if (in.IsConnected())
        program.Append(this, TapKernel{in.GetData(voice), queue});
}

void SgTapNode::Read(int32_t voice, std::vector<float>& out)
{
    if (Queue* queue = _queues.Find(voice))
        queue->consume_all([&out](float value) { out.push_back(value); });
}
