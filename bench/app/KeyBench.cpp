// Keys typed through the X server (XTest) into a dialog's text field over a window, and into
// a window's own field: the time from one key pressed to its character in the field, and the
// replies from the X server awaited for each key (a round trip each, 20 ms or more on a
// remote display): all of them, by connection, and those inside the focus rule.
//
// It needs an X server: tests/run-on-xvfb build/release/bench/app/key_bench

#include "../../tests/RepliesAwaited.h"
#include "editor/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace juce {
// The Linux message loop's single step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

// A window with a text field, as the program's windows and dialogs hold them.
class FieldWindow : public juce::DocumentWindow {
public:
    explicit FieldWindow(const juce::String& name)
        : juce::DocumentWindow(name, juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        field.setSize(300, 24);
        setContentNonOwned(&field, true);
        centreWithSize(320, 60);
    }
    void closeButtonPressed() override {}

    juce::TextEditor field;
};

// Runs the message loop until `done`; false when it has not come within ten seconds.
template <typename Condition>
bool PumpUntil(Condition done)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + 10000;
    while (!done()) {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue(true);
    }
    return true;
}

// `dialog`: the field is in a dialog over the window, which a user's action chose and which
// has had no key since (a window opened, a dialog answered); otherwise in the window itself.
void TypeKeys(benchmark::State& state, bool dialog)
{
    {
        const juce::SharedResourcePointer<KeyboardFocus> focus;
        FieldWindow window("document");
        window.setVisible(true);
        KeyboardFocus::BringForward(window);
        std::unique_ptr<FieldWindow> over;
        if (dialog) {
            over = std::make_unique<FieldWindow>("dialog");
            over->setAlwaysOnTop(true);
            over->setVisible(true);
            over->enterModalState(true);
        }
        juce::TextEditor& field = dialog ? over->field : window.field;
        if (!PumpUntil([&] { return (dialog ? *over : window).isActiveWindow(); })) {
            state.SkipWithError("the window never took the X focus");
            return;
        }
        if (!PumpUntil([&] {
                field.grabKeyboardFocus();
                return field.hasKeyboardFocus(true);
            })) {
            state.SkipWithError("the field never took the keyboard focus");
            return;
        }

        ::Display* typing = XOpenDisplay(nullptr);
        const KeyCode key = XKeysymToKeycode(typing, XK_a);
        KeyReplies replies;
        for (auto _ : state) {
            const int length = field.getTotalNumChars();
            XTestFakeKeyEvent(typing, key, True, CurrentTime);
            XTestFakeKeyEvent(typing, key, False, CurrentTime);
            XFlush(typing);
            if (!PumpUntil([&] { return field.getTotalNumChars() > length; })) {
                state.SkipWithError("a key never reached the field");
                break;
            }
            // The text kept short: a field's work grows with its text.
            if (length > 100)
                field.clear();
        }
        state.counters["keys"] = static_cast<double>(replies.Keys());
        const double keys = std::max(1.0, static_cast<double>(replies.Keys()));
        state.counters["replies/key"] = static_cast<double>(replies.ForKeysInAll()) / keys;
        state.counters["framework's/key"] = static_cast<double>(replies.ForKeys().at("framework")) / keys;
        state.counters["others/key"] = static_cast<double>(replies.ForKeys().at("other")) / keys;
        state.counters["rule's/key"] = static_cast<double>(replies.InTheRule()) / keys;
        XCloseDisplay(typing);
        if (over)
            over->exitModalState(0);
    }
}

void KeysIntoADialog(benchmark::State& state)
{
    TypeKeys(state, true);
}
BENCHMARK(KeysIntoADialog)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

void KeysIntoAWindow(benchmark::State& state)
{
    TypeKeys(state, false);
}
BENCHMARK(KeysIntoAWindow)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "key_bench needs an X server: run it under tests/run-on-xvfb\n");
        return 1;
    }
    // The framework once for the whole process, as in the program.
    const juce::ScopedJuceInitialiser_GUI gui;
    // A program that is not a JUCE application gets no X error handler from JUCE, and without
    // a window manager its window properties raise BadAtom, which Xlib's handler ends it for.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
