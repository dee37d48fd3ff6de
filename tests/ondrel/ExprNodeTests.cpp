// The expression node: inputs follow the formula's variables, wires follow their
// names through edits, undo and redo, and the engine computes the formula.

#include "ModelFixture.h"
#include "ondrel/nodes/OndrelExprNode.h"
#include "util/WeakPtr.h"

using namespace ModelKinds;

namespace {

// Gathers the node's input names in the order the node lists them, so the tests check order as
// well as membership.
std::vector<std::string> InputNames(OndrelNode* node)
{
    std::vector<std::string> names;
    for (OndrelInput* input : node->GetInputs())
        names.push_back(input->GetName());
    return names;
}

} // namespace

// Each test starts with a TestOne node x, a TestAdd node y, and an expression node at (200, 0)
// whose formula has not been set.
struct ExprNodes : ModelFixture {
    OneNode* x = Make<OneNode>("TestOne");
    AddNode* y = Make<AddNode>("TestAdd");
    OndrelExprNode* expr = Make<OndrelExprNode>("Expr", Vec2(200, 0));

    // Returns the output wired to the named input. It returns null when the input is missing or
    // has no wire.
    OndrelOutput* SourceOf(const std::string& name)
    {
        OndrelInput* input = expr->FindInput(name);
        return input ? input->GetConnection() : nullptr;
    }
};

TEST_F(ExprNodes, ANewNodeHasTheInputXAndTheOutputResult)
{
    EXPECT_EQ(InputNames(expr), std::vector<std::string>{"x"});
    // The height is 40 with one input and 70 with two. A formula with no inputs goes back to 40.
    EXPECT_EQ(expr->GetHeight(), 40);
    EXPECT_EQ(expr->FindOutput("result")->GetPosition(), Vec2(100, 20));
    expr->SetExpression("x*y");
    EXPECT_EQ(InputNames(expr), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(expr->GetHeight(), 70);
    expr->SetExpression("0.5");
    EXPECT_TRUE(expr->GetInputs().empty());
    EXPECT_EQ(expr->GetHeight(), 40);
    // A formula with no variables shows its own text as the label of the result output.
    EXPECT_EQ(expr->FindOutput("result")->GetLabel(), "0.5");
    // A formula that does not parse drops every input but keeps the text as entered.
    expr->SetExpression("x+");
    EXPECT_TRUE(expr->GetInputs().empty());
    EXPECT_EQ(expr->GetExpression(), "x+");

    rapidjson::Document object;
    object.Parse(R"({"expr": 3})");
    auto* other = Make<OndrelExprNode>("Expr");
    // A non-string "expr" value in the archive is ignored, and the node keeps the default formula
    // "x".
    other->UnArchive(JsonReader(object));
    EXPECT_EQ(other->GetExpression(), "x");
}

TEST_F(ExprNodes, WiresFollowTheirNamesThroughUndoAndRedo)
{
    OndrelOutput* one = x->GetOutputs()[0];
    OndrelOutput* sum = y->GetOutputs()[0];
    expr->SetExpression("x+y");
    expr->FindInput("x")->Connect(one, false);
    expr->FindInput("y")->Connect(sum, false);
    editor->Commit();

    // Reordered variables: the wires move with their names, and back on undo.
    expr->SetExpression("y+x");
    // Committing records the reordering as one undo step. Undo and redo then switch both the order
    // and the wires together.
    editor->Commit();
    EXPECT_EQ(InputNames(expr), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(SourceOf("x"), one);
    EXPECT_EQ(SourceOf("y"), sum);
    editor->Undo();
    EXPECT_EQ(expr->GetExpression(), "x+y");
    EXPECT_EQ(InputNames(expr), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(SourceOf("x"), one);
    EXPECT_EQ(SourceOf("y"), sum);
    editor->Redo();
    EXPECT_EQ(SourceOf("x"), one);
    EXPECT_EQ(SourceOf("y"), sum);
    editor->Undo();

    // A vanished variable loses its wire; undo brings the formula and the wire back.
    expr->SetExpression("x*y");
    // The formula "x*y" is committed first, so the next commit holds only the loss of x.
    editor->Commit();
    expr->SetExpression("y");
    editor->Commit();
    EXPECT_EQ(InputNames(expr), std::vector<std::string>{"y"});
    EXPECT_EQ(SourceOf("y"), sum);
    // Once x leaves the formula, its wire is removed from TestOne's output as well.
    EXPECT_TRUE(one->GetConnections().empty());
    editor->Undo();
    EXPECT_EQ(expr->GetExpression(), "x*y");
    EXPECT_EQ(SourceOf("x"), one);
    EXPECT_EQ(SourceOf("y"), sum);
    editor->Redo();
    EXPECT_EQ(InputNames(expr), std::vector<std::string>{"y"});
    EXPECT_EQ(SourceOf("y"), sum);
    EXPECT_TRUE(one->GetConnections().empty());
}

TEST_F(ExprNodes, TheEngineComputesTheFormula)
{
    auto* sink = Make<SinkNode>("TestSink", Vec2(400, 0));
    expr->SetExpression("x*3+0.5");
    expr->FindInput("x")->Connect(x->GetOutputs()[0], false);
    // All 64 samples must be 3.5. With the formula x*3+0.5 this means the TestOne output feeds x
    // with 1.
    sink->_in.Connect(expr->FindOutput("result"), false);
    for (float sample : Process(64))
        EXPECT_EQ(sample, 3.5f);
}

TEST_F(ExprNodes, SetToExpressionFeedsAnInputFromANewNode)
{
    OndrelInput* b = y->GetInputs()[1];
    editor->Commit();
    size_t count = patch->GetNodes().size();
    // The press is in patch coordinates: y's position plus the input's offset within y. A double
    // click on an input opens the "Set to Expression" dialog.
    Event press = Mouse(EventType::MouseDown, y->GetPosition() + b->GetPosition());
    press.doubleClick = true;
    editor->ProcessEvent(press);
    EXPECT_EQ(listener.textTitle, "Set to Expression");
    EXPECT_EQ(listener.textInitial, "0.0");
    editor->EnterText("x*x");
    editor->Commit();
    ASSERT_EQ(patch->GetNodes().size(), count + 1);
    auto* made = dynamic_cast<OndrelExprNode*>(patch->GetNodes().back());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetExpression(), "x*x");
    EXPECT_EQ(b->GetConnection(), made->FindOutput("result"));
    // The new node is placed 150 to the left of the input and 20 above it.
    EXPECT_EQ(made->GetPosition(), y->GetPosition() + b->GetPosition() - Vec2(150, 20));
    // One undo removes both the created node and the wire to b, so the new node and its wire form
    // a single step.
    editor->Undo();
    EXPECT_EQ(patch->GetNodes().size(), count);
    EXPECT_EQ(b->GetConnection(), nullptr);
}

// The text dialog does not block: its answer may come after the node it edits is gone, and
// then does nothing (under ASan a stale pointer would show). Deleting another node first shows
// that the answer still arrives.
TEST_F(ExprNodes, AnAnswerAfterItsNodeIsGoneDoesNothing)
{
    // Selects only the given node, deletes it, and commits the deletion as its own step.
    auto deleteNode = [&](OndrelNode* node) {
        patch->ClearSelection();
        patch->Select(node);
        editor->DeleteSelection();
        editor->Commit();
    };
    auto* other = Make<OndrelExprNode>("Expr", Vec2(0, 300));
    other->PerformMenuCommand("Edit", editor.get());
    EXPECT_EQ(listener.textTitle, "Enter Expression");
    // Deleting x, an unrelated node, before answering shows that the answer still reaches `other`.
    deleteNode(x);
    editor->EnterText("y*2");
    EXPECT_EQ(other->GetExpression(), "y*2");

    expr->PerformMenuCommand("Edit", editor.get());
    // The weak pointer goes null when expr is destroyed. The assertion below confirms this, so the
    // answer that follows has no live node to change.
    WeakPtr<OndrelWidget> edited(expr);
    deleteNode(expr);
    ASSERT_EQ(edited.Get(), nullptr);
    const std::vector<OndrelNode*> before = patch->GetNodes();
    editor->EnterText("x*3");
    EXPECT_EQ(patch->GetNodes(), before);

    // "Set to Expression" on an input whose node is deleted before the answer.
    Event press = Mouse(EventType::MouseDown, y->GetPosition() + y->GetInputs()[1]->GetPosition());
    press.doubleClick = true;
    editor->ProcessEvent(press);
    EXPECT_EQ(listener.textTitle, "Set to Expression");
    // Deleting y also destroys its inputs. The weak pointer checks that the input the dialog
    // targets is gone before the answer arrives.
    WeakPtr<OndrelWidget> input(y->GetInputs()[1]);
    deleteNode(y);
    ASSERT_EQ(input.Get(), nullptr);
    const std::vector<OndrelNode*> remaining = patch->GetNodes();
    editor->EnterText("x*x");
    EXPECT_EQ(patch->GetNodes(), remaining);
}
