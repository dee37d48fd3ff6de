// Icons: the SVG reader against shapes computed by hand, the cache's sharing, and the
// widget's bounds and drawing in the node colours.

#include "ondrel/widgets/IconCache.h"
#include "ondrel/widgets/OndrelIconWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Svg(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<!-- a test icon -->\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">" +
           body + "</svg>";
}

// The point of a cubic segment (i counts segments) at parameter t.
void PointOn(const IconPath& path, size_t segment, float t, float& x, float& y)
{
    const float* p = path.points.data() + 6 * segment;
    auto bezier = [t](float a, float b, float c, float d) {
        float u = 1 - t;
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    x = bezier(p[0], p[2], p[4], p[6]);
    y = bezier(p[1], p[3], p[5], p[7]);
}

class StrokeRecorder : public DrawContext {
public:
    struct Stroke {
        float width;
        LineCap cap;
        DrawColour colour;
    };
    std::vector<Stroke> strokes;
    std::vector<DrawColour> fills;
    std::vector<DevicePath> filledPaths;

private:
    bool _LoadFont(int, const unsigned char*, int) override { return true; }
    float _MeasureRun(int, float, std::string_view) override { return 0; }
    void _DrawRun(const TextRun&, std::string_view) override {}
    void _FillPath(const DevicePath& path, DrawColour colour) override
    {
        fills.push_back(colour);
        filledPaths.push_back(path);
    }
    void _StrokePath(const DevicePath&, float width, LineCap cap, LineJoin, DrawColour colour) override
    {
        strokes.push_back({width, cap, colour});
    }
};

} // namespace

TEST(IconImage, LinesAndCurvesBecomeCubicsInOrder)
{
    IconImage image = ReadSvgIcon(Svg("<path d=\"M 10 10 L 40 10 h 30 V 40 c 0 10 -10 10 -10 10 Z m 5 -5 l 3 0\" "
                                      "fill=\"#ff00ff\" stroke=\"blue\" stroke-width=\"3\" stroke-linecap=\"square\"/>"));
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    ASSERT_EQ(image.shapes.size(), 1u);
    const IconShape& shape = image.shapes[0];
    EXPECT_TRUE(shape.filled);
    EXPECT_TRUE(shape.stroked);
    EXPECT_EQ(shape.strokeWidth, 3);
    EXPECT_EQ(shape.cap, LineCap::Square);
    ASSERT_EQ(shape.paths.size(), 2u);
    const std::vector<float> first = {10, 10, 20, 10, 30, 10, 40, 10,   50, 10, 60, 10, 70, 10,
                                      70, 20, 70, 30, 70, 40, 70, 50,   60, 50, 60, 50};
    EXPECT_EQ(shape.paths[0].points, first);
    EXPECT_TRUE(shape.paths[0].closed);
    // After the close the pen is back at the subpath's start: the move is relative to (10, 10).
    const std::vector<float> second = {15, 5, 16, 5, 17, 5, 18, 5};
    EXPECT_EQ(shape.paths[1].points, second);
    EXPECT_FALSE(shape.paths[1].closed);
}

TEST(IconImage, ArcsFollowTheirCircle)
{
    struct Case {
        const char* d;
        float cx, cy, r;
        size_t segments;
    };
    // A half turn is two quarter cubics, a whole circle from two half arcs four.
    for (Case c : {Case{"M 0 25 A 10 10 0 0 1 20 25", 10, 25, 10, 2},
                   Case{"M 50 5 A 20 20 0 1 1 50 45 A 20 20 0 1 1 50 5 Z", 50, 25, 20, 4},
                   Case{"M 50 5 a 20 20 0 1 0 0 40", 50, 25, 20, 2},
                   // Radii too small for the endpoints grow until they fit: a half circle of radius 15.
                   Case{"M 20 25 A 1 1 0 0 0 50 25", 35, 25, 15, 2}}) {
        IconImage image = ReadSvgIcon(Svg(std::string("<path d=\"") + c.d + "\" fill=\"none\" stroke=\"#000\"/>"));
        ASSERT_EQ(image.shapes.size(), 1u) << c.d;
        const IconPath& path = image.shapes[0].paths.at(0);
        ASSERT_EQ(path.points.size(), 2 + 6 * c.segments) << c.d;
        for (size_t s = 0; s < c.segments; ++s)
            for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
                float x, y;
                PointOn(path, s, t, x, y);
                // A quarter-turn cubic strays from its circle by under 0.03 % of the radius.
                EXPECT_NEAR(std::hypot(x - c.cx, y - c.cy), c.r, c.r * 3e-4) << c.d << " segment " << s;
            }
    }
}

TEST(IconImage, PaintSizesAndMalformedInput)
{
    // Fill defaults to painted, stroke to none; opacity is clamped.
    IconImage image = ReadSvgIcon(Svg("<path d='M0 0 L 1 1' opacity='3'/>"
                                      "<path d=\"M0 0 L 1 1\" fill=\"none\" stroke=\"none\" opacity=\"0.25\"/>"
                                      "<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>"
                                      "<path d=\"M 0 0 L 5 5 L 7\" stroke=\"#fff\" stroke-width=\"-2\"/>"
                                      "<path d=\"M 0 0 L 1e39 5\"/><path d=\"M 1 1 M 2 2\"/><path d=\"X 1 2\"/>"
                                      "<path d=\"M 0 0 L nan 5\"/><path d=\"M 0 0 L 4-4.5.5\"/>"));
    ASSERT_EQ(image.shapes.size(), 4u);
    EXPECT_TRUE(image.shapes[0].filled);
    EXPECT_FALSE(image.shapes[0].stroked);
    EXPECT_EQ(image.shapes[0].opacity, 1);
    EXPECT_FALSE(image.shapes[1].filled);
    EXPECT_FALSE(image.shapes[1].stroked);
    EXPECT_EQ(image.shapes[1].opacity, 0.25f);
    // Data is kept up to its first error; a negative width keeps the default.
    EXPECT_EQ(image.shapes[2].paths.at(0).points.size(), 8u);
    EXPECT_EQ(image.shapes[2].strokeWidth, 1);
    // Numbers may run into each other: "4-4.5.5" is 4, -4.5, then .5 starting a new line.
    EXPECT_EQ(image.shapes[3].paths.at(0).points.size(), 8u);
    EXPECT_EQ(image.shapes[3].paths.at(0).points[6], 4);
    EXPECT_EQ(image.shapes[3].paths.at(0).points[7], -4.5f);

    // The viewBox maps onto the size.
    IconImage scaled = ReadSvgIcon("<svg width=\"20px\" height=\"10\" viewBox=\"10 10 10 5\">"
                                   "<path d=\"M 10 10 L 20 15\" stroke-width=\"2\"/></svg>");
    EXPECT_EQ(scaled.width, 20);
    EXPECT_EQ(scaled.shapes.at(0).paths.at(0).points.back(), 10);
    EXPECT_EQ(scaled.shapes.at(0).strokeWidth, 4);

    for (const char* text : {"", "not svg", "<svg", "<svg width=\"abc\" height=\"-3\"><path d=\"M 0 0 L 1 1\"",
                             "<svg width=\"inf\" height=\"1e40\"/>"}) {
        IconImage empty = ReadSvgIcon(text);
        EXPECT_EQ(empty.width, 0) << text;
        EXPECT_EQ(empty.height, 0) << text;
    }
}

TEST(IconCache, SharesAnImageWhileHeldAndReadsItAgainAfterwards)
{
    std::weak_ptr<const IconImage> first;
    {
        OndrelIconWidget a("mic"), b("mic");
        EXPECT_EQ(a.GetImage(), b.GetImage());
        first = a.GetImage();
        EXPECT_EQ(a.GetImage()->width, 214);
        EXPECT_EQ(a.GetImage()->height, 156);
        EXPECT_FALSE(a.GetImage()->shapes.empty());
    }
    EXPECT_TRUE(first.expired());
    OndrelIconWidget again("mic");
    EXPECT_EQ(again.GetImage()->shapes.size(), 9u);
    for (const char* name : {"speaker", "input", "output"})
        EXPECT_FALSE(IconCache::Instance().Lookup(name)->shapes.empty()) << name;
    EXPECT_EQ(IconFileName("mic"), "mic.svg");
}

TEST(IconCache, LookupsFromTwoThreadsAtOnce)
{
    std::vector<std::shared_ptr<const IconImage>> seen[2];
    auto work = [&seen](int which) {
        for (int i = 0; i < 200; ++i)
            seen[which].push_back(IconCache::Instance().Lookup(i % 2 ? "speaker" : "mic"));
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    // Every image stayed held, so each name was read once and shared by both threads.
    EXPECT_EQ(seen[0][0], seen[1][0]);
    EXPECT_EQ(seen[0][1], seen[1][199]);
    EXPECT_NE(seen[0][0], seen[0][1]);
}

TEST(OndrelIconWidget, BoundsTakeNoEventAndDrawInTheNodeColours)
{
    OndrelIconWidget icon("speaker");
    icon.SetScale(0.3f);
    icon.SetPosition(Vec2(55, 35));
    Box bounds = icon.GetBounds();
    EXPECT_EQ(bounds.min, Vec2(55 - 107, 35 - 78));
    EXPECT_EQ(bounds.max, Vec2(55 + 107, 35 + 78));
    Event press;
    EXPECT_FALSE(icon.ProcessEvent(press));

    // Width w is stroked w + w / zoom wide, in icon units before the scale.
    for (auto [zoom, width] : {std::pair{1.0f, 8.0f}, std::pair{2.0f, 6.0f}, std::pair{0.5f, 12.0f}}) {
        StrokeRecorder vg;
        vg.BeginFrame(500, 500, 1);
        DrawInfo info;
        info.zoom = zoom;
        icon.Draw(vg, info);
        vg.EndFrame();
        ASSERT_EQ(vg.strokes.size(), 4u);
        for (const auto& stroke : vg.strokes) {
            EXPECT_NEAR(stroke.width, width * 0.3f, 1e-4) << zoom;
            EXPECT_EQ(stroke.cap, LineCap::Round);
            EXPECT_NEAR(stroke.colour.r, 41 / 255.0f, 1e-6);
            EXPECT_NEAR(stroke.colour.g, 62 / 255.0f, 1e-6);
            EXPECT_NEAR(stroke.colour.b, 77 / 255.0f, 1e-6);
            EXPECT_EQ(stroke.colour.a, 1);
        }
        // The file's cyan fills come out in the node fill colour.
        ASSERT_EQ(vg.fills.size(), 2u);
        for (const DrawColour& fill : vg.fills) {
            EXPECT_NEAR(fill.r, 17 / 255.0f, 1e-6);
            EXPECT_NEAR(fill.b, 38 / 255.0f, 1e-6);
        }
        // The image's centre sits on the position, upright: the small circle near the
        // image's top (y 25 to 49 downwards) lands above the centre.
        ASSERT_FALSE(vg.filledPaths.empty());
        const DevicePath::SubPath& body = vg.filledPaths[0].subPaths.at(0);
        EXPECT_NEAR(body.startX, 55 + (67 - 107) * 0.3f, 1e-3);
        EXPECT_NEAR(body.startY, 35 - (10 - 78) * 0.3f, 1e-3);
    }

    // A name without an icon: an empty image, drawn as nothing, bounds on the position.
    OndrelIconWidget missing("no such icon");
    missing.SetPosition(Vec2(3, 4));
    EXPECT_EQ(missing.GetBounds().min, Vec2(3, 4));
    EXPECT_EQ(missing.GetBounds().max, Vec2(3, 4));
    EXPECT_FALSE(missing.Contains(Vec2(3, 4)));
    StrokeRecorder vg;
    vg.BeginFrame(100, 100, 1);
    missing.Draw(vg, DrawInfo{});
    vg.EndFrame();
    EXPECT_TRUE(vg.strokes.empty());
    EXPECT_TRUE(vg.fills.empty());
}
