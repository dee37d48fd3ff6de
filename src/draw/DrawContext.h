#pragma once

// The vector drawing interface of the canvas: a state stack, affine transforms,
// paths, fills, strokes and text in named font faces. It follows the conventions
// of the immediate-mode vector libraries the canvas code is written against:
// points are transformed when they are added to a path, a path lives until the
// next BeginPath, arcs count radians from +x towards +y of the current frame, and
// text runs towards +x with its glyphs standing up towards -y, so a canvas whose
// y points up flips y before drawing text.
//
// This class keeps the state, builds paths and lays out text; a back end (for
// example the JUCE one in draw/juce) only fills, strokes and draws runs of glyphs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DrawColour {
    float r = 0, g = 0, b = 0, a = 1;
};

// Components 0 to 1.
inline DrawColour RGBAf(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
// Components 0 to 255.
inline DrawColour RGBA(int r, int g, int b, int a = 255)
{
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

// x' = a x + c y + e, y' = b x + d y + f.
struct DrawTransform {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    void Apply(float x, float y, float& outX, float& outY) const
    {
        outX = a * x + c * y + e;
        outY = b * x + d * y + f;
    }
    // This transform applied after `inner`.
    DrawTransform After(const DrawTransform& inner) const;
    // The mean length of the unit axes: how much a stroke width grows.
    float AverageScale() const;
};

struct DrawBounds {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter, Round, Bevel };
// Which way an arc sweeps from its start angle to its end angle.
enum class ArcDirection { Increasing, Decreasing };

// Text alignment bits; one horizontal and one vertical bit may be combined.
namespace TextAlign {
constexpr int Left = 1;
constexpr int Center = 2;
constexpr int Right = 4;
constexpr int Top = 8;
constexpr int Middle = 16;
constexpr int Bottom = 32;
constexpr int Baseline = 64;
} // namespace TextAlign

// A path in device coordinates: subpaths of straight and cubic segments.
struct DevicePath {
    struct Segment {
        bool cubic = false;
        float c1x = 0, c1y = 0, c2x = 0, c2y = 0; // control points of a cubic
        float x = 0, y = 0;                     // end point
    };
    struct SubPath {
        float startX = 0, startY = 0;
        std::vector<Segment> segments;
        bool closed = false;
    };
    std::vector<SubPath> subPaths;
};

class DrawContext {
public:
    virtual ~DrawContext() = default;

    // Device coordinates beyond this are pulled in to it, so that no renderer meets
    // coordinates its fixed-point arithmetic cannot hold.
    static constexpr float DeviceLimit = 1e6f;

    // Starts a frame of the given size in logical pixels, drawn at pixelRatio
    // device pixels per logical pixel. The state stack holds the
    // start state alone (identity transform, fill opaque white, stroke opaque black,
    // stroke width 1, butt caps, miter joins, the first font made at size 16, text
    // aligned left and on the baseline) and the path is empty.
    void BeginFrame(float width, float height, float pixelRatio);
    void EndFrame();

    // State stack. A Restore without a matching Save keeps the bottom state.
    void Save();
    void Restore();
    // Puts the start state into the top of the stack.
    void Reset();

    void Translate(float x, float y);
    void Scale(float x, float y);
    const DrawTransform& GetTransform() const { return _Top().transform; }

    void SetFillColour(DrawColour colour);
    void SetStrokeColour(DrawColour colour);
    void SetStrokeWidth(float width);
    void SetLineCap(LineCap cap);
    void SetLineJoin(LineJoin join);

    // Paths. Points go through the current transform as they are added.
    void BeginPath();
    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void BezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    // A quadratic curve from the current point, kept as the cubic that traces it.
    void QuadTo(float cx, float cy, float x, float y);
    // A circular arc around (cx, cy) from angle a0 to a1 in radians; a whole turn at
    // most. Joined by a line to the current point when the path has one.
    void Arc(float cx, float cy, float r, float a0, float a1, ArcDirection direction);
    void Circle(float cx, float cy, float r);
    void Rect(float x, float y, float w, float h);
    void RoundedRect(float x, float y, float w, float h, float r);
    void ClosePath();
    // Fills every subpath as a solid shape (each is turned one way, then the
    // non-zero rule applies), or strokes them with the current width, caps and joins.
    void Fill();
    void Stroke();

    // Fonts. The first font made is the start state's face. The bytes are TrueType
    // data; the back end keeps its own copy. Returns the face's handle, or -1 when the
    // name is taken or the data cannot be read.
    int CreateFont(const std::string& name, const unsigned char* data, int size);
    int FindFont(const std::string& name) const;
    void SetFontFace(const std::string& name);
    void SetFontSize(float size);
    void SetTextAlign(int align);

    // Draws one line at (x, y) aligned by the alignment bits; returns the x where a
    // following run would start. Text whose font size spans under one device pixel is
    // measured and not drawn, here and in DrawTextBox.
    float DrawText(float x, float y, std::string_view text);
    // The horizontal advance of the line, and its box in the local unscaled frame,
    // aligned to (x, y): from the start to the end of the advance, from the line's top
    // to its top plus the line height.
    float MeasureText(float x, float y, std::string_view text, DrawBounds* bounds = nullptr);
    // Text broken into rows at most breakWidth wide (at spaces and line feeds; a word
    // wider than a row is broken between characters). Rows are aligned within the
    // width and follow each other one line height apart; the vertical alignment
    // applies to each row.
    void DrawTextBox(float x, float y, float breakWidth, std::string_view text);
    // The box of the rows, always holding (x, y).
    void MeasureTextBox(float x, float y, float breakWidth, std::string_view text, DrawBounds* bounds);
    // Ascender (above the baseline, positive), descender (below it, negative) and
    // line height of the current face and size, in the local frame; 0 without a font.
    void GetTextMetrics(float* ascender, float* descender, float* lineHeight) const;

protected:
    struct TextRun {
        int face = 0;
        float size = 0;
        float x = 0, baseline = 0; // local coordinates
        DrawTransform transform;
        DrawColour colour;
    };

private:
    struct State {
        DrawTransform transform;
        DrawColour fill{1, 1, 1, 1};
        DrawColour stroke{0, 0, 0, 1};
        float strokeWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        int face = 0;
        float fontSize = 16;
        int align = TextAlign::Left | TextAlign::Baseline;
    };
    struct Face {
        std::string name;
        // Vertical metrics as fractions of the font size, which spans ascent to descent.
        float ascender = 0, descender = 0, lineHeight = 0;
    };
    struct Row {
        std::string_view text;
        float width = 0;
    };

    // Back end. Paths and runs reach it with finite device coordinates within
    // +-DeviceLimit, a positive stroke width and a positive font size.
    virtual void _BeginFrame(float /*pixelRatio*/) {}
    virtual void _EndFrame() {}
    virtual bool _LoadFont(int face, const unsigned char* data, int size) = 0;
    virtual float _MeasureRun(int face, float size, std::string_view text) = 0;
    virtual void _DrawRun(const TextRun& run, std::string_view text) = 0;
    virtual void _FillPath(const DevicePath& path, DrawColour colour) = 0;
    virtual void _StrokePath(const DevicePath& path, float width, LineCap cap, LineJoin join, DrawColour colour) = 0;

    State& _Top() { return _states.back(); }
    const State& _Top() const { return _states.back(); }
    const Face* _CurrentFace() const;
    DevicePath::SubPath* _CurrentSubPath();
    void _AddPoint(float x, float y, float& outX, float& outY) const;
    float _Advance(std::string_view text);
    bool _CanDrawText() const;
    // Offset from the alignment point to the baseline.
    float _BaselineOffset(const Face& face, int align) const;
    float _AlignedStart(float x, float advance, int align) const;
    std::vector<Row> _BreakLines(std::string_view text, float breakWidth);

    std::vector<State> _states{State{}};
    float _pixelRatio = 1;
    DevicePath _path;
    float _lastX = 0, _lastY = 0; // last point added, in device coordinates
    std::vector<Face> _faces;
};
