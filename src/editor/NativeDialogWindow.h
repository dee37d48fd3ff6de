#pragma once

// A dialog window with the system's title bar from the start. Switched on later, as
// JUCE's launch options do, the title bar makes JUCE recreate the window: it is mapped
// although it counts as hidden, and it keeps the size it had with JUCE's own title bar,
// so the content grows by that bar each time it is shown.

#include <juce_gui_basics/juce_gui_basics.h>

class NativeDialogWindow : public juce::DialogWindow {
public:
    // Sized to the content and centred on `centreAround` (the screen when null), hidden.
    NativeDialogWindow(const juce::String& title, juce::Colour background, bool escapeCloses, bool resizable,
                       juce::Component* content, bool ownsContent, juce::Component* centreAround);
};

// As juce::DialogWindow::LaunchOptions::launchAsync (shown modal, deleted when dismissed),
// always with the system's title bar and never with a corner resizer.
juce::DialogWindow* LaunchDialogAsync(juce::DialogWindow::LaunchOptions& options);
