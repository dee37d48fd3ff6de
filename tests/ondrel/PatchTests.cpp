// Patches: copy and paste, refused text, deletion with undo, base archives, the lasso.

#include "AllocationCounter.h"
#include "ModelFixture.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <random>

#include <rapidjson/document.h>

using namespace ModelKinds;

using Patches = ModelFixture;

// Copies a wired pair and pastes it: the copies get fresh ids, keep their wire between them, take
// over the selection and form one undo step.
TEST_F(Patches, CopyAndPasteMakeNewIdsAndOneStep)
{
    auto* one = Make<OneNode>("TestOne", Vec2(0, 0));
    auto* add = Make<AddNode>("TestAdd", Vec2(200, 100));
    add->GetInputs()[1]->Connect(one->GetOutputs()[0], false);
    patch->Select(add);
    patch->Select(one);
    editor->Copy();
    // Committed before the index is read, so the paste alone makes the next step.
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();

    editor->Paste();
    std::vector<OndrelNode*> nodes = patch->GetNodes();
    // The two originals stay first and the copies are appended after them.
    ASSERT_EQ(nodes.size(), 4u);
    OndrelNode* oneCopy = nodes[2];
    OndrelNode* addCopy = nodes[3];
    // Node order, whatever order the ids were selected in.
    EXPECT_EQ(oneCopy->GetType(), "TestOne");
    EXPECT_NE(oneCopy->GetID(), one->GetID());
    EXPECT_NE(addCopy->GetID(), add->GetID());
    // The paste offsets by (40, 40): add at (200, 100) lands at (240, 140), and its display
    // position is already there, with no glide.
    EXPECT_EQ(addCopy->GetPosition(), Vec2(240, 140));
    EXPECT_EQ(addCopy->GetDisplayPosition(), Vec2(240, 140));
    // The wire is rebuilt between the two copies, not back to the original one.
    EXPECT_EQ(addCopy->GetInputs()[1]->GetConnection(), oneCopy->GetOutputs()[0]);
    EXPECT_EQ(patch->GetSelectedNodes(), (std::vector<OndrelNode*>{oneCopy, addCopy}));
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    // One undo removes both copies together.
    editor->Undo();
    EXPECT_EQ(patch->GetNodes().size(), 2u);
}

// A frame walks the nodes several times: a walk copies nothing. One change between walks
// is followed in place; after a long run of changes the next walk orders the nodes once.
TEST_F(Patches, WalkingTheNodesCopiesThemNeverAndOrdersThemOnceAfterARunOfChanges)
{
    // A thousand nodes make one ordering of the list large enough to tell apart from none.
    constexpr size_t count = 1000;
    for (size_t i = 0; i < count; ++i)
        Make<OneNode>("TestOne", Vec2(float(i), 0));
    editor->Commit();
    // Walks the node list three times, as three frames would, checks that each walk visits the
    // expected number of this patch's nodes, and returns the bytes allocated meanwhile.
    const auto threeWalksAllocate = [&](size_t expected) {
        CountAllocations walks;
        size_t walked = 0;
        for (int frame = 0; frame < 3; ++frame)
            for (OndrelNode* node : patch->GetNodes())
                walked += node->GetPatch() == patch ? 1 : 0;
        const long bytes = walks.Bytes();
        EXPECT_EQ(walked, 3 * expected);
        return bytes;
    };
    // The order made once, then kept.
    const auto oneOrder = [](size_t nodes) { return long(nodes * sizeof(OndrelNode*)) + 256; };
    // The thousand additions may leave one ordering for the first walks: at most one pointer per
    // node plus 256 bytes, which is 8256 with 8-byte pointers.
    EXPECT_LE(threeWalksAllocate(count), oneOrder(count));
    // Once ordered, the same list is walked again without allocating.
    EXPECT_EQ(threeWalksAllocate(count), 0);

    // Each single change is committed and then walked at once, so the expected counts run 1001,
    // 1000, 999 and back to 1000.
    const std::vector<std::tuple<const char*, std::function<void()>, size_t>> changes = {
        {"a node added last", [&] { Make<OneNode>("TestOne"); }, count + 1},
        {"the last removed", [&] { patch->GetNodes().back()->Delete(); }, count},
        {"the first removed", [&] { patch->GetNodes().front()->Delete(); }, count - 1},
        {"the first put back", [&] { editor->Undo(); }, count},
    };
    // The undo in the last entry reverts the step committed just before it, which removed the
    // first node.
    for (const auto& [change, make, nodes] : changes) {
        make();
        editor->Commit();
        EXPECT_EQ(threeWalksAllocate(nodes), 0) << change;
    }

    // A local copy, so the indices read below stay put while each Delete shrinks the patch.
    const std::vector<OndrelNode*> nodes = patch->GetNodes();
    // Five hundred deletions with no walk between them form the long run.
    for (size_t i = 0; i < count / 2; ++i)
        nodes[i]->Delete();
    // The walk after the run orders the remaining 500 nodes once: some bytes, but no more than 500
    // pointers plus 256; the walks after it reuse that order.
    const long ordered = threeWalksAllocate(count / 2);
    EXPECT_GT(ordered, 0);
    EXPECT_LE(ordered, oneOrder(count / 2));
    EXPECT_EQ(threeWalksAllocate(count / 2), 0);
}

// The selection is kept by id but listed in node order, whatever order the nodes were picked
// in: with 300 nodes picked in a shuffled order, a hash order cannot pass by luck.
TEST_F(Patches, SelectedNodesComeInNodeOrderWhateverThePickingOrder)
{
    std::vector<OndrelNode*> made;
    // Places 300 nodes on a 20-column grid 60 units apart; for example node 45 sits at column 5,
    // row 2, which is (300, 120).
    for (int i = 0; i < 300; ++i)
        made.push_back(Make<OneNode>("TestOne", Vec2(float(i % 20) * 60, float(i / 20) * 60)));
    std::vector<OndrelNode*> picked;
    // Picks the 200 nodes whose index is not 1 modulo 3.
    for (size_t i = 0; i < made.size(); ++i)
        if (i % 3 != 1)
            picked.push_back(made[i]);
    // A fixed seed keeps the shuffled picking order the same on every run.
    std::shuffle(picked.begin(), picked.end(), std::mt19937(14));
    for (OndrelNode* node : picked)
        patch->Select(node);
    // made[3] was picked, since 3 modulo 3 is 0, so deselecting it removes it.
    patch->Deselect(made[3]);
    patch->ToggleSelection(made[4]); // not picked before: toggled in
    // made[1] was never picked, so the toggle adds it as well.
    patch->ToggleSelection(made[1]);
    std::vector<OndrelNode*> expected;
    // Expected is built in index order: the 200 picked nodes, less made[3], plus made[1] and
    // made[4], which makes 201.
    for (size_t i = 0; i < made.size(); ++i)
        if ((i % 3 != 1 && i != 3) || i == 1 || i == 4)
            expected.push_back(made[i]);
    EXPECT_EQ(patch->GetSelectedNodes(), expected);
}

// A malformed text is refused as a whole; a text with the right shape is accepted, and its bad
// items are skipped.
TEST_F(Patches, MalformedPasteTextIsRefusedAndChangesNothing)
{
    auto* one = Make<OneNode>("TestOne");
    editor->Commit();
    std::string id = UUIDToString(one->GetID());
    // The texts fail at different depths: no text, not JSON, not an object, nodes not an array, no
    // wires, a node without an id, an id that is a number or not a UUID, and wires that are
    // incomplete or not objects.
    const char* texts[] = {
        "",
        "not json",
        "[]",
        R"({"nodes": 3, "wires": []})",
        R"({"nodes": []})",
        R"({"nodes": [{"type": "TestOne"}], "wires": []})",
        R"({"nodes": [{"type": "TestOne", "id": 5}], "wires": []})",
        R"({"nodes": [{"type": "TestOne", "id": "nope"}], "wires": []})",
        R"({"nodes": [], "wires": [{"from": "00000000-0000-0000-0000-000000000000"}]})",
        R"({"nodes": [], "wires": [7]})",
    };
    for (const char* text : texts) {
        // The state is taken before each try, to show that a refused paste records nothing.
        StateManager::State before = editor->GetStateManager().GetCurrentState();
        EXPECT_FALSE(patch->PasteText(text, std::nullopt)) << text;
        EXPECT_EQ(patch->GetNodes().size(), 1u) << text;
        EXPECT_EQ(editor->GetStateManager().GetCurrentState(), before) << text;
    }
    // Well-formed text with bad items: those are skipped, the rest arrives.
    std::string mixed = R"({"nodes": [{"type": "Unknown", "id": ")" + UUIDToString(NewUUID()) +
                        R"("}, {"id": ")" + UUIDToString(NewUUID()) + R"("}, {"type": "TestAdd", "id": ")" + id +
                        R"(", "position": "here", "sampleRate": 3}], "wires": [{"from": ")" + id +
                        R"(", "to": ")" + id + R"(", "output": 9, "input": 0}]})";
    // In the mixed text the unknown type and the typeless node are skipped, and the TestAdd still
    // arrives although its id is the existing node's.
    EXPECT_TRUE(patch->PasteText(mixed, std::nullopt));
    ASSERT_EQ(patch->GetNodes().size(), 2u);
    EXPECT_EQ(patch->GetNodes()[1]->GetType(), "TestAdd");
    // A sampleRate of 3 is not a rate name, so the node keeps rate 0.
    EXPECT_EQ(patch->GetNodes()[1]->GetControlRate(), 0);
}

// A second node under an id already in the patch is refused both when it is added after reading
// and when it is created directly.
TEST_F(Patches, ANodeIdInUseIsRefused)
{
    auto* one = Make<OneNode>("TestOne");
    rapidjson::Document object;
    rapidjson::Value archive(rapidjson::kObjectType);
    one->Archive(archive, object.GetAllocator());
    // Read, but refused where it would be added: the only node under the id stays.
    std::unique_ptr<OndrelNode> copy = patch->UnArchiveNode(JsonReader(archive));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(patch->AddNode(std::move(copy)));
    EXPECT_EQ(patch->CreateNode("TestOne", one->GetID()), nullptr);
    EXPECT_EQ(patch->GetNodes().size(), 1u);
    // The id still finds the original node, not the refused copy.
    EXPECT_EQ(editor->FindNode(one->GetID()), one);
}

// Deleting the middle of a chain and undoing it brings back the node, its place in the order and
// the wires on both of its sides.
TEST_F(Patches, DeletingAndUndoingRestoresNodeWiresAndPlace)
{
    auto* one = Make<OneNode>("TestOne");
    auto* add = Make<AddNode>("TestAdd", Vec2(200, 0));
    auto* last = Make<AddNode>("TestAdd", Vec2(400, 0));
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    last->GetInputs()[1]->Connect(add->GetOutputs()[0], false);
    UUID id = add->GetID();
    editor->Commit();

    // Deleted through its "Delete" menu command, which the node menu offers.
    add->PerformMenuCommand("Delete", editor.get());
    EXPECT_EQ(editor->FindNode(id), nullptr);
    // Deleting also drops the wire that fed last's input.
    EXPECT_EQ(last->GetInputs()[1]->GetConnection(), nullptr);
    editor->Undo();
    OndrelNode* back = editor->FindNode(id);
    ASSERT_NE(back, nullptr);
    // Undo puts the node back at index 1, between one and last, rather than at the end.
    EXPECT_EQ(patch->IndexOf(back), 1);
    EXPECT_EQ(back->GetInputs()[0]->GetConnection(), one->GetOutputs()[0]);
    // Both wires are restored to the node that undo brought back, which is found by its id.
    EXPECT_EQ(last->GetInputs()[1]->GetConnection(), back->GetOutputs()[0]);
}

// A node may delete nodes, itself among them, as it handles a press and then decline the
// press: the press goes on down to the nodes still under it, never to a deleted one nor to
// one made meanwhile (which may take a deleted one's memory), and the deletes are one step.
TEST_F(Patches, APressThatANodeDeclinesAfterDeletingNodesGoesOnToTheNodesStillUnderIt)
{
    // In the patch's order, from the bottom: all under the press but the last.
    enum Place { Bottom, Next, Deleter, Above };
    // Each case lists the nodes the deleter deletes, in that order, and whether a TestOne is put
    // where each deleted node stood.
    const struct {
        const char* name;
        std::vector<Place> deleted;
        bool replaced;
    } cases[] = {
        {"the next node", {Next}, false},
        {"itself", {Deleter}, false},
        {"itself, then the next node", {Deleter, Next}, false},
        {"the node above it, offered before it", {Above}, false},
        {"the next node, a new node put where it stood", {Next}, true},
        {"every other node and then itself", {Bottom, Next, Above, Deleter}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor for each case, so no case sees another's nodes or steps.
        auto fresh = MakeEditor();
        OndrelPatch* root = fresh->GetRootPatch();
        std::vector<OndrelNode*> nodes;
        std::vector<UUID> ids;
        // Nodes are made from the bottom up; Above is placed at (300, 300), away from the press at
        // (20, 20).
        for (Place place : {Bottom, Next, Deleter, Above}) {
            const char* kind = place == Deleter ? "TestDeleter" : "TestOne";
            nodes.push_back(root->CreateNode(kind, NewUUID()));
            nodes.back()->SetPositionNow(place == Above ? Vec2(300, 300) : Vec2(0, 0));
            ids.push_back(nodes.back()->GetID());
        }
        auto* deleter = dynamic_cast<DeleterNode*>(nodes[Deleter]);
        for (Place place : c.deleted)
            deleter->deletes.push_back(ids[place]);
        deleter->replacesThem = c.replaced;
        // Committed so that the deletes caused by the press make a step of their own.
        fresh->Commit();

        const auto gone = [&](Place place) {
            return std::find(c.deleted.begin(), c.deleted.end(), place) != c.deleted.end();
        };
        // Offered from the top, the press passes Above, which is not under it, and the declining
        // deleter, then reaches Next or else Bottom. In the replace case Next is gone and the
        // TestOne made in its place is skipped, so Bottom takes the press.
        OndrelNode* taker = !gone(Next) ? nodes[Next] : !gone(Bottom) ? nodes[Bottom] : nullptr;
        fresh->ProcessEvent(Mouse(EventType::MouseDown, Vec2(20, 20)));
        EXPECT_EQ(fresh->GetEventTarget(), taker);
        // The node that takes the press becomes the only selected one; with no taker the selection
        // is empty.
        EXPECT_EQ(root->GetSelectedNodes(), taker ? std::vector<OndrelNode*>{taker} : std::vector<OndrelNode*>{});
        fresh->ProcessEvent(Mouse(EventType::MouseUp, Vec2(20, 20)));
        for (Place place : {Bottom, Next, Deleter, Above})
            EXPECT_EQ(fresh->FindNode(ids[place]) == nullptr, gone(place)) << place;
        // Deleting all four leaves 0 nodes; when replacing, the one deleted node is matched by a
        // new one, which leaves 4.
        EXPECT_EQ(root->GetNodes().size(), 4 - (c.replaced ? 0 : c.deleted.size()));

        // One undo brings back every deleted node in its former place and, in the replace case,
        // removes the new one, so the ids match the creation order.
        fresh->Undo();
        std::vector<UUID> back;
        for (OndrelNode* node : root->GetNodes())
            back.push_back(node->GetID());
        EXPECT_EQ(back, ids);
    }
}

// A node in an open sub-patch may delete the "Patch" node that holds it, and so the
// sub-patch the press is going through, before it declines the press.
TEST_F(Patches, APressGoingThroughASubPatchThatANodeDeletesEndsThere)
{
    // A "Patch" node holds a sub-patch, which the editor finds through that node.
    OndrelNode* group = patch->CreateNode("Patch", NewUUID());
    OndrelPatch* inner = editor->FindSubPatch(group);
    ASSERT_NE(inner, nullptr);
    OndrelNode* under = inner->CreateNode("TestOne", NewUUID());
    auto* deleter = dynamic_cast<DeleterNode*>(inner->CreateNode("TestDeleter", NewUUID()));
    // The deleter inside is told to delete the group that holds it.
    deleter->deletes = {group->GetID()};
    const UUID underID = under->GetID();
    editor->Commit();
    // Opening the group makes the inner patch current, so the press at (20, 20) goes through the
    // inner patch.
    group->Open(editor.get());
    ASSERT_EQ(editor->GetCurrentPatch(), inner);

    editor->ProcessEvent(Mouse(EventType::MouseDown, Vec2(20, 20)));
    editor->ProcessEvent(Mouse(EventType::MouseUp, Vec2(20, 20)));
    // With its sub-patch gone, the editor falls back to the root patch, which is now empty.
    EXPECT_EQ(editor->GetCurrentPatch(), patch);
    EXPECT_TRUE(patch->IsEmpty());
    // Undo brings the group back with its contents: the inner node is found again by its id.
    editor->Undo();
    EXPECT_NE(editor->FindNode(underID), nullptr);
}

TEST_F(Patches, GenericNodesArchiveTheBaseKeys)
{
    auto* add = Make<AddNode>("TestAdd", Vec2(1.5f, -2));
    rapidjson::Document doc(rapidjson::kObjectType);
    rapidjson::Value archive(rapidjson::kObjectType);
    add->Archive(archive, doc.GetAllocator());
    std::vector<std::string> keys;
    for (auto& member : archive.GetObject())
        keys.push_back(member.name.GetString());
    // At the default rate only the base keys appear, in this order, and sampleRate is left out.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "id", "position"}));
    EXPECT_EQ(archive["position"]["x"].GetDouble(), 1.5);

    // A control rate of 1 is written as sampleRate "control".
    add->SetControlRate(1);
    rapidjson::Value control(rapidjson::kObjectType);
    add->Archive(control, doc.GetAllocator());
    EXPECT_STREQ(control["sampleRate"].GetString(), "control");

    // The base reads any object; unknown keys and other rates leave the node alone.
    rapidjson::Document object;
    // "audio" keeps the rate at 0, the position without y gives (3, 0), and the unknown key is
    // ignored.
    object.Parse(R"({"sampleRate": "audio", "position": {"x": 3}, "other": 1})");
    auto* fresh = Make<AddNode>("TestAdd");
    fresh->UnArchive(JsonReader(object));
    EXPECT_EQ(fresh->GetControlRate(), 0);
    EXPECT_EQ(fresh->GetPosition(), Vec2(3, 0));
    // The heights are 100 for the adder, which has two inputs, and 40 for the One, which has none.
    EXPECT_EQ(add->GetHeight(), 100); // two inputs
    EXPECT_EQ(Make<OneNode>("TestOne")->GetHeight(), 40);
}

// A lasso meets a box when the box's centre lies inside it or when its path crosses the box's
// outline.
TEST(Lasso, MeetsBoxesByCentreOrOutline)
{
    // Builds a lasso from points: the first point is fed as a press and each later one as a drag.
    auto lasso = [](std::vector<Vec2> points) {
        SelectionLasso l;
        Event e;
        e.type = EventType::MouseDown;
        for (Vec2 p : points) {
            e.position = p;
            l.ProcessEvent(e);
            e.type = EventType::MouseDrag;
        }
        return l;
    };
    const Box unit(Vec2(0, 0), Vec2(10, 10)); // centre (5, 5)
    struct Case {
        const char* name;
        std::vector<Vec2> points;
        bool meets;
    };
    // A single point encloses and crosses nothing. The small lasso spans y from 4 to 4.5, short of
    // the centre's 5, and crosses no edge, so it misses.
    const Case cases[] = {
        {"single point", {{5, 5}}, false},
        {"around", {{-10, -10}, {20, -10}, {20, 20}, {-10, 20}}, true},
        {"segment through", {{-5, 5}, {15, 5}}, true},
        {"segment beside", {{-5, 15}, {15, 15}}, false},
        {"small lasso inside the box", {{4, 4}, {6, 4}, {6, 4.5f}}, false},
        // A vertex exactly on the ray from the centre counts once.
        {"vertex on the ray", {{-10, -10}, {20, -10}, {20, 5}, {20, 20}, {-10, 20}}, true},
        {"apex on the ray", {{-20, -20}, {30, 5}, {-20, 30}}, true},
    };
    // In both ray cases the polygon has a vertex at y = 5 to the right of the centre, at (20, 5)
    // and (30, 5), and the centre counts as inside.
    for (const Case& c : cases)
        EXPECT_EQ(lasso(c.points).Intersects(unit), c.meets) << c.name;

    // A two-point lasso, then a release: the release is handled and clears the points, and a move
    // afterwards is not handled.
    SelectionLasso l = lasso({{-10, -10}, {20, 20}});
    Event up;
    up.type = EventType::MouseUp;
    EXPECT_TRUE(l.ProcessEvent(up));
    EXPECT_TRUE(l.GetPoints().empty());
    up.type = EventType::MouseMove;
    EXPECT_FALSE(l.ProcessEvent(up));
}

TEST_F(Patches, ALassoDragSelectsWhatItTouches)
{
    auto* a = Make<AddNode>("TestAdd", Vec2(0, 0));
    auto* b = Make<AddNode>("TestAdd", Vec2(300, 0));
    Event e;
    e.type = EventType::MouseDown;
    e.button = LeftButton;
    // The press at patch (-50, -50) is on empty space, so it starts a lasso and selects nothing.
    e.position = Vec2(256 - 50, 256 - 50);
    editor->ProcessEvent(e);
    EXPECT_EQ(patch->GetSelectionSize(), 0u);
    e.type = EventType::MouseDrag;
    // The drag to patch (50, 150) draws across a, at (0, 0), and stays far from b, at x 300.
    e.position = Vec2(256 + 50, 256 + 150);
    editor->ProcessEvent(e);
    // The selection updates during the drag, before any release.
    EXPECT_TRUE(patch->IsSelected(a));
    EXPECT_FALSE(patch->IsSelected(b));
    e.type = EventType::MouseUp;
    editor->ProcessEvent(e);
    EXPECT_TRUE(patch->IsSelected(a));
}

TEST_F(Patches, DraggingNodesIsOneStepFromThePress)
{
    auto* a = Make<AddNode>("TestAdd", Vec2(0, 0));
    auto* b = Make<AddNode>("TestAdd", Vec2(200, 0));
    patch->Select(a);
    patch->Select(b);
    editor->Commit();
    size_t index = editor->GetUndoStack().GetIndex();
    Event e;
    e.type = EventType::MouseDown;
    e.button = LeftButton;
    e.position = Vec2(256 + 10, 256 + 10); // inside a, which is selected: the selection stays
    editor->ProcessEvent(e);
    EXPECT_EQ(patch->GetSelectionSize(), 2u);
    e.type = EventType::MouseDrag;
    // Each drag is measured from the press, not added up: only the last offset, (20, 5), counts,
    // which moves a to (20, 5) and b to (220, 5).
    for (float x : {50.0f, -30.0f, 20.0f}) {
        e.position = Vec2(256 + 10 + x, 256 + 15);
        editor->ProcessEvent(e);
    }
    EXPECT_EQ(a->GetPosition(), Vec2(20, 5));
    EXPECT_EQ(b->GetPosition(), Vec2(220, 5));
    // While dragging, the display position follows at once, with no glide.
    EXPECT_EQ(a->GetDisplayPosition(), Vec2(20, 5));
    e.type = EventType::MouseUp;
    editor->ProcessEvent(e);
    // The whole drag, three moves, is one undo step.
    EXPECT_EQ(editor->GetUndoStack().GetIndex(), index + 1);
    editor->Undo();
    EXPECT_EQ(a->GetPosition(), Vec2(0, 0));
    EXPECT_EQ(b->GetPosition(), Vec2(200, 0));

    // A shift press deselects a selected node; a right press shows the menu. Bounds
    // follow the displayed position, which undo leaves to glide back.
    e.type = EventType::MouseDown;
    // Patch (40, 40), which is inside a.
    e.position = Vec2(256 + 40, 256 + 40);
    e.modifiers = ShiftModifier;
    editor->ProcessEvent(e);
    EXPECT_FALSE(patch->IsSelected(a));
    // The release ends the shift press before the right press below.
    editor->ProcessEvent(Event{EventType::MouseUp});
    e.modifiers = 0;
    e.button = RightButton;
    editor->ProcessEvent(e);
    // A right press on a node lists the node menu.
    EXPECT_EQ(listener.menuItems, (std::vector<std::string>{"Cut", "Copy", "Group", "Help", "Delete"}));
    editor->MenuCommand("Help");
    // Help asks the listener once for help on the node's type.
    EXPECT_EQ(listener.Count("ShowHelp TestAdd"), 1);
}

TEST_F(Patches, ADoubleClickOnEmptySpaceZoomsToFitAndClearsTheSelection)
{
    auto* add = Make<AddNode>("TestAdd", Vec2(0, 0)); // 110 x 100 before its first frame
    patch->Select(add);
    Event e;
    e.type = EventType::MouseDown;
    e.button = LeftButton;
    e.doubleClick = true;
    // Patch (-200, -200), clear of the node, so the press lands on empty space.
    e.position = Vec2(256 - 200, 256 - 200);
    editor->ProcessEvent(e);
    EXPECT_EQ(patch->GetSelectionSize(), 0u);
    // The zoom fits the 110 x 100 node with a 0.9 margin: min(512/110, 512/100) is about 4.6545,
    // and times 0.9 that is about 4.189.
    EXPECT_EQ(patch->GetZoom(), float(0.9 * double(std::min(512.0f / 110, 512.0f / 100))));
    // The pan is minus the node's centre: a 110 x 100 node at (0, 0) has its centre at (55, 50).
    EXPECT_EQ(patch->GetPan(), Vec2(-55, -50));
    EXPECT_EQ(patch->GetDisplayZoom(), 1); // eases there

    // A right press on empty space asks for the create-node menu and keeps the selection.
    patch->Select(add);
    e.doubleClick = false;
    e.button = RightButton;
    // View point (506, 6) is patch (250, -250), far from the node.
    e.position = Vec2(506, 6);
    editor->ProcessEvent(e);
    EXPECT_EQ(listener.Count("ShowCreateNodeMenu"), 1);
    // The point is reported in view coordinates, as pressed.
    EXPECT_EQ(listener.createNodePoint, Vec2(506, 6));
    EXPECT_TRUE(patch->IsSelected(add));
}
