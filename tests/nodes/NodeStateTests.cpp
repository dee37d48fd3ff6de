// Every kind that saves settings of its own: a node state record holding its fresh
// archive undoes any change made through the kind's own setters and menus, in what it
// saves and in what its engine node is told, also where the archive leaves a default out.

#include "KindFixture.h"
#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgConstantNode.h"
#include "audio2/SgIoNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "expr/ExprParser.h"
#include "expr/SgExprNode.h"
#include "ondrel/JsonValues.h"
#include "ondrel/OndrelKnob.h"
#include "ondrel/UndoRecords.h"
#include "ondrel/nodes/OndrelExprNode.h"
#include "ondrel/nodes/OndrelFilterNode.h"
#include "ondrel/nodes/OndrelKeyboardNode.h"
#include "ondrel/nodes/OndrelMapperNode.h"
#include "ondrel/nodes/OndrelOscNode.h"
#include "ondrel/nodes/OndrelRandomNode.h"
#include "ondrel/nodes/OndrelSplineNode.h"
#include "ondrel/nodes/OndrelSubPatchPortNodes.h"
#include "ondrel/nodes/OndrelTextNode.h"
#include "ondrel/nodes/OndrelTriggerNode.h"

#include <functional>

namespace {

struct NodeStates : KindFixture {
    // Every output heard, so the engine runs the node and its inputs' constants.
    void HearAll(OndrelNode* node)
    {
        // Outputs whose engine port is null are skipped; each of the others gets a sink.
        for (OndrelOutput* output : node->GetOutputs())
            if (SgNode::Output* port = output->GetEnginePort().Get())
                Watch(*port);
    }
    // Long enough for every glide to end.
    void Settle() { Process(256, int(2 * SgConstantNode::GlideFrames / 256) + 1); }
};

// Gives the node as kind T, and records a failure when the node is not a T.
template <typename T>
T& As(OndrelNode* node)
{
    auto* kind = dynamic_cast<T*>(node);
    EXPECT_NE(kind, nullptr);
    return *kind;
}

// Every knob of the node moved, ranged and given a controller.
void ChangeKnobs(OndrelNode* node)
{
    // Only inputs that are knobs are touched; the value 5 falls inside the new range of -3 to 7.
    for (OndrelInput* input : node->GetInputs())
        if (auto* knob = dynamic_cast<OndrelKnob*>(input)) {
            knob->SetMin(-3);
            knob->SetMax(7);
            knob->SetValue(5);
            knob->SetCC(11);
        }
}

// The default probe, for kinds whose engine node is told nothing but its inputs' levels.
std::string NoEngineSettings(OndrelNode*) { return ""; }

// `change` alters the node only through its kind's own setters and menus; `engine` renders the
// engine node's state as text, so before and after compare as strings.
struct Kind {
    const char* type;
    std::function<void(NodeStates&, OndrelNode*)> change;
    // What the node tells its engine node beyond its inputs' levels.
    std::function<std::string(OndrelNode*)> engine = NoEngineSettings;
};

const std::vector<Kind>& KindsWithSettings()
{
    static const std::vector<Kind> kinds = {
        {"ADSR", [](NodeStates&, OndrelNode* n) { ChangeKnobs(n); }},
        {"Constant", [](NodeStates&, OndrelNode* n) { ChangeKnobs(n); }},
        {"Level", [](NodeStates&, OndrelNode* n) { ChangeKnobs(n); }},
        {"Delay", [](NodeStates&, OndrelNode* n) { ChangeKnobs(n); }},
        {"Reverb", [](NodeStates&, OndrelNode* n) { ChangeKnobs(n); }},
        {"Knob",
         [](NodeStates&, OndrelNode* n) {
             ChangeKnobs(n);
             As<OndrelKnobNode>(n).SetName("gain");
         }},
        {"Input", [](NodeStates&, OndrelNode* n) { As<OndrelInputNode>(n).SetName("left"); }},
        {"Output", [](NodeStates&, OndrelNode* n) { As<OndrelOutputNode>(n).SetName("right"); }},
        {"Expr", [](NodeStates&, OndrelNode* n) { As<OndrelExprNode>(n).SetExpression("a * b + c"); },
         [](OndrelNode* n) {
             // The parser's variable names, each followed by a space; a restored expression must
             // parse to the same list.
             std::string variables;
             for (const std::string& name : As<OndrelExprNode>(n).GetEngineNode()->GetParser()->GetVariables())
                 variables += name + " ";
             return variables;
         }},
        {"Filter",
         [](NodeStates&, OndrelNode* n) {
             As<OndrelFilterNode>(n).SetFrequency(300);
             As<OndrelFilterNode>(n).SetResonance(0.7f);
         }},
        {"Keyboard",
         [](NodeStates&, OndrelNode* n) {
             // Menu indices 3 and 5 are picked; the probe reads the mode, channel and voice count
             // back from the engine node.
             As<OndrelKeyboardNode>(n).GetModeMenu().SelectIndex(3);
             As<OndrelKeyboardNode>(n).GetChannelMenu().SelectIndex(5);
         },
         [](OndrelNode* n) {
             const auto& engine = As<OndrelKeyboardNode>(n).GetEngineNode();
             return Format("mode % channel % voices %", engine->_mode.load(), engine->_channel.load(),
                           engine->GetVoiceCount());
         }},
        {"Mapper", [](NodeStates&, OndrelNode* n) { As<OndrelMapperNode>(n).SetCurve(0.1f, 0.9f, 0.3f); },
         [](OndrelNode* n) {
             // The engine node keeps the curve as _y0, _control and _y1; all three are compared.
             const auto& engine = As<OndrelMapperNode>(n).GetEngineNode();
             return Format("% % %", engine->_y0.load(), engine->_control.load(), engine->_y1.load());
         }},
        {"Osc", [](NodeStates&, OndrelNode* n) { As<OndrelOscNode>(n).SetWave(2); },
         [](OndrelNode* n) { return Format("%", As<OndrelOscNode>(n).GetEngineNode()->_wave); }},
        {"Patch", [](NodeStates& t, OndrelNode* n) { n->PerformMenuCommand("Edit UI", t.editor.get()); }},
        {"Random", [](NodeStates&, OndrelNode* n) { As<OndrelRandomNode>(n).SetSeed(1234); },
         [](OndrelNode* n) { return Format("%", As<OndrelRandomNode>(n).GetEngineNode()->GetSeed()); }},
        {"Spline", [](NodeStates&, OndrelNode* n) { As<OndrelSplineNode>(n).GetEditorWidget().AddControlPoint(Vec2(200, 37)); },
         [](OndrelNode* n) {
             // The curve is sampled at 0, 0.5 and 1, so the added control point shows as a change
             // in these values.
             auto& spline = As<OndrelSplineNode>(n);
             return Format("% % %", spline.Evaluate(0), spline.Evaluate(0.5f), spline.Evaluate(1));
         }},
        {"Text",
         [](NodeStates&, OndrelNode* n) {
             As<OndrelTextNode>(n).SetText("a note");
             As<OndrelTextNode>(n).SetBoxWidth(321);
         }},
        {"Trigger",
         [](NodeStates& t, OndrelNode* n) {
             // Toggle mode, then learn, then a note 64 for the learning to take; the probe reads
             // the learned note and the state.
             n->PerformMenuCommand("[ ] Toggle", t.editor.get());
             n->PerformMenuCommand("Learn Midi Note", t.editor.get());
             n->ProcessMidi(KindFixture::Note(MidiEvent::NoteOn, 64));
         },
         [](OndrelNode* n) {
             const auto& engine = As<OndrelTriggerNode>(n).GetEngineNode();
             return Format("note % state %", engine->_note.load(), engine->_state.load());
         }},
    };
    return kinds;
}

std::string EngineSettings(const Kind& kind, OndrelNode* node)
{
    // The kind's probe first, then " name=level" for each input in order, so knob levels are
    // compared as well.
    std::string settings = kind.engine(node);
    for (OndrelInput* input : node->GetInputs())
        settings += Format(" %=%", input->GetName(), input->GetLevel());
    return settings;
}

// Archives are compared as text, so a mismatch shows both sides in full.
std::string Text(const rapidjson::Value& archive) { return JsonToText(JsonReader(archive)); }

} // namespace

TEST_F(NodeStates, AFreshArchiveRestoredAsANodeStateUndoesEveryChangeOfTheKindsOwnSettings)
{
    // For each kind: make and settle, record a fresh archive and engine text, change, then restore
    // the fresh archive as a node state and compare both again.
    for (const Kind& kind : KindsWithSettings()) {
        SCOPED_TRACE(kind.type);
        OndrelNode* node = Make<OndrelNode>(kind.type);
        ASSERT_NE(node, nullptr);
        // Sinks on every output make the engine run the node, so its engine state is real before
        // the snapshot.
        HearAll(node);
        Settle();
        rapidjson::Document fresh = Archive(node);
        const std::string freshEngine = EngineSettings(kind, node);

        kind.change(*this, node);
        editor->Commit();
        Settle();
        if (std::string(kind.type) != "Patch") { // its menu changes nothing it saves
            EXPECT_NE(Text(Archive(node)), Text(fresh)) << "the change is one the archive holds";
        }

        // The record is applied directly with the fresh archive, as an undo of the change would
        // do.
        SetNodeState(node->GetID(), fresh).Apply(editor.get());
        editor->Commit();
        Settle();
        EXPECT_EQ(Text(Archive(node)), Text(fresh));
        EXPECT_EQ(EngineSettings(kind, node), freshEngine);
        // The node is removed before the next kind is made.
        patch->Remove(node);
        editor->Commit();
    }
}
