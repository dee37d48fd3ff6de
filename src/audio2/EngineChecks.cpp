// Built-in checks of the engine: node kinds and patches built in code, processed, and their
// samples compared with values worked out by hand.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgDisplayNodes.h"
#include "audio2/SgIoNodes.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"
#include "audio2/SgThruNode.h"
#include "audio2/SgUnitDelay.h"
#include "audio2/Spline.h"
#include "util/Assert.h"
#include "util/Format.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

SgProcessInfo Block(uint64_t frames, uint64_t rate = 48000)
{
    return SgProcessInfo{.frames = frames, .sampleRate = rate};
}

std::shared_ptr<SgConstantNode> Value(float value)
{
    return std::make_shared<SgConstantNode>(value);
}

std::shared_ptr<SgPolyConstantNode> PolyConstant(std::vector<float> values)
{
    auto node = std::make_shared<SgPolyConstantNode>();
    node->_values = std::move(values);
    return node;
}

std::shared_ptr<SgTapNode> TapOn(SgPatch& patch, SgNode::Output& output)
{
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&output, &tap->in);
    patch.AddNode(tap);
    return tap;
}

std::vector<float> Drain(SgTapNode& tap, int voice = 0)
{
    std::vector<float> values;
    tap.Read(voice, values);
    return values;
}

MidiEvent NoteOn(int32_t note, double velocity = 1.0)
{
    MidiEvent event;
    event.type = MidiEvent::NoteOn;
    event.number = note;
    event.velocity = velocity;
    event.channel = 0;
    return event;
}

void Play(SgPatch& patch, uint64_t frames, const std::vector<MidiEvent>& events, float* output = nullptr,
          uint64_t outputChannels = 0)
{
    patch.Process(SgProcessInfo{.frames = frames, .sampleRate = 48000, .output = output,
                                .outputChannels = outputChannels,
                                .events = events.empty() ? nullptr : events.data(), .eventCount = events.size()});
}

bool Near(float a, double b, double tolerance) { return std::fabs(double(a) - b) <= tolerance; }

// The graph dump split into its record lines and its edge lines, after the three header lines.
struct Dump {
    std::vector<std::string> records, edges;
};

Dump PrintDotOf(SgPatch& patch)
{
    std::ostringstream dot;
    patch.PrintDot(dot);
    std::istringstream lines(dot.str());
    std::string line;
    std::getline(lines, line);
    AssertEqual(line, std::string("digraph patch {"));
    std::getline(lines, line);
    AssertEqual(line, std::string("  node [shape=Mrecord];"));
    std::getline(lines, line);
    AssertEqual(line, std::string("  rankdir=LR;"));
    Dump dump;
    while (std::getline(lines, line) && line != "}")
        (line.find("->") == std::string::npos ? dump.records : dump.edges).push_back(line);
    Assert(line == "}" && !std::getline(lines, line));
    return dump;
}

float SplineAt(SgSpline& spline, float x)
{
    float y = -12345.0f;
    spline.Eval(&x, &y, 1);
    return y;
}

} // namespace

// A sine at 440 Hz into a tap: one value per frame, following its phase from zero.
void testSgAnalogOscNode()
{
    SgPatch patch;
    auto osc = std::make_shared<SgAnalogOscNode>();
    auto pitch = Value(440.0f);
    auto amplitude = Value(1.0f);
    SgNode::Connect(&pitch->out, &osc->pitch);
    SgNode::Connect(&amplitude->out, &osc->amplitude);
    auto tap = TapOn(patch, osc->out);
    patch.Compile();
    patch.Process(Block(256, 44100));
    const std::vector<float> values = Drain(*tap);
    AssertEqual(values.size(), size_t(256));
    const double twoPi = 8.0 * std::atan(1.0);
    for (size_t i = 0; i < values.size(); ++i) {
        const double cycles = double(i) * 440.0 / 44100.0;
        Assert(Near(values[i], std::sin(twoPi * (cycles - std::floor(cycles))), 1e-6));
    }
}

// Collection: nothing registered leaves only the closing record and silence; a node registered
// twice, or reached from two sinks, runs once; removing a node drops both registrations.
void testSgBasic()
{
    SgPatch patch;
    std::vector<float> output(2 * 300, 5.0f);
    patch.Compile();
    patch.Process(SgProcessInfo{.frames = 300, .sampleRate = 48000, .output = output.data(), .outputChannels = 2});
    Assert(output == std::vector<float>(600, 0.0f));

    auto source = PolyConstant({1.0f});
    auto left = std::make_shared<SgTapNode>();
    auto right = std::make_shared<SgTapNode>();
    auto unreached = PolyConstant({2.0f});
    SgNode::Connect(&source->out, &left->in);
    SgNode::Connect(&source->out, &right->in);
    patch.AddNode(left);
    patch.AddNode(left);
    patch.AddNode(right);
    patch.Compile();
    patch.Process(Block(3));
    Assert(Drain(*left) == std::vector<float>(3, 1.0f));
    Assert(Drain(*right) == std::vector<float>(3, 1.0f));
    AssertEqual(source->GetOrder(), 0); // producers first
    AssertEqual(source->GetGeneration(), uint64_t(2));
    AssertEqual(unreached->GetOrder(), -1);

    patch.RemoveNode(left.get());
    patch.Compile();
    patch.Process(Block(3));
    AssertEqual(Drain(*left).size(), size_t(0));
    AssertEqual(Drain(*right).size(), size_t(3));
    AssertEqual(source->GetGeneration(), uint64_t(3));
}

// A combine node gives voice i of "out" from input i, and its dump lists the node, its four
// constants and four edges into the west side of the inputs.
void testSgCombineNode()
{
    SgPatch patch;
    auto combine = std::make_shared<SgCombineNode>(4);
    std::vector<std::shared_ptr<SgConstantNode>> constants;
    for (int i = 0; i < 4; ++i) {
        constants.push_back(Value(float(i)));
        SgNode::Connect(&constants.back()->out, combine->inputs[size_t(i)].get());
    }
    combine->inputs[3]->name = "in 3"; // spaces never reach a port id
    patch.AddNode(combine);
    patch.Compile();
    patch.Process(Block(2));
    AssertEqual(combine->GetVoiceCount(), 4);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            AssertEqual(combine->out.GetData(i)[k], float(i));

    const Dump dump = PrintDotOf(patch);
    AssertEqual(dump.records.size(), size_t(5));
    AssertEqual(dump.edges.size(), size_t(4));
    AssertEqual(dump.records[0], Format("  node_0 [label=\"SgCombineNode %|{{<in0> in0|<in1> in1|<in2> in2|"
                                        "<in_3> in 3}|{<out> out}}\"];",
                                        combine->GetOrder()));
    // The walk's stack meets the last input's source first.
    AssertEqual(dump.records[1],
                Format("  node_1 [label=\"SgConstantNode %|{{}|{<out> out}}\"];", constants[3]->GetOrder()));
    AssertEqual(dump.edges[0], std::string("  node_4:out -> node_0:in0:w;"));
    AssertEqual(dump.edges[3], std::string("  node_1:out -> node_0:in_3:w;"));
    for (const std::string& edge : dump.edges)
        Assert(edge.ends_with(":w;"));
}

// A crossfade read through a registered thru node keeps fading after the caller has dropped
// it: the program holds it alive.
void testSgCrossfadeNode()
{
    SgPatch patch;
    auto thru = std::make_shared<SgThruNode>();
    patch.AddNode(thru);
    std::weak_ptr<SgCrossfadeNode> weakFade;
    {
        auto fade = std::make_shared<SgCrossfadeNode>();
        auto one = Value(1.0f);
        SgNode::Connect(&one->out, &fade->b);
        SgNode::Connect(&fade->out, &thru->in);
        weakFade = fade;
        patch.Compile();
    }
    Assert(!weakFade.expired());
    patch.Process(Block(10));
    const float* faded = thru->in.GetData(0);
    for (int i = 0; i < 10; ++i)
        Assert(Near(faded[i], i * 0.001, 1e-4));
}

// An add node whose "sum" feeds its own "b" reads the previous run's buffer: k after k runs.
void testSgFeedback()
{
    SgPatch patch;
    auto one = Value(1.0f);
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&one->out, &add->a);
    SgNode::Connect(&add->sum, &add->b);
    patch.AddNode(add);
    patch.Compile();
    AssertEqual(add->sum.GetData(0)[0], 0.0f);
    for (int k = 1; k <= 5; ++k) {
        patch.Process(Block(1));
        AssertEqual(add->sum.GetData(0)[0], float(k));
    }
}

// A loop closed through a unit delay (read "out" -> add "b", constant 1 -> add "a", add "sum"
// -> write "in", write "after" -> read "before") runs sample by sample: the tap counts 1, 2, ...
void testSgReadWriteFeedback()
{
    SgPatch patch;
    auto one = Value(1.0f);
    auto add = std::make_shared<SgAddNode>();
    auto read = std::make_shared<SgReadNode>();
    auto write = std::make_shared<SgWriteNode>();
    PairUnitDelay(*read, *write);
    SgNode::Connect(&add->sum, &write->in);
    SgNode::Connect(&read->out, &add->b);
    SgNode::Connect(&one->out, &add->a);
    auto tap = TapOn(patch, add->sum);
    patch.Compile();
    patch.Process(Block(10));
    Assert(Drain(*tap) == (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The read node leads its group: what it depends on inside the loop is dropped.
    Assert(read->GetOrder() < add->GetOrder());
    Assert(add->GetOrder() < write->GetOrder());

    // Across chunk and block boundaries the delay stays exactly one frame.
    patch.Process(Block(300));
    const std::vector<float> values = Drain(*tap);
    AssertEqual(values.size(), size_t(300));
    AssertEqual(values[299], 310.0f);
}

// With no events pitch and gate are 0; note 69 at velocity 1 gives 440 Hz and gate 1.
void testSgKeyboardNode()
{
    SgPatch patch;
    auto keyboard = std::make_shared<SgKeyboardNode>();
    auto pitch = TapOn(patch, keyboard->pitch);
    auto gate = TapOn(patch, keyboard->gate);
    patch.Compile();
    Play(patch, 1, {});
    Assert(Drain(*pitch) == std::vector<float>{0.0f});
    Assert(Drain(*gate) == std::vector<float>{0.0f});
    Play(patch, 1, {NoteOn(69)});
    Assert(Drain(*pitch) == std::vector<float>{440.0f});
    Assert(Drain(*gate) == std::vector<float>{1.0f});
}

// A two-voice constant into an add node with a mono constant makes the add two-voiced; new
// values count from the next compile, and fewer voices shrink the counts again.
void testSgPolyMath()
{
    SgPatch patch;
    auto poly = PolyConstant({1.0f, 2.0f});
    auto one = Value(1.0f);
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&poly->out, &add->a);
    SgNode::Connect(&one->out, &add->b);
    auto tap = TapOn(patch, add->sum);
    patch.Compile();
    AssertEqual(add->GetVoiceCount(), 2);
    AssertEqual(tap->GetVoiceCount(), 2);
    patch.Process(Block(1));
    AssertEqual(add->sum.GetData(0)[0], 2.0f);
    AssertEqual(add->sum.GetData(1)[0], 3.0f);

    poly->_values = {2.0f, 3.0f};
    patch.Compile();
    patch.Process(Block(1));
    AssertEqual(add->sum.GetData(0)[0], 3.0f);
    AssertEqual(add->sum.GetData(1)[0], 4.0f);

    poly->_values = {5.0f};
    patch.Compile();
    AssertEqual(add->GetVoiceCount(), 1);
}

// A poly mix sums every voice of its source (1 + 2), gives 0 with nothing on "in", and reads
// both voices of a two-voice keyboard.
void testSgPolyMixNode()
{
    SgPatch patch;
    auto poly = PolyConstant({1.0f, 2.0f});
    auto mix = std::make_shared<SgPolyMixNode>();
    SgNode::Connect(&poly->out, &mix->in);
    auto unfed = std::make_shared<SgPolyMixNode>();
    auto keyboard = std::make_shared<SgKeyboardNode>();
    keyboard->_mode = 1;
    auto gates = std::make_shared<SgPolyMixNode>();
    SgNode::Connect(&keyboard->gate, &gates->in);
    auto mixTap = TapOn(patch, mix->out);
    auto unfedTap = TapOn(patch, unfed->out);
    auto gatesTap = TapOn(patch, gates->out);
    patch.Compile();
    Play(patch, 3, {NoteOn(60), NoteOn(64)});
    Assert(Drain(*mixTap) == std::vector<float>(3, 3.0f));
    Assert(Drain(*unfedTap) == std::vector<float>(3, 0.0f));
    Assert(Drain(*gatesTap) == std::vector<float>(3, 2.0f));
}

// A speaker adds "left" and "right" into the first two channels of the interleaved output;
// one with nothing connected adds nothing, and "left" alone reaches a one-channel output.
void testSgSpeakerNode()
{
    SgPatch patch;
    auto one = PolyConstant({1.0f});
    auto two = PolyConstant({2.0f});
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&one->out, &speaker->left);
    SgNode::Connect(&two->out, &speaker->right);
    patch.AddNode(speaker);
    patch.AddNode(std::make_shared<SgSpeakerNode>());
    patch.Compile();

    const struct {
        uint64_t channels;
        std::vector<float> expected;
    } cases[] = {{2, {1, 2}}, {1, {1}}, {3, {1, 2, 0}}};
    for (const auto& c : cases) {
        std::vector<float> output(c.channels, 9.0f);
        Play(patch, 1, {}, output.data(), c.channels);
        Assert(output == c.expected);
    }

    // Only "right" connected: "left" reads zeros.
    auto lone = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&two->out, &lone->right);
    patch.AddNode(lone);
    patch.Compile();
    std::vector<float> output(4);
    Play(patch, 2, {}, output.data(), 2);
    Assert(output == (std::vector<float>{1, 4, 1, 4}));
}

// A split node gives voice i of "in" on output i; its dump lists the node and its source.
void testSgSplitNode()
{
    SgPatch patch;
    auto split = std::make_shared<SgSplitNode>(4);
    auto poly = PolyConstant({0, 1, 2, 3});
    SgNode::Connect(&poly->out, &split->in);
    std::vector<std::shared_ptr<SgTapNode>> parts;
    for (auto& output : split->outputs)
        parts.push_back(TapOn(patch, *output));
    patch.Compile();
    patch.Process(Block(2));
    for (size_t i = 0; i < parts.size(); ++i)
        Assert(Drain(*parts[i]) == std::vector<float>(2, float(i)));

    const Dump dump = PrintDotOf(patch);
    AssertEqual(dump.records.size(), size_t(6)); // four taps, the split and the constant
    AssertEqual(dump.edges.size(), size_t(5));
}

// A tap fed a constant 42 holds the block's 256 values; reading its queue empties it.
void testSgTapNode()
{
    SgPatch patch;
    auto constant = PolyConstant({42.0f});
    auto tap = TapOn(patch, constant->out);
    patch.Compile();
    patch.Process(Block(256, 44100));
    Assert(Drain(*tap) == std::vector<float>(256, 42.0f));
    AssertEqual(Drain(*tap).size(), size_t(0));
}

// A value node shows the first sample of the last run; 0 before any compile, and 0 again
// once a compile finds it unconnected.
void testSgValueNode()
{
    SgPatch patch;
    auto constant = PolyConstant({42.0f});
    auto value = std::make_shared<SgValueNode>();
    SgNode::Connect(&constant->out, &value->in);
    patch.AddNode(value);
    AssertEqual(value->GetValue(0), 0.0f); // never compiled
    AssertEqual(value->GetValue(5), 0.0f);
    patch.Compile();
    AssertEqual(value->GetValue(1), 0.0f); // a voice the node does not carry
    patch.Process(Block(1));
    AssertEqual(value->GetValue(0), 42.0f);

    SgNode::Connect(nullptr, &value->in);
    AssertEqual(value->GetValue(0), 42.0f); // until the next compile
    patch.Compile();
    AssertEqual(value->GetValue(0), 0.0f);
    patch.Process(Block(1));
    AssertEqual(value->GetValue(0), 0.0f);
}

// The spline passes through its points, holds its ends, loses erased points, and a constant
// overrides the points everywhere.
void testSpline()
{
    SgSpline spline;
    AssertEqual(SplineAt(spline, 0.0f), 0.0f); // no points
    AssertEqual(SplineAt(spline, 3.0f), 0.0f);
    spline.Insert(0.0f, 0.0f);
    AssertEqual(SplineAt(spline, 0.0f), 0.0f);
    spline.Insert(1.0f, 2.0f);
    AssertEqual(SplineAt(spline, 1.0f), 2.0f);
    spline.Insert(0.5f, 3.0f);
    Assert(Near(SplineAt(spline, 0.5f), 3.0, 1e-4));
    AssertEqual(SplineAt(spline, -5.0f), 0.0f);
    AssertEqual(SplineAt(spline, 7.0f), 2.0f);

    spline.EraseRange(0.25f, 0.75f);
    Assert(Near(SplineAt(spline, 0.5f), 1.0, 1e-6)); // a straight line between what is left
    AssertEqual(SplineAt(spline, 0.0f), 0.0f);
    AssertEqual(SplineAt(spline, 1.0f), 2.0f);

    spline.SetConstant(7.0f);
    for (const float x : {0.0f, 1.0f, 42.0f})
        AssertEqual(SplineAt(spline, x), 7.0f);
}
