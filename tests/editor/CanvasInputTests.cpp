// The canvas as its user meets it: real mouse buttons, modifier keys, double clicks and
// editing keys sent through the X server (xdotool) while the message loop runs.

#include "CanvasWindow.h"
#include "ondrel/OndrelInput.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The framework counts presses of one button at one spot less than 400 ms apart (800 ms
// for the third) as one multiple click; a pause before a press there keeps it a click of
// its own.
const std::string Apart = "sleep 1 ";

// A point on a node's body, clear of its ports.
Vec2 BodyPoint(OndrelNode& node)
{
    Box body = node.GetBounds();
    return Vec2((body.min.x + body.max.x) / 2, body.max.y - 8);
}

std::string Offset(const CanvasWindow& window, juce::Point<int> at, int dx, int dy)
{
    return window.Screen(at + juce::Point<int>(dx, dy));
}

// Drags from a canvas pixel by (dx, dy) screen pixels with a modifier key held.
std::string DragWith(const CanvasWindow& window, const std::string& key, juce::Point<int> from, int dx, int dy)
{
    return "mousemove " + window.Screen(from) + " keydown " + key + " mousedown 1 mousemove " +
           Offset(window, from, dx / 2, dy / 2) + " mousemove " + Offset(window, from, dx, dy) + " mouseup 1 keyup " +
           key;
}

std::vector<std::string> ItemTexts(const juce::PopupMenu& menu)
{
    std::vector<std::string> texts;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.push_back(it.getItem().text.toStdString());
    return texts;
}

std::vector<OndrelNode*> Selected(OndrelEditor& editor) { return editor.GetCurrentPatch()->GetSelectedNodes(); }

} // namespace

TEST(CanvasInput, OnlyTheRightButtonOpensMenusAndOnlyASecondClickOpensAnInput)
{
    Watchdog watchdog(120);
    auto editor = MakeEditor();
    OndrelNode* node = MakeNode(*editor, "MonoToStereo", Vec2(-200, -60));
    CanvasWindow window(editor);
    TestCanvas& canvas = *window.canvas;
    ASSERT_TRUE(window.WaitForFrames(2));

    enum Menu { NoMenu, NodeMenu, CreateNodeMenu };
    struct Click {
        const char* name;
        Vec2 at;
        int button;
        Menu menu;
    };
    const Click clicks[] = {
        {"left on the node", BodyPoint(*node), 1, NoMenu},
        {"middle on the node", BodyPoint(*node), 2, NoMenu},
        {"right on the node", BodyPoint(*node), 3, NodeMenu},
        {"right on the empty canvas", Vec2(150, 150), 3, CreateNodeMenu},
        {"left on the empty canvas", Vec2(150, 150), 1, NoMenu},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        const size_t shown = canvas.shownMenus.size();
        window.Send("mousemove " + window.Screen(CanvasPixel(*editor, click.at)) + " click " +
                        std::to_string(click.button),
                    1);
        ASSERT_EQ(canvas.shownMenus.size(), shown + (click.menu == NoMenu ? 0 : 1));
        if (click.menu == NodeMenu) {
            std::vector<std::string> items = ItemTexts(canvas.shownMenus.back());
            ASSERT_GE(items.size(), 5u);
            EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 5),
                      (std::vector<std::string>{"Cut", "Copy", "Group", "Help", "Delete"}));
        } else if (click.menu == CreateNodeMenu) {
            EXPECT_EQ(ItemTexts(canvas.shownMenus.back()).front(), "Utilities");
        }
    }
    EXPECT_TRUE(Selected(*editor).empty()) << "the last click, on the empty canvas, clears the selection";

    // One click on an unconnected input only selects its node; the second click of a
    // double click asks for the expression that is to drive the input.
    OndrelInput* input = node->GetInputs().at(0);
    const std::string onInput = window.Screen(CanvasPixel(*editor, node->GetPosition() + input->GetPosition()));
    window.Send(Apart + "mousemove " + onInput + " click 1", 1);
    EXPECT_EQ(canvas.GetTextEntryDialog(), nullptr);
    EXPECT_EQ(Selected(*editor), std::vector<OndrelNode*>{node});
    window.Send(Apart + "mousemove " + onInput + " click --repeat 2 --delay 40 1", 2);
    ASSERT_NE(canvas.GetTextEntryDialog(), nullptr) << "no text entry";
    EXPECT_EQ(canvas.GetTextEntryDialog()->getName(), "Set to Expression");
    EXPECT_EQ(canvas.GetTextEntry().GetTextEditor().getText(), "0.0");
    canvas.GetTextEntry().GetCancelButton().triggerClick();
    EXPECT_TRUE(PumpUntil([&] { return canvas.GetTextEntryDialog() == nullptr; }));
}

TEST(CanvasInput, ShiftDragsTheSelectionWithTheNodeAndAltPansTheView)
{
    Watchdog watchdog(120);
    auto editor = MakeEditor();
    OndrelNode* a = MakeNode(*editor, "MonoToStereo", Vec2(-220, -60));
    OndrelNode* b = MakeNode(*editor, "MonoToStereo", Vec2(40, -60));
    CanvasWindow window(editor);
    ASSERT_TRUE(window.WaitForFrames(2));
    window.Send("mousemove " + window.Screen(CanvasPixel(*editor, BodyPoint(*a))) + " click 1", 1);
    ASSERT_EQ(Selected(*editor), std::vector<OndrelNode*>{a});

    // Shift on the press adds b to the selection, so the drag moves both; y counts up.
    const Vec2 startA = a->GetPosition(), startB = b->GetPosition();
    window.Send(DragWith(window, "shift", CanvasPixel(*editor, BodyPoint(*b)), 40, 30), 1);
    EXPECT_EQ(a->GetPosition(), startA + Vec2(40, -30));
    EXPECT_EQ(b->GetPosition(), startB + Vec2(40, -30));
    std::vector<OndrelNode*> selected = Selected(*editor);
    std::sort(selected.begin(), selected.end());
    std::vector<OndrelNode*> both{a, b};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(selected, both);

    // Alt on the press pans, even when it lands on a node: no node moves, the selection
    // stays and no step is recorded.
    const Vec2 pan = editor->GetPan();
    const size_t steps = editor->GetUndoStack().GetStates().size();
    window.Send(DragWith(window, "alt", CanvasPixel(*editor, BodyPoint(*a)), 50, 20), 1);
    EXPECT_EQ(a->GetPosition(), startA + Vec2(40, -30));
    EXPECT_EQ(b->GetPosition(), startB + Vec2(40, -30));
    EXPECT_EQ(editor->GetPan(), pan + Vec2(50, -20));
    EXPECT_EQ(Selected(*editor).size(), 2u);
    EXPECT_EQ(editor->GetUndoStack().GetStates().size(), steps);

    // An Alt click that does not move clears the selection.
    window.Send(Apart + DragWith(window, "alt", CanvasPixel(*editor, BodyPoint(*a)), 0, 0), 1);
    EXPECT_TRUE(Selected(*editor).empty());
    EXPECT_EQ(a->GetPosition(), startA + Vec2(40, -30));
}

TEST(CanvasInput, EditingKeysCutPasteUndoZoomAndLeaveSubPatchesOneLevelAtATime)
{
    Watchdog watchdog(180);
    auto editor = MakeEditor();
    OndrelNode* a = MakeNode(*editor, "Noise", Vec2(-220, -100));
    OndrelNode* b = MakeNode(*editor, "MonoToStereo", Vec2(20, -100));
    OndrelNode* outer = MakeNode(*editor, "Patch", Vec2(-120, 60));
    OndrelPatch* outerPatch = editor->FindSubPatch(outer);
    ASSERT_NE(outerPatch, nullptr);
    OndrelNode* inner = MakeNode(*editor, *outerPatch, "Patch", Vec2(-40, -40));
    OndrelPatch* innerPatch = editor->FindSubPatch(inner);
    ASSERT_NE(innerPatch, nullptr);
    OndrelPatch* root = editor->GetRootPatch();

    // The window's command manager and key mappings, as the program's windows have them.
    juce::ApplicationCommandManager commands;
    CanvasWindow window(editor);
    window.UseKeyMappings(commands);
    ASSERT_TRUE(window.WaitForFrames(2));
    // Given here; the program's windows give it when they open.
    window.canvas->grabKeyboardFocus();
    ASSERT_TRUE(PumpUntil([&] { return window.canvas->hasKeyboardFocus(false); }));

    auto click = [&](OndrelNode* node, int count) {
        window.Send("mousemove " + window.Screen(CanvasPixel(*editor, BodyPoint(*node))) +
                        " click --repeat " + std::to_string(count) + " --delay 40 1",
                    count);
    };
    auto key = [&](const std::string& keys, int count = 1) { window.Send("key --delay 80 " + keys, 0, count); };

    // Copy and paste: a copy of b, 40 units right of and above it.
    click(b, 1);
    key("ctrl+c");
    key("ctrl+v");
    ASSERT_EQ(root->GetNodes().size(), 4u);
    OndrelNode* copyOfB = root->GetNodes()[3];
    EXPECT_EQ(copyOfB->GetType(), "MonoToStereo");
    EXPECT_EQ(copyOfB->GetPosition(), b->GetPosition() + Vec2(40, 40));

    // Cut copies before it deletes: the clipboard held b, and after cutting a it holds a.
    click(a, 1);
    ASSERT_EQ(Selected(*editor), std::vector<OndrelNode*>{a});
    const UUID cutId = a->GetID();
    const Vec2 cutAt = a->GetPosition();
    key("ctrl+x");
    EXPECT_EQ(editor->FindNode(cutId), nullptr);
    EXPECT_EQ(root->GetNodes(), (std::vector<OndrelNode*>{b, outer, copyOfB}));

    // Each paste puts a copy of its own 40 units right of and above the cut node and
    // selects it alone.
    key("ctrl+v");
    key("ctrl+v");
    std::vector<OndrelNode*> nodes = root->GetNodes();
    ASSERT_EQ(nodes.size(), 5u);
    for (OndrelNode* copy : {nodes[3], nodes[4]}) {
        EXPECT_EQ(copy->GetType(), "Noise");
        EXPECT_EQ(copy->GetPosition(), cutAt + Vec2(40, 40));
        EXPECT_NE(copy->GetID(), cutId);
    }
    EXPECT_NE(nodes[3]->GetID(), nodes[4]->GetID());
    EXPECT_EQ(Selected(*editor), std::vector<OndrelNode*>{nodes[4]});
    const UUID secondCopy = nodes[4]->GetID();

    // Undo takes the second paste back and Redo brings it again; three more undos take
    // back both pastes and the cut, which brings a back under its own id.
    key("ctrl+z");
    EXPECT_EQ(root->GetNodes().size(), 4u);
    EXPECT_EQ(editor->FindNode(secondCopy), nullptr);
    key("ctrl+y");
    EXPECT_EQ(root->GetNodes().size(), 5u);
    EXPECT_NE(editor->FindNode(secondCopy), nullptr);
    key("ctrl+z ctrl+z ctrl+z", 3);
    ASSERT_EQ(root->GetNodes().size(), 4u);
    OndrelNode* back = editor->FindNode(cutId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPosition(), cutAt);

    // "=" and "-" zoom by 1.1 about the view's centre: the pan stays.
    const float zoom = editor->GetZoom();
    const Vec2 pan = editor->GetPan();
    key("equal");
    EXPECT_EQ(editor->GetZoom(), zoom * 1.1f);
    key("minus");
    EXPECT_EQ(editor->GetZoom(), zoom * 1.1f / 1.1f);
    EXPECT_EQ(editor->GetPan(), pan);

    // A double click opens a sub-patch; Escape goes back one level at a time and does
    // nothing at the root.
    auto shown = [&] {
        OndrelPatch* patch = editor->GetCurrentPatch();
        return patch == root ? "root" : patch == outerPatch ? "outer" : patch == innerPatch ? "inner" : "other";
    };
    click(outer, 2);
    ASSERT_STREQ(shown(), "outer");
    // A sub-patch node learns its bounds when it is first drawn: the user clicks on it
    // once it is on screen.
    ASSERT_TRUE(window.WaitForFrames(2));
    click(inner, 2);
    ASSERT_STREQ(shown(), "inner");
    for (const char* parent : {"outer", "root", "root"}) {
        key("Escape");
        EXPECT_STREQ(shown(), parent);
    }
}
