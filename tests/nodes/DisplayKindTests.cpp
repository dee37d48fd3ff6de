// The display kinds: sinks while they live, lamps, level bars and values of live signals.

#include "NodeFixture.h"
#include "RecordingContext.h"
#include "TestSource.h"
#include "audio2/SgDisplayNodes.h"
#include "ondrel/nodes/OndrelDisplayNodes.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/nodes/OndrelTextNode.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

namespace {

// Registers TestSourceNode with the node factory under "TestSource" at static initialisation, so
// every Make<TestSourceNode>("TestSource") below can build it by name.
OndrelNodeRegistration<TestSourceNode> sourceRegistration("TestSource");

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Compares the node's generation with the engine patch's compile count: equal means the latest
// compile stamped the node, so a source left out of the running graph keeps an older generation.
bool Ran(OndrelEditor& editor, const SgNode& node)
{
    return node.GetGeneration() == editor.GetEnginePatch()->GetCompileCount();
}

} // namespace

using DisplayKinds = NodeFixture;

TEST_F(DisplayKinds, AreSinksWhileTheyLiveAndRunWhatFeedsThem)
{
    struct Kind {
        const char* type;
        std::vector<std::string> inputs;
        float width, height;
    };
    const Kind kinds[] = {
        {"Light", {"input"}, 80, 40},
        {"RGBLight", {"red", "green", "blue"}, 80, 100},
        {"Meter", {"input"}, 40, 200},
        {"Value", {"input"}, 80, 40},
        {"Waveform", {"input"}, 350, 148},
    };
    // Each kind gets a fresh source, and both are deleted before the next row, so the compile
    // checks only ever see the current pair.
    for (const Kind& kind : kinds) {
        auto* source = Make<TestSourceNode>("TestSource");
        OndrelNode* node = Make(kind.type, Vec2(200, 0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), kind.type);
        std::vector<std::string> inputs;
        for (OndrelInput* input : node->GetInputs())
            inputs.push_back(input->GetName());
        EXPECT_EQ(inputs, kind.inputs) << kind.type;
        EXPECT_TRUE(node->GetOutputs().empty()) << kind.type;
        EXPECT_EQ(node->GetWidth(), kind.width) << kind.type;
        EXPECT_EQ(node->GetHeight(), kind.height) << kind.type;
        EXPECT_FALSE(node->HasTitle()) << kind.type;
        EXPECT_TRUE(node->CanExpose() && node->GetExposableWidget()) << kind.type;

        // Only the common keys.
        rapidjson::Document doc;
        rapidjson::Value archive(rapidjson::kObjectType);
        node->Archive(archive, doc.GetAllocator());
        // Three members means the kind archives nothing beyond what every node stores; any
        // kind-specific key would raise the count.
        EXPECT_EQ(archive.MemberCount(), 3u) << kind.type;

        // The last input is used, so RGBLight is fed only through "blue": one wired channel must
        // be enough to pull the source into the compile.
        node->GetInputs().back()->Connect(&source->out, false);
        editor->Update();
        EXPECT_TRUE(Ran(*editor, *source->engine)) << kind.type << ": a source feeding only a display runs";

        // Copied out before the display goes, so Ran below reads an engine object this test still
        // holds a reference to.
        std::shared_ptr<SgTestSource> engine = source->engine;
        node->Delete();
        editor->Update();
        // A further compile after the deletion: with no display left downstream, the source must
        // not carry this compile's generation.
        editor->GetEnginePatch()->Compile();
        EXPECT_FALSE(Ran(*editor, *engine)) << kind.type << ": gone with the display";
        source->Delete();
    }
}

TEST_F(DisplayKinds, LightIsLitByAPositiveFirstSampleOfVoiceZero)
{
    auto* source = Make<TestSourceNode>("TestSource");
    auto* light = Make<OndrelLightNode>("Light");
    light->GetInputs()[0]->Connect(&source->out, false);
    const Vec3 lit(0.1f, 0.9f, 0.1f), dark(0.1f, 0.3f, 0.1f);
    struct Case {
        std::vector<float> levels;
        Vec3 colour;
    };
    // Only levels[0] decides, and it must compare greater than zero: 0, -0, -1 and NaN (every
    // comparison with NaN is false) stay dark, 0.001 and Inf light; {-1, 5} and {1, -5} show later
    // voices are ignored.
    const Case cases[] = {
        {{0.001f}, lit}, {{0}, dark}, {{-0.0f}, dark}, {{-1}, dark}, {{NaN}, dark},
        {{Inf}, lit},    {{-1, 5}, dark}, {{1, -5}, lit},
    };
    for (const Case& c : cases) {
        source->SetLevels(c.levels);
        Process(64);
        EXPECT_EQ(light->GetLight().GetColour(), c.colour) << c.levels[0];
    }
    EXPECT_EQ(light->GetLight().GetPosition(), Vec2(60, 20));
}

TEST_F(DisplayKinds, RGBLightLimitsEachChannelToAtMostOne)
{
    auto* light = Make<OndrelRGBLightNode>("RGBLight");
    std::vector<OndrelInput*> inputs = light->GetInputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0]->GetLabel(), "r");
    EXPECT_EQ(inputs[2]->GetLabel(), "b");
    struct Case {
        Vec3 in, drawn;
    };
    // Channels above 1 are cut to 1, NaN becomes 0, and values below 0, even -Inf, pass unchanged:
    // (2, 0.5, -1) draws (1, 0.5, -1).
    const Case cases[] = {
        {{2, 0.5f, -1}, {1, 0.5f, -1}},
        {{NaN, Inf, -Inf}, {0, 1, -Inf}},
        {{0.25f, 0, 1}, {0.25f, 0, 1}},
    };
    for (const Case& c : cases) {
        // SetValueNow sets the unwired input's own value, so no source node is needed here.
        for (int i = 0; i < 3; ++i)
            inputs[size_t(i)]->SetValueNow(c.in[i]);
        Process(64);
        EXPECT_EQ(light->GetLight().GetColour(), c.drawn) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
    RecordingContext vg;
    vg.Begin();
    // The single fill carries the colour of the last case, (0.25, 0, 1), hence red 0.25.
    light->GetLight().Draw(vg, {});
    ASSERT_EQ(vg.fills.size(), 1u);
    EXPECT_EQ(vg.fills[0].colour.r, 0.25f);
}

TEST_F(DisplayKinds, ValueShowsItsVoicesAsText)
{
    auto* source = Make<TestSourceNode>("TestSource");
    auto* value = Make<OndrelValueNode>("Value");
    value->GetInputs()[0]->Connect(&source->out, false);
    struct Case {
        std::vector<float> levels;
        const char* text;
    };
    // Each voice is printed with at most six significant digits, in exponent form for 1e7 and
    // -2.5e-7; negative zero keeps its sign; several voices are space-separated inside
    // parentheses.
    const Case cases[] = {
        {{0.5f}, "0.5"},
        {{-0.0f}, "-0"},
        {{1.0f / 3}, "0.333333"},
        {{1e7f}, "1e+07"},
        {{-2.5e-7f}, "-2.5e-07"},
        {{1, 2.5f, 0}, "(1 2.5 0)"},
        {{1, -3}, "(1 -3)"},
        {{NaN}, "nan"},
    };
    for (const Case& c : cases) {
        source->SetLevels(c.levels);
        Process(64);
        EXPECT_EQ(value->GetText(), c.text);
    }
    // An unconnected value shows 0.
    value->GetInputs()[0]->Connect(nullptr, false);
    Process(64);
    EXPECT_EQ(value->GetText(), "0");
}

TEST_F(DisplayKinds, ValueIsItsTextsWidthPlus50AtLeast80)
{
    auto* value = Make<OndrelValueNode>("Value");
    EXPECT_EQ(value->GetWidth(), 80); // not laid out yet
    RecordingContext vg;
    struct Case {
        float in;
        float width; // 6 per character
    };
    // Width is 6 per character plus 50, never under 80: "0.5" gives 18 + 50 = 68, raised to 80;
    // "-0.0123457" gives 60 + 50 = 110; "123456" gives 36 + 50 = 86.
    const Case cases[] = {{0.5f, 80}, {-0.0123457f, 110}, {123456, 86}};
    for (const Case& c : cases) {
        value->GetInputs()[0]->SetValueNow(c.in);
        Process(64);
        vg.Begin();
        // The width follows the text only after DrawUnderlay lays it out, so each case draws
        // before it measures.
        value->DrawUnderlay(vg);
        vg.EndFrame();
        EXPECT_EQ(value->GetWidth(), c.width) << value->GetText();
    }
    // The text is anchored at (40, 20) with its first line centred there, so a 12-unit line puts
    // its top 6 above.
    EXPECT_EQ(value->GetTextWidget().GetBounds().min, Vec2(40, 20 - 6));
}

TEST_F(DisplayKinds, MeterShowsTheRootMeanSquareOfEachVoiceAndKeepsItWithoutSamples)
{
    auto* source = Make<TestSourceNode>("TestSource");
    // A sine lets each voice's RMS be checked against its amplitude divided by sqrt(2).
    source->engine->sine = true;
    auto* meter = Make<OndrelMeterNode>("Meter");
    EXPECT_EQ(meter->GetWidth(), 40); // unconnected
    meter->GetInputs()[0]->Connect(&source->out, false);

    const std::vector<float> levels = {0.5f, 1, 0.25f, 2};
    source->SetLevels(levels);
    Process(256, 2); // whole periods
    // 25 plus 15 per voice: four voices give 85, one voice 40, the same as the unconnected width.
    EXPECT_EQ(meter->GetWidth(), 25 + 15 * 4);
    std::vector<float> rms = meter->ReadLevels();
    ASSERT_EQ(rms.size(), 4u);
    for (size_t v = 0; v < 4; ++v)
        EXPECT_NEAR(rms[v], levels[v] / std::sqrt(2.0f), 1e-5) << "voice " << v;
    // No new samples: the levels stay, as the bars do.
    EXPECT_EQ(meter->ReadLevels(), rms);
    RecordingContext vg;
    vg.Begin();
    meter->GetMeter().Draw(vg, {});
    ASSERT_EQ(vg.fills.size(), 4u);
    for (size_t v = 0; v < 4; ++v) {
        // Bar v starts at x = 15 + 15v and is min(rms, 1) * 150 tall: voice 0 (level 0.5, rms
        // about 0.354) is about 53, voice 3 (level 2, rms about 1.41) is cut to 150.
        EXPECT_NEAR(vg.fills[v].box.min.x, 15 + 15 * float(v), 1e-4);
        float bar = std::min(rms[v], 1.0f) * 150;
        EXPECT_NEAR(vg.fills[v].box.max.y - vg.fills[v].box.min.y, bar, 1e-3);
    }

    // Down to one voice: one bar, the node narrower.
    source->SetLevels({0.1f});
    Process(64);
    EXPECT_EQ(meter->GetWidth(), 40);
    rms = meter->ReadLevels();
    ASSERT_EQ(rms.size(), 1u);
    EXPECT_NEAR(rms[0], 0.1f / std::sqrt(2.0f), 1e-5);
    EXPECT_FALSE(meter->ShowsLoad());
}

TEST_F(DisplayKinds, ADocumentOfEveryKindLoadsDrawsAndSavesTheSame)
{
    auto* source = Make<TestSourceNode>("TestSource");
    int y = 0;
    // Text comes last and has no inputs, so every other kind is wired to the source and the note
    // is the patch's last node.
    for (const char* type : {"Light", "RGBLight", "Meter", "Value", "Waveform", "Text"}) {
        OndrelNode* node = Make(type, Vec2(200, float(y += 200)));
        if (!node->GetInputs().empty())
            node->GetInputs()[0]->Connect(&source->out, false);
    }
    auto* note = dynamic_cast<OndrelTextNode*>(patch->GetNodes().back());
    ASSERT_NE(note, nullptr);
    note->SetText("a note");
    note->SetBoxWidth(12); // narrower than its margin
    // An empty vector stands for a failed save, which the next assert catches.
    std::vector<char> saved = editor->Save().value_or(std::vector<char>());
    ASSERT_FALSE(saved.empty());

    auto loaded = MakeEditor();
    ASSERT_TRUE(loaded->Load(saved.data(), saved.size()));
    std::vector<std::string> types;
    for (OndrelNode* node : loaded->GetRootPatch()->GetNodes())
        types.push_back(node->GetType());
    EXPECT_EQ(types, (std::vector<std::string>{"TestSource", "Light", "RGBLight", "Meter", "Value", "Waveform", "Text"}));
    auto* loadedNote = dynamic_cast<OndrelTextNode*>(loaded->GetRootPatch()->GetNodes().back());
    EXPECT_EQ(loadedNote->GetText(), "a note");
    EXPECT_EQ(loadedNote->GetBoxWidth(), 12);
    EXPECT_EQ(loadedNote->GetInputs().size(), 0u);
    // Node 5 is the Waveform; its input must come back wired to the source's first output.
    EXPECT_EQ(loaded->GetRootPatch()->GetNodes()[5]->GetInputs()[0]->GetConnection(),
              loaded->GetRootPatch()->GetNodes()[0]->GetOutputs()[0]);

    // A few frames with the engine running.
    RecordingContext vg;
    for (int i = 0; i < 3; ++i) {
        SgProcessInfo info;
        std::vector<float> out(512);
        info.frames = 256;
        info.sampleRate = 48000;
        info.output = out.data();
        info.outputChannels = 2;
        // Update before each block so the loaded editor's state is compiled into the engine patch
        // that Process runs.
        loaded->Update();
        loaded->GetEnginePatch()->Process(info);
        vg.BeginFrame(512, 512, 1);
        loaded->GetRootPatch()->Draw(vg, Box(Vec2(-2000, -2000), Vec2(2000, 2000)));
        vg.EndFrame();
    }
    EXPECT_FALSE(vg.strokes.empty());
    std::vector<char> again = loaded->Save().value_or(std::vector<char>());
    // Running and drawing must not alter what is saved: the second save has to match the first
    // byte for byte.
    EXPECT_EQ(std::string(again.begin(), again.end()), std::string(saved.begin(), saved.end()));
}
