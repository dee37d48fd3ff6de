// Each kind that makes a patch heard, drawn by the editor into a software image through
// JUCE's renderer: its pixels appear where its node is, and nowhere far from it.

#include "../JuceShutdown.h"
#include "NodeFixture.h"
#include "draw/juce/JuceDrawContext.h"
#include "util/Resources.h"

#include <cmath>

TEST_F(NodeFixture, EachNewKindIsDrawnWhereItsNodeIs)
{
    for (const char* type : {"Mic", "Speaker", "Add", "Mult", "UnitDelay", "Constant", "Level", "Delay", "Reverb"}) {
        auto drawn = MakeEditor();
        drawn->SetSize(512, 512);
        OndrelNode* node = drawn->GetRootPatch()->CreateNode(type, NewUUID());
        ASSERT_NE(node, nullptr) << type;
        node->SetPositionNow(Vec2(-60, -100));

        juce::Image image(juce::Image::ARGB, 512, 512, true, juce::SoftwareImageType());
        juce::Graphics graphics(image);
        JuceDrawContext vg;
        int bytes = 0;
        const char* font = ResourceTable("InputSansRegular_ttf", bytes);
        ASSERT_GE(vg.CreateFont("sans", reinterpret_cast<const unsigned char*>(font), bytes), 0);
        vg.SetGraphics(&graphics);
        for (int frame = 0; frame < 61; ++frame) { // past the fade-in
            image.clear(image.getBounds());
            drawn->Draw(vg, 1);
            drawn->Update();
        }
        // Patch point to pixel: origin at the centre, y up, zoom 1.
        auto inked = [&image](Vec2 p, int radius) {
            int cx = int(std::lround(256 + p.x)), cy = int(std::lround(256 - p.y));
            for (int y = cy - radius; y <= cy + radius; ++y)
                for (int x = cx - radius; x <= cx + radius; ++x)
                    if (image.getPixelAt(x, y).getAlpha() > 0)
                        return true;
            return false;
        };
        Box body = node->GetBounds();
        Vec2 centre = (body.min + body.max) * 0.5f;
        EXPECT_TRUE(inked(centre, 0)) << type;
        EXPECT_TRUE(inked(body.min + (body.max - body.min) * 0.3f, 1)) << type;
        EXPECT_FALSE(inked(body.max + Vec2(30, 30), 3)) << type;
        EXPECT_FALSE(inked(body.min - Vec2(30, 30), 3)) << type;
        EXPECT_FALSE(inked(Vec2(200, 200), 3)) << type;
    }
}
