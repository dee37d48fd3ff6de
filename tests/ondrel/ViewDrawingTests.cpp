// The editor's frame drawn into a software image: nodes and wires where the view puts
// them, and the engine load figure in the lower right corner.

#include "../JuceShutdown.h"
#include "ModelFixture.h"
#include "draw/juce/JuceDrawContext.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/PortDrawing.h"
#include "util/Resources.h"

#include <numbers>

using namespace ModelKinds;

struct ViewDrawing : ModelFixture {
    juce::Image image{juce::Image::ARGB, 512, 512, true, juce::SoftwareImageType()};
    juce::Graphics graphics{image};
    JuceDrawContext vg;

    ViewDrawing()
    {
        int bytes = 0;
        const char* font = ResourceTable("InputSansRegular_ttf", bytes);
        EXPECT_GE(vg.CreateFont("sans", reinterpret_cast<const unsigned char*>(font), bytes), 0);
        vg.SetGraphics(&graphics);
    }

    // A patch point to the image's pixel: origin at the centre, y up.
    juce::Point<int> Pixel(Vec2 p) const
    {
        float zoom = editor->GetZoom();
        Vec2 v = (p + editor->GetPan()) * zoom;
        return {int(std::lround(256 + v.x)), int(std::lround(256 - v.y))};
    }
    bool Inked(juce::Point<int> at, int radius = 0) const
    {
        for (int y = at.y - radius; y <= at.y + radius; ++y)
            for (int x = at.x - radius; x <= at.x + radius; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 0)
                    return true;
        return false;
    }
    // Pixels in the box whose colour is the load text's cyan.
    int Cyan(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                juce::Colour c = image.getPixelAt(x, y);
                n += c.getAlpha() > 100 && c.getBlue() > c.getRed() + 40 && c.getGreen() > c.getRed() + 40;
            }
        return n;
    }
};

TEST_F(ViewDrawing, NodesWiresAndTheLoadFigureLandWhereTheyBelong)
{
    auto* one = Make<OneNode>("TestOne", Vec2(-180, -50));
    auto* add = Make<AddNode>("TestAdd", Vec2(60, -120));
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    editor->SetPan(Vec2(20, 10));
    for (int frame = 0; frame < 61; ++frame) { // past the fade-in
        image.clear(image.getBounds());
        editor->Draw(vg, 1);
        editor->Update();
    }

    // Node bodies at their place in the panned view, nothing between or far away.
    for (OndrelNode* node : {static_cast<OndrelNode*>(one), static_cast<OndrelNode*>(add)}) {
        Box body = node->GetBounds();
        EXPECT_TRUE(Inked(Pixel((body.min + body.max) * 0.5f)));
        EXPECT_FALSE(Inked(Pixel(body.max + Vec2(40, 40)), 3));
    }
    EXPECT_FALSE(Inked(Pixel(Vec2(-20, 150)), 3));
    EXPECT_FALSE(Inked(Pixel(Vec2(-200, -200)), 3));
    // The wire leaves and enters horizontally: its midpoint is the ports' midpoint.
    Vec2 from = one->GetPosition() + one->GetOutputs()[0]->GetPosition();
    Vec2 to = add->GetPosition() + add->GetInputs()[0]->GetPosition();
    EXPECT_TRUE(Inked(Pixel((from + to) * 0.5f), 2));

    // "CPU: 0%" sits 10 pixels from the right and bottom edges.
    EXPECT_GT(Cyan(430, 480, 502, 502), 20);
    EXPECT_EQ(Cyan(502, 0, 512, 512), 0);
    EXPECT_EQ(Cyan(0, 503, 512, 512), 0);
    EXPECT_EQ(Cyan(0, 470, 400, 512), 0);
}

TEST_F(ViewDrawing, APortIsADotRingedAtEveryZoom)
{
    // Ports as the editor draws them, their ring 1/zoom + 1 wide, at zooms on both sides
    // of the ring covering the dot (at 1/19 for a radius of 10) and at scattered fractions
    // of a pixel, against JUCE's own drawing of the black dot filled and the ring stroked.
    // Where the ring covers the dot the two differ as antialiasing does: the renderer
    // strokes a circle under a pixel wide as a few mitred segments, and the dot shows
    // through the edge pixels the ring covers in part.
    const float zooms[] = {0.02f, 0.0487f, 1 / 19.0f, 0.056f, 0.08f, 0.153f, 1};
    const float radii[] = {10, 20};
    juce::Image reference{juce::Image::ARGB, 512, 512, true, juce::SoftwareImageType()};
    auto centre = [](int i) { return Vec2(20 + float(i % 10) * 47.13f, 20 + float(i / 10) * 47.37f); };
    for (float zoom : zooms)
        for (float radius : radii) {
            SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " radius " << radius);
            const float ringWidth = 1 / zoom + 1;
            image.clear(image.getBounds());
            reference.clear(reference.getBounds());
            juce::Graphics g(reference);
            vg.BeginFrame(512, 512, 1);
            for (int i = 0; i < 100; ++i) {
                const Vec2 c = centre(i);
                vg.Save();
                vg.Translate(c.x, c.y);
                vg.Scale(zoom, zoom);
                PortDrawing::Port(vg, radius, ringWidth, RGBA(212, 20, 90));
                vg.Restore();

                // Four quarter circles from the left, each one cubic, as the canvas makes a circle.
                const float r = radius * zoom, k = r * 0.5522847493f;
                juce::Path dot;
                dot.startNewSubPath(c.x - r, c.y);
                dot.cubicTo(c.x - r, c.y + k, c.x - k, c.y + r, c.x, c.y + r);
                dot.cubicTo(c.x + k, c.y + r, c.x + r, c.y + k, c.x + r, c.y);
                dot.cubicTo(c.x + r, c.y - k, c.x + k, c.y - r, c.x, c.y - r);
                dot.cubicTo(c.x - k, c.y - r, c.x - r, c.y - k, c.x - r, c.y);
                dot.closeSubPath();
                g.setColour(juce::Colours::black);
                g.fillPath(dot);
                g.setColour(juce::Colour(212, 20, 90));
                g.strokePath(dot, juce::PathStrokeType(ringWidth * zoom));
            }
            vg.EndFrame();

            // Premultiplied, so that a faint pixel's colour counts by its coverage.
            auto pixel = [](const juce::Image& from, int x, int y) { return from.getPixelAt(x, y).getPixelARGB(); };
            int worst = 0;
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    const juce::PixelARGB a = pixel(image, x, y), b = pixel(reference, x, y);
                    worst = std::max({worst, std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                      std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
                }
            EXPECT_LE(worst, 64);
            // Dot and ring together cover the disc out to the ring's outer edge.
            const float outer = (radius + ringWidth / 2) * zoom;
            const double disc = std::numbers::pi * outer * outer * 255;
            const int reach = int(outer) + 2;
            for (int i = 0; i < 100; ++i) {
                const Vec2 c = centre(i);
                int cover = 0;
                for (int y = int(c.y) - reach; y <= int(c.y) + reach; ++y)
                    for (int x = int(c.x) - reach; x <= int(c.x) + reach; ++x)
                        cover += pixel(image, x, y).getAlpha();
                ASSERT_NEAR(cover, disc, disc * 0.05) << "port " << i;
            }
        }
}
