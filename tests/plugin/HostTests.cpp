// The built plug-in as a host sees it: loaded with dlopen and driven through the
// plug-in interface alone.

#include "TestHost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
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

size_t NodeCount(const std::vector<char>& state)
{
    rapidjson::Document parsed;
    parsed.Parse(state.data(), state.size());
    if (parsed.HasParseError() || !parsed.IsObject() || !parsed.HasMember("patch") || !parsed["patch"].IsObject())
        return size_t(-1);
    const rapidjson::Value& patch = parsed["patch"];
    if (!patch.HasMember("nodes"))
        return 0;
    return patch["nodes"].IsArray() ? patch["nodes"].Size() : size_t(-1);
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

TEST_F(Host, UnusableStatesChangeNothingAndComeBackAsTheyCame)
{
    plugin->SetState(document.data(), intptr_t(document.size()));
    const std::vector<char> good = plugin->GetState();

    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& bad : {std::string("garbage \x01\xff bytes"), document.substr(0, document.size() / 2),
                                   std::string("[1, 2, 3]"), deep}) {
        plugin->SetState(bad.data(), intptr_t(bad.size()));
        EXPECT_TRUE(Text(plugin->GetState()) == bad) << bad.substr(0, 40);
        // The patch the host stored stays what it was; a good state loads again.
        plugin->SetState(good.data(), intptr_t(good.size()));
        EXPECT_EQ(Text(plugin->GetState()), Text(good));
    }

    // Null and empty states are refused: the state stays the document.
    plugin->SetState(document.data(), 0);
    EXPECT_EQ(Text(plugin->GetState()), Text(good));
    plugin->SetState(nullptr, 12);
    EXPECT_EQ(Text(plugin->GetState()), Text(good));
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

TEST_F(Host, ProgramChangesAndMidiRunWithoutEffect)
{
    plugin->Prepare(48000, 256);
    plugin->Dispatch(effSetProgram, 0, 5);
    EXPECT_EQ(plugin->Dispatch(effGetProgram), 0);
    plugin->SendMidi({{0, {0x90, 60, 100}}, {100, {0x90, 60, 0}}, {3, {0xC0, 7}}, {7, {0xB0, 1, 64}}});
    for (const auto& channel : plugin->Process(256))
        for (float sample : channel)
            ASSERT_EQ(sample, 0.0f);
    const std::vector<char> state = plugin->GetState();
    EXPECT_EQ(NodeCount(state), 0u);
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

namespace {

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
const std::string speakerNode = std::string(R"({"type": "Speaker", "id": ")") + speaker + R"("})";

} // namespace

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
    // The knob spans -1 to 3 and listens to controller 7; it starts at 0.
    const std::string patch =
        Patch(std::string(R"({"type": "Constant", "id": ")") + source +
                  R"(", "knob": {"value": 0.0, "min": -1.0, "max": 3.0, "CC": 7}}, )" + speakerNode,
              Wire(source, 0, speaker, 0) + ", " + Wire(source, 0, speaker, 1));
    plugin->SetState(patch.data(), intptr_t(patch.size()));
    ASSERT_EQ(NodeCount(plugin->GetState()), 2u);
    plugin->Prepare(48000, 256);
    EXPECT_EQ(plugin->Process(256)[0][255], 0.0f);

    // Value 64 of 128 is halfway: -1 + 0.5 * 4. The model hears it on the plug-in's
    // message thread, the engine from the knob after that.
    plugin->SendMidi({{10, {0xB0, 7, 64}}});
    const float halfway = -1.0f + 0.5f * 4.0f;
    float last = plugin->Process(256)[0][255];
    for (int round = 0; round < 400 && last != halfway; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        last = plugin->Process(256)[0][255];
    }
    EXPECT_EQ(last, halfway);
    const auto out = plugin->Process(256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(out[0][size_t(i)], halfway) << "frame " << i;
        ASSERT_EQ(out[1][size_t(i)], halfway) << "frame " << i;
    }
    // Another controller leaves it alone.
    plugin->SendMidi({{0, {0xB0, 8, 127}}});
    plugin->Process(256);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
