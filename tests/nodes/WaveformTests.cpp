// The waveform: each drawn frame records the range of the samples that arrived, the
// clock runs by samples at 44100 per second, and five seconds stay in view.

#include "NodeFixture.h"
#include "RecordingContext.h"
#include "TestSource.h"
#include "ondrel/nodes/OndrelWaveformNode.h"

#include <cmath>
#include <limits>

namespace {

struct Waveform : NodeFixture {
    TestSourceNode* source = Make<TestSourceNode>("TestSource");
    OndrelWaveformNode* node = Make<OndrelWaveformNode>("Waveform");
    OndrelWaveformWidget& widget = node->GetWaveform();
    RecordingContext vg;

    Waveform()
    {
        node->GetInputs()[0]->Connect(&source->out, false);
        source->engine->sine = true;
    }
    // Runs `frames` samples, then draws one frame; returns the strokes drawn.
    std::vector<RecordingContext::Shape> Frame(uint64_t frames)
    {
        if (frames)
            Process(frames);
        vg.Begin();
        vg.Clear();
        widget.Draw(vg, {});
        vg.EndFrame();
        return vg.strokes;
    }
};

} // namespace

TEST_F(Waveform, EachFrameRecordsTheRangeOfItsSamplesWithinMinusOneToOne)
{
    EXPECT_EQ(widget.GetPosition(), Vec2(40, 10));
    EXPECT_EQ(widget.GetBounds(), Box(Vec2(40, 10), Vec2(340, 138)));
    struct Case {
        float offset, level; // the samples run from offset - level to offset + level
        float low, high;
    };
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.25f, 0.45f, 0.25f - 0.45f, 0.25f + 0.45f},
        {-1.25f, 1.75f, -1, 0.5f},
        {5, 1, 1, 1},    // all above: the upper edge
        {-5, 1, -1, -1}, // all below: the lower edge
        {0, 0.5f, -0.5f, 0.5f},
    };
    size_t points = 0;
    double time = 0;
    for (const Case& c : cases) {
        source->engine->offset = c.offset;
        source->SetLevels({c.level});
        Frame(256);
        time += 256 / 44100.0;
        auto history = widget.GetHistory(0);
        ASSERT_EQ(history->lows.size(), ++points);
        EXPECT_DOUBLE_EQ(history->time, time);
        EXPECT_EQ(history->lows.back(), Vec2(float(time), c.low)) << c.offset;
        EXPECT_EQ(history->highs.back(), Vec2(float(time), c.high)) << c.offset;
    }
    // Samples that are no numbers are skipped: the clock runs, nothing is recorded.
    source->engine->offset = NaN;
    Frame(256);
    EXPECT_EQ(widget.GetHistory(0)->lows.size(), points);
    EXPECT_DOUBLE_EQ(widget.GetHistory(0)->time, time + 256 / 44100.0);
}

TEST_F(Waveform, FramesWithoutSamplesAddNothing)
{
    Frame(256);
    ASSERT_EQ(widget.GetHistory(0)->lows.size(), 1u);
    for (int i = 0; i < 10000; ++i)
        Frame(0);
    EXPECT_EQ(widget.GetHistory(0)->lows.size(), 1u);
    EXPECT_EQ(widget.GetHistory(0)->highs.size(), 1u);
}

TEST_F(Waveform, OneSecondOfSamplesMovesAPoint60AndFiveSecondsStayInView)
{
    auto strokes = Frame(441);
    ASSERT_EQ(strokes.size(), 1u);
    // Lows oldest first, then highs newest first: two open lines.
    EXPECT_EQ(strokes[0].subPaths, 2);
    EXPECT_EQ(strokes[0].points[0], Vec2(40, 10)); // the newest low of -1 at the left edge, bottom
    for (int i = 0; i < 100; ++i)
        strokes = Frame(441);
    EXPECT_NEAR(widget.GetHistory(0)->time, 101 * 0.01, 1e-12);
    EXPECT_NEAR(strokes[0].points[0].x, 40 + 60, 1e-3); // the first point, one second old
    EXPECT_EQ(strokes[0].points.size(), 2 * 101u);
    EXPECT_NEAR(strokes[0].points[101].y, 10 + 128, 1e-3); // the newest high of +1 at the top

    for (int i = 0; i < 500; ++i)
        Frame(441);
    auto history = widget.GetHistory(0);
    EXPECT_GE(double(history->lows.front().x), history->time - 5);
    EXPECT_LE(history->lows.size(), 501u);
    EXPECT_GE(history->lows.size(), 500u);
    EXPECT_EQ(history->lows.size(), history->highs.size());
}

TEST_F(Waveform, DrawsEveryVoiceInOneBoxAndKeepsTheHistoriesOfVoicesThatLeft)
{
    source->SetLevels({1, 0.5f, 0.25f, 0.125f});
    auto strokes = Frame(256);
    ASSERT_EQ(strokes.size(), 4u);
    for (size_t v = 0; v < 4; ++v)
        EXPECT_NEAR(strokes[v].box.max.y, 10 + 64 * (1 + std::ldexp(1.0f, -int(v))), 1e-3) << v;
    source->SetLevels({1});
    strokes = Frame(256);
    EXPECT_EQ(strokes.size(), 1u);
    for (int v = 1; v < 4; ++v)
        EXPECT_EQ(widget.GetHistory(v)->lows.size(), 1u);
    EXPECT_EQ(widget.GetHistory(0)->lows.size(), 2u);
}
