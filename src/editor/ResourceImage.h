#pragma once

#include "util/Resources.h"

#include <juce_graphics/juce_graphics.h>

// A compiled-in picture ("Menu_png"), decoded on each call; a null image when unknown.
// Not through JUCE's image cache: its purge timer outlives a plug-in's last window and
// trips JUCE's shutdown, which a host runs off the message thread.
inline juce::Image ResourceImage(const char* name)
{
    int size = 0;
    const char* bytes = ResourceTable(name, size);
    return bytes ? juce::ImageFileFormat::loadFrom(bytes, size_t(size)) : juce::Image();
}
