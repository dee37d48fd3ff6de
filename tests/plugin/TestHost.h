#pragma once

// A small plug-in host for the tests: loads the built plug-in with dlopen, talks to it
// through FST's headers as any host would, and embeds its editor in an X window. Like
// every host inside a window-manager-less X server, it installs its own X error
// handler (JUCE's property changes raise BadAtom there, which Xlib's default handler
// turns into an exit) and flushes X before handing a window over.

#include <pluginterfaces/fst/aeffectx.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The shared library, open while this lives.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool IsLoaded() const { return _handle != nullptr && _main != nullptr; }
    // The plug-in's entry point with the test host's callback; null when the plug-in refuses.
    AEffect* Instantiate();

private:
    void* _handle = nullptr;
    AEffect* (*_main)(audioMasterCallback) = nullptr;
};

// One opened instance, closed when this goes.
class PluginInstance {
public:
    explicit PluginInstance(PluginLibrary& library);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* Effect() const { return _effect; }
    intptr_t Dispatch(int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
    // A text answer (names, vendor, program name).
    std::string Text(int opcode, int index = 0);
    intptr_t CanDo(const char* what);

    std::vector<char> GetState();
    void SetState(const void* bytes, intptr_t size);

    // Sample rate, block size, then resume; Suspend undoes the last step.
    void Prepare(float sampleRate, int blockSize);
    void Suspend();
    // Raw MIDI messages for the next block, each with its frame offset.
    struct Midi {
        int frame;
        std::vector<uint8_t> bytes;
    };
    void SendMidi(const std::vector<Midi>& messages);
    // One block through processReplacing: two output channels of `frames` samples,
    // filled with a marker first so that untouched samples show.
    std::vector<std::vector<float>> Process(int frames);

    // Editor: the size the plug-in asked for, open into an X window, idle, close.
    bool EditorRect(int& width, int& height);
    bool OpenEditor(unsigned long window);
    void Idle();
    void CloseEditor();
    // The last size the plug-in asked the host for through audioMasterSizeWindow.
    int RequestedWidth() const { return _requestedWidth; }
    int RequestedHeight() const { return _requestedHeight; }
    // Forgets the effect without closing it (the test closes it by hand).
    AEffect* Release();

    static intptr_t HostCallback(AEffect* effect, int opcode, int index, intptr_t value, void* ptr, float opt);

private:
    AEffect* _effect = nullptr;
    std::atomic<int> _requestedWidth{0}, _requestedHeight{0};
};

// An X connection and a top-level window to embed editors in, at (x, y) on the screen.
class HostWindow {
public:
    HostWindow(int width, int height, int x = 0, int y = 0);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool IsOpen() const { return _display != nullptr; }
    unsigned long Window() const { return _window; }
    // Handles pending X events of the host's own connection.
    void Pump();
    // A round trip to the X server: every event it made before (of input, of a window
    // mapped or gone) has been sent to every client, the plug-in's connections among them.
    void Sync();
    // The first child window's size (the plug-in's window), or false when there is none.
    bool ChildSize(int& width, int& height);
    // The windows left directly under the host's window.
    int ChildCount();
    // Pixels of the host's window, the plug-in's drawing included, that are not black.
    int LitPixels();
    // Whether a window of that title is shown on the screen (a dialog of the plug-in's).
    bool ShowsWindowTitled(const std::string& title);
    // The window that a shown window of that title is marked as transient for (it stays
    // in front of it); 0 for none.
    unsigned long OwnerOfWindowTitled(const std::string& title);
    // Whether the X keyboard focus is in a window of that title.
    bool FocusIsInWindowTitled(const std::string& title);
    // Whether the X keyboard focus is in the host's window (in the plug-in's, inside it).
    bool HasFocus();
    // The windows shown directly on the screen, the host's and every popup menu among them.
    int ShownTopLevelWindows();

    // Counted by the host's X error handler; errors never end the process.
    static std::atomic<int> ErrorCount;
    // Those of them that are not BadAtom, which JUCE raises on any server without a
    // window manager: windows and drawables used after they went, and the like.
    static std::atomic<int> WindowErrorCount;

private:
    // Whether the focus is on a window, or on one inside a window, for which this holds.
    bool FocusIsIn(const std::function<bool(unsigned long)>& isWindow);

    void* _display = nullptr;
    unsigned long _window = 0;
};

// A thread of the host that, while this lives, raises X errors on a connection of its own
// (requests on a window it never made), as a host's other parts may while the plug-in
// works; it counts the errors it raised and those that the process's X error handler, the
// host's, heard of. Those never count among HostWindow's errors.
class HostXErrors {
public:
    HostXErrors();
    ~HostXErrors();
    HostXErrors(const HostXErrors&) = delete;
    HostXErrors& operator=(const HostXErrors&) = delete;

    // Stops raising them, once at least one was raised.
    void Stop();
    int Raised() const { return _raised; }
    static int Heard();

private:
    std::atomic<bool> _stop{false};
    std::atomic<int> _raised{0};
    std::thread _thread;
};

// Runs the test program again on a private X server when none is set, so the plug-in's
// message thread and editors have a display: through tests/run-on-xvfb, which keeps the
// server's log when the program fails. `arguments`: main's, ending in a null.
void EnsureDisplay(std::vector<char*> arguments);

// The number of nodes in the top patch of a state; size_t(-1) when it is no patch document.
size_t NodeCount(const std::vector<char>& state);
