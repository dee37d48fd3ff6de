// The plug-in's window inside our host's X window: opened and closed over and over,
// closed with the plug-in, resized with its corner grip, busy while the host calls
// the state functions and processes on other threads, and editing the patch that a
// refused state must leave alone.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

// Ends the process when a test hangs instead of leaving CI waiting.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : _thread([this, seconds] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
              while (!_done && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!_done) {
                  std::fprintf(stderr, "watchdog: the test hung\n");
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        _done = true;
        _thread.join();
    }

private:
    std::atomic<bool> _done{false};
    std::thread _thread;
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

    // Opens the plug-in's window at the size it asks for, and lets it settle.
    void OpenWindow(PluginInstance& plugin)
    {
        int width = 0, height = 0;
        ASSERT_TRUE(plugin.EditorRect(width, height));
        ASSERT_TRUE(plugin.OpenEditor(window->Window()));
        Idle(plugin, *window, 300);
    }
    // Idles until the condition holds, for five seconds at most; whether it came to hold.
    bool IdleUntil(PluginInstance& plugin, const std::function<bool()>& condition)
    {
        for (int round = 0; round < 100; ++round) {
            if (condition())
                return true;
            Idle(plugin, *window, 50);
        }
        return condition();
    }
    // Real X input through xdotool while the plug-in's message loop and the host run.
    void SendInput(PluginInstance& plugin, const std::string& xdotool, int milliseconds)
    {
        std::thread input([&] { EXPECT_EQ(std::system(("xdotool " + xdotool).c_str()), 0); });
        Idle(plugin, *window, milliseconds);
        input.join();
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<HostWindow> window;
};

} // namespace

TEST_F(HostEditor, OpensClosesAndReopensKeepingTheDocumentAndItsHistory)
{
    Watchdog watchdog(120);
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
    Watchdog watchdog(240);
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

TEST_F(HostEditor, TheCornerGripStopsAtTheMinimumAndTheHostHearsTheSize)
{
    Watchdog watchdog(120);
    PluginInstance plugin(*library);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(plugin));

    // Drag the grip (the last 16 pixels of each side) far up and left.
    SendInput(plugin,
              "mousemove 1016 760 sleep 0.2 mousedown 1 sleep 0.2 mousemove 600 500 sleep 0.2 "
              "mousemove 40 30 sleep 0.2 mouseup 1",
              2000);
    Idle(plugin, *window, 300);

    EXPECT_EQ(plugin.RequestedWidth(), 320);
    EXPECT_EQ(plugin.RequestedHeight(), 240);
    int width = 0, height = 0;
    ASSERT_TRUE(window->ChildSize(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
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
    Idle(plugin, *window, 1500);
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
    SendInput(plugin, "mousemove 600 400 sleep 0.2 click 3", 300);
    ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown; })) << "no menu";
    SendInput(plugin, "key Down sleep 0.2 key Right", 300);
    ASSERT_TRUE(IdleUntil(plugin, [&] { return window->ShownTopLevelWindows() > shown + 1; })) << "no submenu";
    SendInput(plugin, "key Return", 100);
    std::vector<char> made;
    IdleUntil(plugin, [&] { return NodeCount(made = plugin.GetState()) == 1; });
    ASSERT_EQ(NodeCount(made), 1u) << Text(made);

    plugin.SetState(refused.data(), intptr_t(refused.size()));
    EXPECT_EQ(Text(plugin.GetState()), Text(made));
    plugin.CloseEditor();
}
