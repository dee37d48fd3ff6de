/*
 * Implements a minimal plug-in host for tests. PluginLibrary dlopens a shared library and resolves
 * its entry point. PluginInstance wraps the returned AEffect and drives it through its dispatcher,
 * while the static HostCallback answers the plug-in and records size requests into the instance
 * found through effect->user. HostWindow owns its own X connection and top-level window, into
 * which an editor is embedded and then inspected through tree, attribute, image and focus queries.
 * EnsureDisplay installs CountXError as the process's X error handler; it tells errors raised on
 * HostXErrors's private connection apart from all the others. NodeCount reads a state chunk as
 * JSON.
 */
#include "TestHost.h"

#include "../OwnXServer.h"

#include <rapidjson/document.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <dlfcn.h>
#include <unistd.h>

// Shared by every HostWindow; CountXError raises it for each X error that did not come from
// HostXErrors's connection.
std::atomic<int> HostWindow::ErrorCount{0};
std::atomic<int> HostWindow::WindowErrorCount{0};

namespace {

// The connection of HostXErrors's thread while it runs, and the errors heard on it.
std::atomic<Display*> hostErrorsDisplay{nullptr};
std::atomic<int> hostErrorsHeard{0};

// Errors on HostXErrors's connection only raise hostErrorsHeard; any other error raises
// ErrorCount, and also WindowErrorCount unless it is BadAtom. Returning from the handler lets the
// process carry on after the error.
int CountXError(Display*, XErrorEvent* error)
{
    if (error->display == hostErrorsDisplay) {
        ++hostErrorsHeard;
        return 0;
    }
    ++HostWindow::ErrorCount;
    if (error->error_code != BadAtom)
        ++HostWindow::WindowErrorCount;
    return 0;
}

// The children of a window once the server has seen every request so far.
std::vector<Window> Children(Display* display, Window window)
{
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A failed query gives an empty list rather than an error.
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return {};
    // The IDs are copied out so that Xlib's array can be freed at once; children may be null when
    // count is 0.
    std::vector<Window> list(children, children + count);
    if (children)
        XFree(children);
    return list;
}

bool IsShown(Display* display, Window window)
{
    XWindowAttributes attributes;
    // IsViewable needs the window and all its ancestors mapped; if the attributes cannot be read,
    // the window counts as not shown.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

} // namespace

void EnsureDisplay(std::vector<char*> arguments)
{
    // The handler is set before anything opens a display, so no X error reaches Xlib's default
    // handler.
    XSetErrorHandler(CountXError);
    EnsureOwnXServer(std::move(arguments), ONDREL_RUN_ON_XVFB);
}

HostXErrors::HostXErrors()
{
    Display* display = XOpenDisplay(nullptr);
    // Without a display no thread starts: Raised stays 0 and Stop has nothing to join.
    if (!display)
        return;
    // The counter is reset before the display is published, so counting starts from zero for this
    // instance.
    hostErrorsHeard = 0;
    hostErrorsDisplay = display;
    _thread = std::thread([this, display] {
        // The ID is reserved, but no window is ever created with it, so each XMapWindow on it
        // fails with BadWindow.
        const Window never = XAllocID(display);
        // The loop runs until a stop is asked for and at least one request has gone out. _raised
        // goes up before the XSync, so while the thread runs Heard may lag Raised by one.
        while (!_stop || _raised == 0) {
            XMapWindow(display, never);
            ++_raised;
            // Its error is handled before the next request.
            XSync(display, False);
        }
    });
}

HostXErrors::~HostXErrors()
{
    // The thread is joined before its display is closed. The exchange then clears
    // hostErrorsDisplay, so CountXError stops attributing errors to this connection.
    Stop();
    if (Display* display = hostErrorsDisplay.exchange(nullptr))
        XCloseDisplay(display);
}

void HostXErrors::Stop()
{
    _stop = true;
    if (_thread.joinable())
        _thread.join();
}

int HostXErrors::Heard()
{
    return hostErrorsHeard;
}

PluginLibrary::PluginLibrary(const std::string& path)
{
    // The JACK client library (which the plug-in's libraries bring along) keeps two small
    // objects from its start-up for good; hosts load it once and keep it, so does this
    // one, and unloading the plug-in leaves them reachable.
    static void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_NODELETE);
    (void)jack;
    // The same for the OpenGL libraries the plug-in's window brings along: they keep
    // their driver's allocations for the process's life, and unloaded they would hide
    // where those came from.
    for (const char* name : {"libGL.so.1", "libGLX.so.0", "libGLdispatch.so.0", "libGLX_mesa.so.0",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace. On failure both _handle
    // and _main stay null, and IsLoaded reports false.
    _handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return;
    }
    // If the symbol is missing, _main stays null and Instantiate returns null.
    _main = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(_handle, "VSTPluginMain"));
}

PluginLibrary::~PluginLibrary()
{
    if (_handle)
        dlclose(_handle);
}

AEffect* PluginLibrary::Instantiate()
{
    // The instance is attached to effect->user only after this returns, so callbacks made inside
    // the entry point find no instance.
    return _main ? _main(PluginInstance::HostCallback) : nullptr;
}

PluginInstance::PluginInstance(PluginLibrary& library)
{
    _effect = library.Instantiate();
    if (!_effect)
        return;
    // user must be set before effOpen, so that size requests made while opening reach this
    // instance.
    _effect->user = this;
    Dispatch(effOpen);
}

PluginInstance::~PluginInstance()
{
    // After Release, _effect is null and no effClose is sent.
    if (_effect)
        Dispatch(effClose);
}

AEffect* PluginInstance::Release()
{
    AEffect* effect = _effect;
    _effect = nullptr;
    return effect;
}

intptr_t PluginInstance::Dispatch(int opcode, int index, intptr_t value, void* ptr, float opt)
{
    // Precondition: _effect is non-null. None of the wrappers that call this check it.
    return _effect->dispatcher(_effect, opcode, index, value, ptr, opt);
}

std::string PluginInstance::Text(int opcode, int index)
{
    // The buffer is zeroed, so an opcode the plug-in leaves unanswered yields an empty string.
    char text[256] = {};
    Dispatch(opcode, index, 0, text);
    return text;
}

intptr_t PluginInstance::CanDo(const char* what)
{
    return Dispatch(effCanDo, 0, 0, const_cast<char*>(what));
}

std::vector<char> PluginInstance::GetState()
{
    void* data = nullptr;
    // The plug-in points data at its own buffer and returns the size. The bytes are copied into
    // the vector before any further call.
    const intptr_t size = Dispatch(effGetChunk, 0, 0, &data);
    // A size of zero or less, or a null pointer, gives an empty vector.
    if (size <= 0 || !data)
        return {};
    const char* bytes = static_cast<const char*>(data);
    return std::vector<char>(bytes, bytes + size);
}

void PluginInstance::SetState(const void* bytes, intptr_t size)
{
    // The size travels in value and the bytes in ptr; the const_cast only matches the dispatcher's
    // void* parameter.
    Dispatch(effSetChunk, 0, size, const_cast<void*>(bytes));
}

void PluginInstance::Prepare(float sampleRate, int blockSize)
{
    // The sample rate travels in the float argument; resuming comes last, after the rate and block
    // size are set.
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, blockSize);
    Dispatch(effMainsChanged, 0, 1);
}

void PluginInstance::Suspend()
{
    Dispatch(effMainsChanged, 0, 0);
}

void PluginInstance::SendMidi(const std::vector<Midi>& messages)
{
    // events and storage are locals freed on return, so the plug-in has to take what it needs
    // during effProcessEvents itself.
    std::vector<VstMidiEvent> events(messages.size());
    // VstEvents ends in a flexible array of pointers: room for all of them.
    std::vector<char> storage(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*));
    VstEvents* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = int(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        VstMidiEvent& event = events[i];
        // Zeroing clears the fields that are not set here. At most four bytes are kept: a
        // three-byte message fills midiData[0..2] and leaves [3] at 0.
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.deltaFrames = messages[i].frame;
        for (size_t b = 0; b < messages[i].bytes.size() && b < 4; ++b)
            event.midiData[b] = messages[i].bytes[b];
        list->events[i] = reinterpret_cast<VstEvent*>(&event);
    }
    Dispatch(effProcessEvents, 0, 0, list);
}

std::vector<std::vector<float>> PluginInstance::Process(int frames)
{
    // A marker no patch writes by chance shows samples the plug-in left alone.
    std::vector<std::vector<float>> outputs(size_t(_effect->numOutputs), std::vector<float>(size_t(frames), 1234.5f));
    std::vector<float*> outputPointers;
    for (auto& channel : outputs)
        outputPointers.push_back(channel.data());
    std::vector<float> silence(size_t(frames), 0.0f);
    // There is at least one input pointer, and every pointer shares one silent buffer: with
    // numInputs 0 there is one pointer, with 2 there are two pointers to the same buffer.
    std::vector<float*> inputPointers(size_t(std::max(_effect->numInputs, 1)), silence.data());
    _effect->processReplacing(_effect, inputPointers.data(), outputPointers.data(), frames);
    return outputs;
}

bool PluginInstance::EditorRect(int& width, int& height)
{
    ERect* rect = nullptr;
    // The plug-in hands back a pointer to its own ERect. A zero result or a null rect returns
    // false and leaves width and height untouched.
    if (Dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect)
        return false;
    // For example, left 0 and right 1024 give a width of 1024.
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

bool PluginInstance::OpenEditor(unsigned long window)
{
    // The X window ID is passed as the pointer argument.
    return Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) != 0;
}

void PluginInstance::Idle()
{
    Dispatch(effEditIdle);
}

void PluginInstance::CloseEditor()
{
    Dispatch(effEditClose);
}

intptr_t PluginInstance::HostCallback(AEffect* effect, int opcode, int index, intptr_t value, void* ptr, float)
{
    // effect may be null, in which case no size is recorded.
    PluginInstance* instance = effect ? static_cast<PluginInstance*>(effect->user) : nullptr;
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 48000;
    case audioMasterGetBlockSize:
        return 256;
    // index carries the width and value the height. The request is accepted with 1 even when there
    // is no instance.
    case audioMasterSizeWindow:
        if (instance) {
            instance->_requestedWidth = index;
            instance->_requestedHeight = int(value);
        }
        return 1;
    case audioMasterCanDo:
        // "sizeWindow" is the only capability this host claims.
        return ptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? 1 : 0;
    default:
        return 0;
    }
}

HostWindow::HostWindow(int width, int height, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    _display = display;
    // The border width, border pixel and background pixel are all 0, so any part the plug-in does
    // not draw stays black for LitPixels.
    _window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), 0, 0, 0);
    XMapWindow(display, _window);
    // The plug-in opens its own connection: our window must exist on the server first.
    XSync(display, False);
}

HostWindow::~HostWindow()
{
    if (!_display)
        return;
    Display* display = static_cast<Display*>(_display);
    XDestroyWindow(display, _window);
    // The sync makes the server handle the destroy, and report any error through the handler,
    // before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
}

void HostWindow::Pump()
{
    Display* display = static_cast<Display*>(_display);
    // Events are drained without being acted on, so the queue does not grow.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

void HostWindow::Sync()
{
    XSync(static_cast<Display*>(_display), False);
}

bool HostWindow::ChildSize(int& width, int& height)
{
    Display* display = static_cast<Display*>(_display);
    const std::vector<::Window> children = Children(display, _window);
    XWindowAttributes attributes;
    // Only the first child is looked at; if there is none, or its attributes cannot be read, this
    // returns false.
    if (children.empty() || !XGetWindowAttributes(display, children[0], &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

int HostWindow::ChildCount() { return int(Children(static_cast<Display*>(_display), _window).size()); }

int HostWindow::LitPixels()
{
    Display* display = static_cast<Display*>(_display);
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, _window, &attributes))
        return 0;
    // Only the part on the screen: reading beyond it fails.
    int left = 0, top = 0;
    ::Window child = 0;
    // This gives the window's origin on the root. For example, a window 1024 wide at x=500 on a
    // 1280-wide screen is read as 780 wide.
    XTranslateCoordinates(display, _window, attributes.root, 0, 0, &left, &top, &child);
    const int width = std::min(attributes.width, WidthOfScreen(attributes.screen) - left);
    const int height = std::min(attributes.height, HeightOfScreen(attributes.screen) - top);
    // A window whose origin lies past the right or bottom edge gives 0.
    if (width <= 0 || height <= 0)
        return 0;
    XImage* image = XGetImage(display, _window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            lit += (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return lit;
}

int HostWindow::ShownTopLevelWindows()
{
    Display* display = static_cast<Display*>(_display);
    int shown = 0;
    for (::Window window : Children(display, DefaultRootWindow(display)))
        shown += IsShown(display, window);
    return shown;
}

namespace {

bool IsTitled(Display* display, ::Window window, const std::string& title)
{
    XTextProperty name{};
    if (!XGetWMName(display, window, &name) || !name.value)
        return false;
    // The title's bytes, whichever encoding the property names.
    const bool same = title == std::string_view(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return same;
}

} // namespace

bool HostWindow::ShowsWindowTitled(const std::string& title)
{
    Display* display = static_cast<Display*>(_display);
    for (::Window window : Children(display, DefaultRootWindow(display)))
        if (IsShown(display, window) && IsTitled(display, window, title))
            return true;
    return false;
}

unsigned long HostWindow::OwnerOfWindowTitled(const std::string& title)
{
    Display* display = static_cast<Display*>(_display);
    for (::Window window : Children(display, DefaultRootWindow(display))) {
        ::Window owner = 0;
        // The first shown window whose title matches and that carries a transient-for hint returns
        // that hint's window.
        if (IsShown(display, window) && IsTitled(display, window, title) &&
            XGetTransientForHint(display, window, &owner))
            return owner;
    }
    return 0;
}

bool HostWindow::FocusIsInWindowTitled(const std::string& title)
{
    Display* display = static_cast<Display*>(_display);
    return FocusIsIn([&](unsigned long window) { return IsTitled(display, window, title); });
}

bool HostWindow::HasFocus()
{
    return FocusIsIn([&](unsigned long window) { return window == _window; });
}

bool HostWindow::FocusIsIn(const std::function<bool(unsigned long)>& isWindow)
{
    Display* display = static_cast<Display*>(_display);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The focus may be on a window inside that one.
    for (::Window window = focus; window != 0 && window != PointerRoot;) {
        if (isWindow(window))
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (window == root)
            return false;
        window = parent;
    }
    return false;
}

size_t NodeCount(const std::vector<char>& state)
{
    rapidjson::Document parsed;
    // The length is passed, so the state need not end in a NUL.
    parsed.Parse(state.data(), state.size());
    if (parsed.HasParseError() || !parsed.IsObject() || !parsed.HasMember("patch") || !parsed["patch"].IsObject())
        return size_t(-1);
    const rapidjson::Value& patch = parsed["patch"];
    // A patch with no "nodes" member counts as having zero nodes.
    if (!patch.HasMember("nodes"))
        return 0;
    return patch["nodes"].IsArray() ? patch["nodes"].Size() : size_t(-1);
}
