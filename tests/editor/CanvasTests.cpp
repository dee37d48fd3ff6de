// The canvas on screen (a private X server, Mesa's software OpenGL): drawing, frames
// that compile edits, mouse and keys through the command manager, windows closed and
// contexts re-attached while frames run, the editor outliving its window, menus,
// help and text entry. One window at a time; every test runs under a watchdog.

#include "CanvasWindow.h"
#include "editor/EditorCommands.h"
#include "editor/NodeReference.h"
#include "editor/PatchFolderMenu.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(Canvas, DrawsThePatchWhereTheViewPutsItAndCompilesEditsWithinFrames)
{
    Watchdog watchdog(120);
    auto editor = MakeEditor();
    OndrelNode* left = MakeNode(*editor, "MonoToStereo", Vec2(-250, -40));
    OndrelNode* right = MakeNode(*editor, "MonoToStereo", Vec2(80, 20));
    CanvasWindow window(editor);
    // Past the nodes' fade-in.
    ASSERT_TRUE(window.WaitForFrames(70)) << "no frames drawn";
    ASSERT_EQ(editor->GetSize().x, 640);
    ASSERT_EQ(editor->GetSize().y, 480);

    std::vector<unsigned char> pixels = window.canvas->Capture();
    ASSERT_EQ(pixels.size(), size_t(640 * 480 * 4));
    // Rows come bottom first, which is the editor's y-up frame: a patch point p lands
    // on (w/2 + p.x, h/2 + p.y) at zoom 1 and no pan.
    auto inked = [&](Vec2 p, int radius) {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                int x = 320 + int(p.x) + dx, y = 240 + int(p.y) + dy;
                const unsigned char* px = &pixels[size_t((y * 640 + x) * 4)];
                if (px[0] + px[1] + px[2] > 6)
                    return true;
            }
        return false;
    };
    for (OndrelNode* node : {left, right}) {
        Box body = node->GetBounds();
        EXPECT_TRUE(inked((body.min + body.max) * 0.5f, 0)) << "node body not drawn";
        EXPECT_FALSE(inked(body.max + Vec2(30, 30), 3)) << "ink beside the node";
    }
    EXPECT_FALSE(inked(Vec2(-100, 150), 5));
    EXPECT_FALSE(inked(Vec2(-250, -200), 5));

    // A model edit is compiled by the frames that follow: counted up to the frame after which
    // it was, not to when this thread sees it (later on a busy machine).
    right->GetInputs()[0]->Connect(left->GetOutputs()[0], true);
    ASSERT_TRUE(editor->NeedsCompile());
    const int before = window.canvas->GetFramesDrawn();
    std::atomic<int> compiledBy{-1};
    window.canvas->afterEachFrame = [&] {
        if (compiledBy.load() < 0 && !editor->NeedsCompile())
            compiledBy = window.canvas->GetFramesDrawn();
    };
    ASSERT_TRUE(PumpUntil([&] { return compiledBy.load() >= 0; }));
    window.canvas->afterEachFrame = nullptr;
    EXPECT_LE(compiledBy.load() - before, 3);
}

TEST(Canvas, AClickGivesTheCanvasTheKeysAndCtrlZUndoesTheDrag)
{
    Watchdog watchdog(120);
    auto editor = MakeEditor();
    OndrelNode* node = MakeNode(*editor, "MonoToStereo", Vec2(-60, -50));
    const Vec2 start = node->GetPosition();
    CanvasWindow window(editor);
    juce::ApplicationCommandManager commands;
    window.UseKeyMappings(commands);
    ASSERT_TRUE(window.WaitForFrames(2));

    // Press on the node's body, away from its ports, and drag it.
    Box body = node->GetBounds();
    juce::Point<int> from = CanvasPixel(*editor, Vec2((body.min.x + body.max.x) / 2, body.max.y - 8));
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    window.Mouse(from, left);
    window.Mouse(from + juce::Point<int>(20, -10), left);
    window.Mouse(from + juce::Point<int>(60, -30), left);
    EXPECT_NE(node->GetPosition(), start);

    // Undo while the button is held would act on the drag's stale state: it waits.
    const size_t steps = editor->GetUndoStack().GetStates().size();
    EXPECT_TRUE(commands.invokeDirectly(EditorCommand::Undo, false));
    EXPECT_NE(node->GetPosition(), start);
    window.Mouse(from + juce::Point<int>(60, -30), juce::ModifierKeys());
    EXPECT_EQ(editor->GetUndoStack().GetStates().size(), steps + 1);
    const Vec2 moved = node->GetPosition();
    EXPECT_EQ(moved.x - start.x, 60);
    EXPECT_EQ(moved.y - start.y, 30);

    // The click focused the canvas, so Ctrl+Z reaches it through the key mappings.
    EXPECT_TRUE(window.canvas->hasKeyboardFocus(false));
    window.Peer().handleKeyPress(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    ASSERT_TRUE(PumpUntil([&] { return node->GetPosition() == start; })) << "Ctrl+Z did not undo";
    commands.setFirstCommandTarget(nullptr);
}

TEST(Canvas, ZoomCommandsStopAtTheLimitsAndForeignIdsPassOn)
{
    Watchdog watchdog(60);
    auto editor = MakeEditor();
    MakeNode(*editor, "Noise", Vec2(0, 0));
    MakeNode(*editor, "Noise", Vec2(2000, 1000));
    TestCanvas canvas(editor);
    auto perform = [&](int id) { return canvas.perform(juce::ApplicationCommandTarget::InvocationInfo(id)); };
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(perform(EditorCommand::ZoomIn));
    EXPECT_EQ(editor->GetZoom(), 4.0f);
    EXPECT_TRUE(perform(EditorCommand::ZoomIn));
    EXPECT_EQ(editor->GetZoom(), 4.0f);
    for (int i = 0; i < 200; ++i)
        perform(EditorCommand::ZoomOut);
    EXPECT_EQ(editor->GetZoom(), editor->MinZoom());
    perform(EditorCommand::ZoomOut);
    EXPECT_EQ(editor->GetZoom(), editor->MinZoom());

    const float zoom = editor->GetZoom();
    for (int other : {1010, 1013, 4097})
        EXPECT_FALSE(perform(other)) << other;
    EXPECT_EQ(editor->GetZoom(), zoom);
    EXPECT_TRUE(perform(EditorCommand::ExitSubPatch)); // at the root: nothing to leave
    EXPECT_EQ(editor->GetCurrentPatch(), editor->GetRootPatch());
}

TEST(Canvas, ReattachingTheContextAndClosingWindowsWhileFramesRunNeverHangs)
{
    Watchdog watchdog(240);
    auto editor = MakeEditor();
    MakeNode(*editor, "MonoToStereo", Vec2(-50, -50));
    {
        CanvasWindow window(editor);
        ASSERT_TRUE(window.WaitForFrames(2));
        for (int cycle = 0; cycle < 20; ++cycle) {
            juce::OpenGLContext& context = window.canvas->GetOpenGLContext();
            context.detach();
            context.attachTo(*window.canvas);
            ASSERT_TRUE(window.WaitForFrames(1)) << "no frame after re-attaching, cycle " << cycle;
        }
    }
    for (int round = 0; round < 6; ++round) {
        CanvasWindow window(editor);
        ASSERT_TRUE(window.WaitForFrames(2)) << "round " << round;
    } // each window closes while its frames run
    EXPECT_EQ(editor->GetListener(), nullptr);
}

TEST(Canvas, TheEditorOutlivesItsCanvas)
{
    Watchdog watchdog(60);
    auto editor = MakeEditor();
    OndrelNode* node = MakeNode(*editor, "Noise", Vec2(0, 0));
    node->SetPosition(Vec2(40, 0));
    editor->Commit();
    const std::vector<char> document = editor->Save().value();
    {
        CanvasWindow window(editor);
        ASSERT_TRUE(window.WaitForFrames(1));
    }
    // Each of these would call a listener freed with the window.
    EXPECT_EQ(editor->GetListener(), nullptr);
    MidiEvent controller{};
    controller.type = 3;
    editor->ProcessMidi(controller);
    editor->Undo();
    editor->ShowHelp("Noise");
    editor->EditText("Name", "", [](const std::string&) {});
    EXPECT_TRUE(editor->Load(document.data(), document.size()));
}

namespace {

// Records the item it is handed.
struct MenuTarget : OndrelCommandTarget {
    std::vector<std::string> performed;
    void PerformMenuCommand(const std::string& item, OndrelEditor*) override { performed.push_back(item); }
};

} // namespace

TEST(Canvas, EachMenuAnswersFromItsOwnItems)
{
    Watchdog watchdog(60);
    auto editor = MakeEditor();
    auto canvas = std::make_unique<TestCanvas>(editor);
    MenuTarget target;

    editor->ShowMenu(&target, Box(), {});
    EXPECT_TRUE(canvas->menus.empty()) << "an empty list opens no menu";

    editor->ShowMenu(&target, Box(), {"Delete", "Help", "Rename"});
    editor->ShowMenu(&target, Box(), {"Only"});
    ASSERT_EQ(canvas->menus.size(), 2u);
    canvas->menus[1](3); // out of the newer menu's range: ignored
    canvas->menus[1](0); // dismissed
    EXPECT_TRUE(target.performed.empty());
    canvas->menus[0](3); // the older menu reads its own list
    EXPECT_EQ(target.performed, std::vector<std::string>{"Rename"});

    editor->ShowMenu(&target, Box(), {"Late"});
    canvas->menus[2](-1);
    auto late = canvas->menus[2];
    canvas = nullptr; // a result arriving after the canvas is gone
    late(1);
    EXPECT_EQ(target.performed.size(), 1u);
}

TEST(Canvas, CreateNodeMenuCreatesAtTheViewCentreAndInsertsModules)
{
    Watchdog watchdog(60);
    // The module folders, from the documents folder ($HOME here) on.
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("ondrel-home-" + juce::Uuid().toString().toStdString());
    std::filesystem::create_directories(home / "Documents" / "Ondrel");
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);

    auto source = MakeEditor();
    MakeNode(*source, "Noise", Vec2(500, 500));
    std::vector<char> saved = source->Save().value();
    std::ofstream(home / "Documents" / "Ondrel" / "Hiss.ondrel").write(saved.data(), std::streamsize(saved.size()));

    auto editor = MakeEditor();
    TestCanvas canvas(editor);
    canvas.setSize(400, 300);
    editor->SetPan(Vec2(10, 20));
    editor->ShowCreateNodeMenu();
    ASSERT_EQ(canvas.menus.size(), 1u);
    canvas.menus[0](15); // "Sample & Hold"
    auto nodes = editor->GetRootPatch()->GetNodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->GetType(), "Sample & Hold");
    EXPECT_EQ(nodes[0]->GetPosition(), editor->ViewToPatch(Vec2(200, 150)));

    // The module file is the first item after the separator; inserting it twice gives
    // two copies with their own ids.
    bool found = false;
    for (juce::PopupMenu::MenuItemIterator it(canvas.shownMenus[0]); it.next();)
        found |= it.getItem().itemID == 10000 && it.getItem().text == "Hiss";
    EXPECT_TRUE(found);
    canvas.menus[0](10000);
    canvas.menus[0](10000);
    canvas.menus[0](0);
    canvas.menus[0](99999);
    nodes = editor->GetRootPatch()->GetNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1]->GetType(), "Noise");
    EXPECT_NE(nodes[1]->GetID(), nodes[2]->GetID());

    setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(home);
}

TEST(Canvas, HelpOpensTheNodeReferenceAtTheKindsSection)
{
    Watchdog watchdog(60);
    StandInBrowser browser;

    auto editor = MakeEditor();
    TestCanvas canvas(editor);
    const juce::File page = ProgramFolder().getChildFile(NodeReferencePath);
    EXPECT_TRUE(page.existsAsFile()) << "the build installs the reference beside the program";
    auto opened = [&](const std::string& type) {
        editor->ShowHelp(type);
        return browser.NextOpened();
    };
    const std::string base = juce::URL(page).toString(false).toStdString();
    EXPECT_EQ(opened("Osc"), base + "#osc");
    // The framework escapes the fragment; browsers decode it before matching the anchor.
    EXPECT_EQ(opened("Sample & Hold"), base + "#sample%20%26%20hold");
    EXPECT_EQ(base.rfind("file://", 0), 0u);
}

TEST(Canvas, TextEntryGivesTheTypedTextOnlyOnOk)
{
    Watchdog watchdog(90);
    auto editor = MakeEditor();
    CanvasWindow window(editor);
    ASSERT_TRUE(window.WaitForFrames(1));
    std::vector<std::string> entered;
    auto ask = [&](const std::string& title, const std::string& initial) {
        editor->EditText(title, initial, [&](const std::string& text) { entered.push_back(text); });
        // The user types once the dialog is up and its pending messages are handled.
        bool shown = PumpUntil([&] {
            auto* dialog = window.canvas->GetTextEntryDialog();
            return dialog && dialog->isShowing();
        });
        HandleUntilIdle();
        return shown;
    };
    auto closed = [&] { return PumpUntil([&] { return window.canvas->GetTextEntryDialog() == nullptr; }); };
    auto& entry = window.canvas->GetTextEntry();

    // Ok passes exactly the typed text, UTF-8 included.
    ASSERT_TRUE(ask("Expression", "old"));
    EXPECT_EQ(entry.GetTextEditor().getText(), "old");
    entry.GetTextEditor().selectAll();
    entry.GetTextEditor().insertTextAtCaret(juce::String::fromUTF8("x*2 \xc3\xa9\xe2\x82\xac"));
    entry.GetOkButton().triggerClick();
    ASSERT_TRUE(closed());
    EXPECT_EQ(entered, std::vector<std::string>{"x*2 \xc3\xa9\xe2\x82\xac"});

    // An empty field passes the empty text.
    ASSERT_TRUE(ask("Name", "abc"));
    entry.GetTextEditor().clear();
    entry.GetOkButton().triggerClick();
    ASSERT_TRUE(closed());
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[1], "");

    // Cancel and Escape pass nothing.
    ASSERT_TRUE(ask("Name", "abc"));
    entry.GetCancelButton().triggerClick();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(ask("Name", "abc"));
    juce::DialogWindow* dialog = window.canvas->GetTextEntryDialog();
    ASSERT_NE(dialog->getPeer(), nullptr);
    dialog->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(closed());
    EXPECT_EQ(entered.size(), 2u);

    // A second request while the dialog is open reuses it.
    ASSERT_TRUE(ask("First", "1"));
    dialog = window.canvas->GetTextEntryDialog();
    editor->EditText("Second", "2", [&](const std::string& text) { entered.push_back("second " + text); });
    HandleUntilIdle();
    EXPECT_EQ(window.canvas->GetTextEntryDialog(), dialog);
    EXPECT_EQ(dialog->getName(), "Second");
    EXPECT_EQ(entry.GetTextEditor().getText(), "2");
    int dialogs = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        dialogs += dynamic_cast<juce::DialogWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)) != nullptr;
    EXPECT_EQ(dialogs, 1);
    entry.GetOkButton().triggerClick();
    ASSERT_TRUE(closed());
    EXPECT_EQ(entered.back(), "second 2");

    // The open dialog goes with its canvas.
    ASSERT_TRUE(ask("Left open", ""));
}

int main(int argc, char** argv)
{
    return RunGuiTests(argc, argv);
}
