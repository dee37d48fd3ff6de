// One frame of the canvas: Draw and Update of the reference document into a 1024x768
// software image, zoomed to fit the whole patch and zoomed in so the view covers a
// tenth of its area (and a hundredth: then most nodes and wires lie outside the view);
// the same for the document of 10,000 nodes, also with a ten-thousandth of it in view
// (a few nodes drawn, all walked), and Update alone.

#include "BenchDocument.h"
#include "draw/juce/JuceDrawContext.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelPatch.h"
#include "util/Resources.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void LoadFonts(JuceDrawContext& vg)
{
    for (auto [name, resource] : {std::pair{"sans", "InputSansRegular_ttf"}, std::pair{"text", "AvenirLight_ttf"}}) {
        int size = 0;
        const char* bytes = ResourceTable(resource, size);
        vg.CreateFont(name, reinterpret_cast<const unsigned char*>(bytes), size);
    }
}

// A frame's setting: the editor with the document of range(1) nodes loaded, its view
// range(0) tenths of the patch's area closer than the fit (1 is the fit, 10 a tenth, 100
// a hundredth), settled past the nodes' fade-in, and an image to draw into.
struct FrameSetting {
    explicit FrameSetting(benchmark::State& state)
    {
        const std::vector<char>& text = BenchDocumentText(int(state.range(1)));
        if (!editor.Load(text.data(), text.size())) {
            state.SkipWithError("refused");
            return;
        }
        editor.SetSize(1024, 768);
        editor.ZoomToFit();
        // Settle the eased view at once: the zoom about the centre keeps the pan.
        editor.SetPan(editor.GetPan());
        editor.ZoomAbout(Vec2(0, 0), editor.GetZoom() * std::sqrt(float(state.range(0))));
        LoadFonts(vg);
        // Nodes settle at their places, ports lay out and every node fades in: a frame
        // timed while nodes still fade draws outlines in pieces and no bodies. Frames
        // with no graphics only walk the model, which is what settles.
        for (int i = 0; i <= OndrelNode::FadeFrames; ++i) {
            editor.Draw(vg, 1);
            editor.Update();
        }
        vg.SetGraphics(&graphics);
        for (OndrelNode* node : editor.GetRootPatch()->GetNodes())
            if (node->GetFade() < 1) {
                state.SkipWithError("nodes still fade in");
                return;
            }
        state.counters["zoom"] = editor.GetZoom();
        state.counters["nodes"] = double(editor.GetRootPatch()->GetNodes().size());
    }

    OndrelEditor editor;
    juce::Image image{juce::Image::ARGB, 1024, 768, true, juce::SoftwareImageType()};
    juce::Graphics graphics{image};
    JuceDrawContext vg;
};

void Frame(benchmark::State& state)
{
    FrameSetting frame(state);
    for (auto _ : state) {
        frame.image.clear(frame.image.getBounds());
        frame.editor.Draw(frame.vg, 1);
        frame.editor.Update();
    }
}

void Update(benchmark::State& state)
{
    FrameSetting frame(state);
    for (auto _ : state)
        frame.editor.Update();
}

} // namespace

BENCHMARK(Frame)->ArgsProduct({{1, 10, 100}, {1000}})->ArgsProduct({{1, 100, 10000}, {10000}})->Unit(benchmark::kMillisecond);
BENCHMARK(Update)->ArgsProduct({{1, 100}, {1000, 10000}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
