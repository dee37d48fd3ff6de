/*
 * Tests for the mixing and voice-routing nodes: voice counts after compile, the mixer and
 * crossfade formulas, poly-mix order, per-frame selection in mux and demux, stereo and quad voice
 * order, recompiling poly constants, and independence from block length. Interleave builds stereo
 * input that a mic node feeds into each patch. EventFreePatch wires every kind that reads no
 * events into one graph. Its Render plays that graph in blocks of the given sizes and returns the
 * speaker output followed by every voice of every tap, so two renders can be compared whole.
 */
#include "KindTestKit.h"

#include "audio2/SgIoNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace KindTest;

namespace {

// A stereo input whose left channel is `left` and right channel `right`, frame by frame.
std::vector<float> Interleave(const std::vector<float>& left, const std::vector<float>& right)
{
    // right must be at least as long as left. For example, ({1, 2}, {3, 4}) gives {1, 3, 2, 4}.
    std::vector<float> both;
    for (size_t i = 0; i < left.size(); ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    return both;
}

} // namespace

TEST(SgMixNodes, VoiceCountsFollowTheirRules)
{
    // A 16-voice source feeds the first input of every node below.
    auto sixteen = Constant(std::vector<float>(16, 1.0f));
    struct Case {
        const char* name;
        std::shared_ptr<SgNode> node;
        int expected;
    };
    // Mixer, crossfade, mux and demux take the 16 voices of their source. Combine of n gives n
    // voices, mono to quad gives 4 and mono to stereo gives 2. Split, quad to mono, stereo to mono
    // and poly mix give 1 whatever they read.
    const std::vector<Case> cases{
        {"mixer", std::make_shared<SgMixer4x1Node>(), 16},
        {"crossfade", std::make_shared<SgLegacyCrossfadeNode>(), 16},
        {"mux", std::make_shared<SgMux8Node>(), 16},
        {"demux", std::make_shared<SgDemux8Node>(), 16},
        {"combine of 5", std::make_shared<SgCombineNode>(5), 5},
        {"mono to quad", std::make_shared<SgMonoToQuadNode>(), 4},
        {"mono to stereo", std::make_shared<SgMonoToStereoNode>(), 2},
        {"split", std::make_shared<SgSplitNode>(2), 1},
        {"quad to mono", std::make_shared<SgQuadToMonoNode>(), 1},
        {"stereo to mono", std::make_shared<SgStereoToMonoNode>(), 1},
        {"poly mix", std::make_shared<SgPolyMixNode>(), 1},
    };
    SgPatch patch;
    for (const Case& c : cases) {
        // Only the first listed input of each node is connected.
        SgNode::Connect(&sixteen->out, c.node->GetInputs().front());
        patch.AddNode(c.node);
    }
    auto lonely = std::make_shared<SgMixer4x1Node>(); // nothing connected: one voice, reading zeros
    auto lonelyTap = TapOn(patch, lonely->out);
    patch.Compile();
    for (const Case& c : cases)
        EXPECT_EQ(c.node->GetVoiceCount(), c.expected) << c.name;
    EXPECT_EQ(lonely->GetVoiceCount(), 1);
    Play(patch, 4);
    EXPECT_EQ(Drain(*lonelyTap), std::vector<float>(4, 0.0f));
}

TEST(SgMixNodes, MixerAndCrossfadeFollowTheirFormulas)
{
    struct Case {
        float a, b, c, d;
        float mix;  // in1 + in2 + in3 + in4 (a, b, c, d), left to right in float
        float fade; // c * b + (1 - c) * a
    };
    // In the last row the fade is -1e8 * 1e8 + (1 + 1e8) * 1, and adding 1e8 to -1e16 rounds back
    // to -1e16 in float.
    const std::vector<Case> cases{
        {0, 0, 0, 0, 0, 0},
        {1, 2, 3, 4, 10, 4},                   // c = 3: 3b - 2a
        {2, 6, 0, 0, 8, 2},                    // c = 0 gives a
        {2, 6, 1, 0, 9, 6},                    // c = 1 gives b
        {2, 6, 2, 0, 10, 10},                  // c = 2 gives 2b - a
        {2, 6, 0.25f, 0, 8.25f, 3},            // a quarter of the way
        {2, 6, -1, 0.5f, 7.5f, -2},            // no clamp below 0
        {1, 1e8f, -1e8f, 1, 1, -1e16f},        // 1 + 1e8 rounds to 1e8 before -1e8 comes in
    };
    for (const Case& c : cases) {
        SgPatch patch;
        // cc feeds both the mixer's in3 and the fade's c, so each row checks both nodes in one
        // run, while d reaches only the mixer.
        auto a = Constant({c.a}), b = Constant({c.b}), cc = Constant({c.c}), d = Constant({c.d});
        auto mixer = std::make_shared<SgMixer4x1Node>();
        SgNode::Connect(&a->out, &mixer->in1);
        SgNode::Connect(&b->out, &mixer->in2);
        SgNode::Connect(&cc->out, &mixer->in3);
        SgNode::Connect(&d->out, &mixer->in4);
        auto fade = std::make_shared<SgLegacyCrossfadeNode>();
        SgNode::Connect(&a->out, &fade->a);
        SgNode::Connect(&b->out, &fade->b);
        SgNode::Connect(&cc->out, &fade->c);
        auto mixTap = TapOn(patch, mixer->out);
        auto fadeTap = TapOn(patch, fade->result);
        patch.Compile();
        Play(patch, 3);
        // The row's inputs serve as the failure label.
        const std::string name = testing::PrintToString(std::vector<float>{c.a, c.b, c.c, c.d});
        EXPECT_EQ(Drain(*mixTap), std::vector<float>(3, c.mix)) << name;
        EXPECT_EQ(Drain(*fadeTap), std::vector<float>(3, c.fade)) << name;
    }
}

// The poly mix adds its voices to 0 in voice order, on every frame of runs long and short:
// 1 + 1e8 rounds to 1e8 before -1e8 comes in.
TEST(SgMixNodes, PolyMixAddsItsVoicesInOrder)
{
    // The expected value is summed in the same float order as the node: 1 + 1e8 gives 1e8, minus
    // 1e8 gives 0, then 0.5 + 3 - 0.25 gives 3.25.
    const std::vector<float> values{1, 1e8f, -1e8f, 0.5f, 3, -0.25f};
    float expected = 0;
    for (float v : values)
        expected += v;
    ASSERT_EQ(expected, 3.25f);
    SgPatch patch;
    auto voices = Constant(values);
    auto mix = std::make_shared<SgPolyMixNode>();
    SgNode::Connect(&voices->out, &mix->in);
    auto tap = TapOn(patch, mix->out);
    patch.Compile();
    // 37 + 1 + 16 = 54 frames accumulate in the tap across the three runs.
    for (uint64_t frames : {37, 1, 16})
        Play(patch, frames);
    EXPECT_EQ(Drain(*tap), std::vector<float>(54, expected));
}

// Only in2 is connected, and the others read zeros: 0 + 2.5 + 0 + 0.
TEST(SgMixNodes, MixerWithOneInputPassesItOn)
{
    SgPatch patch;
    auto two = Constant({2.5f});
    auto mixer = std::make_shared<SgMixer4x1Node>();
    SgNode::Connect(&two->out, &mixer->in2);
    auto tap = TapOn(patch, mixer->out);
    patch.Compile();
    Play(patch, 5);
    EXPECT_EQ(Drain(*tap), std::vector<float>(5, 2.5f));
}

// The selector changes every frame (it comes from the input's left channel), so one run shows
// every case, and the demux shows each output holding "in" only at the frames that picked it.
TEST(SgMixNodes, SelectorPicksPerFrameAndAnyFloatIsSafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sel;
        int pick; // 0 for "in1"/"out1"
    };
    // The picks match the floor of the selector taken modulo 8. For example, -0.5 floors to -1 and
    // wraps to 7, 15.2 gives 15 and wraps to 7, and -7.25 floors to -8 and gives 0. NaN, the
    // infinities and values outside the int range all give 0, and 2147483520 gives 0 because it is
    // a multiple of 8.
    const std::vector<Case> cases{
        {0, 0},       {0.99f, 0},    {7.5f, 7},    {8, 0},      {-0.5f, 7}, {nan, 0},   {inf, 0},
        {-inf, 0},    {3e9f, 0},     {-3e9f, 0},   {1e30f, 0},  {-1e30f, 0}, {3.7f, 3}, {-9, 7},
        {15.2f, 7},   {-8, 0},       {1, 1},       {-2147483648.0f, 0}, {2147483520.0f, 0}, {2147483648.0f, 0},
        {-7.25f, 0},  {6, 6},
    };
    std::vector<float> sel, in;
    for (size_t i = 0; i < cases.size(); ++i) {
        sel.push_back(cases[i].sel);
        // in is 100 + i, so every frame's passed value is distinct.
        in.push_back(100.0f + float(i));
    }
    // The left channel carries the selectors and the right carries in, one case per frame.
    const std::vector<float> input = Interleave(sel, in);

    SgPatch patch;
    auto mic = std::make_shared<SgMicNode>();
    auto mux = std::make_shared<SgMux8Node>();
    auto demux = std::make_shared<SgDemux8Node>();
    SgNode::Connect(&mic->left, &mux->sel);
    SgNode::Connect(&mic->left, &demux->sel);
    SgNode::Connect(&mic->right, &demux->in);
    std::vector<std::shared_ptr<SgPolyConstantNode>> constants;
    for (int k = 0; k < 8; ++k) {
        constants.push_back(Constant({float(k + 1)}));
        // Input 0 is taken to be sel, so in1 to in8 get the constants 1 to 8 and the mux output
        // equals the pick plus 1.
        SgNode::Connect(&constants.back()->out, mux->GetInputs()[size_t(k) + 1]);
    }
    auto muxTap = TapOn(patch, mux->out);
    std::vector<std::shared_ptr<SgTapNode>> demuxTaps;
    for (SgNode::Output* output : demux->GetOutputs())
        demuxTaps.push_back(TapOn(patch, *output));
    patch.Compile();
    // One frame per case, 22 in all, from two input channels.
    Play(patch, cases.size(), {}, input.data(), 2);

    const std::vector<float> muxed = Drain(*muxTap);
    ASSERT_EQ(muxed.size(), cases.size());
    std::vector<std::vector<float>> demuxed;
    for (auto& tap : demuxTaps)
        demuxed.push_back(Drain(*tap));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(muxed[i], float(cases[i].pick + 1)) << "selector " << cases[i].sel;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(demuxed[size_t(k)][i], k == cases[i].pick ? in[i] : 0.0f) << "selector " << cases[i].sel << " out" << k + 1;
    }
}

TEST(SgMixNodes, StereoAndQuadVoiceOrder)
{
    SgPatch patch;
    auto one = Constant({1}), two = Constant({2}), three = Constant({3}), four = Constant({4});
    auto toStereo = std::make_shared<SgMonoToStereoNode>();
    SgNode::Connect(&one->out, &toStereo->left);
    SgNode::Connect(&two->out, &toStereo->right);
    auto stereoTap = TapOn(patch, toStereo->out);
    auto fromStereo = std::make_shared<SgStereoToMonoNode>();
    SgNode::Connect(&toStereo->out, &fromStereo->in);
    auto leftTap = TapOn(patch, fromStereo->left);
    auto rightTap = TapOn(patch, fromStereo->right);

    auto toQuad = std::make_shared<SgMonoToQuadNode>();
    SgNode::Connect(&one->out, &toQuad->in1);
    SgNode::Connect(&two->out, &toQuad->in2);
    SgNode::Connect(&three->out, &toQuad->in3);
    SgNode::Connect(&four->out, &toQuad->in4);
    auto quadTap = TapOn(patch, toQuad->out);
    auto fromQuad = std::make_shared<SgQuadToMonoNode>();
    SgNode::Connect(&toQuad->out, &fromQuad->in);
    auto fromMono = std::make_shared<SgQuadToMonoNode>(); // a one-voice source reaches all four
    SgNode::Connect(&three->out, &fromMono->in);
    std::vector<std::shared_ptr<SgTapNode>> quadParts, monoParts;
    for (SgNode::Output* output : fromQuad->GetOutputs())
        quadParts.push_back(TapOn(patch, *output));
    for (SgNode::Output* output : fromMono->GetOutputs())
        monoParts.push_back(TapOn(patch, *output));
    patch.Compile();
    Play(patch, 1);

    // Voice 0 carries "right": the chain of both exchanges left and right.
    EXPECT_EQ(Drain(*stereoTap, 0), std::vector<float>{2});
    EXPECT_EQ(Drain(*stereoTap, 1), std::vector<float>{1});
    EXPECT_EQ(Drain(*leftTap), std::vector<float>{2});
    EXPECT_EQ(Drain(*rightTap), std::vector<float>{1});
    for (int k = 0; k < 4; ++k) {
        // Quad voice k carries in(k+1), and quad to mono returns it on out(k+1).
        EXPECT_EQ(Drain(*quadTap, k), std::vector<float>{float(k + 1)}) << "voice " << k;
        EXPECT_EQ(Drain(*quadParts[size_t(k)]), std::vector<float>{float(k + 1)}) << "out" << k + 1;
        EXPECT_EQ(Drain(*monoParts[size_t(k)]), std::vector<float>{3}) << "out" << k + 1;
    }
}

TEST(SgMixNodes, PolyConstantValuesCountFromTheNextCompile)
{
    SgPatch patch;
    auto poly = Constant({5, 6, 7});
    auto mixer = std::make_shared<SgMixer4x1Node>();
    SgNode::Connect(&poly->out, &mixer->in1);
    auto tap = TapOn(patch, mixer->out);
    patch.Compile();
    EXPECT_EQ(mixer->GetVoiceCount(), 3);
    Play(patch, 1);
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(Drain(*tap, v), std::vector<float>{float(5 + v)});

    // Editing the values leaves the compiled program alone until the next Compile.
    poly->_values = {8, 9};
    Play(patch, 1); // still the old program
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(Drain(*tap, v), std::vector<float>{float(5 + v)});
    patch.Compile();
    // The mixer's voice count follows the two values, and voice 2 then drains nothing.
    EXPECT_EQ(mixer->GetVoiceCount(), 2);
    Play(patch, 1);
    EXPECT_EQ(Drain(*tap, 0), std::vector<float>{8});
    EXPECT_EQ(Drain(*tap, 1), std::vector<float>{9});
    EXPECT_TRUE(Drain(*tap, 2).empty());

    // No values: no voices, nothing compiled, and readers read zeros.
    auto empty = Constant({});
    auto reader = std::make_shared<SgMixer4x1Node>();
    SgNode::Connect(&empty->out, &reader->in1);
    auto readerTap = TapOn(patch, reader->out);
    patch.Compile();
    EXPECT_EQ(empty->GetVoiceCount(), 0);
    Play(patch, 2);
    EXPECT_EQ(Drain(*readerTap), std::vector<float>(2, 0.0f));
}

namespace {

// Every kind that reads no events, wired into one patch fed by a stereo input; taps on the
// outputs and a speaker collect what it makes.
struct EventFreePatch {
    // patch, taps and nodes are the graph, the taps read back by Render, and the nodes the patch
    // is built from.
    SgPatch patch;
    std::vector<std::shared_ptr<SgTapNode>> taps;
    // Holds every node built here. SgNodeTests shows that a destroyed source reads as unconnected,
    // so the graph depends on these owners staying alive.
    std::vector<std::shared_ptr<SgNode>> nodes;

    // Builds a node, records it in nodes and returns it typed.
    template <typename Node, typename... Args>
    std::shared_ptr<Node> Make(Args&&... args)
    {
        auto node = std::make_shared<Node>(std::forward<Args>(args)...);
        nodes.push_back(node);
        return node;
    }

    EventFreePatch()
    {
        auto mic = Make<SgMicNode>();
        auto quarter = Constant({0.25f});
        auto mixer = Make<SgMixer4x1Node>();
        SgNode::Connect(&mic->left, &mixer->in1);
        SgNode::Connect(&mic->right, &mixer->in2);
        SgNode::Connect(&quarter->out, &mixer->in3);
        auto fade = Make<SgLegacyCrossfadeNode>();
        SgNode::Connect(&mic->right, &fade->a);
        SgNode::Connect(&mixer->out, &fade->b);
        SgNode::Connect(&mic->left, &fade->c);
        auto mux = Make<SgMux8Node>();
        SgNode::Connect(&mic->left, &mux->sel);
        SgNode::Connect(&mic->right, &mux->in1);
        SgNode::Connect(&mixer->out, &mux->in2);
        SgNode::Connect(&fade->result, &mux->in3);
        SgNode::Connect(&quarter->out, &mux->in8);
        auto demux = Make<SgDemux8Node>();
        SgNode::Connect(&mic->left, &demux->sel);
        SgNode::Connect(&fade->result, &demux->in);
        auto combine = Make<SgCombineNode>(3);
        SgNode::Connect(&demux->out1, combine->inputs[0].get());
        SgNode::Connect(&demux->out4, combine->inputs[1].get());
        SgNode::Connect(&mux->out, combine->inputs[2].get());
        auto poly = Constant({-1, 1, 0.5f});
        auto scaled = Make<SgLegacyCrossfadeNode>(); // 3 voices, one value per voice
        SgNode::Connect(&combine->out, &scaled->a);
        SgNode::Connect(&poly->out, &scaled->c);
        auto polyMix = Make<SgPolyMixNode>();
        SgNode::Connect(&scaled->result, &polyMix->in);
        // The split takes the three voices of scaled, and outputs 1 and 2 feed the stereo and quad
        // stages.
        auto split = Make<SgSplitNode>(3);
        SgNode::Connect(&scaled->result, &split->in);
        auto toQuad = Make<SgMonoToQuadNode>();
        SgNode::Connect(&mic->left, &toQuad->in1);
        SgNode::Connect(&mux->out, &toQuad->in2);
        SgNode::Connect(split->outputs[2].get(), &toQuad->in4);
        auto fromQuad = Make<SgQuadToMonoNode>();
        SgNode::Connect(&toQuad->out, &fromQuad->in);
        auto toStereo = Make<SgMonoToStereoNode>();
        SgNode::Connect(&polyMix->out, &toStereo->left);
        SgNode::Connect(split->outputs[1].get(), &toStereo->right);
        auto fromStereo = Make<SgStereoToMonoNode>();
        SgNode::Connect(&toStereo->out, &fromStereo->in);
        auto speaker = Make<SgSpeakerNode>();
        SgNode::Connect(&fromStereo->left, &speaker->left);
        SgNode::Connect(&fromQuad->out3, &speaker->right);
        patch.AddNode(speaker);

        // Taps cover each kind's output, including demux outputs that the speaker never reaches.
        for (SgNode::Output* output : {&mixer->out, &fade->result, &mux->out, &demux->out1, &demux->out2,
                                       &demux->out8, &combine->out, &polyMix->out, split->outputs[0].get(),
                                       &toQuad->out, &fromQuad->out1, &fromQuad->out4, &fromStereo->right})
            taps.push_back(TapOn(patch, *output));
        // quarter and poly come from Constant rather than Make, so they are recorded here by hand.
        nodes.insert(nodes.end(), {quarter, poly});
        patch.Compile();
    }

    // Everything the patch makes over `input`, rendered in blocks of the given sizes in turn.
    std::vector<std::vector<float>> Render(const std::vector<float>& input, const std::vector<uint64_t>& sizes)
    {
        // The block sizes repeat in turn, and the last block is cut to what is left. For 1024
        // frames with {600}, that plays 600 then 424.
        const uint64_t total = input.size() / 2;
        std::vector<float> output(total * 2);
        for (uint64_t done = 0, k = 0; done < total; ++k) {
            const uint64_t frames = std::min(sizes[k % sizes.size()], total - done);
            // Input and output pointers advance by two floats per frame done, because both are
            // stereo.
            Play(patch, frames, {}, input.data() + done * 2, 2, output.data() + done * 2, 2);
            done += frames;
        }
        // Entry 0 is the speaker output, followed by each tap's voices in tap order.
        std::vector<std::vector<float>> made{output};
        for (auto& tap : taps)
            for (int v = 0; v < tap->GetVoiceCount(); ++v)
                made.push_back(Drain(*tap, v));
        return made;
    }
};

} // namespace

TEST(SgMixNodes, BlockSizeChangesNothing)
{
    std::vector<float> left, right;
    for (int i = 0; i < 1024; ++i) {
        // Left spans -0.5 to 8.5, so it drives the selectors across 0..7 and past both ends. Right
        // is a ramp from -0.5 in steps of 0.01 that repeats every 97 frames.
        left.push_back(4.0f + 4.5f * float(std::sin(0.05 * i)));
        right.push_back(float(i % 97) * 0.01f - 0.5f);
    }
    const std::vector<float> input = Interleave(left, right);
    // The reference is one 1024-frame block, and its output holds 2048 floats for two channels.
    const auto reference = EventFreePatch().Render(input, {1024});
    ASSERT_EQ(reference.front().size(), 2048u);
    for (const auto& made : reference)
        ASSERT_FALSE(made.empty());

    // The sizes sit around 256 at 255, 256 and 257, and the last split mixes every size.
    const std::vector<std::vector<uint64_t>> splits{{1}, {88}, {255}, {256}, {257}, {600}, {1, 88, 255, 256, 257, 600}};
    for (const auto& sizes : splits)
        EXPECT_EQ(EventFreePatch().Render(input, sizes), reference) << testing::PrintToString(sizes);
}
