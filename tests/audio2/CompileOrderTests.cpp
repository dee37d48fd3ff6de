// The compile's order and voice counts on random graphs with cycles, against an independent
// reference built on Boost Graph (strong components, a topological sort of their
// condensation, a depth-first search inside each cycle), and programs compiled again into
// reused memory running to the bit as a patch compiled once does.

#include "FeedbackLoop.h"
#include "KindTestKit.h"

#include "audio2/SgCompileOrder.h"
#include "audio2/SgPatch.h"
#include "audio2/SgProgram.h"
#include "audio2/SgThruNode.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/strong_components.hpp>
#include <boost/graph/topological_sort.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

namespace {

// A node of any number of inputs; some break feedback, some carry voices of their own.
class Junction : public SgNode {
public:
    // Adds `inputs` open inputs; `breaks` and `voices` stay fixed for the node's life and are read
    // back by the overrides below and by Expected.
    Junction(int inputs, bool breaks, int voices)
        : _breaks(breaks)
        , _voices(voices)
    {
        for (int i = 0; i < inputs; ++i)
            ins.push_back(std::make_unique<Input>(this, "in"));
    }
    // Never reports fewer than `_voices`; any higher count comes from SgNode's own answer.
    int GetVoiceCount() const override { return std::max(_voices, SgNode::GetVoiceCount()); }
    bool BreaksFeedback() const override { return _breaks; }
    // Emits nothing, so the random graphs test only the compile's order and voice counts, not
    // audio.
    void CompileVoice(SgProgram&, int) override {}

    std::vector<std::unique_ptr<Input>> ins;
    Output out{this, "out"};

private:
    bool _breaks;
    int _voices;
};

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// Records each vertex as the depth-first search finishes it; with edges from consumer to producer,
// a node finishes after the producers reached from it, so producers come first in the list.
struct FinishOrder : boost::default_dfs_visitor {
    std::vector<int>* order;
    template <typename G>
    void finish_vertex(typename G::vertex_descriptor v, const G&) const
    {
        order->push_back(int(v));
    }
};

// What a compile must give: the nodes in execution order and each node's voices.
struct Reference {
    std::vector<SgNode*> order;
    std::map<SgNode*, int> voices;
};

Reference Expected(const std::vector<std::shared_ptr<SgNode>>& sinks)
{
    // Collection: an explicit stack, a node taken when first popped.
    std::vector<SgNode*> nodes;
    // Maps each collected node to its position in `nodes`, which is also its vertex in the Boost
    // graphs.
    std::unordered_map<SgNode*, int> index;
    std::vector<SgNode*> stack;
    for (const auto& sink : sinks)
        stack.push_back(sink.get());
    while (!stack.empty()) {
        SgNode* node = stack.back();
        stack.pop_back();
        // A node met again, through a second path or a cycle, keeps its first index. Sinks are
        // pushed in order, so with sinks {A, B}, B is popped first and gets index 0.
        if (!index.emplace(node, int(nodes.size())).second)
            continue;
        nodes.push_back(node);
        for (SgNode::Input* input : node->GetInputs())
            if (SgNode::Output* source = input->source.Get())
                stack.push_back(source->owner);
    }
    const size_t n = nodes.size();
    // Vertex c is nodes[c]; one edge runs from a consumer to the owner of each connected input's
    // source.
    Graph graph(n); // consumer to producer
    for (size_t c = 0; c < n; ++c)
        for (SgNode::Input* input : nodes[c]->GetInputs())
            if (SgNode::Output* source = input->source.Get())
                boost::add_edge(c, size_t(index.at(source->owner)), graph);

    Reference reference;
    // Voices: the fixed point of "at least the most among the sources".
    std::vector<int> voices(n, 1);
    // Counts only grow, and none passes the largest count a Junction reports, so the loop ends.
    // For example, a 3-voice Junction feeding a thru node that feeds a 1-voice Junction raises
    // both of them to 3.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t c = 0; c < n; ++c) {
            const auto* junction = dynamic_cast<const Junction*>(nodes[c]);
            int most = std::max(voices[c], junction ? junction->GetVoiceCount() : 1);
            for (auto [e, end] = boost::out_edges(c, graph); e != end; ++e)
                most = std::max(most, voices[boost::target(*e, graph)]);
            changed |= most != voices[c];
            voices[c] = most;
        }
    }
    for (size_t c = 0; c < n; ++c)
        reference.voices[nodes[c]] = voices[c];

    std::vector<int> component(n);
    // Guarded because an empty graph has no component and no component[0] to pass.
    const int count = n == 0 ? 0 : boost::strong_components(graph, &component[0]);
    std::vector<std::vector<int>> members(static_cast<size_t>(count));
    std::vector<int> local(n);
    // local[v] is v's position among its component's members, which are listed in ascending vertex
    // index.
    for (size_t v = 0; v < n; ++v) {
        local[v] = int(members[size_t(component[v])].size());
        members[size_t(component[v])].push_back(int(v));
    }
    Graph condensation(static_cast<size_t>(count));
    std::vector<Graph> inner;
    for (int c = 0; c < count; ++c)
        inner.emplace_back(members[size_t(c)].size());
    for (size_t v = 0; v < n; ++v)
        for (auto [e, end] = boost::out_edges(v, graph); e != end; ++e) {
            const size_t u = boost::target(*e, graph);
            // Edges between components go into the condensation. Inside a cycle, only edges
            // leaving a node that does not break feedback are kept, so a breaking node does not
            // wait for the producers in its cycle. A one-node component gets no inner edges, which
            // drops any edge a node has to itself.
            if (component[v] != component[u])
                boost::add_edge(size_t(component[v]), size_t(component[u]), condensation);
            else if (!nodes[v]->BreaksFeedback() && members[size_t(component[v])].size() > 1)
                boost::add_edge(size_t(local[v]), size_t(local[u]), inner[size_t(component[v])]);
        }
    std::vector<size_t> componentOrder;
    // Boost writes the sort in reverse topological order; since edges point to producers,
    // componentOrder lists producer components before their consumers.
    boost::topological_sort(condensation, std::back_inserter(componentOrder));
    for (size_t c : componentOrder) {
        std::vector<int> finished;
        FinishOrder visitor;
        visitor.order = &finished;
        // The search takes its roots in local index order, which settles the order of members that
        // no kept edge orders.
        boost::depth_first_search(inner[c], boost::visitor(visitor));
        for (int l : finished)
            reference.order.push_back(nodes[size_t(members[c][size_t(l)])]);
    }
    return reference;
}

} // namespace

TEST(SgCompileOrder, RandomGraphsWithCyclesOrderAsTheReferenceDoes)
{
    // A fixed seed makes every round the same on every run.
    std::mt19937 random(23);
    SgPatch patch; // compiled again and again: its arrays are reused with whatever they held
    for (int round = 0; round < 60; ++round) {
        const int size = 1 + int(random() % 40);
        std::vector<std::shared_ptr<Junction>> junctions;
        // Between 1 and 40 junctions, each with 0 to 3 inputs, breaking feedback one time in five
        // and, one time in seven, fixing 1 to 5 voices.
        for (int i = 0; i < size; ++i)
            junctions.push_back(std::make_shared<Junction>(int(random() % 4), random() % 5 == 0,
                                                           random() % 7 == 0 ? 1 + int(random() % 5) : 1));
        std::vector<std::shared_ptr<SgThruNode>> thrus;
        for (const auto& junction : junctions)
            for (const auto& input : junction->ins) {
                // Of ten picks, one leaves the input open, one routes through a new thru node and
                // the rest connect directly; any junction may be the source, itself included, so
                // cycles and self-loops arise.
                const uint32_t pick = random() % 10;
                if (pick == 0)
                    continue; // left open
                SgNode::Output* source = &junctions[random() % junctions.size()]->out;
                if (pick == 1) { // through a thru node, which is a node of the graph too
                    thrus.push_back(std::make_shared<SgThruNode>());
                    SgNode::Connect(source, &thrus.back()->in);
                    source = &thrus.back()->out;
                }
                SgNode::Connect(source, input.get());
            }
        // The loop bound draws a new number at each check, so there is at least one sink, and
        // sinks may repeat.
        std::vector<std::shared_ptr<SgNode>> sinks;
        for (int s = 0; s < 1 + int(random() % 3); ++s)
            sinks.push_back(junctions[random() % junctions.size()]);

        const Reference reference = Expected(sinks);
        for (const auto& sink : sinks)
            patch.AddNode(sink);
        patch.Compile();
        // Rebuilds the compile's sequence from each reached node's slot; a node the compile left
        // out leaves a null slot, which fails the comparison.
        std::vector<SgNode*> order(reference.order.size());
        for (const auto& [node, voices] : reference.voices) {
            ASSERT_GE(node->GetOrder(), 0);
            ASSERT_LT(size_t(node->GetOrder()), order.size());
            order[size_t(node->GetOrder())] = node;
            EXPECT_EQ(node->GetVoiceCount(), voices) << "round " << round;
        }
        ASSERT_EQ(order, reference.order) << "round " << round;
        // The sinks are the only nodes added, so removing them clears this round before the next
        // compile into the same arrays.
        for (const auto& sink : sinks)
            patch.RemoveNode(sink.get());
    }
}

TEST(SgCompileOrder, IndexOfForgetsNodesOfAnEarlierWalk)
{
    auto first = std::make_shared<Junction>(0, false, 1);
    auto second = std::make_shared<Junction>(0, false, 1);
    SgCompileOrder order;
    // Collect walks from the given nodes; IndexOf gives a node's position in this object's latest
    // walk, and -1 for a node outside it.
    order.Collect({first});
    EXPECT_EQ(order.IndexOf(first.get()), 0);
    EXPECT_EQ(order.IndexOf(second.get()), -1);
    SgCompileOrder other; // another patch's walk does not count as this one's
    other.Collect({second, first});
    // first was indexed by this object's earlier walk and by other's walk, yet neither makes it
    // found now.
    order.Collect({second});
    EXPECT_EQ(order.IndexOf(second.get()), 0);
    EXPECT_EQ(order.IndexOf(first.get()), -1);
}

namespace {

// Noise through a 16-voice chain of the four operators on settled constants, a per-sample
// feedback loop on top, into a speaker; `recompiles` lists the blocks before which the
// patch is compiled again (the first block always follows a compile).
std::vector<float> RenderWithRecompiles(const std::vector<uint64_t>& blockFrames, const std::vector<size_t>& recompiles)
{
    SgPatch patch;
    std::vector<std::shared_ptr<SgNode>> keep;
    auto noise = std::make_shared<SgRandomNode>();
    auto spread = KindTest::Constant({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    auto voices = std::make_shared<SgMultNode>();
    SgNode::Connect(&noise->out, &voices->a);
    SgNode::Connect(&spread->out, &voices->b);
    keep.insert(keep.end(), {noise, spread, voices});
    SgNode::Output* x = &voices->product;
    // Forty stages cycle through mult, add, sub and div, each on its own constant from 0.5 upward
    // in steps of 0.01, ending at 0.89.
    for (int i = 0; i < 40; ++i) {
        auto constant = KindTest::Value(0.5f + float(i) * 0.01f);
        std::shared_ptr<SgNode> node;
        switch (i % 4) {
        case 0: node = std::make_shared<SgMultNode>(); break;
        case 1: node = std::make_shared<SgAddNode>(); break;
        case 2: node = std::make_shared<SgSubNode>(); break;
        default: node = std::make_shared<SgDivNode>(); break;
        }
        SgNode::Connect(x, node->GetInputs()[0]);
        SgNode::Connect(&constant->out, node->GetInputs()[1]);
        x = node->GetOutputs()[0];
        keep.insert(keep.end(), {constant, node});
    }
    auto scale = KindTest::Value(0.001f);
    auto input = std::make_shared<SgMultNode>();
    SgNode::Connect(x, &input->a);
    SgNode::Connect(&scale->out, &input->b);
    Feedback::Resonator resonator(input->product, 1.9f, 0.95f);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&resonator.Out(), &speaker->left);
    SgNode::Connect(x, &speaker->right);
    // The resonator's write nodes are added as sinks of their own, so the compile collects them as
    // well as what the speaker reaches.
    patch.AddNode(speaker);
    patch.AddNode(resonator.first.write);
    patch.AddNode(resonator.second.write);
    keep.insert(keep.end(), {scale, input});

    std::vector<float> rendered;
    patch.Compile();
    for (size_t b = 0; b < blockFrames.size(); ++b) {
        // A block index listed twice compiles twice before that block, as {2, 5, 5, 7} does before
        // block 5.
        for (size_t before : recompiles)
            if (before == b)
                patch.Compile();
        std::vector<float> output(2 * blockFrames[b]);
        // Two floats per frame, appended whole after each block.
        patch.Process({.frames = blockFrames[b], .sampleRate = 48000, .output = output.data(), .outputChannels = 2});
        rendered.insert(rendered.end(), output.begin(), output.end());
    }
    return rendered;
}

} // namespace

TEST(SgCompileOrder, RecompilingIntoReusedMemoryKeepsEverySampleToTheBit)
{
    // Block lengths fall on both sides of 256 and include one frame and three frames, 3136 frames
    // in all.
    const std::vector<uint64_t> blocks = {256, 1, 255, 257, 600, 64, 64, 1024, 3, 256, 256, 100};
    const std::vector<float> once = RenderWithRecompiles(blocks, {});
    // Compiles between blocks, twice in a row (a program never adopted), and at every block.
    for (const std::vector<size_t>& recompiles : std::vector<std::vector<size_t>>{
             {2, 5, 5, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {9, 9, 9}}) {
        const std::vector<float> again = RenderWithRecompiles(blocks, recompiles);
        ASSERT_EQ(again.size(), once.size());
        // memcmp compares bits, so NaN payloads and signed zeros must match too.
        EXPECT_EQ(0, std::memcmp(again.data(), once.data(), once.size() * sizeof(float)));
    }
    // Index 600 is the first float of frame 300; a nonzero value there shows the renders are not
    // just silence.
    EXPECT_NE(once[2 * 300], 0.0f);
}
