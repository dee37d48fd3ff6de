#pragma once

#include "util/Resources.h"

#include <juce_graphics/juce_graphics.h>

// A compiled-in picture ("Menu_png"), decoded once and cached; a null image when unknown.
inline juce::Image ResourceImage(const char* name)
{
    int size = 0;
    const char* bytes = ResourceTable(name, size);
    return bytes ? juce::ImageCache::getFromMemory(bytes, size) : juce::Image();
}
