// Ports and wires: connecting with fades through the engine, constants on unconnected
// inputs, the records the edits make, and wire gestures through the editor.

#include "ModelFixture.h"
#include "ondrel/nodes/OndrelFactory.h"

using namespace ModelKinds;

TEST(NodeFactory, FindsExactNamesOnly)
{
    auto editor = MakeEditor();
    OndrelPatch* patch = editor->GetRootPatch();
    OndrelFactory& factory = OndrelFactory::Instance();
    for (const char* name : {"", "testadd", "TESTADD", "TestAdd ", "Nothing"})
        EXPECT_EQ(factory.Create(patch, name, NewUUID()), nullptr) << '"' << name << '"';
    UUID id = NewUUID();
    std::unique_ptr<OndrelNode> node = factory.Create("TestAdd", patch, id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetType(), "TestAdd");
    EXPECT_EQ(node->GetID(), id);
    EXPECT_EQ(editor->FindNode(id), nullptr); // made, not added
}

using Wires = ModelFixture;

TEST_F(Wires, ConnectingFadesOverAndThenWiresDirectly)
{
    auto* one = Make<OneNode>("TestOne");
    auto* sink = Make<SinkNode>("TestSink", Vec2(200, 0));
    sink->_in.Connect(one->GetOutputs()[0], true);
    ASSERT_NE(sink->_in.GetCrossfade(), nullptr);

    // From nothing (zeros) to ones: frame i carries the fade's weight, 0.001 per frame.
    std::vector<float> first = Process(256);
    for (int i = 0; i < 256; i += 17)
        EXPECT_NEAR(first[size_t(i)], i * 0.001, 1e-5) << i;
    for (int run = 0; run < 8 && !sink->_in.GetCrossfade()->_done.load(); ++run)
        Process(256);
    EXPECT_TRUE(sink->_in.GetCrossfade()->_done.load());
    editor->Update(); // sees the flag: the input takes the source directly
    EXPECT_EQ(sink->_in.GetCrossfade(), nullptr);
    EXPECT_EQ(sink->_engine->left.source.Get(), one->GetOutputs()[0]->GetEnginePort().Get());
    for (float sample : Process(64))
        EXPECT_EQ(sample, 1);
}

TEST_F(Wires, UnconnectedInputsFeedTheirConstant)
{
    auto* one = Make<OneNode>("TestOne");
    auto* sink = Make<SinkNode>("TestSink");
    // Never given a value: nothing feeds the engine input.
    EXPECT_FALSE(sink->_engine->left.IsConnected());
    sink->_in.SetValueNow(2);
    for (float sample : Process(16))
        EXPECT_EQ(sample, 2);

    // A glide starts from the held value: 0.001 of the way per frame, in float.
    sink->_in.SetValue(3);
    std::vector<float> glide = Process(3);
    float expected = 2;
    for (float sample : glide) {
        expected = 3.0f * 0.001f + expected * 0.999f;
        EXPECT_EQ(sample, expected);
    }

    // Connected, then disconnected without a fade: the constant feeds again.
    sink->_in.Connect(one->GetOutputs()[0], false);
    EXPECT_EQ(Process(4)[0], 1);
    sink->_in.Connect(nullptr, false);
    EXPECT_EQ(sink->_engine->left.source.Get(), &sink->_in.GetConstant()->out);
}

TEST_F(Wires, EditsRecordTheirInverseAndUndoRestoresTheWiring)
{
    auto* a = Make<OneNode>("TestOne");
    auto* b = Make<OneNode>("TestOne");
    auto* sink = Make<AddNode>("TestAdd");
    OndrelOutput* outA = a->GetOutputs()[0];
    OndrelOutput* outB = b->GetOutputs()[0];
    OndrelInput* in = sink->GetInputs()[1];
    editor->Commit();

    in->Connect(outA, true);
    editor->Commit();
    in->Connect(outA, true); // no change: nothing recorded
    EXPECT_FALSE(editor->GetUndoStack().Commit());
    in->Connect(outB, true);
    editor->Commit();

    editor->Undo(); // a Connect record naming output A
    EXPECT_EQ(in->GetConnection(), outA);
    EXPECT_EQ(outA->GetConnections(), std::vector<OndrelInput*>{in});
    EXPECT_TRUE(outB->GetConnections().empty());
    editor->Undo(); // a Disconnect record
    EXPECT_EQ(in->GetConnection(), nullptr);
    EXPECT_TRUE(outA->GetConnections().empty());
    editor->Redo();
    editor->Redo();
    EXPECT_EQ(in->GetConnection(), outB);
    EXPECT_NE(in->GetCrossfade(), nullptr); // undo and redo fade too

    // Dropping an output's three wires is three recorded steps of one action.
    sink->GetInputs()[0]->Connect(outB, false);
    a->GetOutputs()[0]->DisconnectAll();
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    StateManager::State before = editor->GetStateManager().GetCurrentState();
    outB->DisconnectAll();
    EXPECT_TRUE(outB->GetConnections().empty());
    editor->Commit();
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(editor->GetStateManager().GetCurrentState(), before);
    // Undo reconnects in reverse order, so the list holds the same inputs the other way round.
    EXPECT_EQ(outB->GetConnections(), (std::vector<OndrelInput*>{sink->GetInputs()[0], in}));
}

TEST_F(Wires, AWireBetweenTwoPatchesIsRefused)
{
    auto* one = Make<OneNode>("TestOne");
    OndrelPatch other(editor.get());
    OndrelNode* there = other.CreateNode("TestAdd", NewUUID());
    ASSERT_NE(there, nullptr);
    editor->Commit();
    StateManager::State before = editor->GetStateManager().GetCurrentState();
    there->GetInputs()[0]->Connect(one->GetOutputs()[0], true);
    EXPECT_EQ(there->GetInputs()[0]->GetConnection(), nullptr);
    EXPECT_TRUE(one->GetOutputs()[0]->GetConnections().empty());
    EXPECT_EQ(editor->GetStateManager().GetCurrentState(), before);
}

TEST_F(Wires, DraggingFromAnOutputIsOneStepAndEndsOverTheLastInput)
{
    auto* one = Make<OneNode>("TestOne");
    auto* add = Make<AddNode>("TestAdd", Vec2(200, 0));
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    OndrelOutput* out = one->GetOutputs()[0];
    Vec2 from = one->GetPosition() + out->GetPosition();
    Vec2 overA = add->GetPosition() + add->GetInputs()[0]->GetPosition();
    Vec2 overB = add->GetPosition() + add->GetInputs()[1]->GetPosition();

    // A press 14 units from the centre still picks the wire up.
    editor->ProcessEvent(Mouse(EventType::MouseDown, from + Vec2(14, 0)));
    EXPECT_EQ(editor->GetEventTarget(), out);
    editor->ProcessEvent(Mouse(EventType::MouseDrag, overA));
    EXPECT_EQ(add->GetInputs()[0]->GetConnection(), out);
    editor->ProcessEvent(Mouse(EventType::MouseDrag, overB));
    EXPECT_EQ(add->GetInputs()[0]->GetConnection(), nullptr);
    editor->ProcessEvent(Mouse(EventType::MouseUp, overB));
    EXPECT_EQ(add->GetInputs()[1]->GetConnection(), out);
    EXPECT_EQ(editor->GetEventTarget(), nullptr);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(add->GetInputs()[1]->GetConnection(), nullptr);
}

TEST_F(Wires, APickedUpWireDroppedOnItsInputLeavesNoStep)
{
    auto* one = Make<OneNode>("TestOne");
    auto* add = Make<AddNode>("TestAdd", Vec2(200, 0));
    OndrelInput* in = add->GetInputs()[0];
    in->Connect(one->GetOutputs()[0], false);
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    StateManager::State before = editor->GetStateManager().GetCurrentState();
    Vec2 at = add->GetPosition() + in->GetPosition();

    editor->ProcessEvent(Mouse(EventType::MouseDown, at));
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index); // no commit while the wire is held
    editor->ProcessEvent(Mouse(EventType::MouseUp, at));
    EXPECT_EQ(in->GetConnection(), one->GetOutputs()[0]);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index);
    EXPECT_EQ(editor->GetStateManager().GetCurrentState(), before);

    // Moving away leaves a free wire and, on release, one step that undo reverts.
    editor->ProcessEvent(Mouse(EventType::MouseDown, at));
    editor->ProcessEvent(Mouse(EventType::MouseDrag, at + Vec2(0, 300)));
    EXPECT_TRUE(one->GetOutputs()[0]->HasFreeWire());
    editor->ProcessEvent(Mouse(EventType::MouseUp, at + Vec2(0, 300)));
    EXPECT_EQ(in->GetConnection(), nullptr);
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(in->GetConnection(), one->GetOutputs()[0]);
}
