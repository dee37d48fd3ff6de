/*
 * Records drawing into a path already in device space, under a stack of states whose top holds the
 * current transform, colours, stroke settings and font. Each point passes through the top
 * transform as it is added, so later transform calls never move points already in the path. Fill
 * and Stroke give a sanitized copy to the _FillPath and _StrokePath hooks, and Fill first turns
 * every subpath the same way. Text calls measure runs with _MeasureRun and draw them with _DrawRun
 * after checking face, size and device reach; text boxes are broken into rows that DrawText draws
 * one at a time. BeginFrame resets the state stack and the path; EndFrame calls the _EndFrame hook
 * and then resets the stack.
 */
#include "DrawContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DrawDetail {

// The big-endian integers of a TrueType file.
unsigned ReadU16(const unsigned char* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
// The cast to int16_t reads values from 0x8000 upward as negative, so 0xFFFF gives -1.
int ReadS16(const unsigned char* p) { return static_cast<std::int16_t>(ReadU16(p)); }
unsigned ReadU32(const unsigned char* p) { return ReadU16(p) << 16 | ReadU16(p + 2); }

// Ascent, descent and line gap from the font's horizontal header; false when the
// data holds none.
bool ReadVerticalMetrics(const unsigned char* data, int size, int& ascent, int& descent, int& lineGap)
{
    // A TrueType offset table is 12 bytes, with the table count at byte 4 and 16-byte table
    // records after it.
    if (!data || size < 12)
        return false;
    const auto length = static_cast<unsigned>(size);
    const unsigned tables = ReadU16(data + 4);
    for (unsigned i = 0; i < tables; ++i) {
        const unsigned record = 12 + 16 * i;
        // Each record is checked against the data size before its tag and offset are read.
        if (record + 16 > length)
            return false;
        if (std::string_view(reinterpret_cast<const char*>(data + record), 4) != "hhea")
            continue;
        const unsigned offset = ReadU32(data + record + 8);
        // Writing the test as length - offset avoids the overflow that offset + 10 could reach.
        // The three fields read below end at byte 10.
        if (offset > length || length - offset < 10)
            return false;
        ascent = ReadS16(data + offset + 4);
        descent = ReadS16(data + offset + 6);
        lineGap = ReadS16(data + offset + 8);
        // CreateFont divides by ascent - descent, so a height of zero or less is refused. For
        // ascent 800 and descent -200 the height is 1000.
        return ascent - descent > 0;
    }
    return false;
}

// A copy of the path that a renderer can take: subpaths with a NaN dropped,
// coordinates pulled in to the device limit.
DevicePath Sanitized(const DevicePath& path)
{
    auto clamp = [](float& v) { v = std::clamp(v, -DrawContext::DeviceLimit, DrawContext::DeviceLimit); };
    DevicePath out;
    for (const DevicePath::SubPath& sub : path.subPaths) {
        // A subpath with a NaN anywhere, control points included, is dropped whole. Infinities are
        // not NaN, so they survive this test and are clamped to plus or minus DeviceLimit below.
        bool valid = !std::isnan(sub.startX) && !std::isnan(sub.startY);
        for (const DevicePath::Segment& s : sub.segments)
            valid = valid && !std::isnan(s.x) && !std::isnan(s.y) && !std::isnan(s.c1x) && !std::isnan(s.c1y) &&
                    !std::isnan(s.c2x) && !std::isnan(s.c2y);
        if (!valid)
            continue;
        DevicePath::SubPath copy = sub;
        clamp(copy.startX);
        clamp(copy.startY);
        for (DevicePath::Segment& s : copy.segments)
            for (float* v : {&s.x, &s.y, &s.c1x, &s.c1y, &s.c2x, &s.c2y})
                clamp(*v);
        out.subPaths.push_back(std::move(copy));
    }
    return out;
}

bool IsBreakSpace(char c) { return c == ' ' || c == '\t'; }

// Index of the next UTF-8 character after the one at i.
std::size_t NextCharacter(std::string_view text, std::size_t i)
{
    // Skips the continuation bytes, whose top bits are 10. From the 0xC3 lead byte of a two-byte
    // character the result is i + 2, and it never passes text.size().
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace DrawDetail

using namespace DrawDetail;

// Gives this transform applied after t. Translate and Scale therefore act in the current user
// space: Scale(2, 2) followed by Translate(10, 0) maps the point (0, 0) to (20, 0).
DrawTransform DrawTransform::After(const DrawTransform& t) const
{
    return {a * t.a + c * t.b, b * t.a + d * t.b, a * t.c + c * t.d,
            b * t.c + d * t.d, a * t.e + c * t.f + e, b * t.e + d * t.f + f};
}

float DrawTransform::AverageScale() const
{
    // For a pure scale (sx, sy) this is (|sx| + |sy|) / 2, so Scale(2, 4) gives 3.
    return (std::sqrt(a * a + c * c) + std::sqrt(b * b + d * d)) * 0.5f;
}

void DrawContext::BeginFrame(float, float, float pixelRatio)
{
    _states.assign(1, State{});
    _path = {};
    // A pixel ratio that is NaN, infinite, zero or negative becomes 1.
    _pixelRatio = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0f;
    _BeginFrame(_pixelRatio);
}

void DrawContext::EndFrame()
{
    _EndFrame();
    // Resetting the stack here means a Save left unmatched in one frame does not carry into the
    // next.
    _states.assign(1, State{});
}

void DrawContext::Save()
{
    _states.push_back(_Top());
}

void DrawContext::Restore()
{
    // The base state is never popped, so an extra Restore does nothing.
    if (_states.size() > 1)
        _states.pop_back();
}

void DrawContext::Reset()
{
    // Only the top state is reset; states saved below it are kept.
    _Top() = State{};
}

void DrawContext::Translate(float x, float y)
{
    _Top().transform = _Top().transform.After({1, 0, 0, 1, x, y});
}

void DrawContext::Scale(float x, float y)
{
    _Top().transform = _Top().transform.After({x, 0, 0, y, 0, 0});
}

void DrawContext::SetFillColour(DrawColour colour) { _Top().fill = colour; }
void DrawContext::SetStrokeColour(DrawColour colour) { _Top().stroke = colour; }
void DrawContext::SetStrokeWidth(float width) { _Top().strokeWidth = width; }
void DrawContext::SetLineCap(LineCap cap) { _Top().cap = cap; }
void DrawContext::SetLineJoin(LineJoin join) { _Top().join = join; }

void DrawContext::BeginPath()
{
    // Fill and Stroke leave the path in place, so one path can be both filled and stroked before
    // the next BeginPath.
    _path.subPaths.clear();
}

void DrawContext::_AddPoint(float x, float y, float& outX, float& outY) const
{
    _Top().transform.Apply(x, y, outX, outY);
}

DevicePath::SubPath* DrawContext::_CurrentSubPath()
{
    // Before any MoveTo there is no subpath, so LineTo, BezierTo and QuadTo drop their points.
    if (_path.subPaths.empty())
        return nullptr;
    if (_path.subPaths.back().closed) {
        // Drawing on after a close starts a new subpath where the last one ended.
        DevicePath::SubPath next;
        next.startX = _lastX;
        next.startY = _lastY;
        _path.subPaths.push_back(std::move(next));
    }
    return &_path.subPaths.back();
}

void DrawContext::MoveTo(float x, float y)
{
    // MoveTo always starts a new subpath, even when the previous one has no segments.
    DevicePath::SubPath sub;
    _AddPoint(x, y, sub.startX, sub.startY);
    _lastX = sub.startX;
    _lastY = sub.startY;
    _path.subPaths.push_back(std::move(sub));
}

void DrawContext::LineTo(float x, float y)
{
    DevicePath::SubPath* sub = _CurrentSubPath();
    if (!sub)
        return;
    DevicePath::Segment segment;
    _AddPoint(x, y, segment.x, segment.y);
    _lastX = segment.x;
    _lastY = segment.y;
    sub->segments.push_back(segment);
}

void DrawContext::BezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    DevicePath::SubPath* sub = _CurrentSubPath();
    if (!sub)
        return;
    DevicePath::Segment segment;
    segment.cubic = true;
    _AddPoint(c1x, c1y, segment.c1x, segment.c1y);
    _AddPoint(c2x, c2y, segment.c2x, segment.c2y);
    _AddPoint(x, y, segment.x, segment.y);
    _lastX = segment.x;
    _lastY = segment.y;
    sub->segments.push_back(segment);
}

void DrawContext::ClosePath()
{
    if (!_path.subPaths.empty())
        _path.subPaths.back().closed = true;
}

void DrawContext::Arc(float cx, float cy, float r, float a0, float a1, ArcDirection direction)
{
    constexpr float turn = 2 * std::numbers::pi_v<float>;
    float sweep = a1 - a0;
    // Increasing gives a sweep from 0 up to one turn, and Decreasing gives the mirror. With a0 =
    // 0, a1 = -pi/2 and Increasing, the sweep is 3pi/2. A NaN angle leaves the sweep NaN in both
    // branches, and the finiteness check below then returns.
    if (direction == ArcDirection::Increasing) {
        if (std::fabs(sweep) >= turn)
            sweep = turn;
        else
            while (sweep < 0)
                sweep += turn;
    } else {
        if (std::fabs(sweep) >= turn)
            sweep = -turn;
        else
            while (sweep > 0)
                sweep -= turn;
    }
    if (!std::isfinite(sweep))
        return;

    // Pieces of at most a quarter turn, each one cubic with tangents k r long.
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (turn / 4) - 1e-4f)), 1, 4);
    const float step = sweep / static_cast<float>(pieces);
    const float k = 4.0f / 3.0f * std::tan(step / 4);
    float px = 0, py = 0, tx = 0, ty = 0;
    for (int i = 0; i <= pieces; ++i) {
        const float angle = a0 + step * static_cast<float>(i);
        const float cosA = std::cos(angle), sinA = std::sin(angle);
        const float x = cx + r * cosA, y = cy + r * sinA;
        const float dx = -r * sinA * k, dy = r * cosA * k;
        if (i == 0) {
            // The first point joins any existing path with a line, or starts a path when there is
            // none.
            if (_path.subPaths.empty())
                MoveTo(x, y);
            else
                LineTo(x, y);
        } else {
            // The control points are the previous end plus its tangent and this point minus its
            // tangent.
            BezierTo(px + tx, py + ty, x - dx, y - dy, x, y);
        }
        px = x;
        py = y;
        tx = dx;
        ty = dy;
    }
}

void DrawContext::QuadTo(float cx, float cy, float x, float y)
{
    DevicePath::SubPath* sub = _CurrentSubPath();
    if (!sub)
        return;
    // Affine transforms keep the degree elevation exact, so it is done in device space.
    float qx = 0, qy = 0;
    DevicePath::Segment segment;
    segment.cubic = true;
    _AddPoint(cx, cy, qx, qy);
    _AddPoint(x, y, segment.x, segment.y);
    // Each control point sits 2/3 of the way from an end toward the quadratic control, measured
    // from _lastX, the device-space start. With start (0, 0), control (3, 0) and end (3, 3), c1 is
    // (2, 0) and c2 is (3, 1).
    segment.c1x = _lastX + 2.0f / 3.0f * (qx - _lastX);
    segment.c1y = _lastY + 2.0f / 3.0f * (qy - _lastY);
    segment.c2x = segment.x + 2.0f / 3.0f * (qx - segment.x);
    segment.c2y = segment.y + 2.0f / 3.0f * (qy - segment.y);
    _lastX = segment.x;
    _lastY = segment.y;
    sub->segments.push_back(segment);
}

void DrawContext::Circle(float cx, float cy, float r)
{
    // A quarter circle as one cubic: tangent length r times kappa.
    constexpr float kappa = 0.5522847493f;
    const float k = r * kappa;
    // The circle is always its own closed subpath made of four cubics.
    MoveTo(cx - r, cy);
    BezierTo(cx - r, cy + k, cx - k, cy + r, cx, cy + r);
    BezierTo(cx + k, cy + r, cx + r, cy + k, cx + r, cy);
    BezierTo(cx + r, cy - k, cx + k, cy - r, cx, cy - r);
    BezierTo(cx - k, cy - r, cx - r, cy - k, cx - r, cy);
    ClosePath();
}

void DrawContext::Rect(float x, float y, float w, float h)
{
    // Fill orients each subpath by its signed area, so the corner order here does not change a
    // fill.
    MoveTo(x, y);
    LineTo(x, y + h);
    LineTo(x + w, y + h);
    LineTo(x + w, y);
    ClosePath();
}

void DrawContext::RoundedRect(float x, float y, float w, float h, float r)
{
    // A radius under 0.1, or a negative one, draws square corners.
    if (r < 0.1f) {
        Rect(x, y, w, h);
        return;
    }
    // The radius is limited to half the box in each direction; negative sizes mirror the corners.
    const float rx = std::min(r, std::fabs(w) * 0.5f) * (w < 0 ? -1.0f : 1.0f);
    const float ry = std::min(r, std::fabs(h) * 0.5f) * (h < 0 ? -1.0f : 1.0f);
    // This is the distance from the corner to each control point. For r = 10 it is about 4.48.
    const float kx = rx * (1 - 0.5522847493f), ky = ry * (1 - 0.5522847493f);
    MoveTo(x, y + ry);
    LineTo(x, y + h - ry);
    BezierTo(x, y + h - ky, x + kx, y + h, x + rx, y + h);
    LineTo(x + w - rx, y + h);
    BezierTo(x + w - kx, y + h, x + w, y + h - ky, x + w, y + h - ry);
    LineTo(x + w, y + ry);
    BezierTo(x + w, y + ky, x + w - kx, y, x + w - rx, y);
    LineTo(x + rx, y);
    BezierTo(x + kx, y, x, y + ky, x, y + ry);
    ClosePath();
}

void DrawContext::Fill()
{
    if (_path.subPaths.empty())
        return;
    // Every subpath is a solid: turn each the same way (by the signed area of its
    // points and control points) before the non-zero rule fills them.
    DevicePath solid = Sanitized(_path);
    for (DevicePath::SubPath& sub : solid.subPaths) {
        // Shoelace sum over the points and control points, closed back to the start at the end.
        double area = 0;
        float fromX = sub.startX, fromY = sub.startY;
        auto edge = [&](float toX, float toY) {
            area += static_cast<double>(fromX) * toY - static_cast<double>(toX) * fromY;
            fromX = toX;
            fromY = toY;
        };
        for (const DevicePath::Segment& s : sub.segments) {
            if (s.cubic) {
                edge(s.c1x, s.c1y);
                edge(s.c2x, s.c2y);
            }
            edge(s.x, s.y);
        }
        edge(sub.startX, sub.startY);
        if (area >= 0 || sub.segments.empty())
            continue;

        // Reversal starts at the last end point, swaps each segment's control points and ends each
        // segment at the previous segment's end. For start S with segments ending at P1 and P2, it
        // becomes start P2, then P1, then S.
        DevicePath::SubPath reversed;
        reversed.closed = sub.closed;
        reversed.startX = sub.segments.back().x;
        reversed.startY = sub.segments.back().y;
        for (std::size_t i = sub.segments.size(); i-- > 0;) {
            const DevicePath::Segment& s = sub.segments[i];
            DevicePath::Segment back;
            back.cubic = s.cubic;
            back.c1x = s.c2x;
            back.c1y = s.c2y;
            back.c2x = s.c1x;
            back.c2y = s.c1y;
            back.x = i > 0 ? sub.segments[i - 1].x : sub.startX;
            back.y = i > 0 ? sub.segments[i - 1].y : sub.startY;
            reversed.segments.push_back(back);
        }
        sub = std::move(reversed);
    }
    // Sanitized may drop every subpath.
    if (!solid.subPaths.empty())
        _FillPath(solid, _Top().fill);
}

void DrawContext::Stroke()
{
    if (_path.subPaths.empty())
        return;
    const State& state = _Top();
    // The width is scaled to device units and capped at 200. std::min returns a NaN width
    // unchanged, and that width, like zero or a negative one, fails the width > 0 test, so nothing
    // is stroked.
    const float width = std::min(state.strokeWidth * state.transform.AverageScale(), 200.0f);
    const DevicePath path = Sanitized(_path);
    if (width > 0 && !path.subPaths.empty())
        _StrokePath(path, width, state.cap, state.join, state.stroke);
}

int DrawContext::CreateFont(const std::string& name, const unsigned char* data, int size)
{
    int ascent = 0, descent = 0, lineGap = 0;
    // A name already in use, or data with no usable metrics, gives -1 and adds no face.
    if (FindFont(name) >= 0 || !ReadVerticalMetrics(data, size, ascent, descent, lineGap))
        return -1;
    // The face takes the next index before the push, so _LoadFont receives the index the face will
    // have. A failed load leaves _faces unchanged.
    const int face = static_cast<int>(_faces.size());
    if (!_LoadFont(face, data, size))
        return -1;
    // Metrics are stored relative to ascent - descent. For 800, -200 and a gap of 90, they become
    // 0.8, -0.2 and 1.09.
    const auto height = static_cast<float>(ascent - descent);
    _faces.push_back({name, static_cast<float>(ascent) / height, static_cast<float>(descent) / height,
                      static_cast<float>(ascent - descent + lineGap) / height});
    return face;
}

int DrawContext::FindFont(const std::string& name) const
{
    for (std::size_t i = 0; i < _faces.size(); ++i)
        if (_faces[i].name == name)
            return static_cast<int>(i);
    return -1;
}

void DrawContext::SetFontFace(const std::string& name)
{
    const int face = FindFont(name);
    // An unknown name keeps the current face.
    if (face >= 0)
        _Top().face = face;
}

void DrawContext::SetFontSize(float size) { _Top().fontSize = size; }
void DrawContext::SetTextAlign(int align) { _Top().align = align; }

const DrawContext::Face* DrawContext::_CurrentFace() const
{
    const int face = _Top().face;
    return face >= 0 && face < static_cast<int>(_faces.size()) ? &_faces[static_cast<std::size_t>(face)] : nullptr;
}

float DrawContext::_Advance(std::string_view text)
{
    const float size = _Top().fontSize;
    // Empty text, or a size that is NaN, zero or below, or at least DeviceLimit, measures 0
    // without calling _MeasureRun.
    return text.empty() || !(size > 0 && size < DeviceLimit) ? 0.0f : _MeasureRun(_Top().face, size, text);
}

bool DrawContext::_CanDrawText() const
{
    // Glyphs must land within the device limit, as path points do. Glyphs under a
    // device pixel tall are a smudge that costs as much as legible text: a zoomed-out
    // patch would spend most of its frame on them.
    const DrawTransform& t = _Top().transform;
    const float size = _Top().fontSize;
    // hypot(c, d) is the length of the transformed y axis. Size 12 at scale 0.05 with ratio 1
    // gives a height of 0.6, so nothing is drawn.
    const float deviceHeight = size * std::hypot(t.c, t.d) * _pixelRatio;
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.e) && std::isfinite(t.f) && size > 0 && t.AverageScale() * size < DeviceLimit &&
           deviceHeight >= 1;
}

float DrawContext::_BaselineOffset(const Face& face, int align) const
{
    const float size = _Top().fontSize;
    // The flags are tested in order and the first match wins. With ascender 0.8 and size 10, Top
    // puts the baseline at y + 8.
    if (align & TextAlign::Top)
        return face.ascender * size;
    if (align & TextAlign::Middle)
        return (face.ascender + face.descender) * 0.5f * size;
    if (align & TextAlign::Baseline)
        return 0;
    if (align & TextAlign::Bottom)
        return face.descender * size;
    return 0;
}

float DrawContext::_AlignedStart(float x, float advance, int align) const
{
    // Left wins over Right and Center, and with no horizontal flag the start is x.
    if (align & TextAlign::Left)
        return x;
    if (align & TextAlign::Right)
        return x - advance;
    if (align & TextAlign::Center)
        return x - advance * 0.5f;
    return x;
}

float DrawContext::DrawText(float x, float y, std::string_view text)
{
    const Face* face = _CurrentFace();
    if (!face)
        return x;
    const State& state = _Top();
    const float advance = _Advance(text);
    TextRun run;
    run.face = state.face;
    run.size = state.fontSize;
    run.x = _AlignedStart(x, advance, state.align);
    run.baseline = y + _BaselineOffset(*face, state.align);
    run.transform = state.transform;
    run.colour = state.fill;
    float deviceX = 0, deviceY = 0;
    state.transform.Apply(run.x, run.baseline, deviceX, deviceY);
    // The device start must sit inside DeviceLimit, less the scaled advance and one font size, so
    // that the glyphs stay within the limit.
    const float reach = DeviceLimit - state.transform.AverageScale() * (advance + state.fontSize);
    if (!text.empty() && _CanDrawText() && std::fabs(deviceX) < reach && std::fabs(deviceY) < reach)
        _DrawRun(run, text);
    // The end position is returned even when nothing is drawn, so layout can go on.
    return run.x + advance;
}

float DrawContext::MeasureText(float x, float y, std::string_view text, DrawBounds* bounds)
{
    const Face* face = _CurrentFace();
    if (!face) {
        if (bounds)
            *bounds = {x, y, x, y};
        return 0;
    }
    const State& state = _Top();
    const float advance = _Advance(text);
    const float start = _AlignedStart(x, advance, state.align);
    // The top of the row is the baseline less the ascender, and the bounds are one line height
    // tall.
    const float top = y + _BaselineOffset(*face, state.align) - face->ascender * state.fontSize;
    if (bounds)
        *bounds = {start, top, start + advance, top + face->lineHeight * state.fontSize};
    return advance;
}

void DrawContext::GetTextMetrics(float* ascender, float* descender, float* lineHeight) const
{
    // Without a face, every metric asked for is 0.
    const Face* face = _CurrentFace();
    const float size = _Top().fontSize;
    if (ascender)
        *ascender = face ? face->ascender * size : 0;
    if (descender)
        *descender = face ? face->descender * size : 0;
    if (lineHeight)
        *lineHeight = face ? face->lineHeight * size : 0;
}

std::vector<DrawContext::Row> DrawContext::_BreakLines(std::string_view text, float breakWidth)
{
    std::vector<Row> rows;
    std::size_t pos = 0;
    for (;;) {
        // CR, LF and CRLF each end a paragraph. Spaces and tabs before a row are skipped, and
        // those after its last word are left out of it.
        const std::size_t newline = text.find_first_of("\r\n", pos);
        const std::string_view paragraph =
            text.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        // An empty text after the last break adds no row, so "a\n" gives one row, while "\n\n"
        // gives two empty rows.
        const bool last = newline == std::string_view::npos;

        std::size_t i = 0;
        bool any = false;
        for (;;) {
            while (i < paragraph.size() && IsBreakSpace(paragraph[i]))
                ++i;
            if (i >= paragraph.size())
                break;
            // Take whole words while the row fits; a first word that does not fit is cut.
            const std::size_t rowStart = i;
            std::size_t rowEnd = rowStart;
            std::size_t j = rowStart;
            while (j < paragraph.size()) {
                std::size_t wordEnd = j;
                while (wordEnd < paragraph.size() && !IsBreakSpace(paragraph[wordEnd]))
                    ++wordEnd;
                // The width is measured from the row start to the word end, with the spaces
                // between included.
                if (_Advance(paragraph.substr(rowStart, wordEnd - rowStart)) <= breakWidth) {
                    rowEnd = wordEnd;
                    j = wordEnd;
                    while (j < paragraph.size() && IsBreakSpace(paragraph[j]))
                        ++j;
                    continue;
                }
                if (rowEnd == rowStart) {
                    // At least one character is always taken, so the scan advances even when
                    // breakWidth is 0 or NaN, and a single "W" wider than the box still makes a
                    // row.
                    std::size_t k = NextCharacter(paragraph, rowStart);
                    rowEnd = k;
                    while (k < wordEnd) {
                        const std::size_t next = NextCharacter(paragraph, k);
                        if (_Advance(paragraph.substr(rowStart, next - rowStart)) > breakWidth)
                            break;
                        rowEnd = k = next;
                    }
                }
                break;
            }
            const std::string_view row = paragraph.substr(rowStart, rowEnd - rowStart);
            rows.push_back({row, _Advance(row)});
            any = true;
            i = rowEnd;
        }
        if (last)
            return rows;
        // A line feed always ends a row, an empty one included.
        if (!any)
            rows.push_back({paragraph.substr(0, 0), 0});
        pos = newline + 1;
        // A CR followed by LF counts as one break.
        if (text[newline] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

void DrawContext::DrawTextBox(float x, float y, float breakWidth, std::string_view text)
{
    const Face* face = _CurrentFace();
    if (!face || !_CanDrawText())
        return;
    const std::vector<Row> rows = _BreakLines(text, breakWidth);
    const int align = _Top().align;
    const float lineHeight = face->lineHeight * _Top().fontSize;
    // Save and Restore bracket the alignment change so that the caller's state returns afterwards.
    Save();
    // Horizontal flags are replaced by Left so that DrawText does not align again, and the
    // vertical flags are kept.
    SetTextAlign(TextAlign::Left | (align & ~(TextAlign::Left | TextAlign::Center | TextAlign::Right)));
    for (const Row& row : rows) {
        // Each row is offset within breakWidth: Center puts a row 40 wide in a box 100 wide at dx
        // = 30.
        float dx = 0;
        if (align & TextAlign::Left)
            dx = 0;
        else if (align & TextAlign::Center)
            dx = breakWidth * 0.5f - row.width * 0.5f;
        else if (align & TextAlign::Right)
            dx = breakWidth - row.width;
        DrawText(x + dx, y, row.text);
        y += lineHeight;
    }
    Restore();
}

void DrawContext::MeasureTextBox(float x, float y, float breakWidth, std::string_view text, DrawBounds* bounds)
{
    // The box always holds the alignment point.
    DrawBounds box{x, y, x, y};
    const Face* face = _CurrentFace();
    if (face) {
        const int align = _Top().align;
        const float size = _Top().fontSize;
        // rowTop is relative to y and matches MeasureText's top, so every row's bounds are one
        // line height starting from there.
        const float rowTop = _BaselineOffset(*face, align) - face->ascender * size;
        const float lineHeight = face->lineHeight * size;
        for (const Row& row : _BreakLines(text, breakWidth)) {
            float dx = 0;
            if (align & TextAlign::Left)
                dx = 0;
            else if (align & TextAlign::Center)
                dx = breakWidth * 0.5f - row.width * 0.5f;
            else if (align & TextAlign::Right)
                dx = breakWidth - row.width;
            box.minX = std::min(box.minX, x + dx);
            box.maxX = std::max(box.maxX, x + dx + row.width);
            box.minY = std::min(box.minY, y + rowTop);
            box.maxY = std::max(box.maxY, y + rowTop + lineHeight);
            y += lineHeight;
        }
    }
    if (bounds)
        *bounds = box;
}
