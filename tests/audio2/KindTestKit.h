#pragma once

// Small helpers for testing the engine kinds through a real patch: constant sources, taps to
// look at outputs, note events and a block runner.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgDisplayNodes.h"
#include "audio2/SgIoNodes.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgPatch.h"

#include <memory>
#include <vector>

namespace KindTest {

constexpr uint64_t rate = 48000;

// A settled constant: no record, its buffer holds the value.
inline std::shared_ptr<SgConstantNode> Value(float value)
{
    return std::make_shared<SgConstantNode>(value);
}

// One fixed value per voice; a single value makes a one-voice constant.
inline std::shared_ptr<SgPolyConstantNode> Constant(std::vector<float> values)
{
    auto node = std::make_shared<SgPolyConstantNode>();
    node->_values = std::move(values);
    return node;
}

// A tap on `output`, registered with the patch.
inline std::shared_ptr<SgTapNode> TapOn(SgPatch& patch, SgNode::Output& output)
{
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&output, &tap->in);
    patch.AddNode(tap);
    return tap;
}

// Everything queued so far for one voice of a tap.
inline std::vector<float> Drain(SgTapNode& tap, int voice = 0)
{
    std::vector<float> values;
    tap.Read(voice, values);
    return values;
}

inline MidiEvent Note(int32_t type, int32_t note, double velocity = 1.0, int32_t channel = 0)
{
    MidiEvent event;
    event.type = type;
    event.number = note;
    event.velocity = velocity;
    event.channel = channel;
    return event;
}

// Runs one block of `frames` carrying `events`, with optional interleaved buffers.
inline void Play(SgPatch& patch, uint64_t frames, const std::vector<MidiEvent>& events = {},
                 const float* input = nullptr, uint64_t inputChannels = 0, float* output = nullptr,
                 uint64_t outputChannels = 0)
{
    patch.Process(SgProcessInfo{.frames = frames, .sampleRate = rate, .input = input, .inputChannels = inputChannels,
                                .output = output, .outputChannels = outputChannels,
                                .events = events.empty() ? nullptr : events.data(), .eventCount = events.size()});
}

} // namespace KindTest
