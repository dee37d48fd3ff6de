// The built plug-in as a host sees it: loaded with dlopen and driven through the
// plug-in interface alone.

#include "TestHost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

std::string Text(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class Host : public testing::Test {
protected:
    void SetUp() override
    {
        library = std::make_unique<PluginLibrary>(ONDREL_PLUGIN_PATH);
        ASSERT_TRUE(library->IsLoaded());
        plugin = std::make_unique<PluginInstance>(*library);
        ASSERT_NE(plugin->Effect(), nullptr);
    }
    void TearDown() override
    {
        plugin.reset();
        library.reset();
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
};

// Two generic nodes and a wire: enough to tell documents apart.
const std::string document = R"({"patch": {"nodes": [
    {"type": "Phasor", "id": "0b6c4b52-3c1e-4c8e-9d4e-1a2b3c4d5e6f", "x": 10, "y": 20},
    {"type": "Sin", "id": "5d2e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e", "x": 200, "y": 20}],
  "wires": [{"from": "0b6c4b52-3c1e-4c8e-9d4e-1a2b3c4d5e6f", "output": 0,
             "to": "5d2e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e", "input": 0}]}})";

// A document of the given nodes (each "type", "id" and its own keys) and wires.
std::string Patch(const std::string& nodes, const std::string& wires)
{
    return R"({"patch": {"nodes": [)" + nodes + R"(], "wires": [)" + wires + "]}}";
}

std::string Wire(const char* from, int output, const char* to, int input)
{
    return std::string(R"({"from": ")") + from + R"(", "output": )" + std::to_string(output) + R"(, "to": ")" + to +
           R"(", "input": )" + std::to_string(input) + "}";
}

const char* const source = "a1000000-0000-4000-8000-000000000001";
const char* const speaker = "a1000000-0000-4000-8000-000000000002";
const char* const knob = "a1000000-0000-4000-8000-000000000003";
const char* const sentinel = "a1000000-0000-4000-8000-000000000004";
const std::string speakerNode = std::string(R"({"type": "Speaker", "id": ")") + speaker + R"("})";

// A "Constant" node whose knob starts at `value` within `min` to `max` and follows controller
// `cc`, or none when it is negative.
std::string ConstantNode(const char* id, double value, double min, double max, int cc)
{
    return std::string(R"({"type": "Constant", "id": ")") + id + R"(", "knob": {"value": )" + std::to_string(value) +
           R"(, "min": )" + std::to_string(min) + R"(, "max": )" + std::to_string(max) +
           (cc < 0 ? "" : R"(, "CC": )" + std::to_string(cc)) + "}}";
}

// Every sample of both channels of one block.
void ExpectBlock(const std::vector<std::vector<float>>& out, float left, float right, const std::string& when)
{
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < out[0].size(); ++i) {
        ASSERT_EQ(out[0][i], left) << when << ", frame " << i;
        ASSERT_EQ(out[1][i], right) << when << ", frame " << i;
    }
}

// The stored value of the knob of node `id` in a state; NaN when there is none.
double KnobValue(const std::vector<char>& state, const char* id)
{
    rapidjson::Document parsed;
    parsed.Parse(state.data(), state.size());
    if (parsed.HasParseError() || !parsed.IsObject() || !parsed.HasMember("patch") || !parsed["patch"].IsObject() ||
        !parsed["patch"].HasMember("nodes") || !parsed["patch"]["nodes"].IsArray())
        return std::nan("");
    for (const rapidjson::Value& node : parsed["patch"]["nodes"].GetArray())
        if (node.IsObject() && node.HasMember("id") && node["id"] == id &&
            node.HasMember("knob") && node["knob"].IsObject() && node["knob"].HasMember("value") &&
            node["knob"]["value"].IsNumber())
            return node["knob"]["value"].GetDouble();
    return std::nan("");
}

// Processes blocks until the knob of node `id` holds `value` in the state: the plug-in's
// message thread reads the MIDI its blocks carried into the editor when it next turns, on a
// busy machine seconds later. Gives up after a minute; the state last read.
std::vector<char> ProcessUntilKnob(PluginInstance& plugin, const char* id, double value,
                                   const std::function<void(const std::vector<std::vector<float>>&)>& eachBlock = {})
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<char> state = plugin.GetState();
    while (KnobValue(state, id) != value && std::chrono::steady_clock::now() < until) {
        const auto block = plugin.Process(256);
        if (eachBlock)
            eachBlock(block);
        // Its turn comes with its timer: nothing to wait on from here.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = plugin.GetState();
    }
    return state;
}

} // namespace

TEST_F(Host, AnswersAsTheInterfaceAsks)
{
    const AEffect* effect = plugin->Effect();
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 0);
    EXPECT_EQ(effect->uniqueID, CCONST('P', 'l', 'u', 'g'));
    EXPECT_EQ(effect->version, 330);
    for (int flag : {effFlagsHasEditor, effFlagsCanReplacing, effFlagsProgramChunks, effFlagsIsSynth})
        EXPECT_NE(effect->flags & flag, 0) << "flag " << flag;
    EXPECT_EQ(effect->flags & effFlagsCanDoubleReplacing, 0);

    EXPECT_EQ(plugin->Dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(plugin->Dispatch(effGetVendorVersion), 330);
    EXPECT_EQ(plugin->Dispatch(effGetVstVersion), kVstVersion);
    EXPECT_EQ(plugin->Text(effGetEffectName), "Ondrel");
    EXPECT_EQ(plugin->Text(effGetProductString), "Ondrel");
    EXPECT_FALSE(plugin->Text(effGetVendorString).empty());
    EXPECT_EQ(plugin->Dispatch(effGetProgram), 0);

    struct CanDo {
        const char* what;
        intptr_t answer;
    };
    for (const CanDo& can : {CanDo{"receiveVstEvents", 1}, CanDo{"receiveVstMidiEvent", 1},
                             CanDo{"receiveVstMidiEvents", 1}, CanDo{"sendVstEvents", -1},
                             CanDo{"sendVstMidiEvent", -1}, CanDo{"sendVstMidiEvents", -1}})
        EXPECT_EQ(plugin->CanDo(can.what), can.answer) << can.what;

    // Pin labels follow the output bus's name and channel.
    // Hosts hand over the record with the reserved room after it that JUCE writes into.
    struct PinRecord {
        VstPinProperties properties;
        char reserved[48];
    };
    for (int pin : {0, 1}) {
        PinRecord record{};
        EXPECT_EQ(plugin->Dispatch(effGetOutputProperties, pin, 0, &record), 1);
        EXPECT_EQ(std::string(record.properties.label), pin == 0 ? "Output L" : "Output R");
    }
    PinRecord none{};
    EXPECT_EQ(plugin->Dispatch(effGetInputProperties, 0, 0, &none), 0);
}

TEST_F(Host, StateRoundTripsByteForByte)
{
    // A fresh instance's state is an empty document.
    const std::vector<char> empty = plugin->GetState();
    EXPECT_EQ(NodeCount(empty), 0u) << Text(empty);

    plugin->SetState(document.data(), intptr_t(document.size()));
    const std::vector<char> saved = plugin->GetState();
    EXPECT_EQ(NodeCount(saved), 2u) << Text(saved);

    PluginInstance other(*library);
    EXPECT_EQ(NodeCount(other.GetState()), 0u);
    other.SetState(saved.data(), intptr_t(saved.size()));
    EXPECT_EQ(Text(other.GetState()), Text(saved));
    EXPECT_EQ(Text(plugin->GetState()), Text(saved));
}

TEST_F(Host, ARefusedStateComesBackAsItCameOnlyWhileNothingWasLoaded)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string refused[] = {std::string("garbage \x01\xff bytes"), document.substr(0, document.size() / 2),
                                   std::string("[1, 2, 3]"), deep};
    // A fresh instance: a session saved by a later version goes back to the host unchanged.
    plugin->Prepare(48000, 64);
    for (const std::string& bad : refused) {
        plugin->SetState(bad.data(), intptr_t(bad.size()));
        EXPECT_TRUE(Text(plugin->GetState()) == bad) << bad.substr(0, 40);
        ExpectBlock(plugin->Process(64), 0.0f, 0.0f, "the empty patch");
    }

    // Once a patch was loaded, a refused state leaves it playing, and it stays the state.
    const std::string sounding =
        Patch(ConstantNode(source, 0.375, 0, 1, -1) + ", " + speakerNode,
              Wire(source, 0, speaker, 0) + ", " + Wire(source, 0, speaker, 1));
    plugin->SetState(sounding.data(), intptr_t(sounding.size()));
    const std::vector<char> good = plugin->GetState();
    ASSERT_EQ(NodeCount(good), 2u) << Text(good);
    ExpectBlock(plugin->Process(64), 0.375f, 0.375f, "the loaded patch");
    for (const std::string& bad : refused) {
        plugin->SetState(bad.data(), intptr_t(bad.size()));
        EXPECT_EQ(Text(plugin->GetState()), Text(good)) << bad.substr(0, 40);
        ExpectBlock(plugin->Process(64), 0.375f, 0.375f, bad.substr(0, 40));
    }

    // Null and empty states are refused: the state stays the document.
    plugin->SetState(document.data(), 0);
    EXPECT_EQ(Text(plugin->GetState()), Text(good));
    plugin->SetState(nullptr, 12);
    EXPECT_EQ(Text(plugin->GetState()), Text(good));
    plugin->Suspend();
}

TEST_F(Host, ProcessesBlocksOfAnyLengthBeforeAndAfterPreparation)
{
    plugin->SetState(document.data(), intptr_t(document.size()));
    // Before the host prepares anything: the block still runs and every sample is written.
    for (int frames : {1, 256, 4096}) {
        const auto out = plugin->Process(frames);
        for (const auto& channel : out)
            for (float sample : channel)
                ASSERT_EQ(sample, 0.0f) << frames;
    }
    plugin->Prepare(48000, 64);
    for (int frames : {64, 65, 1000, 0, 3})
        for (const auto& channel : plugin->Process(frames))
            for (float sample : channel)
                ASSERT_EQ(sample, 0.0f) << frames;
    plugin->Suspend();
}

TEST_F(Host, AProgramChangeLeavesASoundingPatchAsItWas)
{
    plugin->Dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(plugin->Dispatch(effGetProgram), 0);

    // A held note 7 gates the left channel; on the right a constant whose knob follows
    // controller 7. A second knob, on controller 8 and unwired, shows when the editor has
    // read the MIDI that came before it.
    const std::string patch = Patch(std::string(R"({"type": "Keyboard", "id": ")") + source + R"("}, )" +
                                        ConstantNode(knob, 0.5, -1, 3, 7) + ", " + ConstantNode(sentinel, 0, 0, 1, 8) +
                                        ", " + speakerNode,
                                    Wire(source, 1, speaker, 0) + ", " + Wire(knob, 0, speaker, 1));
    plugin->SetState(patch.data(), intptr_t(patch.size()));
    ASSERT_EQ(NodeCount(plugin->GetState()), 4u);
    plugin->Prepare(48000, 256);
    plugin->SendMidi({{0, {0x90, 7, 127}}});
    ExpectBlock(plugin->Process(256), 1.0f, 0.5f, "the note");

    // Program 7, on the note's channel and on another, then the sentinel's controller.
    plugin->SendMidi({{0, {0xC0, 7}}, {40, {0xC3, 7}}});
    ExpectBlock(plugin->Process(256), 1.0f, 0.5f, "the program change's block");
    plugin->SendMidi({{0, {0xB0, 8, 64}}});
    const std::vector<char> state = ProcessUntilKnob(*plugin, sentinel, 0.5, [](const auto& block) {
        ExpectBlock(block, 1.0f, 0.5f, "waiting for the editor");
    });
    ASSERT_EQ(KnobValue(state, sentinel), 0.5) << "the editor never read the controller";
    EXPECT_EQ(KnobValue(state, knob), 0.5);
    ExpectBlock(plugin->Process(256), 1.0f, 0.5f, "after the editor read the MIDI");
    plugin->Suspend();
}

TEST_F(Host, TwoInstancesKeepTheirOwnDocuments)
{
    PluginInstance other(*library);
    ASSERT_NE(other.Effect(), nullptr);
    plugin->SetState(document.data(), intptr_t(document.size()));
    plugin->Prepare(44100, 128);
    other.Prepare(48000, 256);
    plugin->Process(128);
    other.Process(256);
    EXPECT_EQ(NodeCount(plugin->GetState()), 2u);
    EXPECT_EQ(NodeCount(other.GetState()), 0u);
}

TEST(HostLifetime, LoadsClosesAndUnloadsTwice)
{
    for (int round = 0; round < 2; ++round) {
        PluginLibrary library(ONDREL_PLUGIN_PATH);
        ASSERT_TRUE(library.IsLoaded());
        PluginInstance plugin(library);
        ASSERT_NE(plugin.Effect(), nullptr);
        plugin.Prepare(48000, 256);
        plugin.Process(256);
        plugin.Suspend();
        EXPECT_EQ(NodeCount(plugin.GetState()), 0u) << round;
    }
}


TEST_F(Host, AKeyboardPlaysFromTheBlockThatCarriesTheNote)
{
    // Pitch to the right channel, velocity to the left.
    const std::string patch = Patch(std::string(R"({"type": "Keyboard", "id": ")") + source + R"("}, )" + speakerNode,
                                    Wire(source, 0, speaker, 1) + ", " + Wire(source, 1, speaker, 0));
    plugin->SetState(patch.data(), intptr_t(patch.size()));
    ASSERT_EQ(NodeCount(plugin->GetState()), 2u);
    plugin->Prepare(48000, 256);
    for (const auto& channel : plugin->Process(256))
        for (float sample : channel)
            ASSERT_EQ(sample, 0.0f);

    // A note late in the block sounds from the block's first frame, at its pitch.
    plugin->SendMidi({{100, {0x90, 81, 127}}});
    auto out = plugin->Process(256);
    const float pitch = float(440.0 * std::pow(2.0, (81 - 69) / 12.0));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(out[0][size_t(i)], 1.0f) << "frame " << i;
        ASSERT_EQ(out[1][size_t(i)], pitch) << "frame " << i;
    }
    out = plugin->Process(256);
    EXPECT_EQ(out[0][255], 1.0f);

    // A note-on of velocity 0 is the note's release, from the block that carries it.
    plugin->SendMidi({{50, {0x90, 81, 0}}});
    out = plugin->Process(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[0][size_t(i)], 0.0f) << "frame " << i;
}

TEST_F(Host, AConstantFollowsTheControllerItsKnobLearned)
{
    // The knob spans -1 to 3 and listens to controller 7; it starts at 0. A second knob, on
    // controller 9 and unwired, shows when the editor has read the MIDI that came before it.
    const std::string patch =
        Patch(ConstantNode(source, 0, -1, 3, 7) + ", " + ConstantNode(sentinel, 0, 0, 1, 9) + ", " + speakerNode,
              Wire(source, 0, speaker, 0) + ", " + Wire(source, 0, speaker, 1));
    plugin->SetState(patch.data(), intptr_t(patch.size()));
    ASSERT_EQ(NodeCount(plugin->GetState()), 3u);
    plugin->Prepare(48000, 256);
    EXPECT_EQ(plugin->Process(256)[0][255], 0.0f);

    // Value 64 of 128 is halfway: -1 + 0.5 * 4. The model hears it on the plug-in's
    // message thread, the engine from the knob after that.
    plugin->SendMidi({{10, {0xB0, 7, 64}}});
    const float halfway = -1.0f + 0.5f * 4.0f;
    plugin->Process(256);
    ASSERT_EQ(KnobValue(ProcessUntilKnob(*plugin, source, halfway), source), halfway);
    // The engine glides to the knob's value over a number of blocks.
    float last = plugin->Process(256)[0][255];
    for (int block = 0; block < 400 && last != halfway; ++block)
        last = plugin->Process(256)[0][255];
    EXPECT_EQ(last, halfway);
    const auto out = plugin->Process(256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(out[0][size_t(i)], halfway) << "frame " << i;
        ASSERT_EQ(out[1][size_t(i)], halfway) << "frame " << i;
    }
    // Another controller leaves it alone: read before the sentinel's, in the next block.
    plugin->SendMidi({{0, {0xB0, 8, 127}}});
    plugin->Process(256);
    plugin->SendMidi({{0, {0xB0, 9, 64}}});
    ASSERT_EQ(KnobValue(ProcessUntilKnob(*plugin, sentinel, 0.5), sentinel), 0.5) << "the editor never read the controller";
    plugin->Process(256);
    EXPECT_EQ(plugin->Process(256)[0][255], halfway);
}

TEST_F(Host, AMicWithoutInputsIsSilent)
{
    const std::string patch = Patch(std::string(R"({"type": "Mic", "id": ")") + source + R"("}, )" + speakerNode,
                                    Wire(source, 0, speaker, 0) + ", " + Wire(source, 1, speaker, 1));
    plugin->SetState(patch.data(), intptr_t(patch.size()));
    ASSERT_EQ(NodeCount(plugin->GetState()), 2u);
    EXPECT_EQ(plugin->Effect()->numInputs, 0);
    // Before preparation, prepared, and longer than prepared: ASan watches the reads.
    for (int frames : {300, 0, 64, 2000}) {
        if (frames == 0) {
            plugin->Prepare(48000, 64);
            continue;
        }
        for (const auto& channel : plugin->Process(frames))
            for (float sample : channel)
                ASSERT_EQ(sample, 0.0f) << frames;
    }
}
