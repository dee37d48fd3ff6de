/*
 * Draws a shared icon image centred on the widget position. The image is scaled, flipped into the
 * canvas's upward y, and drawn in the node's outline and fill colours. Each shape's opacity
 * becomes the alpha of both colours, and each path is filled and stroked according to its shape's
 * flags. The image comes from the icon cache when the widget is built and never changes
 * afterwards.
 */
#include "ondrel/widgets/OndrelIconWidget.h"

#include "ondrel/widgets/IconCache.h"

namespace {

const DrawColour nodeOutline = RGBA(41, 62, 77);
const DrawColour nodeFill = RGBA(17, 29, 38);

DrawColour WithAlpha(DrawColour colour, float alpha)
{
    colour.a = alpha;
    return colour;
}

} // namespace

OndrelIconWidget::OndrelIconWidget(const std::string& name)
    : _image(IconCache::Instance().Lookup(name))
{
}

Box OndrelIconWidget::GetBounds()
{
    const Vec2 half(_image->width / 2, _image->height / 2);
    return Box(_position - half, _position + half);
}

void OndrelIconWidget::Draw(DrawContext& vg, const DrawInfo& info)
{
    const IconImage& image = *_image;
    if (image.shapes.empty())
        return;
    // Strokes keep about their width on screen as the view zooms out.
    const float zoom = info.zoom > 0 ? info.zoom : 1;
    vg.Save();
    vg.Translate(_position.x, _position.y);
    // The icon counts y downwards, the canvas upwards.
    vg.Scale(_scale, -_scale);
    // In icon units, this moves the icon's centre onto the widget position.
    vg.Translate(-image.width / 2, -image.height / 2);
    for (const IconShape& shape : image.shapes) {
        // Width 1 draws 2 units at zoom 1 and 1.5 at zoom 2.
        vg.SetStrokeWidth(shape.strokeWidth + shape.strokeWidth / zoom);
        vg.SetStrokeColour(WithAlpha(nodeOutline, shape.opacity));
        vg.SetFillColour(WithAlpha(nodeFill, shape.opacity));
        vg.SetLineCap(shape.cap);
        for (const IconPath& path : shape.paths) {
            const std::vector<float>& p = path.points;
            vg.BeginPath();
            vg.MoveTo(p[0], p[1]);
            // Each segment takes six floats. The i + 6 <= size test stops before a trailing
            // partial group.
            for (size_t i = 2; i + 6 <= p.size(); i += 6)
                vg.BezierTo(p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]);
            if (path.closed) {
                // The explicit line back to the start also closes the outline when the last
                // segment ends elsewhere.
                vg.LineTo(p[0], p[1]);
                vg.ClosePath();
            }
            // Fill and stroke run per path, so each subpath is painted separately.
            if (shape.filled)
                vg.Fill();
            if (shape.stroked)
                vg.Stroke();
        }
    }
    vg.Restore();
}
