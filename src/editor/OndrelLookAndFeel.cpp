/*
 * Supplies the program's look: the constructor loads an embedded font from the resource table and
 * sets the pop-up menu and alert colours, getTypefaceForFont hands that one face out for every
 * font, and the drawing overrides paint the menus and leave button backgrounds blank.
 * createAlertWindow builds alerts as ScopedModal windows and maps each button count to result
 * codes and keys.
 */
#include "OndrelLookAndFeel.h"

#include "ModalOwner.h"
#include "util/Resources.h"

#include <algorithm>

OndrelLookAndFeel::OndrelLookAndFeel()
{
    int size = 0;
    if (const char* bytes = ResourceTable("InputSansRegular_ttf", size))
        _typeface = juce::Typeface::createSystemTypefaceFor(bytes, static_cast<size_t>(size));

    // Grey 0.1 at alpha 0.8, each scaled by 255.996 and truncated: 25 and 204.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xcc191919));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xffffffff));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff63d6fe));
    setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xffffffff));
}

OndrelLookAndFeel::~OndrelLookAndFeel() = default;

juce::Typeface::Ptr OndrelLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // Without the resource (a table built without fonts) the base class's faces serve.
    return _typeface ? _typeface : LookAndFeel_V3::getTypefaceForFont(font);
}

void OndrelLookAndFeel::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void OndrelLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(0, 0, w, h, 10);
    g.setColour(juce::Colour(MenuFrameColour));
    // The 2-pixel stroke is centred on a path inset by 1, so it lies inside the component; the max
    // keeps a menu narrower than 2 pixels from getting a negative size.
    g.drawRoundedRectangle(1, 1, std::max(w - 2, 0.0f), std::max(h - 2, 0.0f), 10, 2);
}

juce::AlertWindow* OndrelLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType iconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    // The buttons and their keys as the base class gives them.
    auto* alert = new ScopedModal<juce::AlertWindow>(title, message, iconType, associatedComponent);
    const juce::KeyPress escape(juce::KeyPress::escapeKey), enter(juce::KeyPress::returnKey);
    // One button answers both Escape and Return with result 0.
    if (numButtons == 1) {
        alert->addButton(button1, 0, escape, enter);
        return alert;
    }
    // Each of the first two buttons also gets its first letter, lower-cased, as a key; for "Save"
    // and "Skip" both would be s, so the second button loses its letter.
    const juce::KeyPress shortcut1(static_cast<int>(juce::CharacterFunctions::toLowerCase(button1[0])), 0, 0);
    juce::KeyPress shortcut2(static_cast<int>(juce::CharacterFunctions::toLowerCase(button2[0])), 0, 0);
    if (shortcut1 == shortcut2)
        shortcut2 = juce::KeyPress();
    if (numButtons == 2) {
        alert->addButton(button1, 1, enter, shortcut1);
        alert->addButton(button2, 0, escape, shortcut2);
    } else if (numButtons == 3) {
        alert->addButton(button1, 1, shortcut1);
        alert->addButton(button2, 2, shortcut2);
        alert->addButton(button3, 0, escape);
    }
    return alert;
}
