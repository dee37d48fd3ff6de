// The registered node kinds: every generic name makes its kind with the engine's ports
// in document order, and archives only the common keys.

#include "EnginePortOrders.h"

#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/widgets/OndrelExposeWidget.h"
#include "util/UUID.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct Kind {
    const char* type;
    Names inputs, outputs;
};

struct GenericKind {
    const char* type;
    const char* engineKind;
    float height;
};

// Each generic kind shows its engine kind's ports in their order (as documents number
// them), at its height.
const std::vector<GenericKind>& GenericKinds()
{
    static const std::vector<GenericKind> kinds = {
        {"PolyToMono", "SgPolyMixNode", 40},
        {"Crossfade", "SgLegacyCrossfadeNode", 130},
        {"Phasor", "SgPhasorNode", 100},
        {"Seq16", "SgSeq16Node", 580},
        {"FeedbackDelay", "SgFeedbackDelayNode", 40},
        {"Demux8", "SgDemux8Node", 280},
        {"Mux8", "SgMux8Node", 310},
        {"Sample & Hold", "SgSampleAndHoldNode", 100},
        {"MonoToQuad", "SgMonoToQuadNode", 160},
        {"QuadToMono", "SgQuadToMonoNode", 160},
        {"MonoToStereo", "SgMonoToStereoNode", 100},
        {"StereoToMono", "SgStereoToMonoNode", 100},
        {"Mixer4x1", "SgMixer4x1Node", 160},
        {"Sub", "SgSubNode", 100},
        {"Noise", "SgNoiseNode", 40},
        {"Sin", "SgSinNode", 40},
        {"Range", "SgRangeNode", 130},
        {"Timer", "SgTimerNode", 40},
        {"HighPass", "SgHighPassNode", 100},
        {"LowPass", "SgLowPassNode", 100},
        {"BiQuad", "SgBiQuadNode", 220},
        {"SampleRate", "SgSampleRateNode", 40},
        {"DCBlocker", "SgDCBlockerNode", 40},
        {"ZeroCross", "SgZeroCrossNode", 40},
        {"Distortion", "SgDistortionNode", 40},
        {"PitchShift", "SgPitchShiftNode", 100},
        {"EnvFollow", "SgEnvFollowNode", 40},
        {"Time", "SgTimeNode", 40},
        {"Div", "SgDivNode", 100},
    };
    return kinds;
}

// Makes the kind and checks its type and its port names in index order.
OndrelNode* MakeWithPorts(OndrelPatch* patch, const Kind& kind)
{
    OndrelNode* node = patch->CreateNode(kind.type, NewUUID());
    if (!node)
        return nullptr;
    EXPECT_EQ(node->GetType(), kind.type);
    Names inputs, outputs;
    for (OndrelInput* input : node->GetInputs())
        inputs.push_back(input->GetName());
    for (OndrelOutput* output : node->GetOutputs())
        outputs.push_back(output->GetName());
    EXPECT_EQ(inputs, kind.inputs) << kind.type;
    EXPECT_EQ(outputs, kind.outputs) << kind.type;
    return node;
}

} // namespace

TEST(NodeKinds, EveryGenericNameMakesItsKindWithItsPortsInOrder)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    ASSERT_EQ(GenericKinds().size(), 29u);
    for (const GenericKind& kind : GenericKinds()) {
        const EnginePorts& engine = EnginePortsOf(kind.engineKind);
        OndrelNode* node = MakeWithPorts(patch, {kind.type, engine.inputs, engine.outputs});
        ASSERT_NE(node, nullptr) << kind.type;
        EXPECT_EQ(node->GetHeight(), kind.height) << kind.type;

        rapidjson::Document doc;
        rapidjson::Value archive(rapidjson::kObjectType);
        node->Archive(archive, doc.GetAllocator());
        Names keys;
        for (auto& member : archive.GetObject())
            keys.push_back(member.name.GetString());
        EXPECT_EQ(keys, (Names{"type", "id", "position"})) << kind.type;
    }
    for (const char* name : {"sample & hold", "SEQ16", "Seq 16", "expr"})
        EXPECT_EQ(patch->CreateNode(name, NewUUID()), nullptr) << name;
    OndrelNode* expr = patch->CreateNode("Expr", NewUUID());
    ASSERT_NE(expr, nullptr);
    EXPECT_EQ(expr->GetType(), "Expr");
}

namespace {

// Kinds with a class of their own: ports in document order.
const std::vector<Kind>& OwnKinds()
{
    static const std::vector<Kind> kinds = {
        {"Filter", {"in", "frequency", "resonance"}, {"out"}},
        {"Mapper", {"in"}, {"out"}},
        {"Spline", {"in"}, {"out"}},
        {"Random", {}, {"out"}},
        {"Mic", {}, {"left", "right"}},
        {"Speaker", {"left", "right"}, {}},
        {"Add", {"a", "b"}, {"sum"}},
        {"Mult", {"a", "b"}, {"product"}},
        {"UnitDelay", {"in"}, {"out"}},
        {"Constant", {"Constant"}, {"out"}},
        {"Level", {"in", "level"}, {"out"}},
        {"Delay", {"in", "time", "feedback", "mix"}, {"out"}},
        {"Reverb", {"in", "decay", "mix"}, {"outLeft", "outRight"}},
        {"ADSR", {"gate", "Attack", "Decay", "Sustain", "Release"}, {"value"}},
        {"Keyboard", {}, {"pitch", "velocity"}},
        {"Osc", {"pitch", "amplitude", "sync", "shape"}, {"out"}},
        {"PitchBend", {}, {"pitch"}},
        {"Trigger", {}, {"out"}},
    };
    return kinds;
}

} // namespace

TEST(NodeKinds, EveryOwnKindIsRegisteredWithItsPortsInOrder)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    for (const Kind& kind : OwnKinds()) {
        OndrelNode* node = MakeWithPorts(patch, kind);
        ASSERT_NE(node, nullptr) << kind.type;
        // An exposable kind shows its display through the adapter, never the display itself.
        if (node->CanExpose()) {
            auto* exposed = dynamic_cast<OndrelExposeWidget*>(node->GetExposableWidget());
            ASSERT_NE(exposed, nullptr) << kind.type;
            std::vector<OndrelWidget*> widgets = node->GetWidgets();
            EXPECT_NE(std::find(widgets.begin(), widgets.end(), exposed->GetWidget()), widgets.end()) << kind.type;
        }
    }
}

// The text dialogs do not block: a node deleted while its dialog is open takes the
// answer nowhere, and the answer makes no step.
TEST(NodeKinds, ATextDialogAnsweredAfterItsNodeIsGoneChangesNothing)
{
    struct Case {
        const char* type;
        const char* item;
    } cases[] = {
        {"Expr", "Edit"},           {"Text", "Edit"},           {"Random", "Set Seed"},
        {"Input", "Rename Input"},  {"Output", "Rename Output"}, {"Knob", "Rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto editor = MakeEditor();
        OndrelPatch* patch = editor->GetRootPatch();
        OndrelNode* node = patch->CreateNode(c.type, NewUUID());
        ASSERT_NE(node, nullptr);
        editor->Commit();
        node->PerformMenuCommand(c.item, editor.get());
        node->Delete();
        editor->Commit();
        const size_t steps = editor->GetUndoStack().GetIndex();
        editor->EnterText("12");
        editor->Commit();
        EXPECT_TRUE(patch->GetNodes().empty());
        EXPECT_EQ(editor->GetUndoStack().GetIndex(), steps);
    }
}
