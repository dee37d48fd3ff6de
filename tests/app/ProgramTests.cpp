// The program as its user meets it: the application object in this process on a private
// X server, driven by real X input (the pointer through xdotool, a window's close request
// as a window manager sends it) while the message loop runs. The menus are the ones the
// window's menu button shows, the dialogs JUCE's own; one OpenGL window at a time wherever
// a test can manage it. Every test runs under a watchdog.

#include "../GuiTest.h"
#include "../RepliesAwaited.h"
#include "../StandInFileDialog.h"
#include "ApplicationFixture.h"
#include "XWindowRequests.h"
#include "../DesktopDialog.h"
#include "app/ExampleMenu.h"
#include "app/MainContentComponent.h"
#include "app/OndrelApplication.h"
#include "app/Settings.h"
#include "editor/EditorCommands.h"
#include "editor/FileDialog.h"
#include "editor/FileDialogFolder.h"
#include "editor/KeyboardFocus.h"
#include "../editor/CanvasWindow.h"
#include "editor/OndrelEditorComponent.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelExprNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce {
// The program's arguments as JUCE's own main function leaves them.
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace {

using MainWindow = OndrelApplication::MainWindow;

juce::Component* FindInTree(juce::Component& root, const std::function<bool(juce::Component&)>& match)
{
    if (match(root))
        return &root;
    for (juce::Component* child : root.getChildren())
        if (juce::Component* found = FindInTree(*child, match))
            return found;
    return nullptr;
}

// Searches every window on the screen, menus included.
juce::Component* FindShowing(const std::function<bool(juce::Component&)>& match)
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component* window = desktop.getComponent(i); window && window->isShowing())
            if (juce::Component* found = FindInTree(*window, match))
                return found;
    return nullptr;
}

juce::Component* FindMenuItem(const juce::String& text)
{
    return FindShowing([&](juce::Component& component) {
        juce::AccessibilityHandler* item = component.getAccessibilityHandler();
        return item && item->getRole() == juce::AccessibilityRole::menuItem && item->getTitle() == text;
    });
}

juce::Button* FindButton(juce::Component& root, const juce::String& text)
{
    return dynamic_cast<juce::Button*>(FindInTree(root, [&](juce::Component& component) {
        auto* button = dynamic_cast<juce::Button*>(&component);
        return button && button->isShowing() && button->getButtonText() == text;
    }));
}

template <typename Type>
Type* FindWindow(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<Type*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (window->isShowing() && window->getName() == title)
                return window;
    return nullptr;
}

unsigned long NativeWindow(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    return peer ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
}

std::string XdoTool(const std::string& arguments)
{
    return "xdotool " + arguments;
}

// `answer` typed (xdotool's key names), then `keys` typed the moment the X server reports the
// window gone from the screen, as a user types on who sees it go; xdotool's status.
int AnswerAndTypeOnAsItLeaves(unsigned long window, const std::string& answer, const std::string& keys)
{
    return RunWhilePumping([&] {
        int returned = -1;
        AfterWindowLeaves(window, [&] { returned = std::system(XdoTool("key " + answer).c_str()); });
        return returned != 0 ? returned : std::system(XdoTool("key " + keys).c_str());
    });
}

std::string MoveTo(juce::Point<int> at)
{
    return "mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " ";
}

// The pointer moved there through the X server. A move with --sync to where the pointer
// already is would wait for a motion that never comes.
void RestPointerAt(juce::Point<int> at)
{
    if (juce::Desktop::getMousePosition() != at) {
        EXPECT_EQ(RunWhilePumping(XdoTool(MoveTo(at))), 0);
    }
}

// The window's X id once the X server shows it, as a window manager focuses only a window
// on the screen: a window made a moment ago may be mapped a second later on a busy machine,
// and XSetInputFocus fails on one that is not yet viewable.
std::string ViewableWindow(juce::Component& window)
{
    const unsigned long id = NativeWindow(window);
    EXPECT_TRUE(PumpUntil([&] { return id != 0 && WindowViewable(id); })) << "window " << id << " never showed";
    return std::to_string(id);
}

// The pointer to the component's middle and a click of the left button there.
void Click(juce::Component& component)
{
    EXPECT_EQ(RunWhilePumping(XdoTool(MoveTo(component.getScreenBounds().getCentre()) + "click 1")), 0);
}

// A patch document of one node, as text, with any top-level members before the patch.
juce::String OneNodePatch(const juce::String& extra = {})
{
    return R"({"version": 1, )" + extra + R"("patch": {"nodes": [{"type": "Constant", "id": ")" +
           juce::String(UUIDToString(NewUUID())) + R"(", "position": {"x": 0, "y": 0}}], "wires": []}})";
}

class ProgramTest : public ApplicationTest {
protected:
    MainWindow& Window(size_t index = 0)
    {
        return *static_cast<MainWindow*>(_application->GetWindows().Get(index));
    }
    OndrelEditor& Editor(size_t index = 0) { return *Window(index).GetDocument().GetEditor(); }
    size_t NodeCount(size_t window = 0) { return Editor(window).GetCurrentPatch()->GetNodes().size(); }

    // Picks an item through the window's menu button: the path names the submenus down to
    // the item. The pointer moves along the row of each submenu's title into the submenu,
    // as a hand does, and rests on the item before the click (a menu ignores a release in
    // its first quarter second). On a loaded machine a click now and then never reaches
    // the program: as a user would, the test clicks again while nothing answered it.
    void Choose(const std::vector<juce::String>& path, size_t window = 0)
    {
        auto* canvas = FindChild<OndrelEditorComponent>(Window(window).GetContent());
        ASSERT_NE(canvas, nullptr);
        auto* button = FindChild<juce::ImageButton>(*canvas);
        ASSERT_NE(button, nullptr);
        ChooseThrough(*button, path);
    }
    // The same through the menu that a click on the component opens (a combo box's, say).
    void ChooseThrough(juce::Component& opener, const std::vector<juce::String>& path)
    {
        constexpr int clicks = 3;
        juce::Component* item = nullptr;
        for (int click = 0; click < clicks && item == nullptr; ++click) {
            // The focus a window manager hands to the window clicked: a menu closes at once
            // while no window of the program has it.
            ASSERT_EQ(RunWhilePumping(XdoTool("windowfocus --sync " + ViewableWindow(*opener.getTopLevelComponent()))),
                      0);
            Click(opener);
            PumpUntil([&] { return (item = FindMenuItem(path.front())) != nullptr; }, 20);
        }
        PickFromOpenMenu(path);
    }

    // Picks an item of the menu on screen, as Choose does once the menu is open.
    void PickFromOpenMenu(const std::vector<juce::String>& path)
    {
        constexpr int clicks = 3;
        juce::Component* item = nullptr;
        std::optional<juce::Point<int>> previous;
        for (const juce::String& text : path) {
            ASSERT_TRUE(PumpUntil([&] { return (item = FindMenuItem(text)) != nullptr; }))
                << "no menu item " << text;
            const juce::Point<int> at = item->getScreenBounds().getCentre();
            std::string moves = previous ? MoveTo({at.x, previous->y}) : "";
            ASSERT_EQ(RunWhilePumping(XdoTool(moves + MoveTo(at))), 0);
            previous = at;
        }
        for (int click = 0; click < clicks && FindMenuItem(path.back()) != nullptr; ++click) {
            ASSERT_EQ(RunWhilePumping(XdoTool("click 1")), 0);
            // A menu takes no click in the first quarter second after it showed (JUCE's
            // rule): one handled and the menu still up, Return picks the item the pointer
            // rests on.
            if (FindMenuItem(path.back()) != nullptr)
                ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
            PumpUntil([&] { return FindMenuItem(path.back()) == nullptr; }, 20);
        }
    }

    // JUCE's own file dialog (no platform dialog on these machines): the file name typed
    // into it and its action button pressed, or its Cancel pressed.
    void AnswerFileDialog(const juce::String& title, const std::optional<juce::File>& file)
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (dialog = FindWindow<juce::FileChooserDialogBox>(title)) != nullptr; }))
            << "no dialog " << title;
        juce::Button* button = nullptr;
        if (file) {
            auto* browser = dynamic_cast<juce::FileBrowserComponent*>(FindInTree(
                *dialog, [](juce::Component& c) { return dynamic_cast<juce::FileBrowserComponent*>(&c) != nullptr; }));
            ASSERT_NE(browser, nullptr);
            browser->setFileName(file->getFullPathName());
            button = FindButton(*dialog, browser->getActionVerb());
        } else {
            button = FindButton(*dialog, "Cancel");
        }
        ASSERT_NE(button, nullptr);
        // Answering the dialog is not what is tested, and a click on it is at times lost.
        button->triggerClick();
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::FileChooserDialogBox>(title) == nullptr; }));
    }

    juce::AlertWindow* FindSavePrompt() { return FindWindow<juce::AlertWindow>("Closing document..."); }

    // A key pressed through the X server into the window, as a window manager focuses it.
    void PressKey(const std::string& key, size_t window = 0)
    {
        ASSERT_EQ(RunWhilePumping(XdoTool("windowfocus --sync " + ViewableWindow(Window(window)) + " key " + key)), 0);
    }

    // The same into a window that a dialog blocks: it holds the focus only until it hands
    // it to the dialog, so nothing waits for it to have it.
    void PressKeyInBlockedWindow(const std::string& key, size_t window)
    {
        ASSERT_EQ(RunWhilePumping(XdoTool("windowfocus " + ViewableWindow(Window(window)) + " key " + key)), 0);
    }

    // Presses a button of a window by its text and waits for the window to go. A click through
    // the X server waits until the window has the focus, which its going then drops, as a
    // user's click on it would.
    enum class Pressing { direct, clickThroughX };
    template <typename Type>
    void Press(const juce::String& windowTitle, const juce::String& buttonText, Pressing how = Pressing::direct)
    {
        Type* window = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (window = FindWindow<Type>(windowTitle)) != nullptr; }))
            << "no window " << windowTitle;
        juce::Button* button = FindButton(*window, buttonText);
        ASSERT_NE(button, nullptr) << buttonText;
        if (how == Pressing::clickThroughX) {
            ASSERT_TRUE(PumpUntil([&] { return window->isActiveWindow(); })) << windowTitle << " has no focus";
            Click(*button);
        } else {
            button->triggerClick();
        }
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<Type>(windowTitle) == nullptr; }));
    }

    OndrelEditorComponent& Canvas() { return *FindChild<OndrelEditorComponent>(Window().GetContent()); }
    // A patch point of the first window's canvas on the screen.
    juce::Point<int> OnScreen(Vec2 at) { return Canvas().localPointToGlobal(CanvasPixel(Editor(), at)); }
    // A point on a node's body, clear of its ports.
    static Vec2 BodyPoint(OndrelNode& node)
    {
        const Box body = node.GetBounds();
        return Vec2((body.min.x + body.max.x) / 2, body.max.y - 8);
    }

    static bool MenuShown()
    {
        return FindShowing([](juce::Component& component) {
                   juce::AccessibilityHandler* item = component.getAccessibilityHandler();
                   return item && item->getRole() == juce::AccessibilityRole::menuItem;
               }) != nullptr;
    }

    // A right click at a patch point, as often as it takes to bring a menu up.
    void OpenMenuAt(Vec2 at)
    {
        for (int click = 0; click < 3 && !MenuShown(); ++click) {
            ASSERT_EQ(RunWhilePumping(XdoTool(MoveTo(OnScreen(at)) + "click 3")), 0);
            PumpUntil(MenuShown, 20);
        }
        ASSERT_TRUE(MenuShown()) << "no menu came up";
    }

    // The editing keys through the X server, with no click first: "=" zooms in and Ctrl+Z
    // takes back a node just made. The pointer rests off the window, as the X server hands
    // keys to the window under it while the focus is on the root window.
    void ExpectEditingKeysReachTheCanvas()
    {
        ASSERT_FALSE(Window().getScreenBounds().contains(0, 0));
        RestPointerAt({0, 0});
        OndrelEditor& editor = Editor();
        const float zoom = editor.GetZoom();
        // A small patch has a zoom floor above 1.
        const float zoomedIn = editor.ClampZoom(zoom * 1.1f);
        ASSERT_GT(zoomedIn, zoom);
        ASSERT_EQ(RunWhilePumping(XdoTool("key equal")), 0);
        EXPECT_TRUE(PumpUntil([&] { return editor.GetZoom() == zoomedIn; })) << "= did not zoom in";
        // The step a text entry left waiting is one of its own.
        editor.Commit();
        editor.CreateNode("Constant", Vec2(0, 0));
        const size_t nodes = NodeCount();
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+z")), 0);
        EXPECT_TRUE(PumpUntil([&] { return NodeCount() == nodes - 1; })) << "Ctrl+Z did not undo";
    }

    // A node, selected, committed as one step.
    void AddNode(OndrelEditor& editor)
    {
        OndrelNode* node = editor.CreateNode("Noise", Vec2(300, 300));
        ASSERT_NE(node, nullptr);
        editor.GetCurrentPatch()->ClearSelection();
        editor.GetCurrentPatch()->Select(node);
    }

    // The program started anew, as from a command line naming these files, in the same
    // folders and on the same X server (under the window manager running there, if one is).
    void RestartWith(const std::vector<juce::File>& files)
    {
        std::vector<std::string> paths;
        for (const juce::File& file : files)
            paths.push_back(file.getFullPathName().toStdString());
        RestartWith(paths);
    }
    // The same with the paths' bytes as they are, UTF-8 or not.
    void RestartWith(const std::vector<std::string>& paths)
    {
        if (_application) {
            _application->shutdown();
            _application.reset();
        }
        std::vector<std::string> arguments = {"ondrel"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        juce::juce_argv = argv.data();
        juce::juce_argc = static_cast<int>(argv.size());
        _application = std::make_unique<OndrelApplication>();
        _application->initialise({});
        juce::juce_argv = nullptr;
        juce::juce_argc = 0;
    }

    // The program started anew with one document of one node, in a folder of its own made
    // afresh, and its window open.
    void RestartWithOneDocument(const juce::File& file)
    {
        const juce::File folder = file.getParentDirectory();
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory() && file.replaceWithText(OneNodePatch()));
        RestartWith({file});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
    }

    // The alert of that title once it shows with the keyboard focus, as a user reads it
    // before answering; null when it does not.
    static juce::AlertWindow* ActiveAlert(const juce::String& title)
    {
        juce::AlertWindow* alert = nullptr;
        PumpUntil([&] { return (alert = FindWindow<juce::AlertWindow>(title)) && alert->isActiveWindow(); });
        return alert && alert->isActiveWindow() ? alert : nullptr;
    }

    // Whether the X server stacks the windows in this order, the first one at the front,
    // once a window manager has done what it was asked. A window manager stacks each in a
    // frame of its own.
    static bool StackedFrontToBack(const std::vector<juce::Component*>& windows)
    {
        return PumpUntil([&] {
            for (size_t i = 1; i < windows.size(); ++i)
                if (StackingPlace(NativeWindow(*windows[i - 1])) <= StackingPlace(NativeWindow(*windows[i])))
                    return false;
            return true;
        });
    }

    // The pointer off every document window: while the focus is on the root window, the X
    // server hands keys to the window under the pointer.
    void RestPointerOffTheWindows()
    {
        const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
        for (const juce::Point<int> corner : {screen.getTopLeft(), screen.getBottomRight() - juce::Point<int>(1, 1),
                                              screen.getTopRight() - juce::Point<int>(1, 0),
                                              screen.getBottomLeft() - juce::Point<int>(0, 1)}) {
            bool underAWindow = false;
            for (size_t i = 0; i < _application->GetWindows().Count(); ++i)
                underAWindow = underAWindow || Window(i).getScreenBounds().expanded(40).contains(corner);
            if (!underAWindow) {
                RestPointerAt(corner);
                return;
            }
        }
        FAIL() << "every corner of the screen is under a window";
    }

    // What each document holds: its steps, and its file's text.
    struct Held {
        std::vector<size_t> nodes;
        std::vector<juce::String> texts;
    };
    Held Holding()
    {
        Held held;
        for (size_t i = 0; i < _application->GetWindows().Count(); ++i) {
            held.nodes.push_back(NodeCount(i));
            held.texts.push_back(Window(i).GetDocument().getFile().loadFileAsString());
        }
        return held;
    }

    // Ctrl+Z, then Ctrl+S, typed through the X server with no click and the pointer off the
    // windows, reach the document in front and no other: its last step is undone and its
    // file (`saveAs` where it has none and asks) holds what it shows; every other document
    // keeps its steps, and its file its text.
    void ExpectUndoAndSaveReachOnly(size_t front, const std::optional<juce::File>& saveAs = std::nullopt)
    {
        const Held before = Holding();
        ASSERT_GT(before.nodes[front], 0u);
        ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+z")), 0);
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+s")), 0);
        if (saveAs)
            AnswerFileDialog("Save Patch", *saveAs);
        ExpectUndoAndSaveReachedOnly(front, before, 1, saveAs);
    }

    // Since `before`, `undone` Ctrl+Z and a Ctrl+S reached the document `front` and no other:
    // as many of its steps undone, and its file (`saveAs` where it had none) holding what it
    // shows; every other document that was open then keeps its steps, and its file its text.
    void ExpectUndoAndSaveReachedOnly(size_t front, const Held& before, size_t undone = 1,
                                      const std::optional<juce::File>& saveAs = std::nullopt)
    {
        const juce::File saved = saveAs ? *saveAs : Window(front).GetDocument().getFile();
        const auto holdsWhatItShows = [&] {
            const std::optional<std::vector<char>> shown = Editor(front).Save();
            juce::MemoryBlock onDisk;
            return shown && saved.loadFileAsData(onDisk) && onDisk == juce::MemoryBlock(shown->data(), shown->size());
        };
        // Until the keys have been handled, wherever they went.
        PumpUntil([&] { return NodeCount(front) == before.nodes.at(front) - undone && holdsWhatItShows(); });
        EXPECT_TRUE(holdsWhatItShows()) << "Ctrl+S did not save the document in front";
        EXPECT_EQ(NodeCount(front), before.nodes.at(front) - undone) << "Ctrl+Z did not reach the document in front";
        for (size_t i = 0; i < before.nodes.size(); ++i) {
            if (i == front)
                continue;
            EXPECT_EQ(NodeCount(i), before.nodes[i]) << "Ctrl+Z reached document " << i << ", behind";
            EXPECT_EQ(Window(i).GetDocument().getFile().loadFileAsString(), before.texts[i])
                << "document " << i << ", behind, was saved";
        }
    }

    // While it lives, notes each step of the document `chosen` (open or to come) taken back
    // while its window was not on the screen in front of every other document's: a key that
    // reached a document the user did not see. Looked at after each message handled, as the
    // step goes and before anything else the program does.
    class UndoneOutOfSight {
    public:
        UndoneOutOfSight(ProgramTest& test, size_t chosen, size_t steps) : _test(test), _chosen(chosen), _steps(steps)
        {
            afterEachMessage = [this] { Look(); };
        }
        ~UndoneOutOfSight() { afterEachMessage = nullptr; }
        UndoneOutOfSight(const UndoneOutOfSight&) = delete;
        UndoneOutOfSight& operator=(const UndoneOutOfSight&) = delete;

        // The steps taken back out of sight, and where the window stood then.
        int Count() const { return _outOfSight; }
        const std::string& Where() const { return _where; }

    private:
        void Look()
        {
            if (!_test._application)
                return;
            OndrelApplication& application = *_test._application;
            if (application.GetWindows().Count() <= _chosen || _test.NodeCount(_chosen) >= _steps)
                return;
            _steps = _test.NodeCount(_chosen);
            const unsigned long window = NativeWindow(_test.Window(_chosen));
            const int place = WindowViewable(window) ? StackingPlace(window) : -1;
            for (size_t i = 0; i < application.GetWindows().Count(); ++i)
                if (i != _chosen && StackingPlace(NativeWindow(_test.Window(i))) >= place) {
                    ++_outOfSight;
                    _where = place < 0 ? "not on the screen" : "behind document " + std::to_string(i);
                    return;
                }
        }

        ProgramTest& _test;
        size_t _chosen, _steps;
        int _outOfSight = 0;
        std::string _where;
    };

    // Steps of its own, one node each.
    void AddSteps(OndrelEditor& editor, int steps)
    {
        for (int step = 0; step < steps; ++step) {
            AddNode(editor);
            editor.Commit();
        }
    }
};

// The tests drive JUCE's own file dialog; the desktop's (zenity, kdialog) is a process of
// its own, which only the tests that put a stand-in on PATH answer.
TEST_F(ProgramTest, FileDialogsAreTheProgramsOwn)
{
    EXPECT_EQ(FindDesktopFileDialog(), "");
}

TEST_F(ProgramTest, FileEditAndWindowMenusListTheirCommandsAndEachReachesIt)
{
    // Every command through its menu: 145 s with twice as many busy processes as cores. In
    // a CTest entry of its own, whose limit (300 s) lies above this.
    Watchdog watchdog(240);
    ASSERT_EQ(_application->GetWindows().Count(), 1u);
    OndrelEditor& editor = Editor();
    constexpr int separator = 0, submenu = -1;
    const auto dialogCancelled = [this](const char* title) {
        return [this, title] {
            AnswerFileDialog(title, std::nullopt);
            return true;
        };
    };
    struct Row {
        juce::String menu;
        int id;
        juce::String text;
        juce::String key;
        // Sets the stage, then tells whether the command did its work (and tidies up after it).
        std::function<void()> prepare;
        std::function<bool()> reached;
    };
    const std::vector<Row> rows = {
        {"File", 1000, "New", "ctrl + N", {},
         [this] {
             if (!PumpUntil([this] { return _application->GetWindows().Count() == 2; }))
                 return false;
             EXPECT_EQ(Window(1).getName(), "Untitled.ondrel - Ondrel");
             _application->CloseWindow(Window(1));
             return PumpUntil([this] { return _application->GetWindows().Count() == 1; });
         }},
        {"File", 1001, "Open", "ctrl + O", {}, dialogCancelled("Open Patch")},
        {"File", submenu, "Open Example", "", {}, {}},
        {"File", 1004, "Insert Patch...", "", {}, dialogCancelled("Please select the patch to insert...")},
        {"File", separator, "", "", {}, {}},
        {"File", 1002, "Save", "ctrl + S", {}, dialogCancelled("Save Patch")},
        {"File", 1003, "Save As", "", {}, dialogCancelled("Save Patch")},
        {"File", separator, "", "", {}, {}},
        // Quitting with a changed document asks first; cancelling keeps the program running.
        {"File", juce::StandardApplicationCommandIDs::quit, "Quit", "ctrl + Q", [&] { AddNode(editor); },
         [this] {
             juce::AlertWindow* prompt = nullptr;
             if (!PumpUntil([&] { return (prompt = FindSavePrompt()) != nullptr; }))
                 return false;
             FindButton(*prompt, "Cancel")->triggerClick();
             return PumpUntil([this] { return FindSavePrompt() == nullptr; }) &&
                    _application->GetWindows().Count() == 1;
         }},
        {"Edit", 1005, "Undo", "ctrl + Z", {}, [this] { return PumpUntil([this] { return NodeCount() == 0; }); }},
        {"Edit", 1006, "Redo", "ctrl + Y", {}, [this] { return PumpUntil([this] { return NodeCount() == 1; }); }},
        {"Edit", separator, "", "", {}, {}},
        {"Edit", 1007, "Cut", "ctrl + X",
         [&] {
             editor.GetCurrentPatch()->Select(editor.GetCurrentPatch()->GetNodes().front());
             OndrelEditor::ClipboardText().clear();
         },
         [this] { return PumpUntil([this] { return NodeCount() == 0 && !OndrelEditor::ClipboardText().empty(); }); }},
        {"Edit", 1008, "Copy", "ctrl + C",
         [&] {
             AddNode(editor);
             OndrelEditor::ClipboardText().clear();
         },
         [this] { return PumpUntil([] { return !OndrelEditor::ClipboardText().empty(); }) && NodeCount() == 1; }},
        {"Edit", 1009, "Paste", "ctrl + V", {}, [this] { return PumpUntil([this] { return NodeCount() == 2; }); }},
        {"Edit", separator, "", "", {}, {}},
        {"Edit", 1010, "Audio Settings", "", {},
         [] {
             juce::DialogWindow* dialog = nullptr;
             if (!PumpUntil([&] { return (dialog = FindWindow<juce::DialogWindow>("Audio Settings")) != nullptr; }))
                 return false;
             EXPECT_NE(dynamic_cast<Settings::AudioSettingsContent*>(dialog->getContentComponent()), nullptr);
             dialog->userTriedToCloseWindow();
             return PumpUntil([] { return FindWindow<juce::DialogWindow>("Audio Settings") == nullptr; });
         }},
        {"Window", 1015, "Welcome to Ondrel", "", {},
         [] {
             OndrelApplication::WelcomeWindow* welcome = nullptr;
             if (!PumpUntil([&] {
                     for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                         if ((welcome = dynamic_cast<OndrelApplication::WelcomeWindow*>(
                                  juce::TopLevelWindow::getTopLevelWindow(i))) &&
                             welcome->isShowing())
                             return true;
                     return false;
                 }))
                 return false;
             welcome->setVisible(false);
             return true;
         }},
    };

    // The menus as the application builds them: items, order, ids and the key each shows.
    std::map<juce::String, juce::PopupMenu> menus;
    _application->GetFileMenu(menus["File"]);
    _application->GetEditMenu(menus["Edit"]);
    _application->GetWindowMenu(menus["Window"]);
    std::map<juce::String, std::vector<const Row*>> expected;
    for (const Row& row : rows)
        expected[row.menu].push_back(&row);
    ASSERT_EQ(menus.size(), expected.size());
    for (auto& [name, menu] : menus) {
        std::vector<const juce::PopupMenu::Item*> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            items.push_back(&it.getItem());
        ASSERT_EQ(items.size(), expected[name].size()) << name;
        for (size_t i = 0; i < items.size(); ++i) {
            const Row& row = *expected[name][i];
            const juce::PopupMenu::Item& item = *items[i];
            SCOPED_TRACE(name + " item " + juce::String(i) + " " + row.text);
            if (row.id == separator) {
                EXPECT_TRUE(item.isSeparator);
                continue;
            }
            EXPECT_EQ(item.text, row.text);
            if (row.id == submenu) {
                EXPECT_NE(item.subMenu, nullptr);
                continue;
            }
            EXPECT_EQ(item.itemID, row.id);
            EXPECT_EQ(item.commandManager, &_application->GetCommandManager());
            juce::StringArray keys;
            for (const juce::KeyPress& key :
                 _application->GetCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand(row.id))
                keys.add(key.getTextDescription());
            EXPECT_EQ(keys.joinIntoString(", "), row.key);
        }
    }

    // Each command chosen from the menu button's menu, in a window no click has touched.
    for (const Row& row : rows) {
        if (row.id == separator || row.id == submenu)
            continue;
        SCOPED_TRACE(row.menu + " > " + row.text);
        if (row.prepare)
            row.prepare();
        Choose({row.menu, row.text});
        EXPECT_TRUE(row.reached());
        juce::PopupMenu::dismissAllActiveMenus();
    }
}

// An example opens in a window of its own, untitled until saved; Save names the window
// after the file chosen, Save As after the new one, and a document opened from a file
// keeps its name through a Save. The title is checked as the X server holds it too.
TEST_F(ProgramTest, WindowTitlesFollowTheDocumentsFile)
{
    Watchdog watchdog(180);
    const juce::File examples = juce::File(std::getenv("XDG_DATA_HOME")).getChildFile("ondrel/examples");
    const juce::File folder = examples.getParentDirectory();
    AddNode(Editor());
    ASSERT_NE(Editor().CreateNode("Osc", Vec2(500, 300)), nullptr);
    const std::optional<std::vector<char>> example = Editor().Save();
    ASSERT_TRUE(example);
    ASSERT_TRUE(examples.createDirectory());
    ASSERT_TRUE(examples.getChildFile("Two Nodes.ondrel").replaceWithData(example->data(), example->size()));
    const auto nodeTypes = [](OndrelEditor& editor) {
        std::vector<std::string> types;
        for (OndrelNode* node : editor.GetCurrentPatch()->GetNodes())
            types.push_back(node->GetType());
        std::sort(types.begin(), types.end());
        return types;
    };
    const std::vector<std::string> exampleTypes = nodeTypes(Editor());
    Editor().Undo();
    Editor().Undo();
    ASSERT_TRUE(PumpUntil([this] { return NodeCount() == 0 && !Window().GetDocument().hasChangedSinceSaved(); }));

    // The example's id as the menu hands it out.
    juce::PopupMenu file;
    _application->GetFileMenu(file);
    int exampleId = 0;
    for (juce::PopupMenu::MenuItemIterator it(file, true); it.next();)
        if (it.getItem().text == "Two Nodes")
            exampleId = it.getItem().itemID;
    ASSERT_GE(exampleId, ExampleMenu::firstId);
    _application->OpenExample(exampleId);
    ASSERT_EQ(_application->GetWindows().Count(), 2u);
    EXPECT_EQ(nodeTypes(Editor(1)), exampleTypes);

    const auto expectTitle = [this](const juce::String& title) {
        EXPECT_TRUE(PumpUntil([&] { return Window(1).getName() == title; })) << Window(1).getName();
        EXPECT_TRUE(PumpUntil([&] { return WindowTitleOnServer(NativeWindow(Window(1))) == title.toStdString(); }))
            << WindowTitleOnServer(NativeWindow(Window(1)));
    };
    expectTitle("Untitled.ondrel - Ondrel");
    struct Step {
        int command;
        // The name typed into the dialog, or none where no dialog is to come.
        juce::String typed;
        juce::String title;
    };
    // Save asks for a file while the document has none and adds the extension.
    for (const Step& step : {Step{MainContentComponent::save, "Saved", "Saved.ondrel - Ondrel"},
                             Step{MainContentComponent::saveAs, "Renamed.ondrel", "Renamed.ondrel - Ondrel"},
                             Step{OndrelApplication::open, "Renamed.ondrel", "Renamed.ondrel - Ondrel"},
                             Step{MainContentComponent::save, "", "Renamed.ondrel - Ondrel"}}) {
        SCOPED_TRACE(juce::String(step.command) + " " + step.typed);
        if (step.command == OndrelApplication::open) {
            // The saved document in a window of its own, opened from its file.
            _application->CloseWindow(Window(1));
            ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
            _application->perform(juce::ApplicationCommandTarget::InvocationInfo(step.command));
            AnswerFileDialog("Open Patch", folder.getChildFile(step.typed));
            ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
            EXPECT_EQ(nodeTypes(Editor(1)), exampleTypes);
        } else {
            Window(1).GetContent().perform(juce::ApplicationCommandTarget::InvocationInfo(step.command));
            if (step.typed.isNotEmpty())
                AnswerFileDialog("Save Patch", folder.getChildFile(step.typed));
        }
        expectTitle(step.title);
    }
    EXPECT_TRUE(folder.getChildFile("Saved.ondrel").existsAsFile());
}

// A document from a newer version, with a node kind and a top-level key this build
// lacks, opens as an untitled copy with a notice naming what was left out. Ctrl+S after
// an edit then asks for a file, starting beside the document, and the document's bytes
// change only once the user chooses that file and confirms the overwrite.
TEST_F(ProgramTest, ANewerDocumentOpensAsAnUntitledCopyAndIsOverwrittenOnlyWhenTheUserSays)
{
    Watchdog watchdog(180);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("patches");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Newer.ondrel");
    const std::string constant = UUIDToString(NewUUID()), granulator = UUIDToString(NewUUID());
    const juce::String text = R"({"version": 2, "plugins": {"granular": true}, "patch": {"nodes": [)"
                              R"({"type": "Constant", "id": ")" + constant + R"(", "position": {"x": 0, "y": 0}}, )"
                              R"({"type": "Granulator", "id": ")" + granulator + R"(", "grains": 16}], )"
                              R"("wires": [{"from": ")" + constant + R"(", "output": 0, "to": ")" + granulator +
                              R"(", "input": 0}]}})";
    ASSERT_TRUE(file.replaceWithText(text));

    _application->perform(juce::ApplicationCommandTarget::InvocationInfo(OndrelApplication::open));
    AnswerFileDialog("Open Patch", file);
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
    juce::AlertWindow* notice = nullptr;
    const juce::String title = OndrelApplication::untitledCopyNotice;
    ASSERT_TRUE(PumpUntil([&] { return (notice = FindWindow<juce::AlertWindow>(title)) != nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return WindowTitleOnServer(NativeWindow(*notice)) == title.toStdString(); }));
    for (const char* named : {"\"Newer.ondrel\"", "format 2", "\"Granulator\" (1 node)", "1 wire", "\"plugins\""})
        EXPECT_TRUE(notice->getDescription().contains(named)) << named << " is not in: " << notice->getDescription();
    EXPECT_EQ(Window(1).getName(), "Untitled.ondrel - Ondrel");
    Press<juce::AlertWindow>(title, "OK");

    ASSERT_EQ(Editor(1).GetRootPatch()->GetNodes().size(), 1u);
    OndrelNode* moved = Editor(1).GetRootPatch()->GetNodes().front();
    moved->SetPosition(moved->GetPosition() + Vec2(50, 0));
    Editor(1).Commit();
    ASSERT_TRUE(PumpUntil([this] { return Window(1).GetDocument().hasChangedSinceSaved(); }));

    // Ctrl+S brings the Save dialog in the document's folder; the file is typed in.
    const auto saveOverTheFile = [&] {
        PressKey("ctrl+s", 1);
        juce::FileBrowserComponent* browser = FileDialogBrowser("Save Patch");
        if (browser == nullptr)
            return false;
        EXPECT_EQ(browser->getRoot().getFullPathName(), folder.getFullPathName());
        browser->setFileName(file.getFullPathName());
        FindButton(*browser->getTopLevelComponent(), browser->getActionVerb())->triggerClick();
        return true;
    };
    PressKey("ctrl+s", 1);
    ASSERT_NE(FileDialogBrowser("Save Patch"), nullptr) << "Ctrl+S saved without asking";
    Press<juce::FileChooserDialogBox>("Save Patch", "Cancel");
    EXPECT_EQ(file.loadFileAsString(), text);

    // Cancel on the question about the file ends the save.
    ASSERT_TRUE(saveOverTheFile());
    Press<juce::AlertWindow>("File already exists", "Cancel");
    EXPECT_EQ(FindWindow<juce::FileChooserDialogBox>("Save Patch"), nullptr);
    EXPECT_EQ(file.loadFileAsString(), text);
    EXPECT_EQ(Window(1).getName(), "Untitled.ondrel - Ondrel");

    // The user's choice: the file now holds what the window shows.
    ASSERT_TRUE(saveOverTheFile());
    Press<juce::AlertWindow>("File already exists", "Overwrite");
    EXPECT_TRUE(PumpUntil([this] { return Window(1).getName() == "Newer.ondrel - Ondrel"; })) << Window(1).getName();
    const juce::String saved = file.loadFileAsString();
    EXPECT_TRUE(saved.contains("\"version\": 1")) << saved;
    EXPECT_FALSE(saved.contains("Granulator")) << saved;
}

// Insert Patch... chosen from the menu button's menu, the file's name typed into its
// dialog through the X server. A file that holds no patch is refused with the reason
// Open gives, and the document stays as it was; one from a newer version with a node
// kind this build lacks inserts the rest and says what it left out; a plain patch
// inserts with nothing shown. Each notice closes with Return, and the editing keys then
// reach the canvas.
TEST_F(ProgramTest, InsertPatchSaysWhyAFileWasRefusedAndWhatItLeftOut)
{
    Watchdog watchdog(240);
    OndrelEditor& editor = Editor();
    // The folder used last, where the dialog starts.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("inserted patches");
    ASSERT_TRUE(folder.createDirectory());
    RememberFileDialogFolder(folder.getChildFile("Last.ondrel"));
    const std::string constant = UUIDToString(NewUUID()), granulator = UUIDToString(NewUUID());
    const std::string nodes = R"({"type": "Constant", "id": ")" + constant + R"(", "position": {"x": 0, "y": 0}})";
    struct Case {
        const char* file;
        std::string text;
        const char* title; // of the notice, or null for none
        std::vector<juce::String> named;
        size_t nodesAdded;
    };
    const char* refused = "Couldn't load file";
    const Case cases[] = {
        {"Plain text.ondrel", "a patch, honestly", refused, {"not a patch document"}, 0},
        {"Newer.ondrel",
         R"({"version": 2.5, "plugins": {"granular": true}, "patch": {"nodes": [)" + nodes +
             R"(, {"type": "Granulator", "id": ")" + granulator + R"("}], "wires": [{"from": ")" + constant +
             R"(", "output": 0, "to": ")" + granulator + R"(", "input": 0}]}})",
         LeftOutNoticeTitle,
         {"\"Newer.ondrel\"", "format 2.5", "\"Granulator\" (1 node)", "1 wire", "\"plugins\""},
         1},
        {"Stray byte.ondrel",
         R"({"version": 1, "patch": {"nodes": [{"type": "Text", "id": ")" + UUIDToString(NewUUID()) +
             "\", \"text\": \"caf\xE9\"}], \"wires\": []}}",
         InvalidTextNoticeTitle,
         {"holds text that is not valid UTF-8: it was read with"},
         1},
        {"Plain.ondrel", R"({"version": 1, "patch": {"nodes": [)" + nodes + R"(], "wires": []}})", nullptr, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const juce::File file = folder.getChildFile(c.file);
        ASSERT_TRUE(file.replaceWithData(c.text.data(), c.text.size()));
        const size_t before = NodeCount();
        const std::optional<std::vector<char>> saved = editor.Save();
        ASSERT_TRUE(saved);

        Choose({"File", "Insert Patch..."});
        const juce::String dialogTitle = "Please select the patch to insert...";
        juce::FileBrowserComponent* browser = FileDialogBrowser(dialogTitle);
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(browser->getRoot(), folder);
        EXPECT_TRUE(PumpUntil([&] { return browser->hasKeyboardFocus(true); }));
        ASSERT_EQ(RunWhilePumping(XdoTool("type --delay 40 '" + std::string(c.file) + "'")), 0);
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::FileChooserDialogBox>(dialogTitle) == nullptr; }));

        if (c.title) {
            juce::AlertWindow* notice = nullptr;
            ASSERT_TRUE(PumpUntil([&] { return (notice = FindWindow<juce::AlertWindow>(c.title)) != nullptr; }));
            EXPECT_TRUE(notice->getDescription().contains(file.getFileName()));
            for (const juce::String& named : c.named)
                EXPECT_TRUE(notice->getDescription().contains(named))
                    << named << " is not in: " << notice->getDescription();
            EXPECT_TRUE(PumpUntil([&] { return notice->isActiveWindow(); }));
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
            ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>(c.title) == nullptr; }));
        }
        EXPECT_TRUE(PumpUntil([&] { return NodeCount() == before + c.nodesAdded; })) << NodeCount();
        if (c.nodesAdded == 0) {
            EXPECT_TRUE(editor.Save() == saved) << "the refused file changed the document";
        }
        // A plain patch shows nothing: no notice of either kind came up with the insertion.
        EXPECT_EQ(FindWindow<juce::AlertWindow>(refused), nullptr);
        for (const char* notice : {LeftOutNoticeTitle, InvalidTextNoticeTitle})
            EXPECT_EQ(FindWindow<juce::AlertWindow>(notice), nullptr);
        ExpectEditingKeysReachTheCanvas();
    }
}

// On an account with no Documents folder the first save lands in the home folder, where
// its dialog starts; later dialogs, the Open, Save As and Insert Patch ones, start in the
// folder used last.
TEST_F(ProgramTest, FileDialogsStartInAFolderThatExists)
{
    Watchdog watchdog(180);
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    ASSERT_TRUE(home.createDirectory());
    ASSERT_FALSE(home.getChildFile("Documents").exists());
    AddNode(Editor());

    PressKey("ctrl+s");
    juce::FileBrowserComponent* browser = FileDialogBrowser("Save Patch");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot().getFullPathName(), home.getFullPathName());
    // As a user types it: a name alone, saved in the folder shown.
    browser->setFileName("First");
    FindButton(*browser->getTopLevelComponent(), browser->getActionVerb())->triggerClick();
    EXPECT_TRUE(PumpUntil([this] { return Window().getName() == "First.ondrel - Ondrel"; })) << Window().getName();
    EXPECT_TRUE(home.getChildFile("First.ondrel").existsAsFile());

    const juce::File elsewhere = home.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    ASSERT_TRUE(home.getChildFile("First.ondrel").copyFileTo(elsewhere.getChildFile("Other.ondrel")));
    // One OpenGL window at a time; closing the last one would quit.
    _application->GetWindows().DeleteAll();
    _application->perform(juce::ApplicationCommandTarget::InvocationInfo(OndrelApplication::open));
    browser = FileDialogBrowser("Open Patch");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot().getFullPathName(), home.getFullPathName());
    AnswerFileDialog("Open Patch", elsewhere.getChildFile("Other.ondrel"));
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));

    _application->GetWindows().DeleteAll();
    _application->NewDocumentWindow();
    struct Dialog {
        juce::ApplicationCommandTarget* target;
        int command;
        const char* title;
    };
    for (const Dialog& dialog :
         {Dialog{&Window().GetContent(), MainContentComponent::saveAs, "Save Patch"},
          Dialog{FindChild<OndrelEditorComponent>(Window().GetContent()), EditorCommand::InsertPatch,
                 "Please select the patch to insert..."}}) {
        SCOPED_TRACE(dialog.title);
        ASSERT_NE(dialog.target, nullptr);
        dialog.target->perform(juce::ApplicationCommandTarget::InvocationInfo(dialog.command));
        browser = FileDialogBrowser(dialog.title);
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getRoot().getFullPathName(), elsewhere.getFullPathName());
        Press<juce::FileChooserDialogBox>(dialog.title, "Cancel");
    }
}

// Text typed into the text-entry dialog through the X server, with no click on the dialog,
// replaces the initial text; Return confirms as Ok does. Afterwards the editing keys reach
// the canvas again, with no click on it either.
TEST_F(ProgramTest, TextEntryDialogTakesTypingWithoutAClick)
{
    Watchdog watchdog(240);
    OndrelEditor& editor = Editor();
    OndrelEditorComponent& canvas = Canvas();
    struct Case {
        const char* name;
        const char* type;
        Vec2 at;
        // Opens the dialog on the node.
        std::function<void(OndrelNode&)> open;
        std::string typed;
        bool pressReturn;
        // What reached the node.
        std::function<std::string(OndrelNode&)> reached;
    };
    const auto doubleClickAmp = [this](OndrelNode& node) {
        OndrelInput* amp = nullptr;
        for (OndrelInput* input : node.GetInputs())
            if (input->GetLabel() == "amp")
                amp = input;
        ASSERT_NE(amp, nullptr);
        ASSERT_EQ(RunWhilePumping(XdoTool(MoveTo(OnScreen(node.GetPosition() + amp->GetPosition())) +
                                          "click --repeat 2 --delay 40 1")),
                  0);
    };
    const auto ampExpression = [](OndrelNode& node) -> std::string {
        for (OndrelInput* input : node.GetInputs())
            if (input->GetLabel() == "amp" && input->GetConnection())
                if (auto* expr = dynamic_cast<OndrelExprNode*>(input->GetConnection()->GetNode()))
                    return expr->GetExpression();
        return "nothing";
    };
    const auto chooseEdit = [this](OndrelNode& node) {
        OpenMenuAt(BodyPoint(node));
        PickFromOpenMenu({"Edit"});
    };
    const auto expression = [](OndrelNode& node) { return static_cast<OndrelExprNode&>(node).GetExpression(); };
    const Case cases[] = {
        {"an oscillator's amp input, Return", "Osc", Vec2(-200, 150), doubleClickAmp, "0.5", true, ampExpression},
        {"an oscillator's amp input, Ok", "Osc", Vec2(150, 150), doubleClickAmp, "0.25", false, ampExpression},
        {"an expression node's Edit, Return", "Expr", Vec2(0, -150), chooseEdit, "x*2 + 1", true, expression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OndrelNode* node = MakeNode(editor, c.type, c.at);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !node->GetBounds().IsEmpty(); }));
        c.open(*node);
        // Typed once the dialog is up, as a user would.
        ASSERT_TRUE(PumpUntil([&] {
            juce::DialogWindow* dialog = canvas.GetTextEntryDialog();
            return dialog && dialog->isActiveWindow();
        }));
        ASSERT_EQ(RunWhilePumping(XdoTool("type --delay 60 '" + c.typed + "'")), 0);
        if (c.pressReturn)
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        else
            Click(canvas.GetTextEntry().GetOkButton());
        const bool closed = PumpUntil([&] { return canvas.GetTextEntryDialog() == nullptr; });
        EXPECT_TRUE(closed) << "the dialog is still open with \"" << canvas.GetTextEntry().GetTextEditor().getText()
                            << "\"";
        if (!closed) {
            canvas.GetTextEntry().GetCancelButton().triggerClick();
            ASSERT_TRUE(PumpUntil([&] { return canvas.GetTextEntryDialog() == nullptr; }));
        }
        EXPECT_EQ(c.reached(*node), c.typed);
        ExpectEditingKeysReachTheCanvas();
    }
}

// A key waits for no more replies from the X server than the framework alone awaits for it:
// the focus rule answers each key from what the focus code heard of the windows, asking the
// server nothing (each reply is a round trip, 20 ms or more on a remote display). Keys typed
// through the X server into the expression dialog over the document (which a user's action
// chose, and which has had no key since), into the document, and into two documents in turn;
// the same keys typed again with the framework asking no rule. Where the keys reach the same
// component either way the framework does the same for them; across windows the rule moves
// the framework's focus at a key where the framework has not yet followed the X focus, and
// the framework's own work for that move (as on a focus event) comes with the key.
TEST_F(ProgramTest, EachKeyAwaitsNoMoreRepliesThanTheFrameworkAloneDoes)
{
    Watchdog watchdog(240);
    // The replies awaited for the keys, typed by `typing` (xdotool's arguments) on the
    // program's input as they arrive.
    const auto count = [](const std::string& typing, bool rule) {
        KeyReplies replies(rule);
        EXPECT_EQ(RunWhilePumping(XdoTool(typing)), 0);
        return std::tuple(replies.Keys(), replies.ForKeysInAll(), replies.InTheRule(), replies.ForKeys());
    };
    // Each time from where `reset` puts what the keys change: the framework's own work for a
    // key depends on it.
    const auto expectNoMore = [&](const char* where, const std::string& typing, long keys, bool sameComponent,
                                  const std::function<void()>& reset = [] {}) {
        SCOPED_TRACE(where);
        reset();
        const auto [ruleKeys, withRule, inTheRule, byConnection] = count(typing, true);
        reset();
        const auto [frameworkKeys, frameworkAlone, ignored, frameworkByConnection] = count(typing, false);
        std::printf("%s: %ld keys, replies awaited for them: %ld (framework's connection %ld, others %ld), in the "
                    "rule %ld; with no rule: %ld keys, %ld (framework's connection %ld, others %ld)\n",
                    where, ruleKeys, withRule, byConnection.at("framework"), byConnection.at("other"), inTheRule,
                    frameworkKeys, frameworkAlone, frameworkByConnection.at("framework"),
                    frameworkByConnection.at("other"));
        ASSERT_EQ(ruleKeys, keys);
        ASSERT_EQ(frameworkKeys, keys);
        EXPECT_EQ(inTheRule, 0);
        EXPECT_EQ(byConnection.at("other"), 0);
        if (sameComponent)
            EXPECT_LE(withRule, frameworkAlone);
    };

    OndrelEditor& editor = Editor();
    OndrelEditorComponent& canvas = Canvas();
    OndrelNode* node = MakeNode(editor, "Expr", Vec2(0, -150));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !node->GetBounds().IsEmpty(); }));
    OpenMenuAt(BodyPoint(*node));
    PickFromOpenMenu({"Edit"});
    ASSERT_TRUE(PumpUntil([&] {
        juce::DialogWindow* dialog = canvas.GetTextEntryDialog();
        return dialog && dialog->isActiveWindow();
    }));
    // Where the framework's focus first comes to the field.
    ASSERT_EQ(RunWhilePumping(XdoTool("type x")), 0);
    juce::TextEditor& field = canvas.GetTextEntry().GetTextEditor();
    // Letters alone: a key held with them (Shift) would count as one more.
    expectNoMore("the expression dialog", "type --delay 20 abcdefghij", 10, true, [&] {
        field.setText("x", false);
        field.moveCaretToEnd();
        // A caret moved asks whether it shows unless it blinks off: the framework's work for
        // a key would depend on the moment.
        field.setCaretVisible(false);
    });
    EXPECT_EQ(field.getText(), "xabcdefghij");
    ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
    ASSERT_TRUE(PumpUntil([&] { return canvas.GetTextEntryDialog() == nullptr; }));

    // Zoomed in and out again.
    const std::string zoomKeys = "key --delay 20 equal minus equal minus equal minus";
    ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    ASSERT_EQ(RunWhilePumping(XdoTool("key equal")), 0);
    expectNoMore("the document", zoomKeys, 6, true);

    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("patches");
    const juce::File first = folder.getChildFile("first.ondrel"), second = folder.getChildFile("second.ondrel");
    ASSERT_TRUE(folder.createDirectory() && first.replaceWithText(OneNodePatch()) &&
                second.replaceWithText(OneNodePatch()));
    RestartWith({first, second});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
    std::string inTurn;
    for (const size_t window : std::initializer_list<size_t>{0, 1, 0, 1, 0, 1})
        inTurn += "windowfocus --sync " + ViewableWindow(Window(window)) + " key equal ";
    ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    expectNoMore("two documents in turn", inTurn, 6, false);
}

// The file dialog's name field takes a name typed through the X server with no click on
// the dialog, its initial name replaced, and Return saves under it.
TEST_F(ProgramTest, FileDialogNameFieldTakesTypingWithoutAClick)
{
    Watchdog watchdog(120);
    ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).createDirectory());
    AddNode(Editor());
    Window().GetContent().perform(juce::ApplicationCommandTarget::InvocationInfo(MainContentComponent::save));
    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = FindWindow<juce::FileChooserDialogBox>("Save Patch")) != nullptr; }));
    auto* browser = dynamic_cast<juce::FileBrowserComponent*>(
        FindInTree(*dialog, [](juce::Component& c) { return dynamic_cast<juce::FileBrowserComponent*>(&c) != nullptr; }));
    ASSERT_NE(browser, nullptr);
    const juce::File folder = browser->getRoot();
    ASSERT_TRUE(folder.isDirectory()) << folder.getFullPathName();
    // Typed once the dialog is up, as a user would. The field is handed the focus a moment
    // after the dialog's window took it, which a slow (sanitizer) build can see.
    EXPECT_TRUE(PumpUntil([&] { return dialog->isActiveWindow() && browser->hasKeyboardFocus(true); }))
        << "the name field has no keyboard focus";
    ASSERT_EQ(RunWhilePumping(XdoTool("type --delay 60 Typed")), 0);
    ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
    const bool closed = PumpUntil([] { return FindWindow<juce::FileChooserDialogBox>("Save Patch") == nullptr; });
    EXPECT_TRUE(closed);
    if (!closed)
        FindButton(*dialog, "Cancel")->triggerClick();
    EXPECT_TRUE(PumpUntil([&] { return folder.getChildFile("Typed.ondrel").existsAsFile(); }));
    ExpectEditingKeysReachTheCanvas();
}

// Escape in a file dialog cancels it as its Cancel does, with the focus in the name field
// and a name typed there that its action button would take: the dialog's window goes from
// the screen, nothing is opened, saved or inserted, and the editing keys reach the canvas.
TEST_F(ProgramTest, EscapeInAFileDialogsNameFieldCancelsIt)
{
    Watchdog watchdog(180);
    ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).createDirectory());
    OndrelEditor& editor = Editor();
    AddNode(editor);
    // A patch on disk that Open and Insert Patch... would take.
    const std::optional<std::vector<char>> patch = editor.Save();
    ASSERT_TRUE(patch);
    const auto filesIn = [](const juce::File& folder) {
        std::map<juce::String, juce::String> files;
        for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false))
            files[file.getFileName()] = file.loadFileAsString();
        return files;
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* title;
        // Typed into the name field: a patch there for the dialogs that open one.
        const char* typed;
    };
    const Case cases[] = {
        {"Open, by Ctrl+O", [] { ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0); }, "Open Patch", "P.ondrel"},
        {"Save of an untitled document, by Ctrl+S", [] { ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+s")), 0); },
         "Save Patch", "New.ondrel"},
        {"Save As",
         [this] {
             Window().GetContent().perform(
                 juce::ApplicationCommandTarget::InvocationInfo(MainContentComponent::saveAs));
         },
         "Save Patch", "New.ondrel"},
        {"Insert Patch...",
         [this] { Canvas().perform(juce::ApplicationCommandTarget::InvocationInfo(EditorCommand::InsertPatch)); },
         "Please select the patch to insert...", "P.ondrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<char>> shown = editor.Save();
        ASSERT_TRUE(shown);
        c.open();
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (dialog = FindWindow<juce::FileChooserDialogBox>(c.title)) != nullptr; }));
        auto* browser = dynamic_cast<juce::FileBrowserComponent*>(FindInTree(*dialog, [](juce::Component& part) {
            return dynamic_cast<juce::FileBrowserComponent*>(&part) != nullptr;
        }));
        ASSERT_NE(browser, nullptr);
        const juce::File folder = browser->getRoot();
        ASSERT_TRUE(folder.getChildFile("P.ondrel").replaceWithData(patch->data(), patch->size()));
        const auto filesBefore = filesIn(folder);
        const unsigned long window = NativeWindow(*dialog);
        ASSERT_TRUE(PumpUntil([&] { return dialog->isActiveWindow() && browser->hasKeyboardFocus(true); }))
            << "the name field has no keyboard focus";
        ASSERT_EQ(RunWhilePumping(XdoTool(std::string("type --delay 60 ") + c.typed)), 0);
        ASSERT_TRUE(PumpUntil([&] { return browser->getSelectedFile(0) == folder.getChildFile(c.typed); }))
            << browser->getSelectedFile(0).getFullPathName();

        ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
        const bool closed = PumpUntil([&] { return !WindowShownOnServer(window); });
        EXPECT_TRUE(closed) << "the dialog is still on the screen";
        if (!closed) {
            FindButton(*dialog, "Cancel")->triggerClick();
            ASSERT_TRUE(PumpUntil([&] { return !WindowShownOnServer(window); }));
        }
        EXPECT_EQ(FindWindow<juce::FileChooserDialogBox>(c.title), nullptr);
        EXPECT_EQ(filesIn(folder), filesBefore);
        EXPECT_EQ(editor.Save(), shown);
        EXPECT_EQ(_application->GetWindows().Count(), 1u);
        EXPECT_EQ(Window().GetDocument().getFile(), juce::File());
        ExpectEditingKeysReachTheCanvas();
    }
}

// Without a window manager the X focus falls to the root window when a menu window that
// had it goes. Whether a menu of the canvas was chosen from or dismissed, the editing keys
// reach the canvas afterwards with no click on it.
TEST_F(ProgramTest, EditingKeysReachTheCanvasAfterItsMenusClose)
{
    Watchdog watchdog(240);
    OndrelEditor& editor = Editor();
    OndrelNode* node = MakeNode(editor, "Noise", Vec2(120, 80));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !node->GetBounds().IsEmpty(); }));
    const Vec2 empty(-150, -120);
    const auto menuGone = [] { return PumpUntil([] { return !MenuShown(); }); };
    // The save prompt, whether the window's close button or Ctrl+Q asked it.
    const auto cancelSavePrompt = [&](const std::function<void()>& ask) {
        return [&, ask] {
            AddNode(editor);
            ASSERT_TRUE(PumpUntil([this] { return Window().GetDocument().hasChangedSinceSaved(); }));
            ask();
            Press<juce::AlertWindow>("Closing document...", "Cancel", Pressing::clickThroughX);
            EXPECT_EQ(_application->GetWindows().Count(), 1u);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"create-node menu, item chosen",
         [&] {
             const size_t nodes = NodeCount();
             OpenMenuAt(empty);
             PickFromOpenMenu({"Synthesis", "Noise"});
             EXPECT_TRUE(PumpUntil([&] { return NodeCount() == nodes + 1; }));
         }},
        {"create-node menu, dismissed with Escape",
         [&] {
             OpenMenuAt(empty);
             ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
             EXPECT_TRUE(menuGone());
         }},
        {"node menu, item chosen",
         [&] {
             OndrelEditor::ClipboardText().clear();
             OpenMenuAt(BodyPoint(*node));
             PickFromOpenMenu({"Copy"});
             EXPECT_TRUE(PumpUntil([] { return !OndrelEditor::ClipboardText().empty(); }));
         }},
        {"the menu button's menu, item chosen", [&] { Choose({"View", "Zoom In"}); }},
        {"the Open dialog, cancelled",
         [&] {
             ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0);
             Press<juce::FileChooserDialogBox>("Open Patch", "Cancel", Pressing::clickThroughX);
         }},
        {"the save prompt of the close button, cancelled",
         cancelSavePrompt([this] { RequestWindowClose(NativeWindow(Window())); })},
        {"the save prompt of Ctrl+Q, cancelled",
         cancelSavePrompt([this] { ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+q")), 0); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        ExpectEditingKeysReachTheCanvas();
    }
}

// A press on a node held as long as a hand holds it, with no motion, records nothing: one
// Ctrl+Z then takes back the step before it, which leaves the document as it began, and
// closing the window asks nothing.
TEST_F(ProgramTest, AClickHeldOnANodeRecordsNothing)
{
    Watchdog watchdog(120);
    OndrelEditor& editor = Editor();
    OndrelNode* node = MakeNode(editor, "Noise", Vec2(120, 80));
    ASSERT_NE(node, nullptr);
    // The canvas runs its frames, as it does for a user: each updates the editor.
    ASSERT_TRUE(PumpUntil([&] { return Canvas().GetFramesDrawn() >= 2; }));
    const size_t steps = editor.GetUndoStack().GetIndex();
    const Vec2 at = node->GetPosition();

    // Held while the canvas draws a few frames, each of which updates the editor, then let go.
    const juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    ASSERT_EQ(RunWhilePumping(XdoTool(MoveTo(OnScreen(BodyPoint(*node))) + "mousedown 1")), 0);
    ASSERT_TRUE(PumpUntil([&] { return mouse.isDragging(); })) << "the press was lost";
    const int frames = Canvas().GetFramesDrawn();
    ASSERT_TRUE(PumpUntil([&] { return Canvas().GetFramesDrawn() > frames + 2; })) << "no frames while held";
    ASSERT_EQ(RunWhilePumping(XdoTool("mouseup 1")), 0);
    ASSERT_TRUE(PumpUntil([&] { return !mouse.isDragging(); })) << "the release was lost";
    ASSERT_EQ(editor.GetCurrentPatch()->GetSelectedNodes(), std::vector<OndrelNode*>{node});
    EXPECT_EQ(node->GetPosition(), at);
    EXPECT_EQ(editor.GetUndoStack().GetIndex(), steps);

    PressKey("ctrl+z");
    EXPECT_TRUE(PumpUntil([this] { return NodeCount() == 0; })) << "Ctrl+Z took back no node";
    EXPECT_TRUE(PumpUntil([this] { return !Window().GetDocument().hasChangedSinceSaved(); }));
    // A second window keeps the program running once the first one closes.
    _application->perform(juce::ApplicationCommandTarget::InvocationInfo(OndrelApplication::newPatch));
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
    RequestWindowClose(NativeWindow(Window(0)));
    EXPECT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1 || FindSavePrompt(); }));
    EXPECT_EQ(FindSavePrompt(), nullptr) << "closing asked to save";
    if (FindSavePrompt())
        Press<juce::AlertWindow>("Closing document...", "Cancel");
}

// The desktops the window tests run under: none (the focus falls to the root window when the
// window holding it goes), openbox and metacity, which hand the focus on in ways of their own
// as windows map, unmap and are clicked.
enum class Manager { none, openbox, metacity };
constexpr Manager managers[] = {Manager::none, Manager::openbox, Manager::metacity};

// As a test case's name ends.
std::string ManagerName(Manager manager)
{
    return manager == Manager::none      ? "WithNoWindowManager"
           : manager == Manager::openbox ? "UnderOpenbox"
                                         : "UnderMetacity";
}

// As a failure message says it.
std::string Under(Manager manager)
{
    return manager == Manager::none      ? "with no window manager"
           : manager == Manager::openbox ? "under openbox"
                                         : "under metacity";
}

// The window manager on the test's X server while it lives, as a user's desktop runs one; it
// ends with the test program, however that ends. Nothing for none. Its log (openbox's with
// its focus decisions) goes beside the X server's (tests/run-on-xvfb keeps both when the
// test program fails), headed by the test that started it.
class WindowManager {
public:
    explicit WindowManager(Manager manager)
        : _started(std::filesystem::temp_directory_path() /
                   ("ondrel-openbox-" + juce::Uuid().toString().toStdString())),
          _manager(manager)
    {
        if (manager == Manager::none)
            return;
        if (manager == Manager::metacity && access(ONDREL_METACITY, X_OK) != 0) {
            ADD_FAILURE() << ONDREL_METACITY " is missing: scripts/fetch-metacity unpacks it";
            return;
        }
        const std::string name = manager == Manager::openbox ? "openbox" : "metacity";
        // openbox runs this once it manages windows: those mapped while it starts up get no focus.
        const std::string started = "touch '" + _started.string() + "'";
        const char* logs = std::getenv("ONDREL_X_LOGS");
        const std::string logFile = logs ? std::string(logs) + "/" + name + ".log" : "/dev/null";
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logs && log >= 0) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string heading = "== " + name + " for " + std::string(test ? test->test_suite_name() : "") +
                                        "." + (test ? test->name() : "") + ", started at " +
                                        juce::Time::getCurrentTime().toISO8601(true).toStdString() + "\n";
            [[maybe_unused]] const ssize_t written = write(log, heading.data(), heading.size());
        }
        _pid = fork();
        if (_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            if (manager == Manager::openbox) {
                execlp("openbox", "openbox", "--sm-disable", "--debug-focus", "--startup", started.c_str(),
                       static_cast<char*>(nullptr));
            } else {
                execl(ONDREL_METACITY, ONDREL_METACITY, "--sm-disable", "--compositor=none",
                      static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        if (log >= 0)
            close(log);
    }
    ~WindowManager()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
        std::filesystem::remove(_started);
    }
    // Managing windows, or not wanted.
    bool Ready() const
    {
        if (_pid <= 0)
            return _pid == 0;
        if (_manager == Manager::openbox)
            return PumpUntil([this] { return std::filesystem::exists(_started); });
        // metacity names its check window on the root once it has taken the screen, and then
        // puts the windows already there in frames of its own.
        return PumpUntil([] { return WindowManagerNamedOnRoot() && EveryWindowManaged(); });
    }

private:
    std::filesystem::path _started;
    Manager _manager;
    pid_t _pid = 0;
};

// Two documents open, the one in front opened last over the other. When an alert or a
// notice closes by key, Ctrl+Z and Ctrl+S typed with no click reach the document in
// front, with no window manager (the X focus falls to the root window) and under openbox or metacity: its
// file records the undo, and the file of the document behind it stays as it was. A save
// prompt on quitting first brings the document it asks about to the front.
TEST_F(ProgramTest, KeysAfterAnAlertReachTheDocumentInFront)
{
    Watchdog watchdog(300);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("patches");
    const auto key = [](const char* keys) { ASSERT_EQ(RunWhilePumping(XdoTool("key " + std::string(keys))), 0); };
    const auto answer = [&](const juce::String& title, const char* answerKey = "Return") {
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (alert = FindWindow<juce::AlertWindow>(title)) && alert->isActiveWindow(); },
                              10))
            << "no active " << title;
        key(answerKey);
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>(title) == nullptr; })) << title;
    };
    // Typed once the window has come up with the focus, as a user would (a window manager
    // hands it over a moment after the window shows).
    const auto active = [this](size_t window) {
        ASSERT_TRUE(PumpUntil([&] { return Window(window).isActiveWindow(); })) << "window " << window;
    };
    // The front document, opened with Ctrl+O over the one behind.
    const auto openFront = [&](const juce::File& file) {
        ASSERT_NO_FATAL_FAILURE(active(0));
        key("ctrl+o");
        AnswerFileDialog("Open Patch", file);
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
    };
    juce::File behind, front, frontSaved;
    struct Case {
        const char* name;
        // Opens the front document and closes an alert or notice over it by key.
        std::function<void()> alertClosed;
        // The document in front afterwards: 1, opened last, or 0, whose save prompt raised it.
        size_t inFront;
    };
    const Case cases[] = {
        {"the failed open of a damaged file",
         [&] {
             ASSERT_NO_FATAL_FAILURE(openFront(front));
             AddNode(Editor(1));
             const juce::File damaged = folder.getChildFile("Damaged.ondrel");
             ASSERT_TRUE(damaged.replaceWithText("{\"version\": 1, \"patch\": "));
             ASSERT_NO_FATAL_FAILURE(active(1));
             key("ctrl+o");
             AnswerFileDialog("Open Patch", damaged);
             ASSERT_NO_FATAL_FAILURE(answer("Failed to open file..."));
         },
         1},
        {"the notice of an untitled copy",
         [&] {
             ASSERT_TRUE(front.replaceWithText(OneNodePatch(R"("plugins": {"granular": true}, )")));
             ASSERT_NO_FATAL_FAILURE(openFront(front));
             ASSERT_NO_FATAL_FAILURE(answer(OndrelApplication::untitledCopyNotice));
             AddNode(Editor(1));
             // Untitled, it asks where to save.
             frontSaved = folder.getChildFile("Copy.ondrel");
         },
         1},
        {"the failed save of the document opened first, on quitting",
         [&] {
             ASSERT_NO_FATAL_FAILURE(openFront(front));
             AddNode(Editor(1));
             // Its folder gone, the document opened first cannot be saved.
             const juce::File folderOfBehind = behind.getParentDirectory();
             const juce::File moved = folderOfBehind.getSiblingFile("moved");
             ASSERT_TRUE(folderOfBehind.moveFileTo(moved));
             ASSERT_NO_FATAL_FAILURE(active(1));
             key("ctrl+q");
             ASSERT_NO_FATAL_FAILURE(answer("Closing document..."));
             // JUCE's text names the file; the reason after it does not name it again.
             const juce::AlertWindow* failed = ActiveAlert("Error writing to file...");
             ASSERT_NE(failed, nullptr);
             const juce::String text = failed->getDescription(), path = behind.getFullPathName();
             EXPECT_TRUE(text.contains(path) && text.indexOf(path) == text.lastIndexOf(path)) << text;
             EXPECT_TRUE(text.endsWith("no such file or folder.")) << text;
             ASSERT_NO_FATAL_FAILURE(answer("Error writing to file..."));
             ASSERT_EQ(_application->GetWindows().Count(), 2u);
             // Put back, as the user does on reading why, so that Ctrl+S can save it.
             ASSERT_TRUE(moved.moveFileTo(folderOfBehind));
         },
         0},
        {"the save prompt of the document opened first, cancelled on quitting",
         [&] {
             ASSERT_NO_FATAL_FAILURE(openFront(front));
             AddNode(Editor(1));
             ASSERT_NO_FATAL_FAILURE(active(1));
             key("ctrl+q");
             ASSERT_NO_FATAL_FAILURE(answer("Closing document...", "Escape"));
             ASSERT_EQ(_application->GetWindows().Count(), 2u);
         },
         0},
    };
    for (const Manager windowManager : managers) {
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + Under(windowManager));
            _application->GetWindows().DeleteAll();
            folder.deleteRecursively();
            behind = folder.getChildFile("behind/Behind.ondrel");
            front = frontSaved = folder.getChildFile("Front.ondrel");
            const juce::String behindText = OneNodePatch(), frontText = OneNodePatch();
            ASSERT_TRUE(behind.getParentDirectory().createDirectory() && behind.replaceWithText(behindText));
            ASSERT_TRUE(front.replaceWithText(frontText));
            _application->perform(juce::ApplicationCommandTarget::InvocationInfo(OndrelApplication::open));
            AnswerFileDialog("Open Patch", behind);
            ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
            AddNode(Editor(0));

            ASSERT_NO_FATAL_FAILURE(c.alertClosed());
            ASSERT_EQ(NodeCount(1), 2u);
            ExpectUndoAndSaveReachOnly(c.inFront,
                                       frontSaved != front ? std::optional<juce::File>(frontSaved) : std::nullopt);
            if (c.inFront == 1)
                EXPECT_EQ(behind.loadFileAsString(), behindText) << "the document behind was saved";
            else
                EXPECT_EQ(front.loadFileAsString(), frontText) << "the document behind was saved";
        }
        _application->GetWindows().DeleteAll();
    }
}

// Files named on the command line, some of which cannot be opened or open as untitled
// copies, with no window manager and under openbox or metacity. Each alert or notice stands in front of
// every document window while it waits for its answer, in the order the files were named,
// and Return answers it with no click. The keys then reach the document in front, whose
// file Ctrl+S saves, and never one hidden behind it.
TEST_F(ProgramTest, CommandLineAlertsStandInFrontAndTheKeysThenReachTheFrontDocument)
{
    Watchdog watchdog(240);
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("command line");
    const juce::String damaged = "Failed to open file...", missing = "Couldn't open file";
    struct Case {
        std::vector<const char*> named;
        // The alerts in the order they come.
        std::vector<juce::String> alerts;
        size_t documents;
    };
    const Case cases[] = {
        {{"Damaged.ondrel", "Missing.ondrel", "A.ondrel"}, {damaged, missing}, 1},
        {{"A.ondrel", "Damaged.ondrel", "C.ondrel"}, {damaged}, 2},
        {{"Newer.ondrel", "C.ondrel"}, {OndrelApplication::untitledCopyNotice}, 2},
    };
    for (const Manager windowManager : managers) {
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        for (const Case& c : cases) {
            std::vector<juce::File> files;
            std::string name;
            for (const char* named : c.named) {
                files.push_back(folder.getChildFile(named));
                name += std::string(named) + " ";
            }
            SCOPED_TRACE(name + Under(windowManager));
            folder.deleteRecursively();
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(folder.getChildFile("A.ondrel").replaceWithText(OneNodePatch()));
            ASSERT_TRUE(folder.getChildFile("C.ondrel").replaceWithText(OneNodePatch()));
            // Opened as an untitled copy, with a notice: this build has no such plug-in.
            const juce::String newer = OneNodePatch(R"("plugins": {"granular": true}, )");
            ASSERT_TRUE(folder.getChildFile("Newer.ondrel").replaceWithText(newer));
            ASSERT_TRUE(folder.getChildFile("Damaged.ondrel").replaceWithText("{\"version\": 1, \"patch\": "));

            RestartWith(files);
            for (const juce::String& title : c.alerts) {
                juce::AlertWindow* alert = ActiveAlert(title);
                ASSERT_NE(alert, nullptr) << "no active " << title;
                std::vector<juce::Component*> stack = {alert};
                for (size_t i = 0; i < _application->GetWindows().Count(); ++i)
                    stack.push_back(&Window(i));
                EXPECT_TRUE(StackedFrontToBack(stack)) << title << " stands behind a document";
                ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
                ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>(title) == nullptr; })) << title;
            }
            ASSERT_TRUE(PumpUntil([&] { return _application->GetWindows().Count() == c.documents; }));
            const size_t front = c.documents - 1;
            EXPECT_EQ(Window(front).GetDocument().getFile(), files.back());
            // Typed once the window in front has the focus, as a user would.
            EXPECT_TRUE(PumpUntil([&] { return Window(front).isActiveWindow(); })) << "no focus in front";
            for (size_t i = 0; i < c.documents; ++i)
                AddNode(Editor(i));
            ExpectUndoAndSaveReachOnly(front);
        }
    }
}

// Two documents, keys typed at once as an alert or a question goes, with no window manager
// and under openbox or metacity: Ctrl+Z and Ctrl+S reach the document that the answer puts in
// front and no other. The files named on the command line, one missing and one damaged,
// their alerts answered by Return: typed as soon as the last file's window is made, before
// it shows. "Closing document..." on quitting, answered Cancel by Escape, and "File changed
// on disk", answered Replace by R: typed the moment the X server reports the window gone.
// The document takes them only while it stands in front of the other.
TEST_F(ProgramTest, KeysTypedAsAnAlertOrQuestionGoesReachTheDocumentItLeavesInFront)
{
    Watchdog watchdog(300);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("typed on");
    const juce::File a = folder.getChildFile("A.ondrel"), c = folder.getChildFile("C.ondrel");
    const auto key = [](const char* keys) { ASSERT_EQ(RunWhilePumping(XdoTool("key " + std::string(keys))), 0); };
    const auto twoOpen = [&] {
        RestartWith({a, c});
        ASSERT_TRUE(
            PumpUntil([this] { return _application->GetWindows().Count() == 2 && Window(1).isActiveWindow(); }));
        AddNode(Editor(0));
        AddNode(Editor(1));
        ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    };
    const auto answerAndTypeOn = [](const juce::String& title, const char* answer) {
        juce::AlertWindow* alert = ActiveAlert(title);
        ASSERT_NE(alert, nullptr) << "no active " << title;
        ASSERT_EQ(AnswerAndTypeOnAsItLeaves(NativeWindow(*alert), answer, "ctrl+z ctrl+s"), 0);
    };
    std::optional<UndoneOutOfSight> outOfSight;
    struct Case {
        const char* name;
        // Leaves the keys typed and says which document they are for, and what was held before.
        std::function<void(size_t& front, Held& before)> typed;
    };
    const Case cases[] = {
        {"the command line's alerts",
         [&](size_t& front, Held& before) {
             RestartWith({a, folder.getChildFile("Missing.ondrel"), folder.getChildFile("Damaged.ondrel"), c});
             ASSERT_NE(ActiveAlert("Couldn't open file"), nullptr) << "no alert for the missing file";
             ASSERT_EQ(_application->GetWindows().Count(), 1u);
             AddNode(Editor(0));
             key("Return");
             ASSERT_NE(ActiveAlert("Failed to open file..."), nullptr) << "no alert for the damaged file";
             key("Return");
             ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
             front = 1;
             before = Holding();
             outOfSight.emplace(*this, front, before.nodes[front]);
             key("ctrl+z ctrl+s");
         }},
        {"Cancel in the save prompt on quitting",
         [&](size_t& front, Held& before) {
             ASSERT_NO_FATAL_FAILURE(twoOpen());
             key("ctrl+q");
             front = 0;
             before = Holding();
             outOfSight.emplace(*this, front, before.nodes[front]);
             ASSERT_NO_FATAL_FAILURE(answerAndTypeOn("Closing document...", "Escape"));
         }},
        {"Replace in the question about a file changed on disk",
         [&](size_t& front, Held& before) {
             ASSERT_NO_FATAL_FAILURE(twoOpen());
             ASSERT_TRUE(c.replaceWithText(OneNodePatch()));
             key("ctrl+s");
             front = 1;
             before = Holding();
             outOfSight.emplace(*this, front, before.nodes[front]);
             ASSERT_NO_FATAL_FAILURE(answerAndTypeOn("File changed on disk", "r"));
         }},
    };
    for (const Manager windowManager : managers) {
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.name) + ", " + Under(windowManager));
            folder.deleteRecursively();
            ASSERT_TRUE(folder.createDirectory());
            ASSERT_TRUE(a.replaceWithText(OneNodePatch()));
            ASSERT_TRUE(folder.getChildFile("Damaged.ondrel").replaceWithText("{\"version\": 1, \"patch\": "));
            // A step of its own, which Ctrl+Z takes back once it is open.
            AddSteps(Editor(), 1);
            const std::optional<std::vector<char>> stepped = Editor().Save();
            ASSERT_TRUE(stepped && c.replaceWithData(stepped->data(), stepped->size()));

            size_t front = 0;
            Held before;
            ASSERT_NO_FATAL_FAILURE(each.typed(front, before));
            ExpectUndoAndSaveReachedOnly(front, before);
            EXPECT_EQ(outOfSight->Count(), 0) << "Ctrl+Z reached the document while it stood " << outOfSight->Where();
            outOfSight.reset();
            EXPECT_EQ(_application->GetWindows().Count(), 2u);
        }
    }
}

// A document brought forward (as from another start's command line) while a window manager,
// stalled as on a busy machine, has yet to raise it over the other: it has the focus, and
// the keys typed wait for it, reaching neither document until it stands in front. At most
// 256 presses wait, those typed past them refused with the bell, and the program takes
// input meanwhile: Ctrl held down and Z typed 300 times take back 255 steps once it is in
// front (the presses of Ctrl and of the first 255 Z), and Ctrl+Z and Ctrl+S then reach it alone.
TEST_F(ProgramTest, KeysPastTheLimitTypedAtADocumentComingForwardAreRefusedAndTheFirstReachItInFront)
{
    Watchdog watchdog(300);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("held");
    const juce::File a = folder.getChildFile("A.ondrel"), b = folder.getChildFile("B.ondrel");
    ASSERT_TRUE(folder.createDirectory() && a.replaceWithText(OneNodePatch()) && b.replaceWithText(OneNodePatch()));
    RestartWith({a, b});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2 && Window(1).isActiveWindow(); }));
    AddSteps(Editor(0), 300);
    AddNode(Editor(1));
    ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    const Held before = Holding();
    StalledWindowManager stalled;
    ASSERT_TRUE(stalled.HasTheScreen());
    _application->OpenFile(a, [](bool) {});
    const std::string title = Window(0).getName().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return FocusWindowTitle() == title; })) << "the focus is on " << FocusWindowTitle();
    ASSERT_EQ(RunWhilePumping(XdoTool("keydown ctrl key --repeat 300 --delay 1 z keyup ctrl")), 0);
    EXPECT_EQ(NodeCount(0), before.nodes[0]) << "keys reached the document behind the other";
    EXPECT_EQ(NodeCount(1), before.nodes[1]) << "keys reached the document in front";
    stalled.Grant();
    EXPECT_TRUE(StackedFrontToBack({&Window(0), &Window(1)})) << "the document chosen is not in front";
    PumpUntil([&] { return NodeCount(0) == before.nodes[0] - 255; });
    HandleWhatArrived();
    EXPECT_EQ(NodeCount(0), before.nodes[0] - 255);
    EXPECT_EQ(NodeCount(1), before.nodes[1]);
    ExpectUndoAndSaveReachOnly(0);
}

// Ctrl held down while another program's window has the keys, and Z typed once the focus has
// come to the document's window (as a user holds Ctrl while moving from window to window):
// the X server says Ctrl is held as Z reaches the window, which is Ctrl+Z and undoes the
// document's last step, with no window manager and under openbox or metacity.
TEST_F(ProgramTest, AModifierHeldAsTheFocusComesToTheWindowModifiesTheKeysTypedThere)
{
    Watchdog watchdog(120);
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        const OtherProgramWindow other("Another program");
        ASSERT_TRUE(PumpUntil([&] { return WindowViewable(other.Window()); }));
        AddNode(Editor());
        const size_t before = NodeCount();
        const std::string elsewhere = "windowfocus --sync " + std::to_string(other.Window()) + " keydown ctrl";
        ASSERT_EQ(RunWhilePumping(XdoTool(elsewhere)), 0);
        ASSERT_EQ(RunWhilePumping(XdoTool("windowfocus --sync " + ViewableWindow(Window()) + " key z keyup ctrl")), 0);
        EXPECT_TRUE(PumpUntil([&] { return NodeCount() == before - 1; })) << "Z came without Ctrl";
    }
}

// JUCE's own Open dialog, with no window manager and under openbox or metacity: a path typed
// with no click from the moment the dialog holds the X focus, and Return, opens the file,
// its first key (the leading "/") not lost. Five times over.
TEST_F(ProgramTest, TheFirstKeyTypedIntoTheFileDialogReachesItsNameField)
{
    Watchdog watchdog(300);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("first key");
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        std::vector<juce::File> files;
        for (int i = 0; i < 6; ++i) {
            files.push_back(folder.getChildFile("P" + juce::String(i) + ".ondrel"));
            ASSERT_TRUE(files.back().replaceWithText(OneNodePatch()));
        }
        RestartWith({files.front()});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1 && Window().isActiveWindow(); }));
        for (size_t opened = 1; opened < files.size(); ++opened) {
            SCOPED_TRACE(files[opened].getFileName());
            ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0);
            ASSERT_TRUE(PumpUntil([] { return FocusWindowTitle() == "Open Patch"; }))
                << "the dialog never got the focus";
            ASSERT_EQ(RunWhilePumping(XdoTool("type '" + files[opened].getFullPathName().toStdString() + "'")), 0);
            // Return takes the path whole: the dialog goes to its folder, its name in the
            // name field; a second Return opens it.
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
            auto* dialog = FindWindow<juce::FileChooserDialogBox>("Open Patch");
            ASSERT_NE(dialog, nullptr);
            auto* browser = dynamic_cast<juce::FileBrowserComponent*>(FindInTree(
                *dialog, [](juce::Component& c) { return dynamic_cast<juce::FileBrowserComponent*>(&c) != nullptr; }));
            auto* field = dynamic_cast<juce::TextEditor*>(FindInTree(
                *dialog, [](juce::Component& c) { return dynamic_cast<juce::TextEditor*>(&c) != nullptr; }));
            ASSERT_TRUE(browser && field);
            const bool taken = PumpUntil(
                [&] { return browser->getRoot() == folder && field->getText() == files[opened].getFileName(); }, 10);
            if (!taken) {
                const juce::String shown = browser->getRoot().getFullPathName(), typed = field->getText();
                FindButton(*dialog, "Cancel")->triggerClick();
                FAIL() << "the path typed was not taken whole: the dialog shows " << shown << ", its name field "
                       << typed;
            }
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
            ASSERT_TRUE(PumpUntil([&] { return _application->GetWindows().Count() == opened + 1; }));
            EXPECT_EQ(Window(opened).GetDocument().getFile(), files[opened]);
            ASSERT_TRUE(PumpUntil([&] { return Window(opened).isActiveWindow(); }));
        }
        _application->GetWindows().DeleteAll();
    }
}

// JUCE's own Open dialog, with no window manager and under openbox or metacity: the O of a
// Ctrl+O still held once Ctrl is let go, which the X server repeats (as when a busy machine
// delays the key's release), types nothing into the dialog it opened; a key held down in
// the dialog repeats into its name field; the path typed then opens the file.
TEST_F(ProgramTest, AKeyHeldOnAfterItOpenedTheFileDialogTypesNothingIntoIt)
{
    Watchdog watchdog(300);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("held key");
    const juce::File first = folder.getChildFile("First.ondrel"), chosen = folder.getChildFile("Chosen.ondrel");
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory() && first.replaceWithText(OneNodePatch()) &&
                    chosen.replaceWithText(OneNodePatch()));
        RestartWith({first});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1 && Window().isActiveWindow(); }));
        juce::Component::SafePointer<juce::TextEditor> field;
        {
            // The key presses that the program takes, repeats among them.
            const KeyReplies keys;
            const auto repeatedTwice = [&](long pressesBefore) {
                return PumpUntil([&] { return keys.Keys() >= pressesBefore + 2; });
            };
            ASSERT_EQ(RunWhilePumping(XdoTool("keydown ctrl keydown o keyup ctrl")), 0);
            ASSERT_TRUE(PumpUntil([] { return FocusWindowTitle() == "Open Patch"; })) << "the dialog never got the focus";
            ASSERT_TRUE(repeatedTwice(keys.Keys())) << "the X server did not repeat the key held down";
            ASSERT_EQ(RunWhilePumping(XdoTool("keyup o")), 0);
            auto* dialog = FindWindow<juce::FileChooserDialogBox>("Open Patch");
            ASSERT_NE(dialog, nullptr);
            field = dynamic_cast<juce::TextEditor*>(FindInTree(
                *dialog, [](juce::Component& c) { return dynamic_cast<juce::TextEditor*>(&c) != nullptr; }));
            ASSERT_NE(field.getComponent(), nullptr);
            EXPECT_EQ(field->getText(), "") << "the O that opened the dialog was typed into it";

            const juce::String typed = field->getText();
            const long pressed = keys.Keys() + 1;
            ASSERT_EQ(RunWhilePumping(XdoTool("keydown period")), 0);
            ASSERT_TRUE(repeatedTwice(pressed)) << "the X server did not repeat the key held down";
            ASSERT_EQ(RunWhilePumping(XdoTool("keyup period")), 0);
            const juce::String held = field->getText().fromFirstOccurrenceOf(typed, false, false);
            EXPECT_TRUE(held.length() >= 3 && held.containsOnly("."))
                << "a key held in the dialog typed " << held;
        }
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+a type '" + chosen.getFullPathName().toStdString() + "'")), 0);
        // Return takes the path whole, into the folder and the name field; a second one opens it.
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        EXPECT_TRUE(PumpUntil([&] { return field && field->getText() == chosen.getFileName(); }))
            << "the path typed was not taken whole";
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        ASSERT_TRUE(PumpUntil([&] { return _application->GetWindows().Count() == 2; })) << "the file chosen did not open";
        EXPECT_EQ(Window(1).GetDocument().getFile(), chosen);
        _application->GetWindows().DeleteAll();
    }
}

// Names and text that are not UTF-8, with no window manager and under openbox or metacity. A file of a
// Latin-1 name is refused wherever it is met, on the command line, in the Open dialog's
// folder and in the create-node menu's folder, with an alert that names it (U+FFFD for
// what is not UTF-8); no other file opens in its place, and the other files named still
// open. A document whose keys hold stray continuation bytes and overlong forms opens as
// an untitled copy with a notice that says so.
TEST_F(ProgramTest, NamesAndTextThatAreNotUtf8AreRefusedOrShownAsSuch)
{
    Watchdog watchdog(300);
    // The create-node menu lists this folder; the Open dialog starts in it.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Ondrel");
    const std::string path = folder.getFullPathName().toStdString() + "/";
    const std::string latin1 = "\xE9t\xE9 \xE0 la plage.ondrel";
    const juce::String shown = juce::CharPointer_UTF8("\xEF\xBF\xBDt\xEF\xBF\xBD \xEF\xBF\xBD la plage");
    const juce::String notUtf8 = "is not valid UTF-8";
    const std::string version = R"({"version": 1, )";
    const std::string badText = version + "\"\x80\x80\x80\x80\": 0, \"\xC0\xAF\xE0\x80\xAF\": 1, " +
                                OneNodePatch().toStdString().substr(version.size());
    const auto write = [](const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    };
    // The alert of that title, in front with the focus, naming all of `named`; Return answers it.
    const auto answer = [](const juce::String& title, const std::vector<juce::String>& named) {
        juce::AlertWindow* alert = ActiveAlert(title);
        ASSERT_NE(alert, nullptr) << "no active " << title;
        for (const juce::String& text : named)
            EXPECT_TRUE(alert->getDescription().contains(text)) << text << " is not in: " << alert->getDescription();
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>(title) == nullptr; })) << title;
    };
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        write(path + latin1, OneNodePatch().toStdString());
        write(path + "\x80\x80\x80.ondrel", OneNodePatch().toStdString());
        write(path + "Bad text.ondrel", badText);
        write(path + "A.ondrel", OneNodePatch().toStdString());

        RestartWith(std::vector<std::string>{path + latin1, path + "Bad text.ondrel", path + "A.ondrel"});
        ASSERT_NO_FATAL_FAILURE(answer("Couldn't open file", {shown, notUtf8}));
        ASSERT_NO_FATAL_FAILURE(answer(OndrelApplication::untitledCopyNotice,
                                       {"Bad text.ondrel", "Text that is not valid UTF-8 was read with"}));
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
        EXPECT_EQ(Window(0).GetDocument().getFile(), juce::File());
        EXPECT_EQ(NodeCount(0), 1u);
        EXPECT_EQ(Window(1).GetDocument().getFile(), folder.getChildFile("A.ondrel"));

        // One window from here on: the right click lands on its canvas.
        _application->GetWindows().DeleteAll();
        _application->NewDocumentWindow();
        ASSERT_TRUE(PumpUntil([this] { return Window().isActiveWindow(); }));
        RememberFileDialogFolder(folder.getChildFile("A.ondrel"));
        PressKey("ctrl+o");
        juce::FileBrowserComponent* browser = FileDialogBrowser("Open Patch");
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(browser->getRoot(), folder);
        auto* list = dynamic_cast<juce::FileListComponent*>(browser->getDisplayComponent());
        ASSERT_NE(list, nullptr);
        const juce::File listed = folder.getChildFile(shown + ".ondrel");
        list->setSelectedFile(listed);
        ASSERT_TRUE(PumpUntil([&] { return list->getSelectedFile(0) == listed; })) << "not listed";
        Press<juce::FileChooserDialogBox>("Open Patch", browser->getActionVerb());
        ASSERT_NO_FATAL_FAILURE(answer("Failed to open file...", {shown, notUtf8}));
        EXPECT_EQ(_application->GetWindows().Count(), 1u);

        OpenMenuAt(Vec2(0, 0));
        PickFromOpenMenu({shown});
        ASSERT_NO_FATAL_FAILURE(answer("Couldn't load file", {shown, notUtf8}));
        EXPECT_EQ(NodeCount(), 0u);
        _application->GetWindows().DeleteAll();
        _application->NewDocumentWindow();
    }
    // JUCE cannot name these files to delete them.
    std::filesystem::remove_all(path);
}

// Waits until the stand-in dialog has started `count` times in all.
bool Started(const StandInFileDialog& dialog, int count)
{
    return PumpUntil([&] { return dialog.Starts() >= count; });
}

// The desktop's file dialog (zenity on PATH), from Ctrl+O in the front one of two
// documents: it starts in the folder of the last file chosen, named in full with the name
// field empty, with the parent window and a UTF-8 locale in its own environment only;
// what it starts holds none of the program's descriptors, only the standard ones, its
// output into the program's pipe. While it is up neither window takes input: Ctrl+S in
// the changed one behind saves nothing, Ctrl+O starts no second dialog. Its answer, a file
// in a folder of a UTF-8 name, opens; the dialog and what it started are gone and reaped,
// and the program's working folder is the one it had.
TEST_F(ProgramTest, TheDesktopsFileDialogTakesAllInputWhileUpAndLeavesTheProgramAsItWas)
{
    Watchdog watchdog(180);
    const StandInFileDialog dialog;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                  .getChildFile(juce::CharPointer_UTF8("\xc3\x89t\xc3\xa9 patches"));
    const juce::File chosen = folder.getChildFile("A.ondrel"), behind = folder.getChildFile("B.ondrel"),
                     front = folder.getChildFile("C.ondrel");
    ASSERT_TRUE(folder.createDirectory() && chosen.replaceWithText(OneNodePatch()) &&
                behind.replaceWithText(OneNodePatch()) && front.replaceWithText(OneNodePatch()));
    RestartWith({behind, front});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2 && Window(1).isActiveWindow(); }));
    AddNode(Editor(0));
    ASSERT_TRUE(PumpUntil([this] { return Window(0).GetDocument().hasChangedSinceSaved(); }));
    RememberFileDialogFolder(chosen);
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();

    PressKey("ctrl+o", 1);
    ASSERT_TRUE(Started(dialog, 1));
    EXPECT_EQ(dialog.Arguments(), "--file-selection|--title=Open Patch|--file-filter=*.ondrel|--filename=" +
                                      folder.getFullPathName().toStdString() + "/");
    EXPECT_EQ(dialog.Folder(), workingFolder.getFullPathName().toStdString());
    const std::vector<std::string> environment = dialog.Environment();
    const auto has = [&](const std::string& variable) {
        return std::find(environment.begin(), environment.end(), variable) != environment.end();
    };
    EXPECT_TRUE(has("LC_ALL=C.UTF-8"));
    EXPECT_TRUE(has("WINDOWID=" + std::to_string(NativeWindow(Window(1)))));
    EXPECT_EQ(getenv("WINDOWID"), nullptr);
    std::map<int, std::string> descriptors = dialog.HelperDescriptors();
    EXPECT_EQ(descriptors[0], "/dev/null");
    EXPECT_EQ(descriptors[1].rfind("pipe:", 0), 0u) << descriptors[1];
    for (const auto& [descriptor, what] : descriptors)
        if (descriptor > 2)
            ADD_FAILURE() << "descriptor " << descriptor << " kept: " << what;

    for (size_t window : {0u, 1u})
        EXPECT_TRUE(Window(window).GetContent().isCurrentlyBlockedByAnotherModalComponent()) << window;
    const juce::String behindText = behind.loadFileAsString();
    PressKey("ctrl+s", 0);
    PressKey("ctrl+o", 0);
    HandleUntilIdle();
    EXPECT_EQ(behind.loadFileAsString(), behindText) << "Ctrl+S saved while the dialog was up";
    EXPECT_EQ(dialog.Starts(), 1) << "a second dialog started";

    // One OpenGL window at a time: the one the answer opens.
    _application->GetWindows().DeleteAll();
    const pid_t pid = dialog.Pid(), helper = dialog.HelperPid();
    dialog.Answer(chosen.getFullPathName().toStdString() + "\n");
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
    EXPECT_EQ(Window().GetDocument().getFile(), chosen);
    EXPECT_TRUE(PumpUntil([&] { return StandInFileDialog::Gone(pid) && StandInFileDialog::Ended(helper); }));
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), workingFolder);
    EXPECT_FALSE(Window().GetContent().isCurrentlyBlockedByAnotherModalComponent());
}

// The desktop's dialog's window is taken the focus back from once the dialog has ended, and
// only until the focus has left it: another program's window that the X server gives the
// same id afterwards (here the dialog's window itself, lived on) keeps the focus a click
// gives it, and the keys typed there, with no window manager and under one.
TEST_F(ProgramTest, AWindowThatHasTheIdOfAnEndedDialogKeepsTheFocusOnceItHasLeftIt)
{
    Watchdog watchdog(180);
    const std::string title = "Open Patch";
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        const StandInFileDialog dialog;
        PressKey("ctrl+o");
        ASSERT_TRUE(Started(dialog, 1)) << (FindWindow<juce::FileChooserDialogBox>(title) ? "the program's own dialog"
                                                                                           : "no dialog")
                                        << " showed, focus on " << FocusWindowTitle();
        // The window the dialog shows: the stand-in makes none of its own.
        const OtherProgramWindow dialogWindow(title, dialog.Pid());
        ASSERT_TRUE(PumpUntil([&] { return FocusWindowTitle() == title; })) << "the dialog never had the keys";
        dialog.Answer("");
        ASSERT_TRUE(PumpUntil([&] {
            return !Window().GetContent().isCurrentlyBlockedByAnotherModalComponent() && Window().isActiveWindow();
        })) << "the focus did not come back from the ended dialog's window";

        const auto [x, y] = dialogWindow.Middle();
        RestPointerAt({x, y});
        ASSERT_EQ(RunWhilePumping(XdoTool("click 1")), 0);
        HandleWhatArrived();
        ASSERT_EQ(RunWhilePumping(XdoTool("key a b c")), 0);
        EXPECT_TRUE(PumpUntil([&] { return dialogWindow.KeysTyped() == 3; }))
            << dialogWindow.KeysTyped() << " of 3 keys reached the window clicked";
        HandleWhatArrived();
        EXPECT_EQ(FocusWindowTitle(), title);
    }
}

// A host may ignore SIGCHLD, and then has its children reaped for it, their exit status
// lost: the desktop dialog's answer is still read as it ends, and opens the file chosen,
// although what it started lives on with its output open.
TEST_F(ProgramTest, WhereChildrenAreReapedUnheardTheDesktopsDialogsAnswerStillOpens)
{
    Watchdog watchdog(120);
    const StandInFileDialog dialog;
    const juce::File chosen =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Reaped unheard.ondrel");
    ASSERT_TRUE(chosen.getParentDirectory().createDirectory() && chosen.replaceWithText(OneNodePatch()));
    PressKey("ctrl+o");
    ASSERT_TRUE(Started(dialog, 1));
    const pid_t pid = dialog.Pid();
    // Only now: the test's own xdotool runs would find no status either.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &before);
    dialog.Answer(chosen.getFullPathName().toStdString() + "\n");
    const bool opened = PumpUntil([&] {
        for (size_t window = 0; window < _application->GetWindows().Count(); ++window)
            if (Window(window).GetDocument().getFile() == chosen)
                return true;
        return false;
    });
    const bool gone = PumpUntil([&] { return StandInFileDialog::Gone(pid); });
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_TRUE(opened) << "the answer opened nothing";
    EXPECT_TRUE(gone);
    EXPECT_FALSE(Window().GetContent().isCurrentlyBlockedByAnotherModalComponent());
}

// Answers of the desktop's file dialog that name no file the program can use: "(null)"
// (zenity's answer for a file in a folder whose name is not UTF-8), bytes that are not
// UTF-8, a relative name, and "?" in place of characters (a C locale's answer) that names
// nothing. Open and Save As refuse each with an alert naming the answer as shown; nothing
// opens and nothing is written, in the folder chosen or in the working folder.
TEST_F(ProgramTest, AnswersOfTheDesktopsFileDialogThatNameNoUsableFileAreRefused)
{
    Watchdog watchdog(180);
    const StandInFileDialog dialog;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("answers");
    ASSERT_TRUE(folder.createDirectory() && folder.getChildFile("A.ondrel").replaceWithText(OneNodePatch()));
    RememberFileDialogFolder(folder.getChildFile("A.ondrel"));
    const std::string path = folder.getFullPathName().toStdString();
    struct Case {
        std::string answer;
        juce::String shown;
    };
    const std::vector<Case> cases = {
        {"(null)", "\"(null)\""},
        {path + "/\xE9t\xE9.ondrel", juce::CharPointer_UTF8("/\xEF\xBF\xBDt\xEF\xBF\xBD.ondrel")},
        {"A.ondrel", "\"A.ondrel\""},
        {path + "/?t?/A.ondrel", "/?t?/A.ondrel\""},
    };
    const auto files = [&] {
        juce::StringArray names;
        for (const juce::File& file : {folder, juce::File::getCurrentWorkingDirectory()})
            for (const juce::File& child : file.findChildFiles(juce::File::findFilesAndDirectories, false))
                names.add(child.getFullPathName());
        return names;
    };
    const juce::StringArray before = files();
    int starts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        for (const bool save : {false, true}) {
            SCOPED_TRACE(save ? "Save As" : "Open");
            if (save)
                Choose({"File", "Save As"});
            else
                PressKey("ctrl+o");
            ASSERT_TRUE(Started(dialog, ++starts));
            if (save) {
                EXPECT_EQ(dialog.Arguments(), "--file-selection|--title=Save Patch|--save|--file-filter=*.ondrel|"
                                              "--filename=" + path + "/Untitled.ondrel");
            }
            dialog.Answer(c.answer + "\n");
            const juce::String title = save ? "Error writing to file..." : "Failed to open file...";
            juce::AlertWindow* alert = ActiveAlert(title);
            ASSERT_NE(alert, nullptr);
            EXPECT_TRUE(alert->getDescription().contains(c.shown)) << alert->getDescription();
            Press<juce::AlertWindow>(title, "OK");
            EXPECT_EQ(_application->GetWindows().Count(), 1u);
            EXPECT_EQ(Window().GetDocument().getFile(), juce::File());
            EXPECT_EQ(files(), before);
        }
    }
}

// An answer of the desktop's dialog of 10 MB, longer than any path, is refused with an
// alert as soon as it is seen to be longer: the dialog is ended without the rest being read.
TEST_F(ProgramTest, AnAnswerLongerThanAnyPathIsRefusedWithoutReadingTheRest)
{
    Watchdog watchdog(120);
    const StandInFileDialog dialog;
    PressKey("ctrl+o");
    ASSERT_TRUE(Started(dialog, 1));
    const pid_t pid = dialog.Pid();
    dialog.AnswerInPieces(2560);
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (alert = FindWindow<juce::AlertWindow>("Failed to open file...")) != nullptr; },
                          60));
    EXPECT_TRUE(alert->getDescription().contains("aaaa...\", which is too long to be a file's path"))
        << alert->getDescription();
    EXPECT_FALSE(alert->getDescription().contains("UTF-8")) << alert->getDescription();
    EXPECT_TRUE(StandInFileDialog::Gone(pid));
    // What was read, and what the pipe (64 KB) held besides.
    EXPECT_LT(dialog.Written(), 100u << 10);
    Press<juce::AlertWindow>("Failed to open file...", "OK");
    EXPECT_EQ(_application->GetWindows().Count(), 1u);
}

// The window whose Save As dialog is up going, and the program ending while the open
// dialog is up, end the desktop's dialog and what it started at once: killed and reaped,
// no zombie.
TEST_F(ProgramTest, TheDesktopsFileDialogEndsWithItsWindowAndWithTheProgram)
{
    Watchdog watchdog(120);
    const StandInFileDialog dialog;
    Choose({"File", "Save As"});
    ASSERT_TRUE(Started(dialog, 1));
    pid_t pid = dialog.Pid(), helper = dialog.HelperPid();
    // The window's own close would quit with the last window, which ends every later test.
    _application->GetWindows().DeleteAll();
    EXPECT_TRUE(StandInFileDialog::Gone(pid));
    EXPECT_TRUE(PumpUntil([&] { return StandInFileDialog::Ended(helper); }));

    _application->perform(juce::ApplicationCommandTarget::InvocationInfo(OndrelApplication::open));
    ASSERT_TRUE(Started(dialog, 2));
    pid = dialog.Pid();
    helper = dialog.HelperPid();
    _application->shutdown();
    EXPECT_TRUE(StandInFileDialog::Gone(pid));
    EXPECT_TRUE(PumpUntil([&] { return StandInFileDialog::Ended(helper); }));
}

// Save in the prompt for the changes of a document with no file asks for the file through
// the desktop's dialog too, with the document's name; the name answered is saved with the
// patch files' extension, and the window closes.
TEST_F(ProgramTest, TheSavePromptOfADocumentWithNoFileAsksThroughTheDesktopsDialog)
{
    Watchdog watchdog(120);
    const StandInFileDialog dialog;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("prompted");
    ASSERT_TRUE(folder.createDirectory());
    RememberFileDialogFolder(folder.getChildFile("Last.ondrel"));
    AddNode(Editor());
    ASSERT_TRUE(PumpUntil([this] { return Window().GetDocument().hasChangedSinceSaved(); }));
    bool closed = false;
    // Not the window's own close, which would quit with the last window.
    _application->GetWindows().Close(&Window(), [&](bool done) { closed = done; });
    ASSERT_NE(ActiveAlert("Closing document..."), nullptr);
    Press<juce::AlertWindow>("Closing document...", "Save");
    ASSERT_TRUE(Started(dialog, 1));
    EXPECT_EQ(dialog.Arguments(), "--file-selection|--title=Save Patch|--save|--file-filter=*.ondrel|--filename=" +
                                      folder.getFullPathName().toStdString() + "/Untitled.ondrel");
    dialog.Answer(folder.getChildFile("Kept").getFullPathName().toStdString() + "\n");
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    EXPECT_TRUE(folder.getChildFile("Kept.ondrel").loadFileAsString().contains("Noise"));
    EXPECT_FALSE(folder.getChildFile("Kept").exists());
}

// Save As with the name "y" typed where "y" and "y.ondrel" are: the one question is about
// "y.ondrel", the file written; "y" stays as it was.
TEST_F(ProgramTest, SaveAsAsksOnlyAboutTheFileItWrites)
{
    Watchdog watchdog(120);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("asks");
    const juce::File typed = folder.getChildFile("y"), written = folder.getChildFile("y.ondrel");
    ASSERT_TRUE(folder.createDirectory() && typed.replaceWithText("mine") && written.replaceWithText("old"));
    AddNode(Editor());
    Choose({"File", "Save As"});
    AnswerFileDialog("Save Patch", typed);
    juce::AlertWindow* question = ActiveAlert("File already exists");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->getDescription().contains(written.getFullPathName())) << question->getDescription();
    Press<juce::AlertWindow>("File already exists", "Overwrite");
    ASSERT_TRUE(PumpUntil([&] { return Window().GetDocument().getFile() == written; }));
    EXPECT_EQ(FindWindow<juce::AlertWindow>("File already exists"), nullptr) << "asked twice";
    EXPECT_TRUE(written.loadFileAsString().contains("\"version\": 1"));
    EXPECT_EQ(typed.loadFileAsString(), "mine");
}

// A save over a file that another program (another copy of Ondrel, say) wrote since the
// document read it, with no window manager and under openbox or metacity: Ctrl+S asks first, naming the
// file; Cancel (Escape, or Return typed by habit) leaves the file as the other program left
// it and the document changed, and Replace (R) writes it. Saves over what the document
// itself wrote ask nothing, twice in a row, nor does one over a file deleted meanwhile,
// which it writes anew. Save in the prompt that Ctrl+Q brings asks the same, and Return
// there cancels and keeps the program running.
TEST_F(ProgramTest, ASaveOverAFileChangedOnDiskAsksFirst)
{
    Watchdog watchdog(240);
    const juce::String question = "File changed on disk";
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("changed on disk");
    const juce::File file = folder.getChildFile("My Synth.ondrel");
    const auto key = [](const char* keys) { ASSERT_EQ(RunWhilePumping(XdoTool("key " + std::string(keys))), 0); };
    const auto answer = [&](const juce::String& title, const char* answerKey) {
        juce::AlertWindow* alert = ActiveAlert(title);
        if (title == question) {
            EXPECT_TRUE(alert->getDescription().contains(file.getFullPathName())) << alert->getDescription();
        }
        key(answerKey);
        ASSERT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>(title) == nullptr; })) << title;
    };
    const auto holdsTheDocument = [&] {
        const std::optional<std::vector<char>> shown = Editor().Save();
        juce::MemoryBlock onDisk;
        return shown && file.loadFileAsData(onDisk) && onDisk == juce::MemoryBlock(shown->data(), shown->size());
    };
    // Saved by Ctrl+S with no question.
    const auto savesWithoutAsking = [&] {
        AddNode(Editor());
        key("ctrl+s");
        EXPECT_TRUE(PumpUntil(holdsTheDocument)) << "Ctrl+S did not save";
        EXPECT_EQ(FindWindow<juce::AlertWindow>(question), nullptr) << "asked about the document's own save";
    };
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        ASSERT_NO_FATAL_FAILURE(RestartWithOneDocument(file));
        ASSERT_TRUE(PumpUntil([this] { return Window().isActiveWindow(); }));
        ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());

        const juce::String theirs = OneNodePatch();
        ASSERT_TRUE(file.replaceWithText(theirs));
        AddNode(Editor());
        for (const char* cancel : {"Escape", "Return"}) {
            SCOPED_TRACE(cancel);
            key("ctrl+s");
            ASSERT_NO_FATAL_FAILURE(answer(question, cancel));
            HandleUntilIdle();
            EXPECT_EQ(file.loadFileAsString(), theirs) << "Cancel did not leave the file as it was";
            EXPECT_TRUE(Window().GetDocument().hasChangedSinceSaved());
        }
        key("ctrl+s");
        ASSERT_NO_FATAL_FAILURE(answer(question, "r"));
        EXPECT_TRUE(PumpUntil(holdsTheDocument)) << "Replace did not save";

        for (int save = 0; save < 2; ++save)
            savesWithoutAsking();
        ASSERT_TRUE(file.deleteFile());
        savesWithoutAsking();

        ASSERT_TRUE(file.replaceWithText(theirs));
        AddNode(Editor());
        key("ctrl+q");
        ASSERT_NO_FATAL_FAILURE(answer("Closing document...", "Return"));
        ASSERT_NO_FATAL_FAILURE(answer(question, "Return"));
        HandleUntilIdle();
        EXPECT_EQ(file.loadFileAsString(), theirs);
        ASSERT_EQ(_application->GetWindows().Count(), 1u);
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    }
}

// The close button (the window manager's close request) of a window with its "File changed
// on disk" question up, its document unchanged or changed, with no window manager and
// under openbox or metacity: the question stays in front with the keys, the window stays open, and no
// second question stacks on the first. Escape then answers it, leaving the file as it was.
TEST_F(ProgramTest, ACloseRequestUnderAQuestionBringsTheQuestionForward)
{
    Watchdog watchdog(240);
    const juce::String question = "File changed on disk";
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("closing");
    const juce::File file = folder.getChildFile("Asked.ondrel");
    const auto key = [](const char* keys) { ASSERT_EQ(RunWhilePumping(XdoTool("key " + std::string(keys))), 0); };
    for (const Manager windowManager : managers) {
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(Under(windowManager) + ", " +
                         (changed ? "changed" : "unchanged"));
            ASSERT_NO_FATAL_FAILURE(RestartWithOneDocument(file));
            ASSERT_TRUE(PumpUntil([this] { return Window().isActiveWindow(); }));
            ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
            const juce::String theirs = OneNodePatch();
            ASSERT_TRUE(file.replaceWithText(theirs));
            if (changed)
                AddNode(Editor());
            key("ctrl+s");
            ASSERT_NE(ActiveAlert(question), nullptr) << "no question";

            RequestWindowClose(NativeWindow(Window()));
            HandleUntilIdle();
            EXPECT_FALSE(_application->GetWindows().Count() == 0 || FindSavePrompt())
                << "the window closed or asked again";
            EXPECT_NE(ActiveAlert(question), nullptr) << "the question is not in front with the keys";
            key("Escape");
            EXPECT_TRUE(PumpUntil([&] { return FindWindow<juce::AlertWindow>(question) == nullptr; }));
            EXPECT_EQ(FindSavePrompt(), nullptr);
            EXPECT_EQ(file.loadFileAsString(), theirs);
            ASSERT_EQ(_application->GetWindows().Count(), 1u);
            EXPECT_EQ(Window().GetDocument().hasChangedSinceSaved(), changed);
        }
    }
}

// New documents' windows closed the moment they show (the close button, as a user who opened
// them by mistake), round after round beside a document the user works in, and the welcome
// window shown and closed the same way, with no window manager and under each: the close
// request is sent as the X server maps each window, and every window so closed leaves the
// screen; the program lives on, and that document keeps its work and takes its keys. Each
// window renders through OpenGL on the one render thread that every window shares.
TEST_F(ProgramTest, AWindowClosedAsItOpensLeavesTheOtherDocumentWorking)
{
    Watchdog watchdog(280);
    constexpr int rounds = 40, welcomeRounds = 5;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("closed");
    const juce::File file = folder.getChildFile("Working.ondrel");
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        ASSERT_NO_FATAL_FAILURE(RestartWithOneDocument(file));
        AddNode(Editor());
        const size_t nodes = NodeCount();
        // The document's window shows already: it is left open.
        const CloseAsTheyShow user;
        // The request sent to a window as it showed, and the window gone from the screen.
        const auto closedAsItShowed = [&](size_t requests) {
            unsigned long closed = 0;
            EXPECT_TRUE(PumpUntil([&] {
                const std::vector<unsigned long> sent = user.Closed();
                closed = sent.size() > requests ? sent.back() : 0;
                return closed != 0;
            })) << "no window showed";
            EXPECT_TRUE(PumpUntil([&] { return closed != 0 && !WindowViewable(closed); }))
                << "the window closed as it showed stays on the screen";
        };
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const size_t requests = user.Closed().size();
            PressKey("ctrl+n");
            closedAsItShowed(requests);
            ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }))
                << "the new window did not close";
        }
        for (int round = 0; round < welcomeRounds; ++round) {
            SCOPED_TRACE("welcome window, round " + std::to_string(round));
            const size_t requests = user.Closed().size();
            _application->GetCommandManager().invokeDirectly(OndrelApplication::welcome, false);
            closedAsItShowed(requests);
        }
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        ASSERT_EQ(_application->GetWindows().Count(), 1u);
        EXPECT_EQ(NodeCount(), nodes);
        PressKey("ctrl+z");
        EXPECT_TRUE(PumpUntil([&] { return NodeCount() == nodes - 1; })) << "Ctrl+Z did not reach the document";
    }
}

// Ctrl+Q with two changed documents, the one opened last in front, with no window manager
// and under openbox or metacity: each document's window comes to the front before the save prompt that
// names it, the prompt in front of it. Discarding the first one's changes closes it with
// its file as it was; Cancel on the second keeps it open, and the keys then reach it.
TEST_F(ProgramTest, QuittingBringsEachChangedDocumentToTheFrontBeforeItsPrompt)
{
    Watchdog watchdog(180);
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("quitting");
    const juce::File first = folder.getChildFile("A.ondrel"), last = folder.getChildFile("C.ondrel");
    for (const Manager windowManager : managers) {
        SCOPED_TRACE(Under(windowManager));
        const WindowManager manager(windowManager);
        ASSERT_TRUE(manager.Ready());
        folder.deleteRecursively();
        const juce::String firstText = OneNodePatch();
        ASSERT_TRUE(folder.createDirectory() && first.replaceWithText(firstText) &&
                    last.replaceWithText(OneNodePatch()));
        RestartWith({first, last});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
        ASSERT_TRUE(PumpUntil([this] { return Window(1).isActiveWindow(); }));
        ASSERT_TRUE(StackedFrontToBack({&Window(1), &Window(0)}));
        AddNode(Editor(0));
        AddNode(Editor(1));

        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+q")), 0);
        for (const char* answer : {"Discard changes", "Cancel"}) {
            SCOPED_TRACE(answer);
            juce::AlertWindow* prompt = ActiveAlert("Closing document...");
            ASSERT_NE(prompt, nullptr);
            MainWindow& asked = Window(0);
            EXPECT_TRUE(prompt->getDescription().contains("\"" + asked.GetDocument().getFile().getFileName() + "\""))
                << prompt->getDescription();
            std::vector<juce::Component*> stack = {prompt, &asked};
            if (_application->GetWindows().Count() == 2)
                stack.push_back(&Window(1));
            EXPECT_TRUE(StackedFrontToBack(stack)) << "the document asked about is not in front";
            // The next prompt has the same title and may show before this one has gone.
            juce::Component::SafePointer<juce::AlertWindow> answered(prompt);
            juce::Button* button = FindButton(*prompt, answer);
            ASSERT_NE(button, nullptr);
            button->triggerClick();
            ASSERT_TRUE(PumpUntil([&] { return answered == nullptr; }));
        }
        ASSERT_EQ(_application->GetWindows().Count(), 1u);
        EXPECT_EQ(Window(0).GetDocument().getFile(), last);
        EXPECT_EQ(first.loadFileAsString(), firstText);
        ExpectUndoAndSaveReachOnly(0);
    }
}

// Ctrl+Q typed into the first document's window while the program is still busy opening
// the files named on the command line, with no window manager and under openbox or metacity: the files not
// yet open stay closed, every window closes and the program quits. A quit stops every
// later message of this process: each case runs in a process of its own.
class QuitWhileOpeningTest : public ProgramTest, public testing::WithParamInterface<Manager> {};

TEST_P(QuitWhileOpeningTest, CtrlQStopsTheFilesNotYetOpenAndQuits)
{
    Watchdog watchdog(180);
    const WindowManager manager(GetParam());
    ASSERT_TRUE(manager.Ready());
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("opening");
    ASSERT_TRUE(folder.createDirectory());
    // Between the first and the last, one that keeps the program busy loading it until the
    // user has typed: a FIFO, whose read waits until the test writes the document into it.
    const juce::File first = folder.getChildFile("First.ondrel"), busy = folder.getChildFile("Busy.ondrel"),
                     last = folder.getChildFile("Last.ondrel");
    ASSERT_TRUE(first.replaceWithText(OneNodePatch()) && last.replaceWithText(OneNodePatch()));
    ASSERT_EQ(mkfifo(busy.getFullPathName().toRawUTF8(), 0600), 0);

    // The windows open where the one open now is.
    ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    // The user, who does not wait for the program: once the first document's window shows,
    // a click on it (the focus a window manager gives) and Ctrl+Q, typed while the program
    // is busy; then the busy file's text comes, unless the program has quit meanwhile.
    std::atomic<int> typed{-1};
    std::thread user([&] {
        const unsigned long window = WhenViewableWindowTitled("First.ondrel - Ondrel", patience);
        typed = std::system(XdoTool("windowfocus --sync " + std::to_string(window) + " key ctrl+q").c_str());
        // Opened as the program opens it to read, or as the test does once the program has quit
        // without reading it.
        const int fifo = open(busy.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (fifo >= 0) {
            const std::string text = OneNodePatch().toStdString();
            EXPECT_EQ(write(fifo, text.data(), text.size()), ssize_t(text.size()));
            close(fifo);
        }
    });
    RestartWith({first, busy, last});
    // The window's requests on their way to the X server, as the program's next ones send them:
    // a round trip on its connection.
    FrontWindow({});
    std::set<juce::String> opened;
    const auto stopSent = [] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); };
    const auto lastOpened = [&] {
        for (size_t i = 0; i < _application->GetWindows().Count(); ++i)
            opened.insert(Window(i).GetDocument().getFile().getFileName());
        return opened.count("Last.ondrel") != 0;
    };
    // Until the quit, and what was still waiting to run then.
    PumpUntil([&] { return lastOpened() || stopSent(); });
    HandleUntilIdle();
    const int reader = open(busy.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    user.join();
    close(reader);
    EXPECT_EQ(typed, 0);
    EXPECT_FALSE(lastOpened()) << "the files went on opening after Ctrl+Q";
    EXPECT_TRUE(stopSent()) << "Ctrl+Q did not quit";
    EXPECT_EQ(_application->GetWindows().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, QuitWhileOpeningTest, testing::ValuesIn(managers),
                         [](const testing::TestParamInfo<Manager>& info) { return ManagerName(info.param); });

// The program started with two files, and the user, who does not wait for it, clicks into
// another program's window before the program's code has run (a busy machine) and types
// there as it starts, with no window manager (where that program takes the focus itself)
// and under openbox and metacity: every key reaches that window, and none of the program's
// windows takes the focus from it as they show. That program notes no time of the user's
// input on its window, as xterm does: only the program's start tells that the click came
// later.
class KeysOfAnotherProgramTest : public ProgramTest, public testing::WithParamInterface<Manager> {};

TEST_P(KeysOfAnotherProgramTest, TheWindowsOfTheFilesNamedAtStartLeaveTheFocusWhereTheUserClicked)
{
    Watchdog watchdog(180);
    const WindowManager manager(GetParam());
    ASSERT_TRUE(manager.Ready());
    const juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("started");
    ASSERT_TRUE(folder.createDirectory());
    // The first keeps the program busy reading it while the user types: a FIFO, whose read
    // waits until the test writes the document into it.
    const juce::File first = folder.getChildFile("First.ondrel"), second = folder.getChildFile("Second.ondrel");
    ASSERT_EQ(mkfifo(first.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(second.replaceWithText(OneNodePatch()));
    const std::string title = "Another program";
    const OtherProgramWindow other(title, 0, OtherProgramWindow::UserTime::NotNoted);
    ASSERT_TRUE(PumpUntil([&] { return WindowViewable(other.Window()); }));
    const auto [x, y] = other.Middle();
    RestPointerAt({x, y});

    // The process has started (this one's start stands for it); its code runs after the click.
    _application->shutdown();
    _application.reset();
    ASSERT_EQ(std::system(XdoTool("click 1").c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return other.HadFocus(); })) << "the click gave the other program no focus";

    // A key at a time while the program reads the first file and until both documents show,
    // then three more.
    std::atomic<bool> shown{false}, done{false};
    std::atomic<int> typed{0};
    std::thread user([&] {
        const auto type = [&] {
            if (std::system(XdoTool("key a").c_str()) == 0)
                ++typed;
        };
        // Opened as the program opens it to read: no sooner.
        const int fifo = open(first.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        type();
        const std::string text = OneNodePatch().toStdString();
        EXPECT_EQ(write(fifo, text.data(), text.size()), ssize_t(text.size()));
        close(fifo);
        while (!shown)
            type();
        for (int i = 0; i < 3; ++i)
            type();
        done = true;
    });
    RestartWith({first, second});
    const bool bothShown = PumpUntil([&] {
        return _application->GetWindows().Count() == 2 && WindowViewable(NativeWindow(Window(0))) &&
               WindowViewable(NativeWindow(Window(1)));
    });
    shown = true;
    PumpUntil([&] { return done.load(); });
    user.join();
    ASSERT_TRUE(bothShown);
    HandleWhatArrived();
    EXPECT_TRUE(PumpUntil([&] { return other.KeysTyped() == typed; }))
        << other.KeysTyped() << " of " << typed << " keys reached it";
    HandleWhatArrived();
    EXPECT_EQ(FocusWindowTitle(), title);
}

INSTANTIATE_TEST_SUITE_P(, KeysOfAnotherProgramTest, testing::ValuesIn(managers),
                         [](const testing::TestParamInfo<Manager>& info) { return ManagerName(info.param); });

// Ctrl+Q typed with no click while the welcome window is the program's only window, as
// when it starts with no file, with no window manager and under openbox or metacity: the program quits.
// Each case runs in a process of its own.
class QuitFromTheWelcomeWindowTest : public ProgramTest, public testing::WithParamInterface<Manager> {};

TEST_P(QuitFromTheWelcomeWindowTest, CtrlQQuits)
{
    Watchdog watchdog(120);
    const WindowManager manager(GetParam());
    ASSERT_TRUE(manager.Ready());
    _application->SetShowWelcomeWindow(true);
    RestartWith(std::vector<std::string>{});
    ASSERT_EQ(_application->GetWindows().Count(), 0u);
    auto* welcome = FindWindow<OndrelApplication::WelcomeWindow>();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return StackingPlace(NativeWindow(*welcome)) >= 0; }));
    // Typed once a window manager has handed it the focus, as a user would.
    if (GetParam() != Manager::none) {
        ASSERT_TRUE(PumpUntil([&] { return welcome->isActiveWindow(); }));
    }
    ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+q")), 0);
    EXPECT_TRUE(PumpUntil([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }))
        << "Ctrl+Q did not quit";
}

INSTANTIATE_TEST_SUITE_P(, QuitFromTheWelcomeWindowTest, testing::ValuesIn(managers),
                         [](const testing::TestParamInfo<Manager>& info) { return ManagerName(info.param); });

// The welcome window closed the moment it shows as the program starts with no file, with no
// window manager and under openbox or metacity: it leaves the screen and the program quits.
// Each case runs in a process of its own.
class WelcomeWindowClosedAsItShowsTest : public ProgramTest, public testing::WithParamInterface<Manager> {};

TEST_P(WelcomeWindowClosedAsItShowsTest, TheProgramQuits)
{
    Watchdog watchdog(120);
    const WindowManager manager(GetParam());
    ASSERT_TRUE(manager.Ready());
    _application->SetShowWelcomeWindow(true);
    const CloseAsTheyShow user;
    RestartWith(std::vector<std::string>{});
    unsigned long closed = 0;
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<unsigned long> sent = user.Closed();
        closed = sent.empty() ? 0 : sent.front();
        return closed != 0;
    })) << "the welcome window did not show";
    EXPECT_TRUE(PumpUntil([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }))
        << "the program did not quit";
    EXPECT_TRUE(PumpUntil([&] { return !WindowViewable(closed); })) << "the welcome window stays on the screen";
}

INSTANTIATE_TEST_SUITE_P(, WelcomeWindowClosedAsItShowsTest, testing::ValuesIn(managers),
                         [](const testing::TestParamInfo<Manager>& info) { return ManagerName(info.param); });

// The file dialog a user meets: the desktop's (Debian's zenity, first on the program's PATH)
// on a GNOME desktop, JUCE's own where there is none; with no window manager and under openbox or metacity.
enum class Dialog { zenity, juce };
using DialogCase = std::tuple<Dialog, Manager>;

std::string DialogCaseName(const testing::TestParamInfo<DialogCase>& info)
{
    return std::string(std::get<0>(info.param) == Dialog::zenity ? "Zenity" : "JucesOwn") +
           ManagerName(std::get<1>(info.param));
}

class FileDialogTest : public ProgramTest, public testing::WithParamInterface<DialogCase> {
protected:
    void BeforeStart() override
    {
        if (Zenity())
            _zenity = std::make_unique<ZenityOnPath>();
        // Managing windows before the program maps its own: those mapped while it starts
        // up get no focus.
        _manager = std::make_unique<WindowManager>(std::get<1>(GetParam()));
        _managerReady = _manager->Ready();
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        _folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("dialogs");
        ASSERT_TRUE(_managerReady);
        // Keys go to it once it has come up with the focus, as a user's would.
        ASSERT_TRUE(PumpUntil([this] { return Window().isActiveWindow(); }));
    }
    void TearDown() override
    {
        // A dialog that a failing test left up goes with it, not into the next test.
        for (const ZenityChild& child : ZenityChildren()) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, nullptr, 0);
        }
        ProgramTest::TearDown();
    }

    static bool Zenity() { return std::get<0>(GetParam()) == Dialog::zenity; }
    static bool UnderAWindowManager() { return std::get<1>(GetParam()) != Manager::none; }

    // The dialogs up: zenity processes still running, or JUCE's dialog windows.
    static int DialogsUp()
    {
        int up = 0;
        if (Zenity()) {
            for (const ZenityChild& child : ZenityChildren())
                up += child.state != 'Z';
        } else {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                up += dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i)) != nullptr;
        }
        return up;
    }
    // No dialog is up, and no zenity process is left, not even unreaped.
    static bool NoDialogLeft() { return DialogsUp() == 0 && ZenityChildren().empty(); }

    // The dialog of that title on the screen.
    static bool DialogShows(const juce::String& title)
    {
        if (!Zenity())
            return PumpUntil([&] { return FindWindow<juce::FileChooserDialogBox>(title) != nullptr; });
        return PumpUntil([&] { return ViewableWindowTitled(title.toStdString()) != 0; });
    }
    // What the shell command prints, its last line end dropped.
    static std::string Output(const std::string& command)
    {
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                output.append(buffer, read);
            pclose(pipe);
        }
        if (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }
    // Zenity's window of that title on the screen; 0 for none.
    static unsigned long ZenityWindowId(const juce::String& title)
    {
        return ViewableWindowTitled(title.toStdString());
    }
    // Waits until zenity's dialog has the keyboard focus, as a user sees it has before
    // typing; the test gives it none.
    static void WaitForKeysInZenity(const juce::String& title)
    {
        const auto focused = [&] { return FocusWindowTitle() == title.toStdString(); };
        ASSERT_TRUE(PumpUntil(focused)) << title << " never got the keyboard focus";
    }
    // A file chosen as its user does: its path pasted into zenity's location field, and
    // Return; or typed into JUCE's dialog, and its button.
    void Choose(const juce::String& title, const juce::File& file)
    {
        if (!Zenity()) {
            AnswerFileDialog(title, file);
            return;
        }
        ASSERT_NO_FATAL_FAILURE(TypePath(title, file));
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
    }
    // Its path pasted into zenity's location field once zenity has the keys. Typed key by key,
    // each key sets zenity's completion going on the text so far, and a busy zenity whose
    // completion falls behind the keys loses the path (GTK's tree model assertions, a list
    // mapped over the dialog); pasted, it comes whole, before the next key.
    static void TypePath(const juce::String& title, const juce::File& file)
    {
        const ClipboardText clipboard(file.getFullPathName().toStdString());
        ASSERT_NO_FATAL_FAILURE(WaitForKeysInZenity(title));
        // The dialog shows its location field on Ctrl+L before it reads the next key.
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+l ctrl+v")), 0);
        ASSERT_TRUE(PumpUntil([&] { return clipboard.HandedOver() > 0; })) << title << " never pasted the path";
    }

    // A file chosen with no click, as a user who types does: its path pasted into zenity's
    // location field, or its name into JUCE's name field (which starts in the folder of the
    // file chosen last), and Return. `keysAsItGoes` (xdotool's key names), when given, are
    // typed the moment the X server reports the dialog's window gone from the screen, as a
    // user types on who sees it go.
    void TypeAnswer(const juce::String& title, const juce::File& file, const std::string& keysAsItGoes = {})
    {
        if (Zenity()) {
            ASSERT_NO_FATAL_FAILURE(TypePath(title, file));
        } else {
            ASSERT_NO_FATAL_FAILURE(WaitForKeysInDialog(title));
            ASSERT_EQ(RunWhilePumping(XdoTool("type --delay 40 '" + file.getFileName().toStdString() + "'")), 0);
        }
        if (keysAsItGoes.empty()) {
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
            return;
        }
        auto* ownDialog = Zenity() ? nullptr : FindWindow<juce::FileChooserDialogBox>(title);
        const unsigned long dialog = Zenity() ? ZenityWindowId(title) : ownDialog ? NativeWindow(*ownDialog) : 0;
        ASSERT_NE(dialog, 0u) << title << " does not show";
        ASSERT_EQ(AnswerAndTypeOnAsItLeaves(dialog, "Return", keysAsItGoes), 0);
    }

    // Where the dialog of that title covers the screen, with room for a window manager's
    // frame; empty when it does not show.
    static juce::Rectangle<int> DialogCover(const juce::String& title)
    {
        if (!Zenity()) {
            auto* dialog = FindWindow<juce::FileChooserDialogBox>(title);
            return dialog ? dialog->getScreenBounds().expanded(30) : juce::Rectangle<int>();
        }
        const unsigned long dialog = ZenityWindowId(title);
        if (dialog == 0)
            return {};
        std::map<std::string, int> geometry;
        std::istringstream lines(Output(XdoTool("getwindowgeometry --shell " + std::to_string(dialog))));
        for (std::string line; std::getline(lines, line);)
            if (const size_t equals = line.find('='); equals != std::string::npos)
                geometry[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        return juce::Rectangle<int>(geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"]).expanded(30);
    }
    // A point of the window, near a corner, that the dialog of that title does not cover.
    static std::optional<juce::Point<int>> PointBesideDialog(juce::Component& window, const juce::String& title)
    {
        const juce::Rectangle<int> covered = DialogCover(title), area = window.getScreenBounds().reduced(10);
        for (const juce::Point<int> corner :
             {area.getBottomLeft(), area.getBottomRight(), area.getTopLeft(), area.getTopRight()})
            if (!covered.contains(corner))
                return corner;
        return std::nullopt;
    }
    // Waits until the dialog of that title has the keyboard focus, as a user sees it has: on
    // the screen with the X focus, not only the framework's (which may come first).
    static void WaitForKeysInDialog(const juce::String& title)
    {
        if (Zenity()) {
            WaitForKeysInZenity(title);
            return;
        }
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            return (dialog = FindWindow<juce::FileChooserDialogBox>(title)) && dialog->isActiveWindow() &&
                   FocusWindowTitle() == title.toStdString();
        })) << title << " never got the keyboard focus";
    }

    // In the home folder that the program starts with.
    juce::File _folder;

private:
    std::unique_ptr<ZenityOnPath> _zenity;
    std::unique_ptr<WindowManager> _manager;
    bool _managerReady = false;
};

// Two documents open; Ctrl+O in the first brings up its Open dialog. While it is up the
// other document takes no key (Ctrl+S leaves its file as it was and its change unsaved), a
// second Ctrl+O brings up no second dialog, and the file typed into the dialog opens. The
// dialog leaves no process behind, and the program's working folder as it was.
TEST_P(FileDialogTest, WhileTheOpenDialogIsUpTheWindowsTakeNoKeysAndTheFileChosenOpens)
{
    Watchdog watchdog(240);
    const juce::File a = _folder.getChildFile("A.ondrel"), b = _folder.getChildFile("B.ondrel"),
                     c = _folder.getChildFile("C.ondrel");
    ASSERT_TRUE(_folder.createDirectory());
    for (const juce::File& file : {a, b, c})
        ASSERT_TRUE(file.replaceWithText(OneNodePatch()));
    const juce::String bText = b.loadFileAsString();
    RestartWith({a, b});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
    AddNode(Editor(1));
    ASSERT_TRUE(PumpUntil([this] { return Window(1).GetDocument().hasChangedSinceSaved(); }));
    const std::filesystem::path workingFolder = WorkingFolder();

    PressKey("ctrl+o", 0);
    ASSERT_TRUE(DialogShows("Open Patch")) << "no Open dialog";
    EXPECT_EQ(DialogsUp(), 1);
    PressKeyInBlockedWindow("ctrl+s", 1);
    HandleUntilIdle();
    EXPECT_TRUE(b.loadFileAsString() == bText) << "Ctrl+S saved the document behind the dialog";
    EXPECT_TRUE(Window(1).GetDocument().hasChangedSinceSaved());
    PressKeyInBlockedWindow("ctrl+o", 0);
    HandleUntilIdle();
    EXPECT_EQ(DialogsUp(), 1) << "a second Open dialog came up";

    ASSERT_NO_FATAL_FAILURE(Choose("Open Patch", c));
    EXPECT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 3; }))
        << _application->GetWindows().Count() << " windows";
    EXPECT_TRUE(PumpUntil(NoDialogLeft)) << DialogsUp() << " dialogs up";
    std::set<juce::File> open;
    for (size_t i = 0; i < _application->GetWindows().Count(); ++i)
        open.insert(Window(i).GetDocument().getFile());
    EXPECT_EQ(open, (std::set<juce::File>{a, b, c}));
    EXPECT_EQ(WorkingFolder(), workingFolder);
}

// A document window's close button (the window manager's close request) pressed while a
// dialog of its own is up over it, Save As or Insert Patch...: the dialog comes forward
// with the keys, and the window stays. Once Escape has ended the dialog, leaving no
// process behind, not even an unreaped one, the close button closes the window; the
// other document stays open.
TEST_P(FileDialogTest, ACloseRequestOnAWindowUnderItsDialogBringsTheDialogForward)
{
    Watchdog watchdog(180);
    const juce::File a = _folder.getChildFile("A.ondrel"), b = _folder.getChildFile("B.ondrel");
    ASSERT_TRUE(_folder.createDirectory());
    for (const juce::File& file : {a, b})
        ASSERT_TRUE(file.replaceWithText(OneNodePatch()));
    struct Case {
        juce::String title;
        std::function<juce::ApplicationCommandTarget&()> target;
        int command;
    };
    const Case cases[] = {
        {"Save Patch", [this]() -> juce::ApplicationCommandTarget& { return Window(0).GetContent(); },
         MainContentComponent::saveAs},
        {"Please select the patch to insert...",
         [this]() -> juce::ApplicationCommandTarget& {
             return *FindChild<OndrelEditorComponent>(Window(0).GetContent());
         },
         EditorCommand::InsertPatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RestartWith({a, b});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
        // The command itself: the two windows lie one over the other, and a click on the
        // first one's menu button would land on the second.
        c.target().perform(juce::ApplicationCommandTarget::InvocationInfo(c.command));
        ASSERT_TRUE(DialogShows(c.title)) << "no dialog";
        ASSERT_NO_FATAL_FAILURE(WaitForKeysInDialog(c.title));
        // Focused first, as a click on its close button focuses it.
        ASSERT_EQ(RunWhilePumping(XdoTool("windowfocus " + ViewableWindow(Window(0)))), 0);
        RequestWindowClose(NativeWindow(Window(0)));
        ASSERT_NO_FATAL_FAILURE(WaitForKeysInDialog(c.title));
        EXPECT_EQ(_application->GetWindows().Count(), 2u) << "the window closed under its dialog";
        EXPECT_EQ(DialogsUp(), 1);
        ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
        ASSERT_TRUE(PumpUntil(NoDialogLeft))
            << DialogsUp() << " dialogs up, " << ZenityChildren().size() << " zenity processes";
        RequestWindowClose(NativeWindow(Window(0)));
        EXPECT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
        EXPECT_EQ(Window(0).GetDocument().getFile(), b);
    }
}

// A file already open, named again on the command line (the same path, a symbolic link to
// it, a path through "." and "..") or chosen again in the Open dialog (by a hard link of
// it): no second window opens. The window that has it comes to the front with the keyboard
// focus, and Ctrl+Z and Ctrl+S typed with no click reach it and no other document.
TEST_P(FileDialogTest, AFileAlreadyOpenComesToTheFrontInsteadOfOpeningTwice)
{
    Watchdog watchdog(240);
    const juce::File a = _folder.getChildFile("A.ondrel"), b = _folder.getChildFile("B.ondrel");
    const juce::File link = _folder.getChildFile("Link.ondrel"), hardLink = _folder.getChildFile("Hard.ondrel");
    ASSERT_TRUE(_folder.createDirectory());
    for (const juce::File& file : {a, b})
        ASSERT_TRUE(file.replaceWithText(OneNodePatch()));
    ASSERT_TRUE(a.createSymbolicLink(link, true));
    ASSERT_EQ(::link(a.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    const std::string dotted = _folder.getFullPathName().toStdString() + "/./../dialogs/A.ondrel";
    const auto inFront = [this](size_t window) {
        ASSERT_TRUE(PumpUntil([&] { return Window(window).isActiveWindow(); })) << "no focus on " << window;
        EXPECT_TRUE(StackedFrontToBack({&Window(window), &Window(1 - window)})) << window << " is not in front";
    };

    RestartWith(std::vector<std::string>{a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                         link.getFullPathName().toStdString(), dotted});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() >= 2; }));
    ASSERT_NO_FATAL_FAILURE(inFront(0));
    // Every name on the command line handled: a second window for one would be open by now.
    HandleUntilIdle();
    ASSERT_EQ(_application->GetWindows().Count(), 2u);
    AddNode(Editor(0));
    AddNode(Editor(1));
    ExpectUndoAndSaveReachOnly(0);

    const std::string second = std::to_string(NativeWindow(Window(1)));
    ASSERT_EQ(RunWhilePumping(XdoTool("windowraise " + second + " windowfocus --sync " + second)), 0);
    ASSERT_NO_FATAL_FAILURE(inFront(1));
    ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0);
    ASSERT_TRUE(DialogShows("Open Patch")) << "no Open dialog";
    ASSERT_NO_FATAL_FAILURE(Choose("Open Patch", hardLink));
    ASSERT_NO_FATAL_FAILURE(inFront(0));
    EXPECT_TRUE(PumpUntil(NoDialogLeft)) << DialogsUp() << " dialogs up";
    EXPECT_EQ(_application->GetWindows().Count(), 2u);
    AddNode(Editor(0));
    AddNode(Editor(1));
    ExpectUndoAndSaveReachOnly(0);
}

// Two documents side by side, the Open dialog up over the first. A click on the second's
// window where the dialog does not cover it, or under a window manager on its title bar
// (which hands it the focus), and at once a file's name typed with Return: the file opens,
// no letter lost (zenity's location field takes a path, JUCE's name field a name). A click
// there and Escape: the keys go back to the first document, which the dialog came from,
// and to no other.
TEST_P(FileDialogTest, AClickOnAWindowTheDialogBlocksLosesNoKeyAndTheKeysGoBackWhereItCameFrom)
{
    Watchdog watchdog(300);
    const juce::File a = _folder.getChildFile("A.ondrel"), b = _folder.getChildFile("B.ondrel"),
                     chosen = _folder.getChildFile("Chosen.ondrel");
    ASSERT_TRUE(_folder.createDirectory());
    for (const juce::File& file : {a, b, chosen})
        ASSERT_TRUE(file.replaceWithText(OneNodePatch()));
    RememberFileDialogFolder(chosen);
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    std::vector<bool> onTitleBar = {false};
    if (UnderAWindowManager())
        onTitleBar.push_back(true);
    for (const bool titleBar : onTitleBar)
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(std::string(titleBar ? "on the title bar, " : "in the window, ") +
                     (choose ? "a name typed" : "Escape"));
        RestartWith({a, b});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2; }));
        for (size_t i = 0; i < 2; ++i)
            Window(i).setBounds(screen.withTrimmedTop(40).withTrimmedBottom(160).withWidth(screen.getWidth() / 2 - 20)
                                    .withX(screen.getX() + static_cast<int>(i) * screen.getWidth() / 2));
        ASSERT_TRUE(PumpUntil([this] { return Window(0).isActiveWindow() || Window(1).isActiveWindow(); }));
        AddNode(Editor(0));
        AddNode(Editor(1));

        // Ctrl+O typed once the first window has come to the front with the keys, as the
        // program brings a window there.
        Window(0).BringToFront();
        ASSERT_TRUE(PumpUntil([this] { return Window(0).isActiveWindow() && Window(0).hasKeyboardFocus(true); }));
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0);
        ASSERT_TRUE(DialogShows("Open Patch")) << "no Open dialog";
        ASSERT_NO_FATAL_FAILURE(WaitForKeysInDialog("Open Patch"));
        const std::optional<juce::Point<int>> beside = PointBesideDialog(Window(1), "Open Patch");
        ASSERT_TRUE(beside) << "the dialog covers the second window";
        // The title bar lies just above the window, the dialog well below it.
        const juce::Point<int> at =
            titleBar ? juce::Point<int>(Window(1).getScreenBounds().getCentreX(), Window(1).getScreenY() - 8) : *beside;
        ASSERT_EQ(RunWhilePumping(XdoTool(MoveTo(at) + "click 1")), 0);
        if (choose) {
            const std::string typed = (Zenity() ? chosen.getFullPathName() : chosen.getFileName()).toStdString();
            ASSERT_EQ(RunWhilePumping(XdoTool("type --delay 60 '" + typed + "'")), 0);
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
            EXPECT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 3; }))
                << "the name typed did not open";
        } else {
            // Once the dialog has the keys again: which window they reach afterwards is tested.
            ASSERT_NO_FATAL_FAILURE(WaitForKeysInDialog("Open Patch"));
            ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
            ASSERT_TRUE(PumpUntil(NoDialogLeft)) << "Escape did not end the dialog";
            ExpectUndoAndSaveReachOnly(0);
        }
        EXPECT_TRUE(PumpUntil(NoDialogLeft)) << DialogsUp() << " dialogs up";
    }
}

// One document open; Ctrl+O, a file's name typed into the Open dialog and Return, all with
// no click, three times over. Each document opened comes to the front and gets the keys:
// Ctrl+Z and Ctrl+S typed with no click then reach it, and none of the documents behind it.
TEST_P(FileDialogTest, EachDocumentOpenedThroughTheDialogTakesTheKeysFromTheOnesBehind)
{
    Watchdog watchdog(300);
    ASSERT_TRUE(_folder.createDirectory());
    std::vector<juce::File> files;
    for (const char* name : {"A.ondrel", "B.ondrel", "C.ondrel", "D.ondrel"}) {
        files.push_back(_folder.getChildFile(name));
        ASSERT_TRUE(files.back().replaceWithText(OneNodePatch()));
    }
    RememberFileDialogFolder(files.front());
    RestartWith({files.front()});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1 && Window(0).isActiveWindow(); }));
    ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
    for (size_t opened = 1; opened < files.size(); ++opened) {
        SCOPED_TRACE(files[opened].getFileName().toStdString());
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0);
        ASSERT_TRUE(DialogShows("Open Patch")) << "no Open dialog";
        ASSERT_NO_FATAL_FAILURE(TypeAnswer("Open Patch", files[opened]));
        ASSERT_TRUE(PumpUntil([&] { return _application->GetWindows().Count() == opened + 1; }));
        // Typed once the window has come up with the focus, as a user would.
        ASSERT_TRUE(PumpUntil([&] { return Window(opened).isActiveWindow(); })) << "the document never got the keys";
        EXPECT_TRUE(StackedFrontToBack({&Window(opened), &Window(opened - 1)})) << "the document is not in front";
        for (size_t i = 0; i <= opened; ++i)
            AddNode(Editor(i));
        ExpectUndoAndSaveReachOnly(opened);
        ASSERT_TRUE(PumpUntil(NoDialogLeft)) << DialogsUp() << " dialogs up";
    }
}

// Two documents open, the second in front with the pointer resting on it, and a file that
// no window has open yet; the first document and that file hold ten steps each. The first
// one's file, or the other, chosen in the Open dialog, its name typed and Return, with no
// click: Ctrl+Z and Ctrl+S typed from the moment the dialog's window leaves the screen on,
// or once the program has seen the dialog go, never reach the second document, which the
// dialog came from (nor, while the focus is on no window, the one under the pointer). They
// reach the document chosen, in order, and only while it stands in front of the others:
// those typed before it has come forward with the focus wait for it. Through JUCE's dialog
// every one of them, through zenity's the last ones at least (those typed before the program
// has read its answer go to the dialog, which has gone). Ctrl+Z and Ctrl+S then reach it
// alone.
TEST_P(FileDialogTest, KeysTypedAsTheDocumentChosenComesForwardReachItAndNeverTheOtherDocument)
{
    Watchdog watchdog(480);
    const juce::File a = _folder.getChildFile("A.ondrel"), b = _folder.getChildFile("B.ondrel"),
                     notOpen = _folder.getChildFile("C.ondrel");
    ASSERT_TRUE(_folder.createDirectory());
    constexpr int pairs = 10;
    for (const bool alreadyOpen : {true, false})
    for (const bool asTheWindowLeaves : {true, false}) {
        SCOPED_TRACE(std::string(alreadyOpen ? "a file already open, " : "a file not open yet, ") +
                     (asTheWindowLeaves ? "typed as the dialog's window leaves" : "typed once the dialog has gone"));
        for (const juce::File& file : {a, b})
            ASSERT_TRUE(file.replaceWithText(OneNodePatch()));
        RememberFileDialogFolder(a);
        RestartWith({a, b});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 2 && Window(1).isActiveWindow(); }));
        AddSteps(Editor(0), pairs);
        AddNode(Editor(1));
        const std::optional<std::vector<char>> stepped = Editor(0).Save();
        ASSERT_TRUE(stepped);
        ASSERT_TRUE(notOpen.replaceWithData(stepped->data(), stepped->size()));
        const juce::File chosenFile = alreadyOpen ? a : notOpen;
        const size_t chosen = alreadyOpen ? 0 : 2;
        const auto opened = [&] { return _application->GetWindows().Count() == (alreadyOpen ? 2u : 3u); };
        Held before = Holding();
        if (!alreadyOpen) {
            // As it will open.
            before.nodes.push_back(before.nodes[0]);
            before.texts.push_back(notOpen.loadFileAsString());
        }
        RestPointerAt(Window(1).getScreenBounds().getCentre());

        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+o")), 0);
        ASSERT_TRUE(DialogShows("Open Patch")) << "no Open dialog";
        const UndoneOutOfSight outOfSight(*this, chosen, before.nodes[chosen]);
        size_t typed = 1;
        if (asTheWindowLeaves) {
            // Typed on for two seconds, one key every 0.1 s: the document chosen once came
            // forward as late as that after the dialog had gone.
            std::string keys = "--delay 100";
            for (int i = 0; i < pairs; ++i)
                keys += " ctrl+z ctrl+s";
            ASSERT_NO_FATAL_FAILURE(TypeAnswer("Open Patch", chosenFile, keys));
            typed = pairs;
        } else {
            ASSERT_NO_FATAL_FAILURE(TypeAnswer("Open Patch", chosenFile));
            ASSERT_TRUE(PumpUntil(NoDialogLeft)) << DialogsUp() << " dialogs up";
            ASSERT_TRUE(PumpUntil(opened));
            ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+z key ctrl+s")), 0);
        }
        ASSERT_TRUE(PumpUntil(opened));
        EXPECT_EQ(Window(chosen).GetDocument().getFile(), chosenFile);
        if (Zenity() && asTheWindowLeaves) {
            // Those typed before the program read the answer went to the dialog, which had
            // gone: how many depends on when the program ran.
            PumpUntil([&] { return NodeCount(chosen) < before.nodes[chosen]; }, 10);
            typed = before.nodes[chosen] - std::min(NodeCount(chosen), before.nodes[chosen]);
            EXPECT_GT(typed, 0u) << "no Ctrl+Z reached the document chosen";
        }
        ExpectUndoAndSaveReachedOnly(chosen, before, typed);
        EXPECT_EQ(outOfSight.Count(), 0) << outOfSight.Count() << " of " << typed
                                         << " Ctrl+Z reached the document chosen while it stood "
                                         << outOfSight.Where();

        ASSERT_TRUE(PumpUntil([&] { return Window(chosen).isActiveWindow(); }))
            << "the document chosen never got the keys";
        EXPECT_TRUE(StackedFrontToBack({&Window(chosen), &Window(1)})) << "the document chosen is not in front";
        AddNode(Editor(chosen));
        ExpectUndoAndSaveReachOnly(chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(, FileDialogTest,
                         testing::Combine(testing::Values(Dialog::zenity, Dialog::juce), testing::ValuesIn(managers)),
                         DialogCaseName);

// Through zenity, with no window manager and under openbox or metacity.
class ZenityDialogTest : public FileDialogTest {};

// A folder read to its end since this was made, as the kernel reports the folder closed after
// reading (inotify): zenity lists a folder on a thread and closes it once its list holds every
// entry, and says nothing itself. Nothing else here reads the folder meanwhile.
class FolderRead {
public:
    explicit FolderRead(const std::string& folder) : _watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(_watch, folder.c_str(), IN_CLOSE_NOWRITE | IN_ONLYDIR), 0) << folder;
    }
    ~FolderRead() { close(_watch); }
    FolderRead(const FolderRead&) = delete;
    FolderRead& operator=(const FolderRead&) = delete;

    bool operator()()
    {
        alignas(inotify_event) char events[4096];
        _read = _read || read(_watch, events, sizeof events) > 0;
        return _read;
    }

private:
    int _watch;
    bool _read = false;
};

// A file whose path is not UTF-8 (its folder's name holds a Latin-1 byte), chosen in
// zenity's Open dialog, which answers "(null)" for it: the alert names the answer, and
// nothing opens, not even the file that is really named "(null)" in the folder shown.
TEST_P(ZenityDialogTest, AChosenPathThatIsNotUtf8IsRefusedWithAnAlert)
{
    Watchdog watchdog(180);
    ASSERT_TRUE(_folder.createDirectory());
    const std::string folder = _folder.getFullPathName().toStdString();
    std::filesystem::create_directories(folder + "/caf\xE9");
    std::ofstream(folder + "/caf\xE9/Chosen.ondrel") << OneNodePatch();
    ASSERT_TRUE(_folder.getChildFile("(null)").replaceWithText(OneNodePatch()));
    RememberFileDialogFolder(_folder.getChildFile("(null)"));

    FolderRead shown(folder), inside(folder + "/caf\xE9");
    PressKey("ctrl+o");
    ASSERT_TRUE(DialogShows("Open Patch"));
    ASSERT_NO_FATAL_FAILURE(WaitForKeysInZenity("Open Patch"));
    // The folder is listed first: Return goes into it and takes the one file there, each key
    // once zenity lists the folder it goes to.
    ASSERT_TRUE(PumpUntil([&] { return shown(); })) << "zenity never read " << folder;
    ASSERT_EQ(RunWhilePumping(XdoTool("key Home Return")), 0);
    ASSERT_TRUE(PumpUntil([&] { return inside(); })) << "zenity never read the folder listed first";
    ASSERT_EQ(RunWhilePumping(XdoTool("key Home Return")), 0);
    juce::AlertWindow* alert = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (alert = FindWindow<juce::AlertWindow>()) != nullptr; })) << "no alert";
    if (alert) {
        EXPECT_TRUE(alert->getDescription().contains("(null)")) << alert->getDescription();
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
    }
    EXPECT_TRUE(PumpUntil(NoDialogLeft));
    HandleUntilIdle();
    EXPECT_EQ(_application->GetWindows().Count(), 1u);
    EXPECT_EQ(Window().GetDocument().getFile(), juce::File());
    std::filesystem::remove_all(folder);
}

// Save As of a document with a file: zenity's name field starts with the document's name
// (or empty), never the folder's. A name typed with no extension, "y", with a file "y" in
// the folder, saves y.ondrel; only y.ondrel, where one exists, is asked about, and "y" is
// left as it was. The keys then reach the document.
TEST_P(ZenityDialogTest, SaveAsStartsWithTheDocumentsNameAndAsksOnlyAboutTheFileItWrites)
{
    Watchdog watchdog(240);
    const juce::File document = _folder.getChildFile("Doc.ondrel"), typed = _folder.getChildFile("y"),
                     written = _folder.getChildFile("y.ondrel");
    for (const bool writtenExists : {false, true}) {
        SCOPED_TRACE(writtenExists ? "y.ondrel exists" : "no y.ondrel");
        _folder.deleteRecursively();
        ASSERT_TRUE(_folder.createDirectory() && document.replaceWithText(OneNodePatch()) &&
                    typed.replaceWithText("not a patch"));
        if (writtenExists) {
            ASSERT_TRUE(written.replaceWithText("an older file"));
        }
        RestartWith({document});
        ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
        AddNode(Editor());

        ProgramTest::Choose({"File", "Save As"});
        ASSERT_TRUE(DialogShows("Save Patch"));
        const std::vector<ZenityChild> children = ZenityChildren();
        ASSERT_EQ(children.size(), 1u);
        const std::string start = FilenameArgument(children.front());
        const std::string name = start.substr(start.rfind('/') + 1);
        EXPECT_TRUE(name.empty() || name == "Doc.ondrel") << start;

        ASSERT_NO_FATAL_FAILURE(WaitForKeysInZenity("Save Patch"));
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+a type y")), 0);
        ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        EXPECT_TRUE(PumpUntil(NoDialogLeft)) << "the dialog stayed up";
        if (writtenExists) {
            juce::AlertWindow* prompt = ActiveAlert("File already exists");
            ASSERT_NE(prompt, nullptr) << "no question about y.ondrel";
            EXPECT_TRUE(prompt->getDescription().contains("y.ondrel")) << prompt->getDescription();
            ASSERT_EQ(RunWhilePumping(XdoTool("key Return")), 0);
        }
        EXPECT_TRUE(PumpUntil([&] { return Window().GetDocument().getFile() == written; }));
        EXPECT_EQ(FindWindow<juce::AlertWindow>(), nullptr) << "a second question";
        const std::optional<std::vector<char>> shown = Editor().Save();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(written.loadFileAsString().toStdString() == std::string(shown->begin(), shown->end()))
            << "y.ondrel does not hold the document";
        EXPECT_EQ(typed.loadFileAsString(), "not a patch");
        // The keys are the document's again: Ctrl+Z, typed with no click and the pointer
        // elsewhere, undoes the node added.
        ASSERT_NO_FATAL_FAILURE(RestPointerOffTheWindows());
        ASSERT_EQ(RunWhilePumping(XdoTool("key ctrl+z")), 0);
        EXPECT_TRUE(PumpUntil([this] { return Window().GetDocument().hasChangedSinceSaved(); }))
            << "Ctrl+Z did not reach the document";
    }
}

// A click on the window that zenity's Open dialog was opened from, about as large as the
// screen, where the dialog does not cover it: the dialog stays in front of it with the
// keyboard focus, and the path typed next, with Return, opens the file.
TEST_P(ZenityDialogTest, AClickOnTheWindowBehindLeavesTheDialogInFrontTakingTheKeys)
{
    Watchdog watchdog(180);
    const juce::File chosen = _folder.getChildFile("A.ondrel");
    ASSERT_TRUE(_folder.createDirectory() && chosen.replaceWithText(OneNodePatch()));
    // Larger than the dialog, which a window manager may centre on it.
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const int width = screen.getWidth() - 40, height = screen.getHeight() - 60;
    // Asked again while a window manager still placing the window as it first showed puts
    // its first size back, until the X server and the program both hold the new one.
    ASSERT_TRUE(PumpUntil([&] {
        if (Window().getWidth() != width || Window().getHeight() != height)
            Window().setSize(width, height);
        HandleWhatArrived();
        return WindowSizeOnServer(NativeWindow(Window())) == std::make_pair(width, height) &&
               Window().getWidth() == width && Window().getHeight() == height;
    }));
    PressKey("ctrl+o");
    ASSERT_TRUE(DialogShows("Open Patch"));
    ASSERT_NO_FATAL_FAILURE(WaitForKeysInZenity("Open Patch"));
    const unsigned long dialog = ZenityWindowId("Open Patch");
    ASSERT_NE(dialog, 0u);
    const std::optional<juce::Point<int>> free = PointBesideDialog(Window(), "Open Patch");
    ASSERT_TRUE(free) << "the dialog covers the window: " << DialogCover("Open Patch").toString() << " over "
                      << Window().getScreenBounds().toString();

    // A window manager raises the window clicked and passes the click on to the program
    // afterwards: once the program has taken it, the dialog has come back over the window.
    juce::Desktop& desktop = juce::Desktop::getInstance();
    const int clicksBefore = desktop.getMouseButtonClickCounter();
    ASSERT_EQ(RunWhilePumping(XdoTool(MoveTo(*free) + "click 1")), 0);
    ASSERT_TRUE(PumpUntil([&] { return desktop.getMouseButtonClickCounter() > clicksBefore; }))
        << "the click never reached the program";
    HandleWhatArrived();
    EXPECT_GT(StackingPlace(dialog), StackingPlace(NativeWindow(Window()))) << "the window came over the dialog";
    ASSERT_NO_FATAL_FAILURE(Choose("Open Patch", chosen));
    EXPECT_TRUE(PumpUntil([&] {
        for (size_t i = 0; i < _application->GetWindows().Count(); ++i)
            if (Window(i).GetDocument().getFile() == chosen)
                return true;
        return false;
    })) << "the file typed did not open";
    EXPECT_TRUE(PumpUntil(NoDialogLeft));
}

INSTANTIATE_TEST_SUITE_P(, ZenityDialogTest,
                         testing::Combine(testing::Values(Dialog::zenity), testing::ValuesIn(managers)),
                         DialogCaseName);

// The program quit while zenity's Open dialog is up, by Ctrl+Q or by its one window's
// close button: the dialog goes with it and leaves no process behind. Where the dialog
// holds off Ctrl+Q, as JUCE's own does, it stays up and answers. A quit stops every later
// message of this process: each case runs in a process of its own.
class QuitOverAFileDialogTest : public FileDialogTest {};

TEST_P(QuitOverAFileDialogTest, TheDialogEndsWithTheProgram)
{
    Watchdog watchdog(180);
    const juce::File a = _folder.getChildFile("A.ondrel");
    ASSERT_TRUE(_folder.createDirectory() && a.replaceWithText(OneNodePatch()));
    RestartWith({a});
    ASSERT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 1; }));
    const auto stopSent = [] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); };

    PressKey("ctrl+o");
    ASSERT_TRUE(DialogShows("Open Patch"));
    PressKeyInBlockedWindow("ctrl+q", 0);
    HandleUntilIdle();
    if (!stopSent()) {
        EXPECT_EQ(DialogsUp(), 1) << "Ctrl+Q neither quit nor left the dialog up";
        // It still answers, and the key on the window behind it brought it the keys:
        // Escape cancels it.
        ASSERT_NO_FATAL_FAILURE(WaitForKeysInZenity("Open Patch"));
        ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
        ASSERT_TRUE(PumpUntil(NoDialogLeft)) << "Escape did not end the dialog";
        // The close button of the one window, over the dialog, brings the dialog forward
        // and leaves the program running; once the dialog is answered, it quits.
        PressKey("ctrl+o");
        ASSERT_TRUE(DialogShows("Open Patch"));
        RequestWindowClose(NativeWindow(Window()));
        ASSERT_NO_FATAL_FAILURE(WaitForKeysInZenity("Open Patch"));
        EXPECT_FALSE(stopSent()) << "the close button quit under the dialog";
        ASSERT_EQ(RunWhilePumping(XdoTool("key Escape")), 0);
        ASSERT_TRUE(PumpUntil(NoDialogLeft)) << "Escape did not end the dialog";
        RequestWindowClose(NativeWindow(Window()));
        EXPECT_TRUE(PumpUntil(stopSent)) << "the close button did not quit";
    }
    // The program's end, as its main function ends it once the quit is sent.
    EXPECT_EQ(_application->GetWindows().Count(), 0u);
    _application->shutdown();
    _application.reset();
    EXPECT_TRUE(PumpUntil(NoDialogLeft)) << ZenityChildren().size() << " zenity processes";
}

INSTANTIATE_TEST_SUITE_P(, QuitOverAFileDialogTest,
                         testing::Combine(testing::Values(Dialog::zenity), testing::ValuesIn(managers)),
                         DialogCaseName);

// The window's close button, as the window manager reports it: an unchanged document
// closes at once; a changed one asks first, and Cancel keeps it open. An edit made just
// before the close, which the changed flag's tick has not seen yet, counts. Its last
// close quits, which stops every later message of this process: it stays the last test.
TEST_F(ProgramTest, TheCloseButtonAsksOnlyForAChangedDocument)
{
    Watchdog watchdog(120);
    for (bool seenByTheTick : {true, false}) {
        SCOPED_TRACE(seenByTheTick ? "edit seen by the tick" : "edit just before the close");
        if (seenByTheTick) {
            AddNode(Editor());
            ASSERT_TRUE(PumpUntil([this] { return Window().GetDocument().hasChangedSinceSaved(); }));
            RequestWindowClose(NativeWindow(Window()));
        } else {
            // A tick has just cleared the flag. The request waits on the X connection
            // until the loop next runs, after the edit and well before the next tick.
            RequestWindowClose(NativeWindow(Window()));
            AddNode(Editor());
        }
        juce::AlertWindow* prompt = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (prompt = FindSavePrompt()) != nullptr; }));
        juce::Button* cancel = FindButton(*prompt, "Cancel");
        ASSERT_NE(cancel, nullptr);
        cancel->triggerClick();
        ASSERT_TRUE(PumpUntil([this] { return FindSavePrompt() == nullptr; }));
        EXPECT_EQ(_application->GetWindows().Count(), 1u);

        Editor().Undo();
        ASSERT_TRUE(PumpUntil([this] { return !Window().GetDocument().hasChangedSinceSaved(); }));
    }
    RequestWindowClose(NativeWindow(Window()));
    EXPECT_TRUE(PumpUntil([this] { return _application->GetWindows().Count() == 0; }));
    EXPECT_EQ(FindSavePrompt(), nullptr);
}

// A JACK server on the dummy driver under the name the program looks for, as the end-to-end
// test runs one; it ends with the test program, however that ends.
class JackServer {
public:
    ~JackServer() { Stop(); }

    bool Start()
    {
        const std::string name = std::getenv("JACK_DEFAULT_SERVER");
        _pid = fork();
        if (_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("jackd", "jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        return _pid > 0 && RunWhilePumping("jack_wait -s '" + name + "' -w -t 20 >/dev/null") == 0;
    }
    // As its user stops it: its clients are told it shuts down.
    void Stop()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
            _pid = 0;
        }
    }

private:
    pid_t _pid = 0;
};

class JackProgramTest : public ProgramTest {
protected:
    void BeforeStart() override
    {
        // The device named in the settings, as a user's choice leaves it.
        juce::File(std::getenv("XDG_CONFIG_HOME"))
            .getChildFile("Ondrel/Ondrel.settings")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"audioDeviceState\">\n"
                             "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\""
                             " audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\""
                             " audioDeviceBufferSize=\"256\"/>\n"
                             "  </VALUE>\n  <VALUE name=\"showWelcomeWindow\" val=\"0\"/>\n</PROPERTIES>\n");
        ASSERT_TRUE(_jack.Start());
    }

    JackServer _jack;
};

// The JACK server stops under the running program: the window says there is no device, as
// at a start without one, and the audio settings show none, whether they were open at the
// time or opened later; once the server is back, choosing its device again there plays the
// patch again, at its pitch and level.
TEST_F(JackProgramTest, AStoppedServerShowsNoDeviceAndChoosingItAgainPlays)
{
    Watchdog watchdog(300);
    auto* canvas = FindChild<OndrelEditorComponent>(Window().GetContent());
    ASSERT_NE(canvas, nullptr);
    juce::Label* load = FindChild<juce::Label>(*canvas);
    ASSERT_NE(load, nullptr);
    const auto playing = [&] { return PumpUntil([&] { return load->getText().startsWith("CPU: "); }); };
    ASSERT_TRUE(playing()) << load->getText();
    juce::MemoryBlock sine;
    ASSERT_TRUE(juce::File(ONDREL_EXAMPLES_DIR).getChildFile("Expression Sine.ondrel").loadFileAsData(sine));
    ASSERT_TRUE(Editor().Load(static_cast<const char*>(sine.getData()), sine.getSize()));
    const juce::File recording = juce::File(std::getenv("XDG_CONFIG_HOME")).getSiblingFile("played.wav");

    for (const bool openBeforeTheStop : {true, false}) {
        SCOPED_TRACE(openBeforeTheStop ? "settings open before the stop" : "settings opened after the restart");
        juce::DialogWindow* dialog = nullptr;
        const auto openSettings = [&] {
            Choose({"Edit", "Audio Settings"});
            return PumpUntil([&] { return (dialog = FindWindow<juce::DialogWindow>("Audio Settings")) != nullptr; });
        };
        const auto showing = [&](const juce::String& text) {
            return FindInTree(*dialog, [&](juce::Component& component) {
                auto* box = dynamic_cast<juce::ComboBox*>(&component);
                return box && box->isShowing() && box->getText() == text;
            });
        };
        const auto outputDevice = [&] {
            auto* label = dynamic_cast<juce::Label*>(FindInTree(*dialog, [](juce::Component& component) {
                auto* label = dynamic_cast<juce::Label*>(&component);
                return label && label->getText() == "Output:";
            }));
            return label ? dynamic_cast<juce::ComboBox*>(label->getAttachedComponent()) : nullptr;
        };
        if (openBeforeTheStop) {
            ASSERT_TRUE(openSettings());
        }

        _jack.Stop();
        EXPECT_TRUE(PumpUntil([&] { return load->getText() == "No audio device"; })) << load->getText();
        ASSERT_TRUE(_jack.Start());
        if (!openBeforeTheStop) {
            ASSERT_TRUE(openSettings());
        }
        EXPECT_TRUE(PumpUntil([&] { return outputDevice() && outputDevice()->getSelectedId() < 0; }));
        EXPECT_EQ(showing("0 Hz"), nullptr);

        ASSERT_NE(outputDevice(), nullptr);
        ChooseThrough(*outputDevice(), {"system"});
        EXPECT_TRUE(playing()) << load->getText();
        EXPECT_TRUE(PumpUntil([&] { return showing("48000 Hz") != nullptr; }));
        EXPECT_EQ(RunWhilePumping(std::string(ONDREL_RECORD_JACK_OUTPUT) + " '" +
                                  recording.getFullPathName().toStdString() + "' 3 0.1768 440"),
                  0);
        dialog->userTriedToCloseWindow();
        ASSERT_TRUE(PumpUntil([] { return FindWindow<juce::DialogWindow>("Audio Settings") == nullptr; }));
    }
}

} // namespace

int main(int argc, char** argv)
{
    InternCloseRequestAtoms();
    return RunGuiTests(argc, argv);
}
