// The kinds that make a patch heard: "Mic" and "Speaker", the round "Add", "Mult" and
// "UnitDelay", and the knob panels "Constant", "Level", "Delay" and "Reverb". Ports and
// widgets in document order, archive keys, and their sound through the engine.

#include "NodeFixture.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/nodes/OndrelAudioIoNodes.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/nodes/OndrelKnobPanelNodes.h"
#include "ondrel/nodes/OndrelSymbolNodes.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Expected name and position of one port, compared with what the port's GetPosition reports.
struct Port {
    std::string name;
    Vec2 position;
};

// One row of expectations per kind; inputs and outputs are in the order the node returns them, and
// widgets is the count GetWidgets must report.
struct Kind {
    const char* type;
    std::vector<Port> inputs, outputs;
    size_t widgets;
    Vec2 size; // width and height of a box; (radius, 0) of a circle
    Names keys; // archive keys after the common ones
};

// A point on the radius-25 rim at 120 degrees: rimX = -12.5 and rimY ≈ 21.65, so the round kinds
// put input a at (-12.5, 21.65), input b mirrored below at (-12.5, -21.65) and the output at (25,
// 0).
const float rimX = 25 * std::cos(120 * 3.14159265358979f / 180), rimY = 25 * std::sin(120 * 3.14159265358979f / 180);

const std::vector<Kind>& OwnKinds()
{
    // Built on the first call, by which time rimX and rimY are set; a row with a zero size.y is a
    // round kind whose radius is size.x.
    static const std::vector<Kind> kinds = {
        {"Mic", {}, {{"left", Vec2(60, 20)}, {"right", Vec2(60, 50)}}, 3, Vec2(80, 70), {}},
        {"Speaker", {{"left", Vec2(20, 20)}, {"right", Vec2(20, 50)}}, {}, 3, Vec2(80, 70), {}},
        {"Add", {{"a", Vec2(rimX, rimY)}, {"b", Vec2(rimX, -rimY)}}, {{"sum", Vec2(25, 0)}}, 4, Vec2(45, 0), {}},
        {"Mult", {{"a", Vec2(rimX, rimY)}, {"b", Vec2(rimX, -rimY)}}, {{"product", Vec2(25, 0)}}, 4, Vec2(45, 0), {}},
        {"UnitDelay", {{"in", Vec2(-35, 0)}}, {{"out", Vec2(35, 0)}}, 3, Vec2(35, 0), {}},
        {"Constant", {{"Constant", Vec2(60, 18)}}, {{"out", Vec2(100, 20)}}, 2, Vec2(120, 40), {"knob"}},
        {"Level", {{"in", Vec2(20, 20)}, {"level", Vec2(60, 18)}}, {{"out", Vec2(100, 20)}}, 3, Vec2(120, 40), {"level"}},
        {"Delay",
         {{"in", Vec2(20, 120)}, {"time", Vec2(70, 120)}, {"feedback", Vec2(70, 45)}, {"mix", Vec2(70, 195)}},
         {{"out", Vec2(120, 120)}},
         5,
         Vec2(140, 240),
         {"time", "feedback", "mix"}},
        {"Reverb",
         {{"in", Vec2(20, 45)}, {"decay", Vec2(120, 45)}, {"mix", Vec2(60, 45)}},
         {{"outLeft", Vec2(160, 30)}, {"outRight", Vec2(160, 60)}},
         5,
         Vec2(180, 90),
         {"decay", "mix"}},
    };
    return kinds;
}

Names KeysOf(OndrelNode* node)
{
    rapidjson::Document doc;
    rapidjson::Value archive(rapidjson::kObjectType);
    // The document only lends its allocator; the keys come from archive, in the order Archive
    // added them.
    node->Archive(archive, doc.GetAllocator());
    Names keys;
    for (auto& member : archive.GetObject())
        keys.push_back(member.name.GetString());
    return keys;
}

// Adds block rendering and wiring by port index to the node fixture.
struct AudioKinds : NodeFixture {
    // Compiles and runs one block of `frames` at 48 kHz with the given interleaved input;
    // returns the interleaved stereo output.
    std::vector<float> Run(uint64_t frames, const std::vector<float>& input = {}, uint64_t inputChannels = 0)
    {
        // Update runs first so that nodes, wires and deletions made since the last block reach the
        // engine patch before Process.
        editor->Update();
        // Prefilled with -99 so a sample the engine leaves unwritten shows as a mismatch rather
        // than passing as silence.
        std::vector<float> out(frames * 2, -99.0f);
        SgProcessInfo info;
        info.frames = frames;
        info.sampleRate = 48000;
        // An empty input becomes a null pointer; the Mic test's last case checks that this reads
        // as silence.
        info.input = input.empty() ? nullptr : input.data();
        info.inputChannels = inputChannels;
        info.output = out.data();
        info.outputChannels = 2;
        editor->GetEnginePatch()->Process(info);
        return out;
    }
    static void Wire(OndrelNode* from, int output, OndrelNode* to, int input)
    {
        // at() throws std::out_of_range on a bad port index instead of reading past the list.
        to->GetInputs().at(size_t(input))->Connect(from->GetOutputs().at(size_t(output)), false);
    }
    static OndrelKnob* Knob(OndrelNode* node, int input)
    {
        // dynamic_cast gives null when that input is not a knob, which callers assert against.
        return dynamic_cast<OndrelKnob*>(node->GetInputs().at(size_t(input)));
    }
};

} // namespace

TEST_F(AudioKinds, EachKindHasItsPortsWidgetsSizeAndKeys)
{
    for (const Kind& kind : OwnKinds()) {
        OndrelNode* node = Make(kind.type);
        ASSERT_NE(node, nullptr) << kind.type;
        EXPECT_EQ(node->GetType(), kind.type);
        EXPECT_EQ(node->GetWidgets().size(), kind.widgets) << kind.type;
        std::vector<OndrelInput*> inputs = node->GetInputs();
        std::vector<OndrelOutput*> outputs = node->GetOutputs();
        ASSERT_EQ(inputs.size(), kind.inputs.size()) << kind.type;
        ASSERT_EQ(outputs.size(), kind.outputs.size()) << kind.type;
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(inputs[i]->GetName(), kind.inputs[i].name) << kind.type;
            EXPECT_NEAR(inputs[i]->GetPosition().x, kind.inputs[i].position.x, 1e-4) << kind.type << " " << i;
            EXPECT_NEAR(inputs[i]->GetPosition().y, kind.inputs[i].position.y, 1e-4) << kind.type << " " << i;
            // Every port is bound to the engine port of its name.
            ASSERT_NE(inputs[i]->GetEnginePort(), nullptr) << kind.type;
            // Engine port names follow the port names, with two exceptions: Level's in and level
            // are bound to a and b, and Constant's knob is bound to in.
            EXPECT_EQ(inputs[i]->GetEnginePort()->name, kind.type == std::string("Level") && i == 0 ? "a"
                                                             : kind.type == std::string("Level")           ? "b"
                                                             : kind.type == std::string("Constant")        ? "in"
                                                                                                            : kind.inputs[i].name)
                << kind.type;
        }
        for (size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ(outputs[i]->GetName(), kind.outputs[i].name) << kind.type;
            EXPECT_EQ(outputs[i]->GetPosition(), kind.outputs[i].position) << kind.type;
        }
        // A zero height marks a round kind: shape 1 with a radius; boxes are shape 0 with width
        // and height.
        if (kind.size.y == 0) {
            EXPECT_EQ(node->GetShape(), 1) << kind.type;
            EXPECT_EQ(node->GetRadius(), kind.size.x) << kind.type;
        } else {
            EXPECT_EQ(node->GetShape(), 0) << kind.type;
            EXPECT_EQ(node->GetWidth(), kind.size.x) << kind.type;
            EXPECT_EQ(node->GetHeight(), kind.size.y) << kind.type;
        }
        // Only the two titled kinds, Delay and Reverb, report a title; their offsets are checked
        // after the loop.
        bool titled = kind.type == std::string("Delay") || kind.type == std::string("Reverb");
        EXPECT_EQ(node->HasTitle(), titled) << kind.type;
        // Archive keys are the three common ones followed by the kind's own, in table order.
        Names keys = {"type", "id", "position"};
        keys.insert(keys.end(), kind.keys.begin(), kind.keys.end());
        EXPECT_EQ(KeysOf(node), keys) << kind.type;
    }
    // Each kind must also be known to the factory by its type name.
    Names registered = OndrelFactory::Instance().GetTypeNames();
    for (const Kind& kind : OwnKinds())
        EXPECT_NE(std::find(registered.begin(), registered.end(), kind.type), registered.end()) << kind.type;
    EXPECT_EQ(Make<OndrelNode>("Delay")->GetTitleOffset(), Vec2(70, 230));
    EXPECT_EQ(Make<OndrelNode>("Reverb")->GetTitleOffset(), Vec2(90, 80));
}

TEST_F(AudioKinds, KnobsStartFromTheirTablesAndLoadByKey)
{
    // Input 0 of Delay is its in port, so the knobs are inputs 1 to 3.
    auto* delay = Make("Delay");
    // Input 2 is the feedback knob, which alone starts at 0.
    for (auto [input, value, radius, label] : {std::tuple{1, 0.5f, 20.0f, "time"}, std::tuple{2, 0.0f, 15.0f, "feedback"},
                                               std::tuple{3, 0.5f, 15.0f, "mix"}}) {
        OndrelKnob* knob = Knob(delay, input);
        ASSERT_NE(knob, nullptr) << input;
        EXPECT_EQ(knob->GetStoredValue(), value) << label;
        EXPECT_EQ(knob->GetKnobRadius(), radius) << label;
        EXPECT_EQ(knob->GetLabel(), label);
        EXPECT_EQ(knob->GetMin(), 0);
        EXPECT_EQ(knob->GetMax(), 1);
    }
    // Constant's only input is its knob, smaller and without a label.
    EXPECT_EQ(Knob(Make("Constant"), 0)->GetKnobRadius(), 15);
    EXPECT_EQ(Knob(Make("Constant"), 0)->GetLabel(), "");

    // A document's knob objects set their knobs; an absent or malformed key leaves its knob.
    const char* text = R"({"patch": {"nodes": [
        {"type": "Reverb", "id": "11111111-2222-4333-8444-555555555555", "mix": {"value": 0.25, "min": 0, "max": 2, "CC": 7}},
        {"type": "Delay", "id": "11111111-2222-4333-8444-555555555556", "time": 3, "feedback": {"value": 0.75, "min": 0, "max": 1}},
        {"type": "Level", "id": "11111111-2222-4333-8444-555555555557", "level": {"value": 0.125, "min": -1, "max": 1}}
    ]}})";
    ASSERT_TRUE(editor->Load(text, std::strlen(text)));
    std::vector<OndrelNode*> nodes = editor->GetRootPatch()->GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    // Nodes come back in document order: Reverb, Delay, Level. Reverb's decay is input 1 and its
    // mix input 2.
    OndrelNode* reverb = nodes[0];
    EXPECT_EQ(Knob(reverb, 1)->GetStoredValue(), 0.5f); // decay untouched
    EXPECT_EQ(Knob(reverb, 2)->GetStoredValue(), 0.25f);
    EXPECT_EQ(Knob(reverb, 2)->GetMax(), 2);
    // The knob object's extra CC member is kept as the knob's CC.
    EXPECT_EQ(Knob(reverb, 2)->GetCC(), 7);
    // Delay's time is given as a bare 3, not an object, so it keeps 0.5; feedback takes 0.75 from
    // its object.
    EXPECT_EQ(Knob(nodes[1], 1)->GetStoredValue(), 0.5f);
    EXPECT_EQ(Knob(nodes[1], 2)->GetStoredValue(), 0.75f);
    EXPECT_EQ(Knob(nodes[2], 1)->GetStoredValue(), 0.125f);
    EXPECT_EQ(Knob(nodes[2], 1)->GetMin(), -1);

    // Saved and loaded again, the knobs keep their settings.
    std::optional<std::vector<char>> saved = editor->Save();
    ASSERT_TRUE(saved);
    // The saved bytes are loaded into a fresh editor, so every value checked below comes from them
    // alone.
    auto other = MakeEditor();
    ASSERT_TRUE(other->Load(saved->data(), saved->size()));
    std::vector<OndrelNode*> again = other->GetRootPatch()->GetNodes();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(Knob(again[0], 2)->GetCC(), 7);
    EXPECT_EQ(Knob(again[1], 2)->GetStoredValue(), 0.75f);
    EXPECT_EQ(Knob(again[2], 1)->GetMin(), -1);
}

TEST_F(AudioKinds, ConstantAndLevelIntoSpeakersAreHeardAndAdd)
{
    auto* constant = Make("Constant");
    auto* level = Make("Level");
    auto* speaker = Make("Speaker");
    // A patch without a speaker is silent.
    std::vector<float> out = Run(64);
    for (float v : out)
        ASSERT_EQ(v, 0);
    // The constant's 0.5 feeds the left channel directly and reaches the right channel through
    // Level, where it is expected as 0.25.
    Wire(constant, 0, speaker, 0);
    Wire(constant, 0, level, 0);
    Wire(level, 0, speaker, 1);
    out = Run(64);
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(out[2 * i], 0.5f) << i;
        ASSERT_EQ(out[2 * i + 1], 0.25f) << i;
    }
    // A second speaker fed the same adds to the first.
    auto* second = Make("Speaker");
    Wire(constant, 0, second, 0);
    out = Run(16);
    // Left sums both speakers: 0.5 + 0.5 = 1; right still has only the first's 0.25.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.25f);
    // Deleted, a speaker is no sink any more: what only it fed is no longer run.
    speaker->Delete();
    out = Run(16);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[31], 0.0f);
}

TEST_F(AudioKinds, MicBringsTheFirstTwoInputChannels)
{
    auto* mic = Make("Mic");
    auto* speaker = Make("Speaker");
    Wire(mic, 0, speaker, 0);
    Wire(mic, 1, speaker, 1);
    std::vector<float> stereo, mono;
    // Frame i of the three-channel input is (i, -i, 1000).
    for (int i = 0; i < 32; ++i) {
        stereo.push_back(float(i));
        stereo.push_back(-float(i));
        stereo.push_back(1000); // a third channel the microphone does not take
        mono.push_back(float(i) * 0.5f);
    }
    // Three input channels make the frame stride 3, so the mic must skip the third value of each
    // frame.
    std::vector<float> out = Run(32, stereo, 3);
    for (size_t i = 0; i < 32; ++i) {
        ASSERT_EQ(out[2 * i], float(i));
        ASSERT_EQ(out[2 * i + 1], -float(i));
    }
    // With one input channel only the left output carries it.
    out = Run(32, mono, 1);
    for (size_t i = 0; i < 32; ++i) {
        ASSERT_EQ(out[2 * i], float(i) * 0.5f);
        ASSERT_EQ(out[2 * i + 1], 0);
    }
    // No input at all: silence, not a read of a missing buffer.
    out = Run(32);
    for (float v : out)
        ASSERT_EQ(v, 0);
}

TEST_F(AudioKinds, UnitDelayInALoopThroughAddDelaysOneSamplePerVoice)
{
    // y[n] = c + y[n - 1] for each voice: voice 0 with c = 0.5, voice 1 with c = 0.25.
    auto* left = Make("Constant");
    auto* right = Make("Constant");
    // The second constant plays the right voice at 0.25; the first keeps its default 0.5.
    Knob(right, 0)->SetValueNow(0.25f);
    auto* stereo = Make("MonoToStereo");
    auto* add = Make("Add");
    auto* delay = Make("UnitDelay");
    auto* speaker = Make("Speaker");
    Wire(left, 0, stereo, 0);
    Wire(right, 0, stereo, 1);
    // Add input 1 gets the two-voice constant and input 0 the delayed sum, closing the loop
    // through UnitDelay.
    Wire(stereo, 0, add, 1);
    Wire(delay, 0, add, 0);
    Wire(add, 0, delay, 0);
    Wire(add, 0, speaker, 0);
    std::vector<float> out = Run(300);
    // The speaker adds both voices: (0.5 + 0.25)(n + 1).
    for (size_t n = 0; n < 300; ++n)
        ASSERT_EQ(out[2 * n], 0.75f * float(n + 1)) << n;
}

TEST_F(AudioKinds, TwoMicsShareOneIconReadAgainAfterBothAreGone)
{
    auto* first = Make<OndrelMicNode>("Mic");
    auto* second = Make<OndrelMicNode>("Mic");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both mics hold the same image pointer rather than one each.
    EXPECT_EQ(first->GetIcon().GetImage(), second->GetIcon().GetImage());
    EXPECT_EQ(first->GetIcon().GetScale(), 0.3f);
    EXPECT_EQ(first->GetIcon().GetPosition(), Vec2(25, 35));
    // A weak_ptr watches the image without owning it, so its expiry shows when the last mic lets
    // it go.
    std::weak_ptr<const IconImage> shared = first->GetIcon().GetImage();
    first->Delete();
    // The second mic still holds it.
    EXPECT_FALSE(shared.expired());
    second->Delete();
    EXPECT_TRUE(shared.expired());
    // After expiry a new mic reads the image again and gets its shapes back.
    auto* third = Make<OndrelMicNode>("Mic");
    EXPECT_FALSE(third->GetIcon().GetImage()->shapes.empty());
    auto* speaker = Make<OndrelSpeakerNode>("Speaker");
    // The speaker's icon sits at (55, 35), to the right of the mic's (25, 35).
    EXPECT_EQ(speaker->GetIcon().GetPosition(), Vec2(55, 35));
}
