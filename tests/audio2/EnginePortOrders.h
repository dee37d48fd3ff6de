/*
 * Lists each engine kind with a factory, its input and output port names in index order, and its
 * feedback flag. The list is built once in a function-local static, so every test reads one shared
 * copy. Make copies constructor arguments into each factory, while Numbered and Join build runs of
 * names such as in1 to in4. EnginePortsOf finds a row by its label and falls back to a shared
 * empty row when the label is missing.
 */
#pragma once

// The engine kinds' port names in index order, as documents and the editor number them: the
// one table every test of port order reads.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgDelayNode.h"
#include "audio2/SgDisplayNodes.h"
#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgIoNodes.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgReverbNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One row of the table; kind is a label used in messages and lookups, and it may carry the
// constructor argument, as in "SgCombineNode of 3".
struct EnginePorts {
    std::string kind;
    // Builds a new node on every call, so each test inspects ports without sharing a node.
    std::function<std::shared_ptr<SgNode>()> make;
    std::vector<std::string> inputs, outputs;
    bool breaksFeedback = false; // a delay a loop may run through
};

namespace EnginePortDetail {

// Args are copied into the lambda, so the factory can be called any number of times after the
// table is built.
template <typename Kind, typename... Args>
std::function<std::shared_ptr<SgNode>()> Make(Args... args)
{
    return [=] { return std::make_shared<Kind>(args...); };
}

// Inclusive at both ends: Numbered("in", 1, 4) gives in1, in2, in3, in4; a `from` greater than
// `to` gives an empty list.
inline std::vector<std::string> Numbered(const std::string& stem, int from, int to)
{
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i)
        names.push_back(stem + std::to_string(i));
    return names;
}

// a is taken by value, so the caller's list is left unchanged.
inline std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace EnginePortDetail

inline const std::vector<EnginePorts>& EnginePortOrders()
{
    using namespace EnginePortDetail;
    // Initialised on the first call; a function-local static is initialised only once, even if
    // several threads call at the same time. The Combine and Split rows pass a count to the
    // constructor, and a count of -2 is expected to give no inputs.
    static const std::vector<EnginePorts> table = {
        // Arithmetic, mapping and sources.
        {"SgAddNode", Make<SgAddNode>(), {"a", "b"}, {"sum"}},
        {"SgSubNode", Make<SgSubNode>(), {"a", "b"}, {"difference"}},
        {"SgMultNode", Make<SgMultNode>(), {"a", "b"}, {"product"}},
        {"SgDivNode", Make<SgDivNode>(), {"a", "b"}, {"quotient"}},
        {"SgSinNode", Make<SgSinNode>(), {"theta"}, {"out"}},
        {"SgRangeNode", Make<SgRangeNode>(), {"input", "min", "max"}, {"output"}},
        {"SgDistortionNode", Make<SgDistortionNode>(), {"in"}, {"out"}},
        {"SgBezierNode", Make<SgBezierNode>(), {"in"}, {"out"}},
        {"SgTimeNode", Make<SgTimeNode>(), {}, {"time"}},
        {"SgSampleRateNode", Make<SgSampleRateNode>(), {}, {"sampleRate"}},
        {"SgRandomNode", Make<SgRandomNode>(), {}, {"out"}},
        {"SgConstantNode", Make<SgConstantNode>(), {}, {"out"}},
        {"SgCrossfadeNode", Make<SgCrossfadeNode>(), {"a", "b"}, {"out"}},
        // Mixing, switching and voices.
        {"SgMixer4x1Node", Make<SgMixer4x1Node>(), Numbered("in", 1, 4), {"out"}},
        {"SgLegacyCrossfadeNode", Make<SgLegacyCrossfadeNode>(), {"a", "b", "c"}, {"result"}},
        {"SgMux8Node", Make<SgMux8Node>(), Join({"sel"}, Numbered("in", 1, 8)), {"out"}},
        {"SgDemux8Node", Make<SgDemux8Node>(), {"sel", "in"}, Numbered("out", 1, 8)},
        {"SgCombineNode of 3", Make<SgCombineNode>(3), {"in0", "in1", "in2"}, {"out"}},
        {"SgCombineNode of -2", Make<SgCombineNode>(-2), {}, {"out"}},
        {"SgMonoToQuadNode", Make<SgMonoToQuadNode>(), Numbered("in", 1, 4), {"out"}},
        {"SgMonoToStereoNode", Make<SgMonoToStereoNode>(), {"left", "right"}, {"out"}},
        {"SgSplitNode of 2", Make<SgSplitNode>(2), {"in"}, {"out0", "out1"}},
        {"SgQuadToMonoNode", Make<SgQuadToMonoNode>(), {"in"}, Numbered("out", 1, 4)},
        {"SgStereoToMonoNode", Make<SgStereoToMonoNode>(), {"in"}, {"left", "right"}},
        {"SgPolyMixNode", Make<SgPolyMixNode>(), {"in"}, {"out"}},
        {"SgPolyConstantNode", Make<SgPolyConstantNode>(), {}, {"out"}},
        // Generators, envelopes and filters.
        {"SgAnalogOscNode", Make<SgAnalogOscNode>(), {"pitch", "sync", "amplitude", "shape"}, {"out"}},
        {"SgPhasorNode", Make<SgPhasorNode>(), {"frequency", "sync"}, {"output"}},
        {"SgNoiseNode", Make<SgNoiseNode>(), {"alpha"}, {"out"}},
        {"SgSeq16Node", Make<SgSeq16Node>(), Join({"clock", "reset"}, Numbered("step", 1, 16)), {"out", "step"}},
        {"SgTimerNode", Make<SgTimerNode>(), {"trigger"}, {"time"}},
        {"SgADSRNode", Make<SgADSRNode>(), {"a", "d", "s", "r", "gate"}, {"env"}},
        {"SgEnvFollowNode", Make<SgEnvFollowNode>(), {"in"}, {"out"}},
        {"SgSampleAndHoldNode", Make<SgSampleAndHoldNode>(), {"in", "trigger"}, {"out"}},
        {"SgZeroCrossNode", Make<SgZeroCrossNode>(), {"in"}, {"out"}},
        {"SgBiQuadNode", Make<SgBiQuadNode>(), {"in", "a1", "a2", "a3", "b1", "b2"}, {"out"}},
        {"SgFilterNode", Make<SgFilterNode>(), {"frequency", "resonance", "in"}, {"out"}},
        {"SgLowPassNode", Make<SgLowPassNode>(), {"alpha", "in"}, {"out"}},
        {"SgHighPassNode", Make<SgHighPassNode>(), {"alpha", "in"}, {"out"}},
        {"SgDCBlockerNode", Make<SgDCBlockerNode>(), {"input"}, {"output"}},
        {"SgPitchShiftNode", Make<SgPitchShiftNode>(), {"in", "shift"}, {"out"}},
        {"SgFeedbackDelayNode", Make<SgFeedbackDelayNode>(), {"in"}, {"out"}, true},
        // Inputs, outputs and displays.
        {"SgKeyboardNode", Make<SgKeyboardNode>(), {}, {"pitch", "gate"}},
        {"SgPitchBendNode", Make<SgPitchBendNode>(), {}, {"pitch"}},
        {"SgTriggerNode", Make<SgTriggerNode>(), {}, {"trigger"}},
        {"SgMicNode", Make<SgMicNode>(), {}, {"left", "right"}},
        {"SgSpeakerNode", Make<SgSpeakerNode>(), {"left", "right"}, {}},
        {"SgValueNode", Make<SgValueNode>(), {"in"}, {}},
        {"SgTapNode", Make<SgTapNode>(), {"in"}, {}},
    };
    return table;
}

// The entry of `kind`; the test fails and gets an empty entry for a kind not in the table.
inline const EnginePorts& EnginePortsOf(const std::string& kind)
{
    for (const EnginePorts& entry : EnginePortOrders())
        if (entry.kind == kind)
            return entry;
    // Static, so the returned reference outlives the call; its make is empty, and calling it would
    // throw std::bad_function_call.
    static const EnginePorts none;
    // A non-fatal failure: the test is marked failed but keeps running with the empty row.
    ADD_FAILURE() << kind << " is not in the table of engine port orders";
    return none;
}
