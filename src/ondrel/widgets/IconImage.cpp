/*
 * Reads a small SVG subset into an `IconImage`. `ReadSvgIcon` scans elements with `NextElement`,
 * takes size and viewBox from the first `svg` element, and turns each later `path` element into an
 * `IconShape`. `ReadShape` reads paint, stroke and opacity, then hands `d` to `ReadPathData`,
 * which tokenises commands with `TakeNumber` and `TakeFlag` and drives a `PathBuilder` that turns
 * every line and arc into cubics. Points are then mapped from viewBox to image units, and subpaths
 * without a segment or with non-finite points are dropped. Malformed path data ends that path
 * early, keeping what came before.
 */
#include "ondrel/widgets/IconImage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One number at the front of `text`, which then starts after it; separators before it are
// skipped. Nothing for text that holds no finite number there.
std::optional<float> TakeNumber(std::string_view& text)
{
    size_t i = 0;
    while (i < text.size() && (IsSpace(text[i]) || text[i] == ','))
        ++i;
    // `std::from_chars` does not accept a leading '+', so it is skipped here.
    if (i < text.size() && text[i] == '+')
        ++i;
    float value = 0;
    const char* begin = text.data() + i;
    // Parsing stops at the first character that cannot continue a number, so "10-5" yields 10 and
    // then -5, and "1.5.5" yields 1.5 and then .5.
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // `from_chars` also accepts "inf" and "nan"; those, like out-of-range values, are rejected
    // here.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    // Consumes the separators as well as the number, up to where parsing stopped.
    text.remove_prefix(size_t(end - text.data()));
    return value;
}

// An arc flag is one digit, which may run into the next number ("a5 5 0 10 7 7").
std::optional<bool> TakeFlag(std::string_view& text)
{
    size_t i = 0;
    while (i < text.size() && (IsSpace(text[i]) || text[i] == ','))
        ++i;
    // Exactly one character is consumed, so "10" yields the flags 1 and 0.
    if (i == text.size() || (text[i] != '0' && text[i] != '1'))
        return std::nullopt;
    bool flag = text[i] == '1';
    text.remove_prefix(i + 1);
    return flag;
}

std::optional<float> ReadLength(std::string_view text)
{
    std::optional<float> value = TakeNumber(text);
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    // Only a bare number or one followed by "px" is accepted; "12pt" and "50%" give nothing.
    if (!value || !(text.empty() || text == "px"))
        return std::nullopt;
    return value;
}

// Builds the subpaths of one path element, every segment a cubic.
class PathBuilder {
public:
    std::vector<IconPath> paths;

    void MoveTo(double x, double y)
    {
        // `points` is a flat x,y list: a subpath starts with its move point, and each cubic adds
        // six values.
        paths.push_back({});
        paths.back().points = {float(x), float(y)};
        _x = _startX = x;
        _y = _startY = y;
        _needsMove = false;
    }
    void LineTo(double x, double y)
    {
        _Open();
        // A line becomes a cubic with control points at the thirds: from (0,0) to (3,6), the
        // controls are (1,2) and (2,4).
        CubicTo(_x + (x - _x) / 3, _y + (y - _y) / 3, _x + 2 * (x - _x) / 3, _y + 2 * (y - _y) / 3, x, y);
    }
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
    {
        _Open();
        for (double v : {c1x, c1y, c2x, c2y, x, y})
            paths.back().points.push_back(float(v));
        _x = x;
        _y = y;
    }
    // The endpoint form of an elliptical arc, drawn as cubics of at most a quarter turn each.
    void ArcTo(double rx, double ry, double rotation, bool large, bool sweep, double x, double y)
    {
        // An arc whose endpoint is the current point draws nothing.
        if (x == _x && y == _y)
            return;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        // A zero radius makes the arc a straight line.
        if (rx == 0 || ry == 0) {
            LineTo(x, y);
            return;
        }
        const double phi = rotation * std::numbers::pi / 180;
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        // Endpoint-to-centre conversion: half the chord, rotated into the ellipse's own axes.
        const double dx = (_x - x) / 2, dy = (_y - y) / 2;
        const double x1 = cosPhi * dx + sinPhi * dy;
        const double y1 = -sinPhi * dx + cosPhi * dy;
        const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
        // If lambda exceeds 1, the radii cannot reach the endpoint; scaling them by its square
        // root makes the ellipse just fit, with its centre at the chord's midpoint.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // The max with zero absorbs rounding that can push the numerator slightly below zero after
        // the radii were scaled up.
        double coefficient = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0;
        // When the two flags are equal, the centre lies on the other side of the chord.
        if (large == sweep)
            coefficient = -coefficient;
        const double cx1 = coefficient * rx * y1 / ry;
        const double cy1 = -coefficient * ry * x1 / rx;
        const double cx = cosPhi * cx1 - sinPhi * cy1 + (_x + x) / 2;
        const double cy = sinPhi * cx1 + cosPhi * cy1 + (_y + y) / 2;
        const double theta = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
        double sweepAngle = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - theta;
        // A set sweep flag means a positive (increasing) angle, so the sweep is wrapped into that
        // direction.
        if (sweep && sweepAngle < 0)
            sweepAngle += 2 * std::numbers::pi;
        else if (!sweep && sweepAngle > 0)
            sweepAngle -= 2 * std::numbers::pi;

        // Splits the sweep into quarter turns: a half turn gives 2 pieces, and three quarters plus
        // a little gives 4. The 1e-9 keeps a half turn that rounds just above pi from becoming 3
        // pieces.
        const int pieces = std::max(1, int(std::ceil(std::fabs(sweepAngle) / (std::numbers::pi / 2) - 1e-9)));
        const double step = sweepAngle / pieces;
        // The standard handle length for a cubic approximating an arc of angle `step`; for a
        // quarter turn, k is about 0.552.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        auto point = [&](double t, double& px, double& py) {
            const double ex = rx * std::cos(t), ey = ry * std::sin(t);
            px = cx + cosPhi * ex - sinPhi * ey;
            py = cy + sinPhi * ex + cosPhi * ey;
        };
        auto tangent = [&](double t, double& tx, double& ty) {
            const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
            tx = cosPhi * ex - sinPhi * ey;
            ty = sinPhi * ex + cosPhi * ey;
        };
        double t0 = theta;
        for (int i = 0; i < pieces; ++i) {
            const double t1 = t0 + step;
            double x0, y0, x3, y3, tx0, ty0, tx1, ty1;
            point(t0, x0, y0);
            point(t1, x3, y3);
            // The last piece ends exactly on the requested endpoint, so rounding in the angles
            // does not move it.
            if (i == pieces - 1) {
                x3 = x;
                y3 = y;
            }
            tangent(t0, tx0, ty0);
            tangent(t1, tx1, ty1);
            CubicTo(x0 + k * tx0, y0 + k * ty0, x3 - k * tx1, y3 - k * ty1, x3, y3);
            t0 = t1;
        }
    }
    void Close()
    {
        // A subpath is marked closed only if it holds more than its move point.
        if (!paths.empty() && paths.back().points.size() > 2)
            paths.back().closed = true;
        // The next segment starts where this subpath did, in a subpath of its own.
        _x = _startX;
        _y = _startY;
        // The next drawing command then opens a new subpath at the start point through `_Open`.
        _needsMove = true;
    }
    double X() const { return _x; }
    double Y() const { return _y; }

private:
    void _Open()
    {
        // Drawing with no move before it starts a subpath at the current point, which is (0,0) at
        // first.
        if (paths.empty() || _needsMove)
            MoveTo(_x, _y);
        _needsMove = false;
    }

    double _x = 0, _y = 0, _startX = 0, _startY = 0;
    bool _needsMove = false;
};

std::vector<IconPath> ReadPathData(std::string_view d)
{
    PathBuilder path;
    char command = 0;
    for (;;) {
        while (!d.empty() && (IsSpace(d.front()) || d.front() == ','))
            d.remove_prefix(1);
        if (d.empty())
            break;
        char c = d.front();
        // Only these letters are commands; any other letter, such as Q or S, falls to the branch
        // below and ends the data.
        if (std::string_view("MmLlHhVvCcAaZz").find(c) != std::string_view::npos) {
            command = c;
            d.remove_prefix(1);
            if (c == 'Z' || c == 'z') {
                path.Close();
                continue;
            }
        } else if (command == 0 || command == 'Z' || command == 'z') {
            break; // a number without a command, or an unknown command: the data ends here
        }
        const bool relative = command >= 'a';
        // For relative commands, the origin is the current point before this command runs.
        const double ox = relative ? path.X() : 0, oy = relative ? path.Y() : 0;
        std::optional<float> n[6];
        auto take = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (!(n[i] = TakeNumber(d)))
                    return false;
            return true;
        };
        switch (command) {
        case 'M':
        case 'm':
            // Too few numbers end the data; the subpaths built so far are returned.
            if (!take(2))
                return std::move(path.paths);
            path.MoveTo(ox + *n[0], oy + *n[1]);
            command = relative ? 'l' : 'L'; // further pairs are lines
            break;
        case 'L':
        case 'l':
            if (!take(2))
                return std::move(path.paths);
            path.LineTo(ox + *n[0], oy + *n[1]);
            break;
        case 'H':
        case 'h':
            if (!take(1))
                return std::move(path.paths);
            // H keeps the current y, and V below keeps the current x.
            path.LineTo(ox + *n[0], path.Y());
            break;
        case 'V':
        case 'v':
            if (!take(1))
                return std::move(path.paths);
            path.LineTo(path.X(), oy + *n[0]);
            break;
        case 'C':
        case 'c':
            if (!take(6))
                return std::move(path.paths);
            path.CubicTo(ox + *n[0], oy + *n[1], ox + *n[2], oy + *n[3], ox + *n[4], oy + *n[5]);
            break;
        case 'A':
        case 'a': {
            std::optional<bool> large, sweep;
            // Arc arguments come in the order rx, ry, rotation, large flag, sweep flag, x, y.
            if (!take(3) || !(large = TakeFlag(d)) || !(sweep = TakeFlag(d)) || !(n[3] = TakeNumber(d)) ||
                !(n[4] = TakeNumber(d)))
                return std::move(path.paths);
            path.ArcTo(*n[0], *n[1], *n[2], *large, *sweep, ox + *n[3], oy + *n[4]);
            break;
        }
        }
    }
    return std::move(path.paths);
}

// Attributes of one element: name="value" or name='value' pairs up to '>' or "/>".
class Element {
public:
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string_view>> attributes;

    std::optional<std::string_view> Get(std::string_view key) const
    {
        for (const auto& [k, v] : attributes)
            if (k == key)
                return v;
        return std::nullopt;
    }
};

// The next element of `text` from `at`, which moves past it; nothing at the end.
std::optional<Element> NextElement(std::string_view text, size_t& at)
{
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        // A comment is skipped up to its "-->"; an unclosed one skips to the end.
        if (text.substr(at, 4) == "<!--") {
            size_t end = text.find("-->", at + 4);
            at = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        ++at;
        // Processing instructions, declarations and closing tags are skipped whole.
        if (at < text.size() && (text[at] == '?' || text[at] == '!' || text[at] == '/')) {
            size_t end = text.find('>', at);
            at = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        break;
    }
    Element element;
    size_t nameEnd = at;
    while (nameEnd < text.size() && !IsSpace(text[nameEnd]) && text[nameEnd] != '>' && text[nameEnd] != '/')
        ++nameEnd;
    element.name = text.substr(at, nameEnd - at);
    at = nameEnd;
    for (;;) {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (at >= text.size())
            return element;
        // The tag ends at '>' or "/>"; `at` moves just past the '>'.
        if (text[at] == '>' || text[at] == '/') {
            size_t end = text.find('>', at);
            at = end == std::string_view::npos ? text.size() : end + 1;
            return element;
        }
        size_t equals = text.find('=', at);
        // A stray word without '=' ends the attribute list; the next call searches on from here
        // for the next '<'.
        if (equals == std::string_view::npos)
            return element;
        std::string_view key = text.substr(at, equals - at);
        while (!key.empty() && IsSpace(key.back()))
            key.remove_suffix(1);
        size_t quote = equals + 1;
        while (quote < text.size() && IsSpace(text[quote]))
            ++quote;
        if (quote >= text.size() || (text[quote] != '"' && text[quote] != '\'')) {
            at = quote; // an unquoted value: skip it
            while (at < text.size() && !IsSpace(text[at]) && text[at] != '>')
                ++at;
            continue;
        }
        // The closing quote must match the opening one, so the other kind of quote can appear
        // inside the value.
        size_t close = text.find(text[quote], quote + 1);
        if (close == std::string_view::npos) {
            at = text.size();
            return element;
        }
        // Keys and values are views into `text`, with no entity decoding; an `Element` must not
        // outlive the text it was read from.
        element.attributes.emplace_back(key, text.substr(quote + 1, close - quote - 1));
        at = close + 1;
    }
}

bool IsPaint(std::string_view value)
{
    while (!value.empty() && IsSpace(value.front()))
        value.remove_prefix(1);
    // A value beginning with "none" turns the paint off; any other value turns it on.
    return value.substr(0, 4) != "none";
}

IconShape ReadShape(const Element& path)
{
    IconShape shape;
    if (auto fill = path.Get("fill"))
        shape.filled = IsPaint(*fill);
    if (auto stroke = path.Get("stroke"))
        shape.stroked = IsPaint(*stroke);
    if (auto width = path.Get("stroke-width"))
        if (std::optional<float> w = ReadLength(*width); w && *w >= 0)
            shape.strokeWidth = *w;
    if (auto cap = path.Get("stroke-linecap"))
        shape.cap = *cap == "round" ? LineCap::Round : *cap == "square" ? LineCap::Square : LineCap::Butt;
    if (auto opacity = path.Get("opacity"))
        if (std::optional<float> o = ReadLength(*opacity))
            shape.opacity = std::clamp(*o, 0.0f, 1.0f);
    if (auto d = path.Get("d"))
        shape.paths = ReadPathData(*d);
    return shape;
}

// A path with at least one segment and only finite points.
bool IsDrawable(const IconPath& path)
{
    // 8 values are a move point plus one cubic.
    if (path.points.size() < 8)
        return false;
    for (float v : path.points)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

IconImage ReadSvgIcon(std::string_view text)
{
    IconImage image;
    size_t at = 0;
    std::optional<Element> element;
    // Elements before the first `svg` are skipped; without one, the image stays empty.
    while ((element = NextElement(text, at)) && element->name != "svg") {
    }
    if (!element)
        return image;

    // The viewBox maps onto the width and height; either alone gives the size.
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    if (auto box = element->Get("viewBox")) {
        std::string_view numbers = *box;
        auto x = TakeNumber(numbers), y = TakeNumber(numbers), w = TakeNumber(numbers), h = TakeNumber(numbers);
        // The viewBox is used only when all four numbers are present and both sizes are positive;
        // otherwise the points stay unscaled.
        if (x && y && w && h && *w > 0 && *h > 0) {
            viewX = *x;
            viewY = *y;
            viewW = *w;
            viewH = *h;
        }
    }
    auto size = [](std::optional<std::string_view> attribute, float fallback) {
        std::optional<float> length = attribute ? ReadLength(*attribute) : std::nullopt;
        // A missing or non-positive width or height falls back to the viewBox size, or to 0 when
        // there is no viewBox.
        return length && *length > 0 ? *length : fallback;
    };
    image.width = size(element->Get("width"), viewW);
    image.height = size(element->Get("height"), viewH);
    // A width of 24 over a viewBox width of 48 gives a scale of 0.5.
    const float scaleX = viewW > 0 ? image.width / viewW : 1;
    const float scaleY = viewH > 0 ? image.height / viewH : 1;

    while ((element = NextElement(text, at))) {
        if (element->name != "path")
            continue;
        IconShape shape = ReadShape(*element);
        // Stroke width scales by the geometric mean of both scales: scales of 0.5 and 2 leave it
        // unchanged.
        shape.strokeWidth *= std::sqrt(scaleX * scaleY);
        std::vector<IconPath> kept;
        for (IconPath& path : shape.paths) {
            for (size_t i = 0; i + 1 < path.points.size(); i += 2) {
                path.points[i] = (path.points[i] - viewX) * scaleX;
                path.points[i + 1] = (path.points[i + 1] - viewY) * scaleY;
            }
            if (IsDrawable(path))
                kept.push_back(std::move(path));
        }
        shape.paths = std::move(kept);
        // A shape is kept only with a finite stroke width and at least one drawable subpath.
        if (std::isfinite(shape.strokeWidth) && !shape.paths.empty())
            image.shapes.push_back(std::move(shape));
    }
    return image;
}
