// Drawing the model through a recording back end: what is filled, stroked and written.

#include "ModelFixture.h"
#include "util/Resources.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ModelKinds;

namespace {

// RecordingContext draws nothing: it keeps the text of each drawn run and counts fills and
// strokes. Font loading always succeeds, and a run measures half the font size per character (size
// 12 and "abc" give 18), so layout runs without a real renderer.
class RecordingContext : public DrawContext {
public:
    std::vector<std::string> texts;
    int fills = 0, strokes = 0;

private:
    bool _LoadFont(int, const unsigned char*, int) override { return true; }
    float _MeasureRun(int, float size, std::string_view text) override { return size * 0.5f * float(text.size()); }
    void _DrawRun(const TextRun&, std::string_view text) override { texts.emplace_back(text); }
    void _FillPath(const DevicePath&, DrawColour) override { ++fills; }
    void _StrokePath(const DevicePath&, float, LineCap, LineJoin, DrawColour) override { ++strokes; }
};

// Draws one 512 by 512 frame at scale 1, with the patch box running from -256 to 256 on both axes,
// so the origin sits at the centre.
void Frame(OndrelPatch* patch, RecordingContext& vg)
{
    vg.BeginFrame(512, 512, 1);
    patch->Draw(vg, Box(Vec2(-256, -256), Vec2(256, 256)));
    vg.EndFrame();
}

} // namespace

using Drawing = ModelFixture;

TEST_F(Drawing, EmptyPatchShowsTheHintAndNodesFadeInBeforeTheyFill)
{
    RecordingContext vg;
    int bytes = 0;
    const char* font = ResourceTable("InputSansRegular_ttf", bytes);
    // A non-negative result means the font was registered under "sans".
    ASSERT_GE(vg.CreateFont("sans", reinterpret_cast<const unsigned char*>(font), bytes), 0);
    Frame(patch, vg);
    EXPECT_EQ(vg.texts, std::vector<std::string>{"Empty patch. Secondary-click to create a node."});

    auto* one = Make<OneNode>("TestOne");
    auto* add = Make<AddNode>("TestAdd", Vec2(150, 0));
    add->GetInputs()[0]->Connect(one->GetOutputs()[0], false);
    vg.texts.clear();
    int fills = vg.fills;
    Frame(patch, vg);
    EXPECT_EQ(vg.texts, (std::vector<std::string>{"TestOne", "TestAdd", "a", "b"}));
    // These are the fills of a frame in which the nodes are still fading in. A frame after the
    // fade must add exactly two more, one for each body.
    int fadingFills = vg.fills - fills;
    // The outline is traced over 60 frames and only then filled.
    for (int i = 0; i < 60; ++i)
        Frame(patch, vg);
    EXPECT_EQ(one->GetFade(), 1);
    fills = vg.fills;
    Frame(patch, vg);
    EXPECT_EQ(vg.fills - fills, fadingFills + 2); // the two node bodies

    // A node outside the view is not drawn, yet it fades in.
    auto* far = Make<OneNode>("TestOne", Vec2(5000, 5000));
    vg.texts.clear();
    Frame(patch, vg);
    // Only the first TestOne title is drawn, because the node at (5000, 5000) lies far outside the
    // box from -256 to 256.
    EXPECT_EQ(std::count(vg.texts.begin(), vg.texts.end(), "TestOne"), 1);
    EXPECT_GT(far->GetFade(), 0);
}
