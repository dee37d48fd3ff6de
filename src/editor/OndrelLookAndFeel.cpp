#include "OndrelLookAndFeel.h"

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
    g.drawRoundedRectangle(1, 1, std::max(w - 2, 0.0f), std::max(h - 2, 0.0f), 10, 2);
}
