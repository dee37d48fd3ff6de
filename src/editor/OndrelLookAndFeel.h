#pragma once

// The look of the program's and the plug-in's windows: one embedded typeface for all
// text, dark translucent pop-up menus in a rounded coloured frame, white alert
// windows, and text buttons without a drawn background.
//
// Whoever makes it the default must reset the default (setDefaultLookAndFeel(nullptr))
// before deleting it.

#include <juce_gui_basics/juce_gui_basics.h>

class OndrelLookAndFeel : public juce::LookAndFeel_V3 {
public:
    OndrelLookAndFeel();
    ~OndrelLookAndFeel() override;

    // The embedded typeface for every font, whatever its name, size or style.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    // Nothing: text buttons show only their text.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                              bool highlighted, bool down) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    // The base class's alert, blocking only the windows of its scope (ModalOwner).
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;

    static constexpr juce::uint32 MenuFrameColour = 0xffcc365b;

private:
    juce::Typeface::Ptr _typeface;
};
