#include "JuceDrawContext.h"

#include <algorithm>

namespace JuceDrawDetail {

juce::Colour ToJuce(DrawColour c)
{
    // NaN reads as 0.
    auto unit = [](float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; };
    return juce::Colour::fromFloatRGBA(unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

juce::Path ToJuce(const DevicePath& path)
{
    juce::Path out;
    out.setUsingNonZeroWinding(true);
    for (const DevicePath::SubPath& sub : path.subPaths) {
        out.startNewSubPath(sub.startX, sub.startY);
        for (const DevicePath::Segment& s : sub.segments) {
            if (s.cubic)
                out.cubicTo(s.c1x, s.c1y, s.c2x, s.c2y, s.x, s.y);
            else
                out.lineTo(s.x, s.y);
        }
        if (sub.closed)
            out.closeSubPath();
    }
    return out;
}

juce::String ToJuce(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace JuceDrawDetail

using namespace JuceDrawDetail;

void JuceDrawContext::_BeginFrame(float pixelRatio)
{
    _EndFrame();
    if (!_graphics)
        return;
    _framed = _graphics;
    _framed->saveState();
    _framed->addTransform(juce::AffineTransform::scale(pixelRatio));
}

void JuceDrawContext::_EndFrame()
{
    if (_framed)
        _framed->restoreState();
    _framed = nullptr;
}

bool JuceDrawContext::_LoadFont(int face, const unsigned char* data, int size)
{
    juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(data, static_cast<std::size_t>(size));
    if (!typeface)
        return false;
    if (_typefaces.size() <= static_cast<std::size_t>(face))
        _typefaces.resize(static_cast<std::size_t>(face) + 1);
    _typefaces[static_cast<std::size_t>(face)] = typeface;
    return true;
}

juce::Font JuceDrawContext::_Font(int face, float size) const
{
    // A JUCE font's height spans ascent to descent, as the interface's font size does.
    return juce::Font(_typefaces.at(static_cast<std::size_t>(face))).withHeight(size);
}

float JuceDrawContext::_MeasureRun(int face, float size, std::string_view text)
{
    return _Font(face, size).getStringWidthFloat(ToJuce(text));
}

void JuceDrawContext::_DrawRun(const TextRun& run, std::string_view text)
{
    if (!_graphics)
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(_Font(run.face, run.size), ToJuce(text), run.x, run.baseline);
    const DrawTransform& t = run.transform;
    _graphics->setColour(ToJuce(run.colour));
    glyphs.draw(*_graphics, juce::AffineTransform(t.a, t.c, t.e, t.b, t.d, t.f));
}

void JuceDrawContext::_FillPath(const DevicePath& path, DrawColour colour)
{
    if (_graphics)
        _FillWithinItsBox(ToJuce(path), colour);
}

void JuceDrawContext::_StrokePath(const DevicePath& path, float width, LineCap cap, LineJoin join, DrawColour colour)
{
    if (!_graphics)
        return;
    const auto joint = join == LineJoin::Round   ? juce::PathStrokeType::curved
                       : join == LineJoin::Bevel ? juce::PathStrokeType::beveled
                                                 : juce::PathStrokeType::mitered;
    const auto end = cap == LineCap::Round    ? juce::PathStrokeType::rounded
                     : cap == LineCap::Square ? juce::PathStrokeType::square
                                              : juce::PathStrokeType::butt;
    // The outline juce::Graphics::strokePath would fill.
    juce::Path outline;
    juce::PathStrokeType(width, joint, end)
        .createStrokedPath(outline, ToJuce(path), {}, _graphics->getInternalContext().getPhysicalPixelScaleFactor());
    _FillWithinItsBox(outline, colour);
}

void JuceDrawContext::_FillWithinItsBox(const juce::Path& path, DrawColour colour)
{
    // JUCE's renderers build a path's coverage table over the whole clip: for each path
    // a block as tall as the window, which the allocator gives back and the kernel faults
    // in again every frame. Clipped to the path's box, a pixel wider so that no edge is
    // cut, the table spans only the path's rows, and the pixels are the same.
    const juce::Graphics::ScopedSaveState saved(*_graphics);
    if (!_graphics->reduceClipRegion(path.getBounds().getSmallestIntegerContainer().expanded(1)))
        return;
    _graphics->setColour(ToJuce(colour));
    _graphics->fillPath(path);
}
