// The plug-in's window inside our host's X window: opened and closed over and over,
// closed over an open dialog, menu or alert with the host's window destroyed at once,
// closed beside another instance's window that keeps its dialog or menu open,
// closed with the plug-in, resized with its corner grip, busy while the host calls
// the state functions and processes on other threads, and editing the patch that a
// refused state must leave alone.

#include "../StandInFileDialog.h"
#include "../Watchdog.h"
#include "TestHost.h"
#include "../DesktopDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Text(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Lets the plug-in's message loop and the host's X connection run for a while.
void Idle(PluginInstance& plugin, HostWindow& window, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        plugin.Idle();
        window.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The threads of this process: the plug-in's render thread among them while a window is open.
int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// HOME set to a fresh folder while this lives: the home of an account with no Documents
// folder, where the file dialogs start.
class TemporaryHome {
public:
    explicit TemporaryHome(const std::string& name)
        : _folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        const char* old = std::getenv("HOME");
        _old = old ? old : "";
        std::filesystem::create_directories(_folder);
        setenv("HOME", _folder.c_str(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", _old.c_str(), 1);
        std::filesystem::remove_all(_folder);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& Folder() const { return _folder; }

private:
    std::filesystem::path _folder;
    std::string _old;
};

const std::string document = R"({"patch": {"nodes": [
    {"type": "Phasor", "id": "0b6c4b52-3c1e-4c8e-9d4e-1a2b3c4d5e6f", "x": 10, "y": 20},
    {"type": "Sin", "id": "5d2e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e", "x": 200, "y": 20}]}})";

class HostEditor : public testing::Test {
protected:
    void SetUp() override
    {
        library = std::make_unique<PluginLibrary>(ONDREL_PLUGIN_PATH);
        ASSERT_TRUE(library->IsLoaded());
        window = std::make_unique<HostWindow>(1024, 768);
        ASSERT_TRUE(window->IsOpen());
    }
    void TearDown() override
    {
        window.reset();
        library.reset();
    }

    // Opens the plug-in's window at the size it asks for, and waits until it is on the
    // screen and drawn, where a click reaches it.
    void OpenWindow(PluginInstance& plugin)
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditorIn(plugin, *window));
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->LitPixels() > 0; })) << "nothing drawn";
    }
    // The instance's editor in the host's window, as a host opens it: its size asked first.
    static void OpenEditorIn(PluginInstance& instance, HostWindow& host)
    {
        int width = 0, height = 0;
        ASSERT_TRUE(instance.EditorRect(width, height));
        ASSERT_TRUE(instance.OpenEditor(host.Window()));
    }
    // Idles until the condition holds, asked after each idle call, for a minute at most (a
    // desktop dialog's first window can take many seconds on a busy machine); whether it
    // came to hold.
    bool IdleUntil(PluginInstance& plugin, const std::function<bool()>& condition)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            if (condition())
                return true;
            Idle(plugin, *window, 5);
        }
        return condition();
    }
    // Hands the plug-in everything the X server sent it so far, and what that sets off on its
    // message thread: after a round trip the events wait on the plug-in's connections, and
    // an idle call runs its message loop until nothing is pending.
    void TakeWhatArrived(PluginInstance& plugin)
    {
        window->Sync();
        plugin.Idle();
        window->Pump();
    }
    // Once the window of that title holds the X keyboard focus, and the plug-in has taken
    // the focus change (its text field, if it has one, then has the keys); whether it came.
    bool DialogTakesKeys(PluginInstance& plugin, const std::string& title)
    {
        if (!IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(title); }))
            return false;
        TakeWhatArrived(plugin);
        return true;
    }
    // Real X input through xdotool while the plug-in's message loop and the host run; the
    // plug-in has taken all of it on return. Keys to one window need no pause between them:
    // the server keeps their order.
    void SendInput(PluginInstance& plugin, const std::string& xdotool)
    {
        std::atomic<bool> finished{false};
        std::thread input([&] {
            EXPECT_EQ(std::system(("xdotool " + xdotool).c_str()), 0);
            finished = true;
        });
        while (!finished)
            Idle(plugin, *window, 5);
        input.join();
        TakeWhatArrived(plugin);
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostWindow> window;
};

} // namespace

TEST_F(HostEditor, OpensClosesAndReopensKeepingTheDocumentAndItsHistory)
{
    Watchdog watchdog(240);
    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    const std::string before = Text(plugin.GetState());
    for (int round = 0; round < 10; ++round) {
        int width = 0, height = 0;
        ASSERT_TRUE(plugin.EditorRect(width, height)) << round;
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        ASSERT_TRUE(plugin.OpenEditor(window->Window())) << round;
        Idle(plugin, *window, 60);
        plugin.CloseEditor();
        Idle(plugin, *window, 10);
        EXPECT_EQ(Text(plugin.GetState()), before) << round;
    }
}

TEST_F(HostEditor, ClosingThePluginWithItsWindowOpenIsClean)
{
    // Twenty windows, each with its OpenGL context: 210 s with twice as many busy processes
    // as cores.
    Watchdog watchdog(480);
    for (int round = 0; round < 20; ++round) {
        PluginInstance plugin(*library);
        plugin.Prepare(48000, 256);
        int width = 0, height = 0;
        ASSERT_TRUE(plugin.EditorRect(width, height));
        ASSERT_TRUE(plugin.OpenEditor(window->Window()));
        Idle(plugin, *window, 30);
        plugin.Process(256);
        // The instance goes with its window open, as hosts do when a track is deleted.
    }
}

// One instance's window opened and closed at once, over and over, as a host does when a user
// clicks through its tracks, while a second instance's window stays open and draws: every
// window of the process renders on one shared OpenGL thread. The host lives on, the second
// window keeps its patch, and no X request reaches a window already gone.
TEST_F(HostEditor, AWindowClosedAsItOpensBesideAnotherInstancesLeavesThatOneWorking)
{
    Watchdog watchdog(300);
    constexpr int rounds = 50;
    const int errors = HostWindow::WindowErrorCount;
    PluginInstance drawing(*library);
    drawing.SetState(document.data(), intptr_t(document.size()));
    ASSERT_NO_FATAL_FAILURE(OpenWindow(drawing));
    PluginInstance plugin(*library);
    HostWindow otherWindow(1024, 768, 0, 768);
    ASSERT_TRUE(otherWindow.IsOpen());
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(OpenEditorIn(plugin, otherWindow));
        plugin.CloseEditor();
        TakeWhatArrived(drawing);
    }
    EXPECT_EQ(otherWindow.ChildCount(), 0);
    EXPECT_GT(window->LitPixels(), 0);
    EXPECT_EQ(NodeCount(drawing.GetState()), 2u);
    drawing.CloseEditor();
    EXPECT_EQ(HostWindow::WindowErrorCount - errors, 0);
}

TEST_F(HostEditor, TheCornerGripStopsAtTheMinimumAndTheHostHearsTheSize)
{
    Watchdog watchdog(120);
    PluginInstance plugin(*library);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));

    // Drag the grip (the last 16 pixels of each side) far up and left.
    SendInput(plugin, "mousemove 1016 760 mousedown 1 mousemove 600 500 mousemove 40 30 mouseup 1");

    int width = 0, height = 0;
    EXPECT_TRUE(IdleUntil(plugin, [&] {
        return plugin.RequestedWidth() == 320 && plugin.RequestedHeight() == 240 &&
               window->ChildSize(width, height) && width == 320 && height == 240;
    })) << "asked for " << plugin.RequestedWidth() << "x" << plugin.RequestedHeight() << ", window " << width << "x"
        << height;
    plugin.CloseEditor();
}

TEST_F(HostEditor, StateCallsOnOneThreadWhileAnotherProcessesAndTheWindowRenders)
{
    Watchdog watchdog(120);
    PluginInstance plugin(*library);
    plugin.Prepare(48000, 256);
    int width = 0, height = 0;
    ASSERT_TRUE(plugin.EditorRect(width, height));
    ASSERT_TRUE(plugin.OpenEditor(window->Window()));

    std::atomic<bool> stop{false};
    std::atomic<int> states{0}, blocks{0}, finished{0};
    std::thread stateThread([&] {
        while (!stop) {
            plugin.SetState(document.data(), intptr_t(document.size()));
            if (plugin.GetState().empty())
                ADD_FAILURE() << "an empty state";
            ++states;
        }
        ++finished;
    });
    std::thread audioThread([&] {
        while (!stop) {
            plugin.Process(256);
            ++blocks;
        }
        ++finished;
    });
    // Both threads well under way while the window renders.
    IdleUntil(plugin, [&] { return states >= 20 && blocks >= 200; });
    stop = true;
    // The state calls wait for the message thread, which the host's idle calls drive
    // while the window is open: keep idling until both threads are done.
    while (finished < 2)
        Idle(plugin, *window, 10);
    stateThread.join();
    audioThread.join();
    EXPECT_GT(states.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    plugin.CloseEditor();
}

TEST_F(HostEditor, ARefusedStateLeavesThePatchMadeInTheWindow)
{
    Watchdog watchdog(120);
    PluginInstance plugin(*library);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));

    // Over the first, untouched document a refused state comes back as it came.
    const std::string refused = document.substr(0, document.size() / 2);
    plugin.SetState(refused.data(), intptr_t(refused.size()));
    EXPECT_EQ(Text(plugin.GetState()), refused);

    // A node made with the create-node menu: a right click on the canvas, then the
    // menu's first category and its first item by keys, each once its menu shows.
    const int shown = window->ShownTopLevelWindows();
    SendInput(plugin, "mousemove 600 400 click 3");
    ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
    SendInput(plugin, "key Down key Right");
    ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown + 1; })) << "no submenu";
    SendInput(plugin, "key Return");
    std::vector<char> made;
    IdleUntil(plugin, [&] { return NodeCount(made = plugin.GetState()) == 1; });
    ASSERT_EQ(NodeCount(made), 1u) << Text(made);

    plugin.SetState(refused.data(), intptr_t(refused.size()));
    EXPECT_EQ(Text(plugin.GetState()), Text(made));
    plugin.CloseEditor();
}

// Export Patch... from the menu button, with a name typed through the X server and no
// click. A name typed without an extension is saved with ".ondrel", the name Import Patch...
// lists, as the program's Save does; when a file of the name written exists, the overwrite
// prompt asks once, first, and Cancel leaves the file as it was. A file of the name as typed
// is neither asked about nor touched.
TEST_F(HostEditor, ExportAddsThePatchExtensionAndAsksBeforeReplacingThatFile)
{
    Watchdog watchdog(300);
    const TemporaryHome temporaryHome("ondrel-export-home");
    const std::filesystem::path& home = temporaryHome.Folder();
    const std::filesystem::path file = home / "my patch.ondrel", typedFile = home / "my patch";
    const std::string other = "another patch's bytes", typedBytes = "a file of the typed name";
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
    const std::string chooser = "Please select a location...", prompt = "File already exists";
    struct Case {
        const char* name;
        const char* typed;
        bool fileExists;      // "my patch.ondrel"
        bool typedFileExists; // "my patch"
        const char* promptKey; // the answer to the overwrite prompt, or null for no prompt
        bool written;
    };
    const Case cases[] = {
        {"a new name", "my patch", false, false, nullptr, true},
        {"the name of a file, Cancel", "my patch", true, false, "Escape", false},
        {"the name of a file, Overwrite", "my patch", true, false, "Return", true},
        {"a file of the name as typed only", "my patch", false, true, nullptr, true},
        {"files of both names, Cancel", "my patch", true, true, "Escape", false},
        {"files of both names, Overwrite", "my patch", true, true, "Return", true},
        {"the name of a file with its extension, Overwrite", "my patch.ondrel", true, true, "Return", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        std::filesystem::remove(typedFile);
        if (c.fileExists)
            std::ofstream(file, std::ios::binary) << other;
        if (c.typedFileExists)
            std::ofstream(typedFile, std::ios::binary) << typedBytes;
        // The menu button's menu, then its second item, each once the last step shows.
        const int shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 42 42 click 1");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
        SendInput(plugin, "key Down key Down key Return");
        // The name field takes the focus once the dialog's window has it.
        ASSERT_TRUE(DialogTakesKeys(plugin, chooser)) << "no dialog";
        SendInput(plugin, std::string("type --delay 40 '") + c.typed + "'");
        SendInput(plugin, "key Return");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return !window->ShowsWindowTitled(chooser); })) << "the dialog stayed";
        if (c.promptKey) {
            ASSERT_TRUE(DialogTakesKeys(plugin, prompt)) << "no prompt";
            SendInput(plugin, std::string("key ") + c.promptKey);
            ASSERT_TRUE(IdleUntil(plugin, [&] { return !window->ShowsWindowTitled(prompt); }));
        }
        if (c.written) {
            EXPECT_TRUE(IdleUntil(plugin, [&] { return NodeCount(read(file)) == 2; })) << Text(read(file));
        } else {
            TakeWhatArrived(plugin);
            EXPECT_EQ(Text(read(file)), other);
        }
        // No other prompt came, and the export is over.
        EXPECT_FALSE(window->ShowsWindowTitled(prompt));
        EXPECT_FALSE(window->ShowsWindowTitled(chooser));
        if (c.typedFileExists)
            EXPECT_EQ(Text(read(typedFile)), typedBytes);
        else
            EXPECT_FALSE(std::filesystem::exists(typedFile));
    }
    plugin.CloseEditor();
}

// The desktop's file dialog (zenity on PATH) for Export and Import, each from the menu
// button: both start in a folder named in full with the name field empty (Export's not
// with the folder's own name), and the host's working folder stays; what the dialog
// starts holds none of the host's descriptors but the standard ones. Closing the window
// over Export's dialog kills and reaps it at once, with what it started; Import's answer
// of a file loads it.
TEST_F(HostEditor, TheDesktopsFileDialogStartsWithAnEmptyNameAndEndsWithTheWindow)
{
    Watchdog watchdog(120);
    const StandInFileDialog dialog;
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    const auto choose = [&](const char* keys, int starts) {
        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        const int shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 42 42 click 1");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
        SendInput(plugin, keys);
        ASSERT_TRUE(IdleUntil(plugin, [&] { return dialog.Starts() == starts; })) << "no dialog";
        EXPECT_EQ(dialog.Folder(), workingFolder.string());
        for (const auto& [descriptor, what] : dialog.HelperDescriptors())
            if (descriptor > 2)
                ADD_FAILURE() << "descriptor " << descriptor << " kept: " << what;
    };
    // The folder in full, ending in "/": the name field starts empty.
    const auto startsEmptyIn = [](const std::string& arguments, const std::string& start) {
        const std::string folder = arguments.substr(std::min(arguments.size(), start.size()));
        return arguments.compare(0, start.size(), start) == 0 && folder.size() > 1 && folder.front() == '/' &&
               folder.back() == '/';
    };

    ASSERT_NO_FATAL_FAILURE(choose("key Down key Down key Return", 1));
    EXPECT_TRUE(startsEmptyIn(dialog.Arguments(),
                              "--file-selection|--title=Please select a location...|--save|--file-filter=*.ondrel|"
                              "--filename="))
        << dialog.Arguments();
    const pid_t pid = dialog.Pid(), helper = dialog.HelperPid();
    plugin.CloseEditor();
    EXPECT_TRUE(StandInFileDialog::Gone(pid));
    EXPECT_TRUE(IdleUntil(plugin, [&] { return StandInFileDialog::Ended(helper); }));

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("ondrel-imported-" + std::to_string(getpid()) + ".ondrel");
    std::ofstream(file) << R"({"patch": {"nodes": [{"type": "Sin", "id": "5d2e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e"}]}})";
    ASSERT_NO_FATAL_FAILURE(choose("key Down key Return", 2));
    EXPECT_TRUE(startsEmptyIn(dialog.Arguments(),
                              "--file-selection|--title=Please select a patch to import...|--file-filter=*.ondrel|"
                              "--filename="))
        << dialog.Arguments();
    dialog.Answer(file.string() + "\n");
    std::vector<char> state;
    EXPECT_TRUE(IdleUntil(plugin, [&] { return NodeCount(state = plugin.GetState()) == 1; })) << Text(state);
    EXPECT_EQ(std::filesystem::current_path(), workingFolder);
    plugin.CloseEditor();
    std::filesystem::remove(file);
}

TEST_F(HostEditor, ClosingTheWindowOverAnOpenDialogOrMenuLeavesNothingBehind)
{
    Watchdog watchdog(480);
    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    // The first opening starts threads that stay with the loaded plug-in.
    ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
    plugin.CloseEditor();
    TakeWhatArrived(plugin);

    // A file that is no patch: Export to its name without the extension asks before
    // replacing it, and Insert Patch... of it says why it failed.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ondrel-close-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string file = (folder / "p").string();
    std::ofstream(file + ".ondrel") << "no patch";

    // What the user left open and how it was opened: each step once the last one shows
    // (one more window on the screen, a menu, or the window of the given title with the
    // focus). The document shows the Phasor's "sync" input at (531, 334), its body right
    // of it, and nothing at (600, 400). A path typed in a file dialog's name field takes
    // a Return to go to its folder and another to take the file.
    struct Step {
        std::string input;
        const char* shows;
    };
    struct LeftOpen {
        const char* name;
        std::vector<Step> steps;
    };
    const Step menuButton = {"mousemove 42 42 click 1", nullptr};
    const LeftOpen cases[] = {
        {"nothing", {}},
        {"the text-entry dialog", {{"mousemove 531 334 click --repeat 2 --delay 40 1", "Set to Expression"}}},
        // The dialog is centred on the screen, its text field in the middle.
        {"the text field's menu in the text-entry dialog",
         {{"mousemove 531 334 click --repeat 2 --delay 40 1", "Set to Expression"},
          {"mousemove 640 512 click 3", nullptr}}},
        {"a node's menu", {{"mousemove 600 334 click 3", nullptr}}},
        {"the create-node menu", {{"mousemove 600 400 click 3", nullptr}}},
        {"the menu button's menu", {menuButton}},
        {"a file chooser", {menuButton, {"key Down key Return", "Please select a patch to import..."}}},
        {"Export's prompt before replacing the file it adds the extension to",
         {menuButton,
          {"key Down key Down key Return", "Please select a location..."},
          {"type --delay 40 '" + file + "'", "Please select a location..."},
          {"key Return key Return", "File already exists"}}},
        {"Insert's alert that the file is no patch",
         {menuButton,
          {"key Down key Down key Down key Return",
           "Please select the patch to insert..."},
          {"type --delay 40 '" + file + ".ondrel'", "Please select the patch to insert..."},
          {"key Return key Return", "Couldn't load file"}}},
    };
    for (const LeftOpen& open : cases) {
        SCOPED_TRACE(open.name);
        const int threads = ThreadCount();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        const int shown = window->ShownTopLevelWindows();
        for (const Step& step : open.steps) {
            const int before = window->ShownTopLevelWindows();
            SendInput(plugin, step.input);
            ASSERT_TRUE(step.shows ? DialogTakesKeys(plugin, step.shows)
                                   : IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > before; }))
                << step.input;
        }

        const int errors = HostWindow::WindowErrorCount;
        plugin.CloseEditor();
        // Nothing is left: no window under the host's or on the screen, no render thread.
        EXPECT_EQ(window->ChildCount(), 0);
        EXPECT_EQ(window->ShownTopLevelWindows(), shown);
        EXPECT_EQ(ThreadCount(), threads);
        // As hosts do, the window goes as soon as the editor has closed, with no idle call.
        window.reset();
        window = std::make_unique<HostWindow>(1024, 768);
        ASSERT_TRUE(window->IsOpen());

        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        EXPECT_TRUE(IdleUntil(plugin, [&] { return window->LitPixels() > 0; })) << "nothing drawn";
        plugin.CloseEditor();
        TakeWhatArrived(plugin);
        // As many as with nothing open: none.
        EXPECT_EQ(HostWindow::WindowErrorCount - errors, 0);
    }
    std::filesystem::remove_all(folder);
}

// Escape in the name field of Import's or Export's file dialog, a path typed there that
// its action button would take, closes the dialog as its Cancel does: the window goes from
// the screen, and nothing is imported or exported. Return, by contrast, imports the file.
TEST_F(HostEditor, EscapeInImportOrExportsNameFieldCancelsIt)
{
    Watchdog watchdog(240);
    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ondrel-esc-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // A patch of one node that Import would load in place of the two shown.
    const std::filesystem::path other = folder / "p.ondrel";
    {
        std::ofstream(other) << R"({"patch": {"nodes": [
            {"type": "Noise", "id": "7e1f0a2b-4c3d-4e5f-8a6b-9c0d1e2f3a4b", "x": 0, "y": 0}]}})";
    }
    const auto filesIn = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const std::vector<std::string> filesBefore = filesIn();

    struct Case {
        const char* name;
        // The menu button's menu item, by keys once the menu shows.
        std::string item;
        const char* title;
        std::filesystem::path typed;
        // Pressed after the typing: a path in the field takes a Return to go to its
        // folder and another to take the file.
        std::string keys;
        bool imports;
    };
    const Case cases[] = {
        {"Import, Escape", "key Down key Return", "Please select a patch to import...", other, "key Escape",
         false},
        {"Export, Escape", "key Down key Down key Return", "Please select a location...",
         folder / "e.ondrel", "key Escape", false},
        {"Import, Return", "key Down key Return", "Please select a patch to import...", other,
         "key Return key Return", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        const std::vector<char> before = plugin.GetState();
        const int shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 42 42 click 1");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
        SendInput(plugin, c.item);
        ASSERT_TRUE(DialogTakesKeys(plugin, c.title)) << "no dialog";
        // Typed with no click on the dialog, into the name field that has the focus.
        const std::string typed = c.typed.string();
        SendInput(plugin, "type --delay 60 '" + typed + "'");
        SendInput(plugin, c.keys);
        EXPECT_TRUE(IdleUntil(plugin, [&] { return !window->ShowsWindowTitled(c.title); }))
            << "the dialog is still on the screen";
        if (c.imports) {
            EXPECT_TRUE(IdleUntil(plugin, [&] { return NodeCount(plugin.GetState()) == 1; }))
                << Text(plugin.GetState());
        } else {
            EXPECT_EQ(Text(plugin.GetState()), Text(before));
        }
        EXPECT_EQ(filesIn(), filesBefore);
        plugin.CloseEditor();
        TakeWhatArrived(plugin);
    }
    std::filesystem::remove_all(folder);
}

// Import's and Export's dialogs through zenity, first on PATH as on a GNOME desktop: each
// starts in the folder with its name field empty, never holding the folder's own name (the
// login name in a home folder), stays in front of the host's window with the keyboard
// focus, and closing the plug-in's window over it ends it and leaves no process behind in
// the host, not even an unreaped one.
TEST_F(HostEditor, ZenitysDialogsStartWithAnEmptyNameAndEndWithTheWindow)
{
    Watchdog watchdog(300);
    const ZenityOnPath zenity;
    const TemporaryHome home("ondrel-zenity-home");
    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    struct Case {
        const char* name;
        // The menu button's menu item, by keys once the menu shows.
        const char* item;
        const char* title;
    };
    const Case cases[] = {
        {"Import", "key Down key Return", "Please select a patch to import..."},
        {"Export", "key Down key Down key Return", "Please select a location..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        const int shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 42 42 click 1");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
        SendInput(plugin, c.item);
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShowsWindowTitled(c.title); })) << "no dialog";
        const std::vector<ZenityChild> children = ZenityChildren();
        ASSERT_EQ(children.size(), 1u);
        const std::string start = FilenameArgument(children.front());
        EXPECT_EQ(start.substr(start.rfind('/') + 1), "") << start;
        EXPECT_TRUE(IdleUntil(plugin, [&] { return window->OwnerOfWindowTitled(c.title) == window->Window(); }))
            << "not in front of the host's window";
        EXPECT_TRUE(IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(c.title); })) << "no keyboard focus";

        plugin.CloseEditor();
        EXPECT_TRUE(IdleUntil(plugin, [] { return ZenityChildren().empty(); }))
            << ZenityChildren().size() << " zenity processes left";
        EXPECT_FALSE(window->ShowsWindowTitled(c.title));
        // What a failure left goes before the next case.
        for (const ZenityChild& child : ZenityChildren()) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, nullptr, 0);
        }
        TakeWhatArrived(plugin);
    }
}

// A thread of the host raising X errors on a connection of its own all the while the
// plug-in looks for zenity's Import dialog, brings it forward and ends it: the host's X
// error handler hears of every one of them.
TEST_F(HostEditor, TheHostsHandlerHearsItsOwnXErrorsWhileTheDesktopsDialogIsLookedFor)
{
    Watchdog watchdog(120);
    const ZenityOnPath zenity;
    const TemporaryHome home("ondrel-zenity-errors");
    PluginInstance plugin(*library);
    plugin.SetState(document.data(), intptr_t(document.size()));
    const char* title = "Please select a patch to import...";
    ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
    const int shown = window->ShownTopLevelWindows();
    SendInput(plugin, "mousemove 42 42 click 1");
    ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";

    HostXErrors errors;
    SendInput(plugin, "key Down key Return");
    ASSERT_TRUE(IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(title); })) << "no dialog in front";
    plugin.CloseEditor();
    EXPECT_TRUE(IdleUntil(plugin, [] { return ZenityChildren().empty(); }));
    errors.Stop();
    EXPECT_GT(errors.Raised(), 0);
    EXPECT_EQ(HostXErrors::Heard(), errors.Raised()) << "errors of the host's went elsewhere";
}

TEST_F(HostEditor, ClosingAnotherInstancesWindowLeavesTheDialogOrMenuOpenHereTakingKeys)
{
    Watchdog watchdog(300);
    // A patch for the file chooser to import, in a folder of its own.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ondrel-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder / "one.ondrel");
        file << R"({"patch": {"nodes": [{"type": "Sin", "id": "7e1f0a2b-4c3d-4e5f-8a9b-0c1d2e3f4a5b"}]}})";
    }

    // What the user opens in the first instance, each step once the windows above
    // `shown` reach the given number, and the title of the window it shows, if it is no
    // menu; the keys typed into it before the second instance's window closes and after,
    // and what they do to the patch.
    struct KeptOpen {
        const char* name;
        std::vector<std::pair<std::string, int>> input;
        const char* title;
        std::vector<std::string> typedBefore, typedAfter;
        std::function<bool(const std::vector<char>&)> done;
    };
    const KeptOpen cases[] = {
        // A click on the canvas first: the second window, opened last, has the focus, and a
        // double click as the first click into this one opens nothing.
        {"the text-entry dialog",
         {{"mousemove 600 400 click 1", 0}, {"mousemove 531 334 click --repeat 2 --delay 40 1", 1}},
         "Set to Expression",
         {"type 'x*'"},
         {"type 7", "key Return"},
         [](const std::vector<char>& state) { return Text(state).find("x*7") != std::string::npos; }},
        {"the create-node menu",
         {{"mousemove 600 400 click 3", 1}, {"key Down key Right", 2}},
         nullptr,
         {},
         {"key Return"},
         [](const std::vector<char>& state) { return NodeCount(state) == 3; }},
        {"a file chooser",
         {{"mousemove 42 42 click 1", 1}, {"key Down key Return", 1}},
         "Please select a patch to import...",
         {"type '" + folder.string() + "/'"},
         {"type one.ondrel", "key Return", "key Return"},
         [](const std::vector<char>& state) { return NodeCount(state) == 1; }},
    };
    for (const KeptOpen& open : cases) {
        SCOPED_TRACE(open.name);
        const int errors = HostWindow::WindowErrorCount;
        PluginInstance plugin(*library);
        plugin.SetState(document.data(), intptr_t(document.size()));
        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        // The second instance's window below the first's, clear of the first one's dialogs.
        PluginInstance other(*library);
        auto otherWindow = std::make_unique<HostWindow>(1024, 768, 0, 768);
        ASSERT_TRUE(otherWindow->IsOpen());
        ASSERT_NO_FATAL_FAILURE(OpenEditorIn(other, *otherWindow));
        // Partly off the screen, where its pixels cannot be read: its window there, and what
        // that set off taken.
        ASSERT_TRUE(IdleUntil(plugin, [&] { return otherWindow->ChildCount() > 0; })) << "no second window";
        TakeWhatArrived(plugin);

        const int shown = window->ShownTopLevelWindows();
        for (const auto& [step, windows] : open.input) {
            SendInput(plugin, step);
            ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() >= shown + windows; })) << step;
        }
        // Typed once the window shown has the keyboard focus, as a user would.
        if (open.title) {
            ASSERT_TRUE(DialogTakesKeys(plugin, open.title));
        }
        for (const std::string& keys : open.typedBefore)
            SendInput(plugin, keys);
        const int openWindows = window->ShownTopLevelWindows();

        // The host closes the second window and destroys it at once.
        other.CloseEditor();
        EXPECT_EQ(otherWindow->ChildCount(), 0);
        otherWindow.reset();
        TakeWhatArrived(plugin);
        // The only window gone is the second host's own.
        EXPECT_EQ(window->ShownTopLevelWindows(), openWindows - 1);
        if (open.title) {
            EXPECT_TRUE(window->ShowsWindowTitled(open.title));
        }

        for (const std::string& keys : open.typedAfter)
            SendInput(plugin, keys);
        std::vector<char> state;
        EXPECT_TRUE(IdleUntil(plugin, [&] { return open.done(state = plugin.GetState()); })) << Text(state);
        plugin.CloseEditor();
        TakeWhatArrived(plugin);
        EXPECT_EQ(HostWindow::WindowErrorCount - errors, 0);
    }
    std::filesystem::remove_all(folder);
}

// Each instance's dialog blocks only its own window. While the first instance's Import
// dialog is up (JUCE's, or zenity's), a click in the second instance's window does what a
// click does there (opens its create-node menu), and the keys typed after it reach that
// window (its menu, then Ctrl+Z undoes the node it made there), not the dialog nor the
// first instance's patch. The dialog stays up, unanswered. The second instance then opens
// its Export dialog: a click in either window brings that window's own dialog forward with
// the keys, and the first one still answers under the second one's.
TEST_F(HostEditor, AClickInAnotherInstancesWindowTakesTheKeysThereLeavingTheDialogHereOpen)
{
    Watchdog watchdog(300);
    const TemporaryHome home("ondrel-two-dialogs");
    const std::filesystem::path file = home.Folder() / "one.ondrel";
    std::ofstream(file) << R"({"patch": {"nodes": [{"type": "Sin", "id": "7e1f0a2b-4c3d-4e5f-8a9b-0c1d2e3f4a5b"}]}})";
    const char* title = "Please select a patch to import...";
    const char* exportTitle = "Please select a location...";
    for (const bool zenity : {false, true}) {
        SCOPED_TRACE(zenity ? "zenity's dialog" : "JUCE's dialog");
        std::optional<ZenityOnPath> zenityOnPath;
        if (zenity)
            zenityOnPath.emplace();
        // The windows partly off the 1280 x 1024 screen, where neither dialog covers them:
        // the first one's top 194 rows at the bottom of the screen, the second one's left
        // 180 columns at its right. JUCE's dialog is in the middle of the screen, zenity's
        // at its top left, 1096 x 822.
        window = std::make_unique<HostWindow>(1024, 768, 0, 830);
        ASSERT_TRUE(window->IsOpen());
        PluginInstance plugin(*library);
        plugin.SetState(document.data(), intptr_t(document.size()));
        ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));
        PluginInstance other(*library);
        other.SetState(document.data(), intptr_t(document.size()));
        auto otherWindow = std::make_unique<HostWindow>(1024, 768, 1100, 0);
        ASSERT_TRUE(otherWindow->IsOpen());
        ASSERT_NO_FATAL_FAILURE(OpenEditorIn(other, *otherWindow));
        ASSERT_TRUE(IdleUntil(plugin, [&] { return otherWindow->LitPixels() > 0; })) << "nothing drawn";

        int shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 42 872 click 1");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
        SendInput(plugin, "key Down key Return");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(title); })) << "no dialog";

        // A right click on the second window's empty canvas, the create-node menu's first
        // node by keys, then Ctrl+Z once that window has the keys.
        shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 1150 500 click 3");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; }))
            << "the click was not the second window's";
        SendInput(plugin, "key Down key Right");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown + 1; })) << "no submenu";
        SendInput(plugin, "key Return");
        std::vector<char> state;
        ASSERT_TRUE(IdleUntil(plugin, [&] { return NodeCount(state = other.GetState()) == 3; })) << Text(state);
        ASSERT_TRUE(IdleUntil(plugin, [&] { return otherWindow->HasFocus(); })) << "the keys went elsewhere";
        SendInput(plugin, "key ctrl+z");
        EXPECT_TRUE(IdleUntil(plugin, [&] { return NodeCount(state = other.GetState()) == 2; })) << Text(state);
        EXPECT_TRUE(otherWindow->HasFocus());
        EXPECT_TRUE(window->ShowsWindowTitled(title));
        EXPECT_EQ(NodeCount(plugin.GetState()), 2u);

        // The second window's Export dialog over the first one's dialog: a click in the
        // first window brings the first one's forward, one in the second window the second's.
        shown = window->ShownTopLevelWindows();
        SendInput(plugin, "mousemove 1142 42 click 1");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
        SendInput(plugin, "key Down key Down key Return");
        ASSERT_TRUE(IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(exportTitle); }));
        SendInput(plugin, "mousemove 600 950 click 1");
        EXPECT_TRUE(IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(title); }))
            << "the dialog did not come forward";
        SendInput(plugin, "mousemove 1150 500 click 1");
        EXPECT_TRUE(IdleUntil(plugin, [&] { return window->FocusIsInWindowTitled(exportTitle); }))
            << "the second window's dialog did not come forward";
        SendInput(plugin, "mousemove 600 950 click 1");
        EXPECT_TRUE(DialogTakesKeys(plugin, title)) << "the dialog did not come forward again";
        EXPECT_TRUE(window->ShowsWindowTitled(exportTitle));
        if (!zenity) {
            // A path typed in the name field takes a Return to go to its folder and another
            // to take the file.
            SendInput(plugin, "type --delay 40 '" + file.string() + "'");
            SendInput(plugin, "key Return key Return");
            EXPECT_TRUE(IdleUntil(plugin, [&] { return NodeCount(state = plugin.GetState()) == 1; })) << Text(state);
            EXPECT_EQ(NodeCount(other.GetState()), 2u);
        }

        other.CloseEditor();
        otherWindow.reset();
        plugin.CloseEditor();
        EXPECT_TRUE(IdleUntil(plugin, [] { return ZenityChildren().empty(); }));
        Idle(plugin, *window, 50);
    }
}
