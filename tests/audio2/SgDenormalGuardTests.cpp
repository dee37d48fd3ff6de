#include "KindTestKit.h"

#include "audio2/SgDenormalGuard.h"
#include "audio2/SgPatch.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A sum the compiler cannot fold, so the floating-point mode of the moment decides it.
float Sum(float a, float b)
{
    volatile float left = a;
    return left + b;
}

const float tiny = std::numeric_limits<float>::denorm_min() * 64;

} // namespace

TEST(SgDenormalGuard, FlushesWhileHeldAndRestoresAfter)
{
    EXPECT_EQ(Sum(tiny, 0.0f), tiny);
    {
        SgDenormalGuard guard;
        EXPECT_EQ(Sum(tiny, 0.0f), 0.0f);
        {
            SgDenormalGuard nested;
        }
        EXPECT_EQ(Sum(tiny, 0.0f), 0.0f); // an inner guard gives back the outer mode
    }
    EXPECT_EQ(Sum(tiny, 0.0f), tiny);
}

TEST(SgDenormalGuard, ProcessFlushesAndLeavesTheCallersModeAlone)
{
    SgPatch patch;
    auto a = KindTest::Value(tiny);
    auto b = KindTest::Value(0.0f);
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&a->out, &add->a);
    SgNode::Connect(&b->out, &add->b);
    patch.AddNode(add);
    patch.Compile();
    patch.Process(SgProcessInfo{.frames = 4, .sampleRate = 48000});
    EXPECT_EQ(add->sum.GetData(0)[0], 0.0f);
    EXPECT_EQ(Sum(tiny, 0.0f), tiny);
}
