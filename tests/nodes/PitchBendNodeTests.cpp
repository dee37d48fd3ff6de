// The "PitchBend" kind: the pitch wheel reaches the output through the MIDI converter,
// and the two bars show a bend up above the meters' foot and a bend down below it.

#include "KindFixture.h"
#include "RecordingContext.h"
#include "audio2/MidiMessage.h"
#include "audio2/SgIoNodes.h"
#include "ondrel/nodes/OndrelPitchBendNode.h"

namespace {

struct PitchBendNodes : KindFixture {
    OndrelPitchBendNode* bend = Make<OndrelPitchBendNode>("PitchBend");
    std::shared_ptr<SgValueNode> out = Watch(bend->GetEngineNode()->pitch);

    // The records of one pitch-wheel message of 14-bit value `value` on MIDI channel `channel`.
    static std::vector<MidiEvent> Wheel(int value, int channel)
    {
        const uint8_t bytes[] = {uint8_t(0xE0 | (channel - 1)), uint8_t(value & 0x7F), uint8_t(value >> 7)};
        MidiRecords records = ConvertMidiMessage(bytes, 3);
        return std::vector<MidiEvent>(records.begin(), records.end());
    }

    // The bars the two meters fill: x from, x to, y from, y to, in the node's frame.
    std::vector<RecordingContext::Shape> Bars()
    {
        RecordingContext vg;
        vg.Begin();
        DrawInfo info;
        bend->GetUpperMeter().Draw(vg, info);
        bend->GetLowerMeter().Draw(vg, info);
        vg.EndFrame();
        return vg.fills;
    }
};

void ExpectBar(const RecordingContext::Shape& bar, float fromY, float toY, DrawColour colour, const char* name)
{
    EXPECT_NEAR(bar.box.min.x, 12.5f, 1e-4) << name;
    EXPECT_NEAR(bar.box.max.x, 22.5f, 1e-4) << name;
    EXPECT_NEAR(bar.box.min.y, fromY, 1e-4) << name;
    EXPECT_NEAR(bar.box.max.y, toY, 1e-4) << name;
    EXPECT_NEAR(bar.colour.r, colour.r, 1e-6) << name;
    EXPECT_NEAR(bar.colour.g, colour.g, 1e-6) << name;
    EXPECT_NEAR(bar.colour.b, colour.b, 1e-6) << name;
}

} // namespace

TEST_F(PitchBendNodes, APitchWheelMessageMovesTheOutputUntilTheNextOne)
{
    Run();
    EXPECT_EQ(out->GetValue(0), 0);
    // (value - 8192) / 8192: 12288 bends half up, 0 all the way down, 8192 is the centre.
    const struct {
        int value, channel;
        float bend;
    } cases[] = {{12288, 4, 0.5f}, {0, 16, -1}, {8192, 1, 0}, {16383, 1, 8191.0f / 8192}};
    for (const auto& c : cases) {
        Run(Wheel(c.value, c.channel));
        EXPECT_FLOAT_EQ(out->GetValue(0), c.bend) << c.value;
        Run();
        EXPECT_FLOAT_EQ(out->GetValue(0), c.bend) << c.value << " held";
    }
}

TEST_F(PitchBendNodes, TheMetersShowTheBendUpAboveAndDownBelow)
{
    // No bend: two empty bars.
    std::vector<RecordingContext::Shape> bars = Bars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].box.max.y - bars[0].box.min.y, 0);
    EXPECT_EQ(bars[1].box.max.y - bars[1].box.min.y, 0);

    Run(Wheel(12288, 1)); // +0.5: 12.5 high above y 35, half way from green to red
    bars = Bars();
    ASSERT_EQ(bars.size(), 2u);
    ExpectBar(bars[0], 35, 47.5f, RGBAf(0.5f, 0.5f, 0), "+0.5 upper");
    ExpectBar(bars[1], 35, 35, RGBAf(0, 1, 0), "+0.5 lower");

    Run(Wheel(0, 1)); // -1: a full red bar 25 long below
    bars = Bars();
    ASSERT_EQ(bars.size(), 2u);
    ExpectBar(bars[0], 35, 35, RGBAf(0, 1, 0), "-1 upper");
    ExpectBar(bars[1], 10, 35, RGBAf(1, 0, 0), "-1 lower");

    std::vector<std::string> keys;
    rapidjson::Document saved = Archive(bend);
    for (auto& member : saved.GetObject())
        keys.emplace_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "id", "position"}));
}
