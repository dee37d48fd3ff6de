// The editor's frame drawn into a software image: nodes and wires where the view puts
// them, and the engine load figure in the lower right corner.

#include "../JuceShutdown.h"
#include "ModelFixture.h"
#include "draw/juce/JuceDrawContext.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelOutput.h"
#include "util/Resources.h"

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
