// The registered node kinds: every generic name makes its kind with the engine's ports
// in document order, and archives only the common keys.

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

// Builds stem followed by each number from `from` to `to` inclusive, so ("step", 1, 16) gives
// step1 to step16, sixteen names; a `from` above `to` gives none.
Names Numbered(const std::string& stem, int from, int to)
{
    Names names;
    for (int i = from; i <= to; ++i)
        names.push_back(stem + std::to_string(i));
    return names;
}

// `a` is taken by value and returned with `b` appended after it, so Join({"sel"}, Numbered("in",
// 1, 8)) yields sel, in1 … in8: nine names in index order.
Names Join(Names a, const Names& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The spelling passed to CreateNode and expected back from GetType, and the port names in index
// order.
struct Kind {
    const char* type;
    Names inputs, outputs;
};

// Port names in index order, as documents number them.
const std::vector<Kind>& GenericKinds()
{
    // Built once on the first call and shared by every later call; the first test asserts the list
    // holds 29 entries.
    static const std::vector<Kind> kinds = {
        {"PolyToMono", {"in"}, {"out"}},
        {"Crossfade", {"a", "b", "c"}, {"result"}},
        {"Phasor", {"frequency", "sync"}, {"output"}},
        {"Seq16", Join({"clock", "reset"}, Numbered("step", 1, 16)), {"out", "step"}},
        {"FeedbackDelay", {"in"}, {"out"}},
        {"Demux8", {"sel", "in"}, Numbered("out", 1, 8)},
        {"Mux8", Join({"sel"}, Numbered("in", 1, 8)), {"out"}},
        {"Sample & Hold", {"in", "trigger"}, {"out"}},
        {"MonoToQuad", Numbered("in", 1, 4), {"out"}},
        {"QuadToMono", {"in"}, Numbered("out", 1, 4)},
        {"MonoToStereo", {"left", "right"}, {"out"}},
        {"StereoToMono", {"in"}, {"left", "right"}},
        {"Mixer4x1", Numbered("in", 1, 4), {"out"}},
        {"Sub", {"a", "b"}, {"difference"}},
        {"Noise", {"alpha"}, {"out"}},
        {"Sin", {"theta"}, {"out"}},
        {"Range", {"input", "min", "max"}, {"output"}},
        {"Timer", {"trigger"}, {"time"}},
        {"HighPass", {"alpha", "in"}, {"out"}},
        {"LowPass", {"alpha", "in"}, {"out"}},
        {"BiQuad", {"in", "a1", "a2", "a3", "b1", "b2"}, {"out"}},
        {"SampleRate", {}, {"sampleRate"}},
        {"DCBlocker", {"input"}, {"output"}},
        {"ZeroCross", {"in"}, {"out"}},
        {"Distortion", {"in"}, {"out"}},
        {"PitchShift", {"in", "shift"}, {"out"}},
        {"EnvFollow", {"in"}, {"out"}},
        {"Time", {}, {"time"}},
        {"Div", {"a", "b"}, {"quotient"}},
    };
    return kinds;
}

// Makes the kind and checks its type and its port names in index order.
OndrelNode* MakeWithPorts(OndrelPatch* patch, const Kind& kind)
{
    // CreateNode gives null for a name it does not know; null is handed back so the caller's
    // assertion reports the type.
    OndrelNode* node = patch->CreateNode(kind.type, NewUUID());
    if (!node)
        return nullptr;
    EXPECT_EQ(node->GetType(), kind.type);
    Names inputs, outputs;
    for (OndrelInput* input : node->GetInputs())
        inputs.push_back(input->GetName());
    for (OndrelOutput* output : node->GetOutputs())
        outputs.push_back(output->GetName());
    // Whole vectors are compared, so a missing, extra or reordered port fails as well as a renamed
    // one.
    EXPECT_EQ(inputs, kind.inputs) << kind.type;
    EXPECT_EQ(outputs, kind.outputs) << kind.type;
    return node;
}

} // namespace

TEST(NodeKinds, EveryGenericNameMakesItsKindWithItsPortsInOrder)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    // Pins the table's length, so an entry added or dropped is seen rather than silently untested.
    ASSERT_EQ(GenericKinds().size(), 29u);
    for (const Kind& kind : GenericKinds()) {
        OndrelNode* node = MakeWithPorts(patch, kind);
        ASSERT_NE(node, nullptr) << kind.type;
        // The height follows the longer side: 40 when neither side has more than one port,
        // otherwise 30 per port plus 40. Seq16's 18 inputs give 580, Demux8's 8 outputs give 280,
        // Crossfade's 3 inputs give 130, and SampleRate's single output gives 40. Two ports
        // already jump to 100.
        size_t most = std::max(kind.inputs.size(), kind.outputs.size());
        EXPECT_EQ(node->GetHeight(), most <= 1 ? 40 : 30 * float(most) + 40) << kind.type;

        rapidjson::Document doc;
        rapidjson::Value archive(rapidjson::kObjectType);
        // Archived into a bare object, so only the node's own keys appear; their order is compared
        // too.
        node->Archive(archive, doc.GetAllocator());
        Names keys;
        for (auto& member : archive.GetObject())
            keys.push_back(member.name.GetString());
        EXPECT_EQ(keys, (Names{"type", "id", "position"})) << kind.type;
    }
    // Names are matched exactly: a change of case or an added space finds no kind, and "expr"
    // fails where "Expr" succeeds.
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
    // Only the names and order of ports are checked here; heights and archives are not.
    for (const Kind& kind : OwnKinds()) {
        OndrelNode* node = MakeWithPorts(patch, kind);
        ASSERT_NE(node, nullptr) << kind.type;
        // An exposable kind shows its display through the adapter, never the display itself.
        if (node->CanExpose()) {
            // The exposable widget must be the adapter type; a null cast means the kind hands out
            // something else.
            auto* exposed = dynamic_cast<OndrelExposeWidget*>(node->GetExposableWidget());
            ASSERT_NE(exposed, nullptr) << kind.type;
            std::vector<OndrelWidget*> widgets = node->GetWidgets();
            // The adapter's wrapped widget must still be among the node's own widgets.
            EXPECT_NE(std::find(widgets.begin(), widgets.end(), exposed->GetWidget()), widgets.end()) << kind.type;
        }
    }
}

// The text dialogs do not block: a node deleted while its dialog is open takes the
// answer nowhere, and the answer makes no step.
TEST(NodeKinds, ATextDialogAnsweredAfterItsNodeIsGoneChangesNothing)
{
    // Each type with the menu item that opens its text dialog.
    struct Case {
        const char* type;
        const char* item;
    } cases[] = {
        {"Expr", "Edit"},           {"Text", "Edit"},           {"Random", "Set Seed"},
        {"Input", "Rename Input"},  {"Output", "Rename Output"}, {"Knob", "Rename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh editor per case, so the node list and undo index start from nothing each time.
        auto editor = MakeEditor();
        OndrelPatch* patch = editor->GetRootPatch();
        OndrelNode* node = patch->CreateNode(c.type, NewUUID());
        ASSERT_NE(node, nullptr);
        // Committing first makes the node's creation a step of its own, apart from the deletion.
        editor->Commit();
        node->PerformMenuCommand(c.item, editor.get());
        // The node is deleted while its dialog is still waiting for an answer.
        node->Delete();
        editor->Commit();
        // The undo index is taken after the deletion's step, so any step the late answer made
        // would raise it.
        const size_t steps = editor->GetUndoStack().GetIndex();
        // The answer arrives after the node is gone; the patch must stay empty and no step may be
        // added.
        editor->EnterText("12");
        editor->Commit();
        EXPECT_TRUE(patch->GetNodes().empty());
        EXPECT_EQ(editor->GetUndoStack().GetIndex(), steps);
    }
}
