#pragma once

// The drawing interface on a juce::Graphics: the software renderer of a
// juce::Image in tests, JUCE's OpenGL renderer on the canvas.

#include "draw/DrawContext.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class JuceDrawContext : public DrawContext {
public:
    // Where the next frames draw; null draws nothing (text is still measured).
    // The graphics must outlive its use, and is in device pixels: a frame scales
    // it by its pixel ratio until the frame ends.
    void SetGraphics(juce::Graphics* graphics) { _graphics = graphics; }

private:
    void _BeginFrame(float pixelRatio) override;
    void _EndFrame() override;
    bool _LoadFont(int face, const unsigned char* data, int size) override;
    float _MeasureRun(int face, float size, std::string_view text) override;
    void _DrawRun(const TextRun& run, std::string_view text) override;
    void _FillPath(const DevicePath& path, DrawColour colour) override;
    void _StrokePath(const DevicePath& path, float width, LineCap cap, LineJoin join, DrawColour colour) override;

    juce::Font _Font(int face, float size) const;
    void _FillWithinItsBox(const juce::Path& path, DrawColour colour);

    juce::Graphics* _graphics = nullptr;
    juce::Graphics* _framed = nullptr; // the graphics whose state the running frame saved
    std::vector<juce::Typeface::Ptr> _typefaces;
};
