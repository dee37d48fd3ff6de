#pragma once

// What the tests on a private X server share: a watchdog for each test, a message loop
// run until a condition holds, and the main function.

#include "FrameworkXConnection.h"
#include "Watchdog.h"
#include "editor/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <link.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

// Xlib's, declared here: its header's macros (KeyPress, None) collide with JUCE's names.
extern "C" {
using XErrorHandlerFunction = int (*)(void* display, void* event);
XErrorHandlerFunction XSetErrorHandler(XErrorHandlerFunction handler);
}

namespace juce {
// The Linux message loop's single step (what the modal loops, compiled out here, use).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// How long a test waits for the state it needs (a window viewable, the focus, a dialog
// shown) before it fails: only a hang runs into it. A busy machine (every core loaded, a
// sanitizer build) can take seconds to map a window or start a dialog.
constexpr double patience = 60;

// What a test looks at after each message the loops below handle, while it is set: the
// state a message left, before the next one changes it.
inline std::function<void()> afterEachMessage;

// Runs the message loop until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& condition, double seconds = patience)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else if (afterEachMessage)
            afterEachMessage();
    }
    return true;
}

inline void Pump(double seconds)
{
    PumpUntil([] { return false; }, seconds);
}

// Brings the program every event the X server sent it so far (a round trip on the
// framework's own connection), handles them, and then every message posted before they
// were handled or while: all that the input before now set off on the message thread.
inline void HandleWhatArrived()
{
    RoundTripOnFrameworkConnection();
    HandOverQueuedWindowEvents();
    // Messages run in the order posted. Once the program has quit, none is posted any more:
    // nothing is left to wait for.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    if (juce::MessageManager::callAsync([reached] { *reached = true; }))
        PumpUntil([&] { return reached->load(); });
}

// The same, over and over, until the program has nothing left to handle: no event came
// in the last round trip and no message waits. What the input set off on the program's
// own side (the messages it posted and those they posted, the requests it made of the X
// server and the events they brought, the children it started) has then been done, however
// many turns it took: where a test shows that an input did nothing, by now it would have.
// What another process does in answer (a window manager, a child) it does not wait for.
// A program still busy after the tests' patience fails the test here: the check that
// follows would run before the program had done what it checks.
inline void HandleUntilIdle(double seconds = patience)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto timeLeft = [&] { return std::chrono::steady_clock::now() < end; };
    bool handled = true;
    while (handled && timeLeft()) {
        handled = RoundTripOnFrameworkConnection() > 0;
        HandOverQueuedWindowEvents();
        while (timeLeft() && juce::dispatchNextMessageOnSystemQueue(true)) {
            handled = true;
            if (afterEachMessage)
                afterEachMessage();
        }
    }
    if (handled)
        ADD_FAILURE() << "the program never went idle: it was still handling events or messages after " << seconds
                      << " s";
}

// Runs `run` on a thread of its own (real X input through xdotool, say) while the message
// loop keeps running, so the program takes the input as a user's. Once it has ended, every
// event the server made of the input (the keys and clicks, the focus and windows they
// moved) and the messages they posted are handled before this returns. What comes later (a
// window the program maps in answer, a child process's output) the caller waits for
// itself. Returns what `run` returns.
inline int RunWhilePumping(const std::function<int()>& run)
{
    std::atomic<bool> finished{false};
    int status = -1;
    std::thread running([&] {
        status = run();
        finished = true;
    });
    PumpUntil([&] { return finished.load(); }, 60);
    running.join();
    HandleWhatArrived();
    return status;
}

// The same for a shell command; its exit status.
inline int RunWhilePumping(const std::string& command)
{
    return RunWhilePumping([&] { return std::system(command.c_str()); });
}

// JUCE's own file dialog of that title once it shows, as its browser; null when none
// shows within the time.
inline juce::FileBrowserComponent* FileDialogBrowser(const juce::String& title, double seconds = patience)
{
    std::function<juce::FileBrowserComponent*(juce::Component&)> find = [&](juce::Component& component) {
        auto* browser = dynamic_cast<juce::FileBrowserComponent*>(&component);
        for (int i = 0; browser == nullptr && i < component.getNumChildComponents(); ++i)
            browser = find(*component.getChildComponent(i));
        return browser;
    };
    juce::FileBrowserComponent* browser = nullptr;
    PumpUntil(
        [&] {
            for (int i = 0; browser == nullptr && i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i));
                    dialog && dialog->isShowing() && dialog->getName() == title)
                    browser = find(*dialog);
            return browser != nullptr;
        },
        seconds);
    return browser;
}

// A stand-in browser: an `xdg-open` first on PATH (the program runs it to open a link)
// that records the address it is asked to open. PATH is restored when it goes.
class StandInBrowser {
public:
    StandInBrowser()
        : _bin(std::filesystem::temp_directory_path() / ("ondrel-browser-" + juce::Uuid().toString().toStdString())),
          _record(_bin / "opened"), _oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::filesystem::create_directories(_bin);
        {
            // Written whole, then moved: the test never reads half a line.
            std::ofstream script(_bin / "xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << _record.string() << ".part' && mv '"
                   << _record.string() << ".part' '" << _record.string() << "'\n";
        }
        std::filesystem::permissions(_bin / "xdg-open", std::filesystem::perms::owner_all);
        setenv("PATH", (_bin.string() + ":" + _oldPath).c_str(), 1);
    }
    ~StandInBrowser()
    {
        setenv("PATH", _oldPath.c_str(), 1);
        std::filesystem::remove_all(_bin);
    }

    // The address opened next, running the message loop until the browser was started;
    // empty when it never was.
    std::string NextOpened()
    {
        if (!PumpUntil([this] { return std::filesystem::exists(_record); }))
            return {};
        std::string line;
        std::getline(std::ifstream(_record), line);
        std::filesystem::remove(_record);
        return line;
    }

private:
    std::filesystem::path _bin, _record;
    std::string _oldPath;
};

// The state letters of this process's children of that name ('Z' for one that ended and
// was not reaped), whichever of its threads started them.
inline std::string ChildStates(const std::string& name)
{
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string states;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::istringstream children(read(task.path() / "children"));
        for (pid_t pid = 0; children >> pid;) {
            const std::string process = "/proc/" + std::to_string(pid);
            // "pid (comm) state ...": the name may hold spaces and parentheses.
            const std::string stat = read(process + "/stat");
            const size_t end = stat.rfind(')');
            if (end != std::string::npos && stat.size() > end + 2 && read(process + "/comm") == name + "\n")
                states += stat[end + 2];
        }
    }
    return states;
}

// The body of main: every test inside one JUCE GUI initialisation.
inline int RunGuiTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A program that is not a JUCE application gets no X error handler from JUCE, and
    // without a window manager its window properties raise BadAtom, which Xlib's
    // default handler turns into an exit.
    XSetErrorHandler([](void*, void*) { return 0; });

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
        // Libraries unloaded at shutdown (the OpenGL driver that Mesa opened for the
        // display) would leave their leaks unnamed; pin every library loaded now.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                if (info->dlpi_name && *info->dlpi_name)
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    }
    return result;
}
