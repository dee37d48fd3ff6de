// The registry as the program and the plug-in have it: this binary links the node kinds
// and the undo records as they do, with no kind of the tests' own.

#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/UndoFactory.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/widgets/OndrelExposeWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every kind a document can name.
const std::vector<std::string> AllKinds = {
    "Add", "ADSR", "Constant", "Delay", "Expr", "Filter", "PolyToMono", "Crossfade", "Phasor", "Seq16",
    "FeedbackDelay", "Demux8", "Mux8", "Sample & Hold", "MonoToQuad", "QuadToMono", "MonoToStereo", "StereoToMono",
    "Mixer4x1", "Sub", "Noise", "Sin", "Range", "Timer", "HighPass", "LowPass", "BiQuad", "SampleRate", "DCBlocker",
    "ZeroCross", "Distortion", "PitchShift", "EnvFollow", "Time", "Div", "Input", "Keyboard", "Knob", "Level",
    "Light", "Mapper", "Meter", "Mic", "Mult", "Osc", "Output", "Patch", "PitchBend", "Random", "Reverb", "RGBLight",
    "Speaker", "Spline", "Text", "Trigger", "UnitDelay", "Value", "Waveform",
};

} // namespace

// Every registered name is one of the 58, and each makes a node that reports it; the
// sub-patch kinds and their rename records are there.
TEST(Registry, EveryRegisteredNameIsAKindThatMakesItself)
{
    std::vector<std::string> registered = OndrelFactory::Instance().GetTypeNames();
    EXPECT_LE(registered.size(), 58u);
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    for (const std::string& name : registered) {
        EXPECT_NE(std::find(AllKinds.begin(), AllKinds.end(), name), AllKinds.end()) << name;
        std::unique_ptr<OndrelNode> node = OndrelFactory::Instance().Create(editor->GetRootPatch(), name, NewUUID());
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->GetType(), name);
    }
    for (const char* name : {"Input", "Output", "Knob", "Patch"})
        EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end()) << name;
    std::vector<std::string> records = UndoFactory::Instance().GetTypeNames();
    for (const char* name : {"SetInputName", "SetOutputName", "SetKnobName"})
        EXPECT_NE(std::find(records.begin(), records.end(), name), records.end()) << name;
    // Names are exact: other letter cases and the empty name make nothing.
    for (const char* name : {"patch", "INPUT", "", "Sample &Hold"})
        EXPECT_EQ(OndrelFactory::Instance().Create(editor->GetRootPatch(), name, NewUUID()), nullptr) << name;
}

// Every kind registers: exactly the 58 names, and nothing else.
TEST(Registry, AllFiftyEightKindsRegister)
{
    std::vector<std::string> registered = OndrelFactory::Instance().GetTypeNames();
    std::vector<std::string> expected = AllKinds;
    std::sort(expected.begin(), expected.end());
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered.size(), 58u);
    EXPECT_EQ(registered, expected);
}

// The kinds with a display to show on a sub-patch's face, and only they, can be exposed;
// each shows one of its own widgets through the adapter.
TEST(Registry, TheDisplayKindsAndNoOthersCanBeExposed)
{
    std::shared_ptr<OndrelEditor> editor = MakeEditor();
    std::vector<std::string> exposable;
    for (const std::string& name : OndrelFactory::Instance().GetTypeNames()) {
        std::unique_ptr<OndrelNode> node = OndrelFactory::Instance().Create(editor->GetRootPatch(), name, NewUUID());
        ASSERT_NE(node, nullptr) << name;
        if (!node->CanExpose())
            continue;
        exposable.push_back(name);
        auto* adapter = dynamic_cast<OndrelExposeWidget*>(node->GetExposableWidget());
        ASSERT_NE(adapter, nullptr) << name;
        std::vector<OndrelWidget*> widgets = node->GetWidgets();
        EXPECT_NE(std::find(widgets.begin(), widgets.end(), adapter->GetWidget()), widgets.end()) << name;
    }
    std::sort(exposable.begin(), exposable.end());
    EXPECT_EQ(exposable, (std::vector<std::string>{"ADSR", "Filter", "Light", "Mapper", "Meter", "Osc", "RGBLight",
                                                   "Spline", "Text", "Trigger", "Value", "Waveform"}));
}
