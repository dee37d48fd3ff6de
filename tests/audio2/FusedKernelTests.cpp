// Records of a loop that runs sample by sample step through one-frame forms of their kernels,
// and chains of arithmetic nodes (on settled constants, or inside such a loop on anything made
// before them) run as one record. All must give the
// very bits of the records they stand for: each patch is played twice, once as compiled and
// once with the portable kernels forced (block loops everywhere, nothing fused), over odd
// block splits, across jumps and glides of constants and across recompiles that regroup the
// records mid-stream.

#include "FeedbackLoop.h"
#include "KindTestKit.h"

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgFrameOps.h"
#include "audio2/SgKernelChoice.h"
#include "audio2/SgProgram.h"
#include "audio2/SgThruNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace KindTest;

// Compiles choose the portable kernels while it lives, or the new paths (whatever the
// environment says) when `portable` is false.
class KernelChoice {
public:
    explicit KernelChoice(bool portable)
        : _before(SgForcePortableKernels(portable))
    {
    }
    ~KernelChoice() { SgForcePortableKernels(_before); }

private:
    bool _before;
};

// Everything a patch let its taps hear, tap by tap and voice by voice, and where every node
// stood in the last program.
struct Heard {
    std::vector<std::vector<float>> samples;
    std::vector<std::pair<int, uint64_t>> stamps;
};

// A patch under test: its taps, every node it made, and a way to play it.
struct Rig {
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> nodes;
    std::vector<std::pair<std::shared_ptr<SgTapNode>, int>> taps; // tap, voices
    Heard heard;

    template <typename Kind>
    std::shared_ptr<Kind> Add(std::shared_ptr<Kind> node)
    {
        nodes.push_back(node);
        return node;
    }
    template <typename Kind>
    std::shared_ptr<Kind> Make()
    {
        return Add(std::make_shared<Kind>());
    }
    std::shared_ptr<SgConstantNode> Constant(float value) { return Add(Value(value)); }

    void Listen(SgNode::Output& output, int voices = 1)
    {
        taps.emplace_back(TapOn(patch, output), voices);
        heard.samples.resize(heard.samples.size() + size_t(voices));
    }

    void Drain()
    {
        size_t k = 0;
        for (auto& [tap, voices] : taps)
            for (int v = 0; v < voices; ++v)
                tap->Read(v, heard.samples[k++]);
    }

    void PlaySplits()
    {
        for (uint64_t frames : {1, 255, 256, 257, 600, 1024}) {
            Play(patch, frames);
            Drain();
        }
    }

    void Stamp()
    {
        for (const std::shared_ptr<SgNode>& node : nodes)
            heard.stamps.emplace_back(node->GetOrder(), node->GetGeneration());
    }
};

void ExpectSameBits(const Heard& fresh, const Heard& portable)
{
    EXPECT_EQ(fresh.stamps, portable.stamps) << "nodes stamped differently";
    ASSERT_EQ(fresh.samples.size(), portable.samples.size());
    for (size_t k = 0; k < portable.samples.size(); ++k) {
        const std::vector<float>& a = fresh.samples[k];
        const std::vector<float>& b = portable.samples[k];
        ASSERT_EQ(a.size(), b.size()) << "tap voice " << k;
        ASSERT_GT(b.size(), 0u);
        for (size_t i = 0; i < b.size(); ++i)
            ASSERT_TRUE(std::bit_cast<uint32_t>(a[i]) == std::bit_cast<uint32_t>(b[i]) ||
                        (std::isnan(a[i]) && std::isnan(b[i])))
                << "tap voice " << k << ", frame " << i << ": " << a[i] << " vs " << b[i];
    }
}

// Plays `script` on a rig built by `build`, once with the new kernels and once with the
// portable ones, and compares what both heard.
void ExpectSameAsPortable(const std::function<void(Rig&)>& build, const std::function<void(Rig&)>& script)
{
    Heard heard[2];
    for (bool portable : {false, true}) {
        KernelChoice choice(portable);
        Rig rig;
        build(rig);
        script(rig);
        heard[portable] = std::move(rig.heard);
    }
    ExpectSameBits(heard[0], heard[1]);
}

// Three voices of noise (at levels 1, -0.5 and 0.25) into the resonator of the feedback
// benchmark; beside it a second loop through a
// unit delay and a run of kinds: a chain on constants (x 0.9, + 0.01, 0.5 -, / 3), sine,
// clamp, soft clip, the mapper's curve and the resonator's output added back in. With the
// second loop's wire cut, its chain runs block by block and is fused.
struct LoopPatch {
    std::shared_ptr<SgRandomNode> noise;
    std::unique_ptr<Feedback::Resonator> resonator;
    Feedback::UnitDelay delay;
    std::shared_ptr<SgAddNode> back;

    explicit LoopPatch(Rig& rig)
    {
        const double r = 0.9, w = 2.0 * std::numbers::pi * 440.0 / double(rate);
        noise = rig.Make<SgRandomNode>();
        auto spread = rig.Add(Constant({1.0f, -0.5f, 0.25f}));
        auto x = rig.Make<SgMultNode>();
        SgNode::Connect(&noise->out, &x->a);
        SgNode::Connect(&spread->out, &x->b);
        resonator = std::make_unique<Feedback::Resonator>(x->product, float(2.0 * r * std::cos(w)), float(r * r));
        Feedback::Resonator& res = *resonator;
        for (const std::shared_ptr<SgNode>& node :
             std::initializer_list<std::shared_ptr<SgNode>>{res.first.read, res.first.write, res.second.read,
                                                            res.second.write, res.a1, res.a2, res.m1, res.m2, res.sub,
                                                            res.add, delay.read, delay.write})
            rig.Add(node);

        auto scale = rig.Make<SgMultNode>();
        SgNode::Connect(&delay.read->out, &scale->a);
        SgNode::Connect(&rig.Constant(0.9f)->out, &scale->b);
        auto lift = rig.Make<SgAddNode>();
        SgNode::Connect(&scale->product, &lift->a);
        SgNode::Connect(&rig.Constant(0.01f)->out, &lift->b);
        auto flip = rig.Make<SgSubNode>();
        SgNode::Connect(&rig.Constant(0.5f)->out, &flip->a);
        SgNode::Connect(&lift->sum, &flip->b);
        auto third = rig.Make<SgDivNode>();
        SgNode::Connect(&flip->difference, &third->a);
        SgNode::Connect(&rig.Constant(3.0f)->out, &third->b);
        auto sine = rig.Make<SgSinNode>();
        SgNode::Connect(&third->quotient, &sine->theta);
        auto clamp = rig.Make<SgRangeNode>();
        SgNode::Connect(&sine->out, &clamp->input);
        SgNode::Connect(&rig.Constant(-0.4f)->out, &clamp->min);
        SgNode::Connect(&rig.Constant(0.4f)->out, &clamp->max);
        auto clip = rig.Make<SgDistortionNode>();
        SgNode::Connect(&clamp->output, &clip->in);
        auto curve = rig.Make<SgBezierNode>();
        curve->_y0 = -0.2f;
        curve->_control = 0.3f;
        curve->_y1 = 0.7f;
        SgNode::Connect(&clip->out, &curve->in);
        back = rig.Make<SgAddNode>();
        SgNode::Connect(&curve->out, &back->a);
        SgNode::Connect(&res.Out(), &back->b);

        rig.Listen(res.Out(), 3);
        rig.Listen(lift->sum, 3);
        rig.Listen(third->quotient, 3);
        rig.Listen(back->sum, 3);
        rig.patch.AddNode(delay.write);
    }

    void SetFeedback(Rig& rig, bool on)
    {
        SgNode::Connect(on ? &back->sum : nullptr, &delay.write->in);
        rig.patch.Compile();
        rig.Stamp();
    }
};

TEST(FrameKernels, LoopsMatchTheBlockLoopsAcrossSplitsAndRegrouping)
{
    std::unique_ptr<LoopPatch> loops[2];
    int made = 0;
    ExpectSameAsPortable([&](Rig& rig) { loops[made++] = std::make_unique<LoopPatch>(rig); },
                         [&](Rig& rig) {
                             LoopPatch& loop = *loops[made - 1];
                             loop.SetFeedback(rig, true);
                             rig.PlaySplits();
                             loop.SetFeedback(rig, false); // the second loop's chain now runs block-wise
                             rig.PlaySplits();
                             loop.SetFeedback(rig, true);
                             rig.PlaySplits();
                         });
}

// The resonator run sample by sample against the recursion computed here in float, in the
// records' order of operations, from the noise node's generator (voice 0 takes it at level 1).
TEST(FrameKernels, ResonatorFollowsItsRecursion)
{
    KernelChoice choice(false);
    Rig rig;
    LoopPatch loop(rig);
    loop.SetFeedback(rig, true);
    rig.PlaySplits();
    const std::vector<float>& y = rig.heard.samples[0];
    ASSERT_EQ(y.size(), 2393u);

    const float a1 = loop.resonator->a1->out.GetData(0)[0], a2 = loop.resonator->a2->out.GetData(0)[0];
    uint32_t seed = 0;
    float y1 = 0, y2 = 0;
    for (size_t n = 0; n < y.size(); ++n) {
        seed = (seed * 1103515245u + 12345u) & 0x7fffffffu;
        const float x = float(int32_t(seed)) * 0x1p-31f;
        const float next = x + (y1 * a1 - y2 * a2);
        ASSERT_EQ(std::bit_cast<uint32_t>(y[n]), std::bit_cast<uint32_t>(next)) << "frame " << n;
        y2 = y1;
        y1 = next;
    }
}

// Three voices of noise through two chains on constants, one branching off the middle of the
// other, with every operation on both sides, a divisor of 0, thru nodes on the way and taps
// on nodes inside the chains.
struct ChainPatch {
    struct Link {
        SgNode* node;
        SgNode::Input* constantSide;
        std::shared_ptr<SgConstantNode> constant;
    };
    std::vector<Link> links;
    std::shared_ptr<SgRandomNode> noise;

    // A node of `Kind` taking the chain on "b" (else "a") and constant c on the other input.
    template <typename Kind>
    SgNode::Output& Chain(Rig& rig, SgNode::Output& chain, float c, bool chainOnB, bool thru = false)
    {
        auto node = rig.Make<Kind>();
        auto constant = rig.Constant(c);
        SgNode::Output* source = &constant->out;
        if (thru) {
            auto through = rig.Make<SgThruNode>();
            SgNode::Connect(source, &through->in);
            source = &through->out;
        }
        SgNode::Connect(&chain, chainOnB ? &node->b : &node->a);
        SgNode::Connect(source, chainOnB ? &node->a : &node->b);
        links.push_back({node.get(), chainOnB ? &node->a : &node->b, constant});
        return *node->GetOutputs()[0];
    }

    explicit ChainPatch(Rig& rig)
    {
        noise = rig.Make<SgRandomNode>();
        auto spread = rig.Add(Constant({-0.5f, 0.25f, 2.0f}));
        auto source = rig.Make<SgMultNode>();
        SgNode::Connect(&noise->out, &source->a);
        SgNode::Connect(&spread->out, &source->b);

        SgNode::Output* x = &source->product;
        x = &Chain<SgMultNode>(rig, *x, 0.999f, false);
        x = &Chain<SgAddNode>(rig, *x, 0.0005f, true, true);
        x = &Chain<SgSubNode>(rig, *x, 0.125f, false);
        rig.Listen(*x, 3);
        auto through = rig.Make<SgThruNode>();
        SgNode::Connect(x, &through->in);
        x = &Chain<SgSubNode>(rig, through->out, 1.5f, true);
        x = &Chain<SgDivNode>(rig, *x, 2.0f, false);
        SgNode::Output* middle = x;
        x = &Chain<SgDivNode>(rig, *x, 0.75f, true);
        x = &Chain<SgMultNode>(rig, *x, 1.0f / 3.0f, true);
        x = &Chain<SgDivNode>(rig, *x, 0.0f, false); // quotient 0
        x = &Chain<SgAddNode>(rig, *x, 0.3f, false);
        rig.Listen(*x, 3);

        SgNode::Output* y = &Chain<SgMultNode>(rig, *middle, -0.5f, false);
        y = &Chain<SgAddNode>(rig, *y, 0.0625f, false);
        rig.Listen(*y, 3);
    }
};

TEST(FusedChains, MatchTheNodesOwnRecordsAcrossSplitsJumpsGlidesAndRegrouping)
{
    std::unique_ptr<ChainPatch> chains[2];
    int made = 0;
    ExpectSameAsPortable([&](Rig& rig) { chains[made++] = std::make_unique<ChainPatch>(rig); },
                         [&](Rig& rig) {
                             ChainPatch& chain = *chains[made - 1];
                             auto compile = [&] {
                                 rig.patch.Compile();
                                 rig.Stamp();
                             };
                             compile();
                             rig.PlaySplits();
                             // A jump mid-chain lands at the next run, its node's chain split around it.
                             chain.links[3].constant->SetValue(-2.5f);
                             compile();
                             rig.PlaySplits();
                             // A glide, then fused again once it has settled.
                             chain.links[1].constant->SetTarget(0.25f);
                             compile();
                             for (int i = 0; i < 3; ++i)
                                 rig.PlaySplits();
                             compile();
                             rig.PlaySplits();
                             // Noise wired into the middle splits the chain there, then the
                             // constant comes back and joins it again.
                             SgNode::Connect(&chain.noise->out, chain.links[5].constantSide);
                             compile();
                             rig.PlaySplits();
                             SgNode::Connect(&chain.links[5].constant->out, chain.links[5].constantSide);
                             compile();
                             rig.PlaySplits();
                         });
}

// A constant settled when the chain was compiled, which an older program's glide record takes
// up before the chain's program is adopted: its buffer no longer holds one value, and the chain
// must read it frame by frame as the node's own record does. Another patch that still runs
// the glide record stands for the older program.
TEST(FusedChains, AConstantAnOlderProgramStillGlidesIsReadFrameByFrame)
{
    std::unique_ptr<ChainPatch> chains[2];
    std::unique_ptr<SgPatch> olders[2];
    int made = 0;
    ExpectSameAsPortable(
        [&](Rig& rig) { chains[made++] = std::make_unique<ChainPatch>(rig); },
        [&](Rig& rig) {
            ChainPatch& chain = *chains[made - 1];
            SgPatch& older = *(olders[made - 1] = std::make_unique<SgPatch>());
            SgConstantNode& constant = *chain.links[2].constant;
            auto tap = TapOn(older, constant.out);
            constant.SetTarget(0.5f);
            older.Compile(); // runs the glide record
            for (int i = 0; i < 20; ++i)
                Play(older, 256); // past the glide: settled
            ASSERT_FALSE(constant.IsGliding());
            rig.patch.Compile();
            rig.Stamp();
            constant.SetTarget(-1.0f);
            Play(older, 100); // takes the glide up: the buffer now ramps over 100 frames
            rig.PlaySplits();
            // Once the glide has gone on in the older program and ended, a compile reads it
            // once per run again.
            for (int i = 0; i < 20; ++i)
                Play(older, 256);
            rig.patch.Compile();
            rig.Stamp();
            rig.PlaySplits();
        });
}

// A glide whose last frame falls on the first frame of a run, inside one or on its last frame,
// with a compile right after that run: from then on every frame holds the target exactly, a
// constant that says it holds one value holds it in every frame, and the chain it feeds gives
// the nodes' own samples, in host blocks of several lengths.
TEST(FusedChains, AGlideEndingAnywhereInARunSettlesTheWholeBuffer)
{
    for (uint64_t block : {256, 100, 64, 7}) {
        for (uint64_t at : {uint64_t(0), block / 2, block - 1}) {
            SCOPED_TRACE(testing::Message() << "blocks of " << block << ", the glide's last frame at " << at);
            std::shared_ptr<SgConstantNode> gliding[2];
            int made = 0;
            ExpectSameAsPortable(
                [&](Rig& rig) {
                    auto noise = rig.Make<SgRandomNode>();
                    auto mult = rig.Make<SgMultNode>();
                    auto add = rig.Make<SgAddNode>();
                    gliding[made] = rig.Constant(0);
                    SgNode::Connect(&noise->out, &mult->a);
                    SgNode::Connect(&gliding[made]->out, &mult->b);
                    SgNode::Connect(&mult->product, &add->a);
                    SgNode::Connect(&rig.Constant(0.25f)->out, &add->b);
                    rig.Listen(add->sum);
                    rig.Listen(gliding[made]->out);
                    ++made;
                },
                [&](Rig& rig) {
                    SgConstantNode& constant = *gliding[made - 1];
                    int split = 0; // blocks after which the constant claimed one value it did not hold
                    auto play = [&](uint64_t frames) {
                        Play(rig.patch, frames);
                        rig.Drain();
                        const float* buffer = constant.out.GetData(0);
                        split += constant.HoldsOneValue() &&
                                 std::count(buffer, buffer + SgBufferSize, buffer[0]) != SgBufferSize;
                    };
                    constant.SetTarget(1);
                    rig.patch.Compile();
                    // A first block of its own length puts the glide's last frame at `at`.
                    constexpr uint64_t last = SgConstantNode::GlideFrames - 1;
                    const uint64_t first = (last - at) % block == 0 ? block : (last - at) % block;
                    play(first);
                    for (uint64_t played = first; played <= last; played += block)
                        play(block);
                    rig.patch.Compile();
                    for (int i = 0; i < 3; ++i)
                        play(block);
                    rig.patch.Compile();
                    for (int i = 0; i < 3; ++i)
                        play(block);
                    EXPECT_EQ(split, 0);
                    const std::vector<float>& heard = rig.heard.samples[1];
                    for (size_t n = last + 1; n < heard.size(); ++n)
                        ASSERT_EQ(heard[n], 1.0f) << "frame " << n;
                });
        }
    }
}

// Only chains of two or more are fused, one record per voice at the first node; nothing is
// fused while the portable kernels are forced.
TEST(FusedChains, OneRecordPerVoiceAtTheFirstNode)
{
    auto constant = Value(2.0f);
    auto first = std::make_shared<SgMultNode>();
    auto second = std::make_shared<SgAddNode>();
    auto alone = std::make_shared<SgSubNode>();
    SgNode::Connect(&constant->out, &first->b);
    SgNode::Connect(&first->product, &second->a);
    SgNode::Connect(&constant->out, &second->b);
    SgNode::Connect(&constant->out, &alone->b); // "a" unconnected: a chain of one
    const std::vector<SgNode*> order{first.get(), alone.get(), second.get()};
    for (bool portable : {false, true}) {
        KernelChoice choice(portable);
        const SgArithmeticChains chains(order);
        SgProgram program;
        const bool fused = !portable && SgUseVectorKernels();
        EXPECT_EQ(chains.GetChainCount(), fused ? 1u : 0u);
        EXPECT_EQ(chains.Compile(program, first.get()), fused);
        EXPECT_EQ(program.GetRecordCount(), fused ? 1u : 0u);
        EXPECT_FALSE(chains.Compile(program, alone.get()));
        EXPECT_EQ(chains.Compile(program, second.get()), fused);
        EXPECT_EQ(program.GetRecordCount(), fused ? 1u : 0u);
    }
}

} // namespace

// Frame operations: a loop made only of arithmetic and unit-delay records runs as one record.

// Random lists of operations over a few buffers and slots, with every hazard a move could
// break (a slot read and written, buffers written twice, an operation on its own output),
// linked and run, against the same operations stepped in their given order here.
TEST(FrameOps, LinkedListsGiveWhatTheirOrderGives)
{
    constexpr size_t frames = 5, buffers = 6, slots = 2;
    std::mt19937 random(23);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    for (int trial = 0; trial < 400; ++trial) {
        // Buffers 0 and 1 hold constants (one of them sometimes 0, for the divisions).
        std::vector<float> memory[2];
        memory[0].resize(buffers * frames + slots);
        for (float& value : memory[0])
            value = float(int(pick(9)) - 4) * 0.375f;
        memory[1] = memory[0];
        auto buffer = [&](int copy, size_t k) { return memory[copy].data() + k * frames; };
        auto slot = [&](int copy, size_t k) { return memory[copy].data() + buffers * frames + k; };

        struct Step {
            SgFrameOp::Kind kind;
            size_t a, b, out;
        };
        std::vector<Step> steps(1 + pick(12));
        for (Step& step : steps) {
            step.kind = SgFrameOp::Kind(pick(7));
            step.a = step.kind == SgFrameOp::Read ? pick(slots) : pick(buffers);
            step.b = pick(buffers);
            step.out = step.kind == SgFrameOp::Write ? pick(slots) : 2 + pick(buffers - 2);
        }
        // A kind's own step on one input.
        float scale = 0.5f;
        auto apply = [](void* context, float x) { return x * *static_cast<float*>(context) - 0.25f; };
        SgFrameOps ops;
        for (const Step& step : steps) {
            const bool fromSlot = step.kind == SgFrameOp::Read, toSlot = step.kind == SgFrameOp::Write;
            const bool binary = !fromSlot && !toSlot && step.kind != SgFrameOp::Apply;
            if (step.kind == SgFrameOp::Apply)
                ops.push_back(SgFrameOp::MakeApply(apply, &scale, buffer(0, step.a), buffer(0, step.out)));
            else
                ops.push_back(SgFrameOp::Make(step.kind, fromSlot ? slot(0, step.a) : buffer(0, step.a),
                                              binary ? buffer(0, step.b) : nullptr,
                                              toSlot ? slot(0, step.out) : buffer(0, step.out)));
        }
        SgLinkFrameOps(ops);
        ASSERT_EQ(ops.size(), steps.size() + 1);
        SgRunFrameOps(ops.data(), 1, frames); // frame 0 untouched

        for (size_t i = 1; i < frames; ++i)
            for (const Step& step : steps) {
                const float a = step.kind == SgFrameOp::Read ? *slot(1, step.a) : buffer(1, step.a)[i];
                const float b = buffer(1, step.b)[i];
                float* out = buffer(1, step.out) + i;
                switch (step.kind) {
                case SgFrameOp::Read: *out = a; break;
                case SgFrameOp::Write: *slot(1, step.out) = a; break;
                case SgFrameOp::Add: *out = a + b; break;
                case SgFrameOp::Sub: *out = a - b; break;
                case SgFrameOp::Mult: *out = a * b; break;
                case SgFrameOp::Apply: *out = a * scale - 0.25f; break;
                default: *out = b == 0 ? 0.0f : a / b; break;
                }
            }
        for (size_t k = 0; k < memory[0].size(); ++k)
            ASSERT_TRUE(std::bit_cast<uint32_t>(memory[0][k]) == std::bit_cast<uint32_t>(memory[1][k]) ||
                        (std::isnan(memory[0][k]) && std::isnan(memory[1][k])))
                << "trial " << trial << ", word " << k << ": " << memory[0][k] << " vs " << memory[1][k];
    }
}

// Three voices of noise x into y[n] = 0.1 x + 0.3 e - 0.1 e^2, e = (0.5 y[n-1]) / z + (0.25 - y[n-2])
// with z = 2, 0 (a quotient of 0) and -4 by voice: every operation, the loop value on either
// input and on both (e x e), a unit delay written straight from a read. Swapping that write's
// source for a sine of it keeps the loop on its records; cutting the loop runs it block-wise.
struct DelayLoopPatch {
    Feedback::UnitDelay first, second;
    std::shared_ptr<SgConstantNode> half;
    std::shared_ptr<SgSinNode> sine;
    std::shared_ptr<SgAddNode> y;

    explicit DelayLoopPatch(Rig& rig)
    {
        for (const std::shared_ptr<SgNode>& node : std::initializer_list<std::shared_ptr<SgNode>>{
                 first.read, first.write, second.read, second.write})
            rig.Add(node);
        auto noise = rig.Make<SgRandomNode>();
        auto spread = rig.Add(Constant({1.0f, -0.5f, 0.25f}));
        auto x = rig.Make<SgMultNode>();
        SgNode::Connect(&noise->out, &x->a);
        SgNode::Connect(&spread->out, &x->b);
        auto xs = rig.Make<SgMultNode>();
        SgNode::Connect(&rig.Constant(0.1f)->out, &xs->a);
        SgNode::Connect(&x->product, &xs->b);

        half = rig.Constant(0.5f);
        auto a = rig.Make<SgMultNode>();
        SgNode::Connect(&first.read->out, &a->a);
        SgNode::Connect(&half->out, &a->b);
        auto c = rig.Make<SgDivNode>();
        SgNode::Connect(&a->product, &c->a);
        SgNode::Connect(&rig.Add(Constant({2.0f, 0.0f, -4.0f}))->out, &c->b);
        auto b = rig.Make<SgSubNode>();
        SgNode::Connect(&rig.Constant(0.25f)->out, &b->a);
        SgNode::Connect(&second.read->out, &b->b);
        auto e = rig.Make<SgAddNode>();
        SgNode::Connect(&c->quotient, &e->a);
        SgNode::Connect(&b->difference, &e->b);
        auto square = rig.Make<SgMultNode>();
        SgNode::Connect(&e->sum, &square->a);
        SgNode::Connect(&e->sum, &square->b);
        auto bend = rig.Make<SgMultNode>();
        SgNode::Connect(&square->product, &bend->a);
        SgNode::Connect(&rig.Constant(0.1f)->out, &bend->b);
        auto lean = rig.Make<SgMultNode>();
        SgNode::Connect(&rig.Constant(0.3f)->out, &lean->a);
        SgNode::Connect(&e->sum, &lean->b);
        auto shape = rig.Make<SgSubNode>();
        SgNode::Connect(&lean->product, &shape->a);
        SgNode::Connect(&bend->product, &shape->b);
        y = rig.Make<SgAddNode>();
        SgNode::Connect(&shape->difference, &y->a);
        SgNode::Connect(&xs->product, &y->b);
        sine = rig.Make<SgSinNode>();
        SgNode::Connect(&first.read->out, &sine->theta);

        rig.Listen(y->sum, 3);
        rig.Listen(c->quotient, 3);
        rig.Listen(square->product, 3);
        rig.Listen(second.read->out, 3);
        rig.patch.AddNode(first.write);
        rig.patch.AddNode(second.write);
    }

    enum Shape { FrameOps, Records, BlockWise };

    void Reshape(Rig& rig, Shape shape)
    {
        SgNode::Connect(shape == BlockWise ? nullptr : &y->sum, &first.write->in);
        SgNode::Connect(shape == Records ? &sine->out : &first.read->out, &second.write->in);
        rig.patch.Compile();
        rig.Stamp();
    }
};

TEST(FrameOps, LoopMatchesItsRecordsAcrossSplitsJumpsAndReshaping)
{
    std::unique_ptr<DelayLoopPatch> loops[2];
    int made = 0;
    ExpectSameAsPortable([&](Rig& rig) { loops[made++] = std::make_unique<DelayLoopPatch>(rig); },
                         [&](Rig& rig) {
                             DelayLoopPatch& loop = *loops[made - 1];
                             loop.Reshape(rig, DelayLoopPatch::FrameOps);
                             rig.PlaySplits();
                             // A jump lands on the same sample, inside the loop's run.
                             loop.half->SetValue(-0.75f);
                             Play(rig.patch, 37);
                             rig.Drain();
                             rig.PlaySplits();
                             for (DelayLoopPatch::Shape shape :
                                  {DelayLoopPatch::Records, DelayLoopPatch::FrameOps, DelayLoopPatch::BlockWise,
                                   DelayLoopPatch::FrameOps}) {
                                 loop.Reshape(rig, shape);
                                 loop.half->SetTarget(shape == DelayLoopPatch::Records ? 0.6f : 0.4f); // a glide
                                 rig.PlaySplits();
                             }
                         });
}

// Which loops run as frame operations: only those made of arithmetic and unit-delay records,
// and none with the portable kernels.
TEST(FrameOps, OnlyLoopsOfArithmeticAndUnitDelaysRunAsOne)
{
    Feedback::UnitDelay delay;
    auto constant = Value(0.5f);
    auto scale = std::make_shared<SgMultNode>();
    auto sine = std::make_shared<SgSinNode>();
    SgNode::Connect(&delay.read->out, &scale->a);
    SgNode::Connect(&constant->out, &scale->b);
    SgNode::Connect(&scale->product, &sine->theta);
    for (bool portable : {false, true})
        for (bool withSine : {false, true}) {
            KernelChoice choice(portable);
            SgProgram loop(true);
            delay.read->Compile(loop);
            scale->Compile(loop);
            if (withSine)
                sine->Compile(loop);
            delay.write->Compile(loop);
            EXPECT_EQ(loop.RunsAsFrameOps(), !portable && !withSine) << portable << withSine;
        }
}
