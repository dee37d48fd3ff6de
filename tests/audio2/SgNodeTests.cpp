/*
 * Tests for the base node plumbing. They cover the shared zero buffer of unconnected inputs and
 * falling back to voice 0 when a source lacks a voice. They also check reading through thru nodes
 * up to a hop limit, destroyed sources, output buffers made on demand, and ports listing
 * themselves. AllZero checks one buffer of SgBufferSize samples.
 */
#include "KindTestKit.h"

#include "audio2/SgPatch.h"
#include "audio2/SgThruNode.h"

#include <gtest/gtest.h>


namespace {

bool AllZero(const float* samples)
{
    for (int i = 0; i < SgBufferSize; ++i)
        if (samples[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(SgNode, UnconnectedInputsShareOneZeroBuffer)
{
    auto add = std::make_shared<SgAddNode>();
    auto speaker = std::make_shared<SgSpeakerNode>();
    float* zeros = add->a.GetData(0);
    EXPECT_TRUE(AllZero(zeros));
    // Any voice of any unconnected input, on any node, returns the same pointer.
    EXPECT_EQ(zeros, add->b.GetData(3));
    EXPECT_EQ(zeros, speaker->left.GetData(0));
    EXPECT_FALSE(add->a.IsConnected());
}

TEST(SgNode, ConsumerReadsVoiceZeroOfVoicesTheSourceLacks)
{
    struct Case {
        size_t sourceVoices;
        int asked;
        int read;
    };
    // A voice the source has is read directly, and any other reads voice 0. With two source
    // voices, for example, asking for voice 2 reads voice 0.
    for (Case c : {Case{1, 0, 0}, Case{1, 3, 0}, Case{2, 1, 1}, Case{2, 2, 0}, Case{4, 3, 3}}) {
        auto source = KindTest::Constant(std::vector<float>(c.sourceVoices, 1.0f));
        auto add = std::make_shared<SgAddNode>();
        SgNode::Connect(&source->out, &add->a);
        EXPECT_EQ(add->a.GetData(c.asked), source->out.GetData(c.read))
            << c.sourceVoices << " source voices, voice " << c.asked;
    }
}

TEST(SgNode, ReadersLookThroughThruNodes)
{
    auto source = KindTest::Value(3.0f);
    auto reader = std::make_shared<SgAddNode>();

    // Through a chain of two thru nodes to the real source.
    auto near = std::make_shared<SgThruNode>();
    auto far = std::make_shared<SgThruNode>();
    SgNode::Connect(&far->out, &near->in);
    SgNode::Connect(&source->out, &far->in);
    SgNode::Connect(&near->out, &reader->a);
    EXPECT_EQ(reader->a.GetData(0), source->out.GetData(0));
    EXPECT_EQ(reader->a.GetData(0)[0], 3.0f);

    // A thru node with nothing on "in" gives zeros.
    SgNode::Connect(nullptr, &far->in);
    EXPECT_EQ(reader->a.GetData(0), SgZeroBuffer());

    // A ring of thru nodes ends at a thru output, whose buffer is never written.
    SgNode::Connect(&near->out, &far->in);
    float* ring = reader->a.GetData(0);
    EXPECT_TRUE(ring == near->out.GetData(0) || ring == far->out.GetData(0));
    EXPECT_TRUE(AllZero(ring));
}

TEST(SgNode, ThruChainLongerThanTheHopLimitEndsAtAThruOutput)
{
    auto source = KindTest::Value(3.0f);
    // chain[i] reads from chain[i + 1], and the last one reads the constant.
    std::vector<std::shared_ptr<SgThruNode>> chain(1002);
    for (auto& thru : chain)
        thru = std::make_shared<SgThruNode>();
    SgNode::Connect(&source->out, &chain.back()->in);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        SgNode::Connect(&chain[i + 1]->out, &chain[i]->in);
    auto reader = std::make_shared<SgAddNode>();
    SgNode::Connect(&chain[0]->out, &reader->a);
    // 1001 hops from chain[0] reach chain[1001], still a thru node: the walk stops there.
    EXPECT_EQ(reader->a.GetData(0), chain[1001]->out.GetData(0));

    chain.pop_back(); // 1001 thru nodes: the last allowed hop lands on the constant
    SgNode::Connect(&source->out, &chain.back()->in);
    EXPECT_EQ(reader->a.GetData(0), source->out.GetData(0));
}

TEST(SgNode, DestroyedSourceReadsAsUnconnected)
{
    auto reader = std::make_shared<SgAddNode>();
    {
        auto source = KindTest::Value(1.0f);
        SgNode::Connect(&source->out, &reader->a);
        EXPECT_TRUE(reader->a.IsConnected());
    }
    EXPECT_FALSE(reader->a.IsConnected());
    EXPECT_EQ(reader->a.GetData(0), SgZeroBuffer());
}

TEST(SgNode, OutputBuffersAreMadeOnDemandAndNeverMove)
{
    auto add = std::make_shared<SgAddNode>();
    // Asking for voice 5 first grows buffers to six entries but allocates only the last.
    float* five = add->sum.GetData(5);
    EXPECT_TRUE(AllZero(five));
    ASSERT_EQ(add->sum.buffers.size(), 6u);
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(add->sum.buffers[size_t(v)], nullptr);
    float* zero = add->sum.GetData(0);
    // Voice 0 gets its own buffer, and repeat calls return the same pointers.
    EXPECT_NE(zero, five);
    EXPECT_EQ(add->sum.GetData(5), five);
    EXPECT_EQ(add->sum.GetData(0), zero);
}

TEST(SgNode, PortsListThemselvesInCreationOrderAndLeaveWhenDestroyed)
{
    auto combine = std::make_shared<SgCombineNode>(3);
    ASSERT_EQ(combine->GetInputs().size(), 3u);
    // Inputs are named "in" plus their index.
    EXPECT_EQ(combine->GetInputs()[2]->name, "in2");
    EXPECT_EQ(combine->FindInput("in1"), combine->inputs[1].get());
    EXPECT_EQ(combine->FindInput("missing"), nullptr);

    combine->inputs[2]->name = "in0";
    EXPECT_EQ(combine->FindInput("in0"), combine->inputs[0].get()); // the first of two

    // Erasing the owner destroys the port, so the list shrinks and keeps "in1" first.
    combine->inputs.erase(combine->inputs.begin());
    ASSERT_EQ(combine->GetInputs().size(), 2u);
    EXPECT_EQ(combine->GetInputs()[0]->name, "in1");
    EXPECT_EQ(combine->GetOutputs().size(), 1u);
}

