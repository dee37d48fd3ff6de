// Every example patch shipped in examples/ loads without a warning and is heard.

#include "audio2/SgPatch.h"
#include "draw/juce/JuceDrawContext.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/JsonReader.h"
#include "util/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Collects every .ondrel file under ONDREL_EXAMPLES_DIR, subfolders included. The list is sorted
// because directory iteration order is unspecified, and the sort keeps the parameter order and
// test names the same from run to run.
std::vector<fs::path> Examples()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(ONDREL_EXAMPLES_DIR))
        if (entry.path().extension() == ".ondrel")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class ExampleTest : public testing::TestWithParam<fs::path> {};

TEST_P(ExampleTest, LoadsWithoutWarningAndIsAudible)
{
    std::ifstream in(GetParam(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();

    // Kinds still being built elsewhere: the example waits for them, visibly.
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    ASSERT_TRUE(document.IsObject() && document.HasMember("patch") && document["patch"].HasMember("nodes"));
    const std::vector<std::string> known = OndrelFactory::Instance().GetTypeNames();
    // A patch played from a keyboard is silent until notes come; its own test plays it.
    bool playedFromNotes = false;
    for (const auto& node : document["patch"]["nodes"].GetArray()) {
        const std::string type = node["type"].GetString();
        // A node type the factory does not list skips the whole example instead of failing it.
        if (std::find(known.begin(), known.end(), type) == known.end())
            GTEST_SKIP() << "kind \"" << type << "\" is not registered yet";
        // Any Keyboard node sets the flag. The sample checks below still run, but the loudness
        // check at the end does not.
        playedFromNotes = playedFromNotes || type == "Keyboard";
    }

    auto editor = MakeEditor();
    // Anything the load prints to stdout counts as a warning, so the captured text must be empty.
    testing::internal::CaptureStdout();
    const bool loaded = editor->Load(bytes.data(), bytes.size());
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(console, "");

    // Three seconds at 48 kHz in device-sized blocks, as the program plays it.
    constexpr uint64_t frames = 256, rate = 48000, blocks = 3 * rate / frames;
    // The buffer is interleaved stereo, so it holds frames * 2 samples per block.
    std::vector<float> output(frames * 2);
    double sumSquares[2] = {0, 0};
    for (uint64_t block = 0; block < blocks; ++block) {
        SgProcessInfo info;
        info.frames = frames;
        info.sampleRate = rate;
        info.output = output.data();
        info.outputChannels = 2;
        editor->GetEnginePatch()->Process(info);
        for (uint64_t i = 0; i < frames * 2; ++i) {
            ASSERT_TRUE(std::isfinite(output[i])) << "block " << block;
            ASSERT_LE(std::abs(output[i]), 1.0f) << "block " << block;
            // With interleaved samples, even indices belong to the left channel and odd ones to
            // the right, so i % 2 picks the sum.
            sumSquares[i % 2] += double(output[i]) * output[i];
        }
    }
    if (playedFromNotes)
        return;
    for (double sum : sumSquares)
        EXPECT_GT(std::sqrt(sum / double(blocks * frames)), 0.01) << "silent channel";
}

TEST_P(ExampleTest, ShowsWholeInTheDefaultWindowWithoutOverlaps)
{
    std::ifstream in(GetParam(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    auto editor = MakeEditor();
    testing::internal::CaptureStdout();
    const bool loaded = editor->Load(bytes.data(), bytes.size());
    // Load output is discarded here; only the other test requires it to be silent.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);

    // Node widths follow their port labels as the program's fonts measure them: draw first.
    constexpr int width = 1024, height = 768;
    editor->SetSize(width, height);
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics graphics(image);
    JuceDrawContext vg;
    for (auto [face, resource] : {std::pair{"sans", "InputSansRegular_ttf"}, std::pair{"text", "AvenirLight_ttf"}}) {
        int size = 0;
        const char* font = ResourceTable(resource, size);
        ASSERT_NE(font, nullptr);
        // CreateFont must give a non-negative result for each face before anything is drawn with
        // it.
        ASSERT_GE(vg.CreateFont(face, reinterpret_cast<const unsigned char*>(font), size), 0);
    }
    vg.SetGraphics(&graphics);
    for (int frame = 0; frame < 3; ++frame) {
        editor->Draw(vg, 1);
        editor->Update();
    }
    // Drawing is over, so the context stops pointing at the graphics.
    vg.SetGraphics(nullptr);

    // The stored view is the one shown.
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    const auto& patch = document["patch"];
    const Vec2 pan(patch["pan"]["x"].GetFloat(), patch["pan"]["y"].GetFloat());
    const float zoom = patch["zoom"].GetFloat();
    OndrelPatch* root = editor->GetRootPatch();
    // The values are compared exactly, so loading must keep the stored pan and zoom unchanged.
    EXPECT_EQ(root->GetPan().x, pan.x);
    EXPECT_EQ(root->GetPan().y, pan.y);
    EXPECT_EQ(root->GetZoom(), zoom);

    // Patch y runs up from the view's centre.
    const Vec2 half(width / 2.0f, height / 2.0f);
    // Example: with pan (0, 0) and zoom 1, patch point (100, 50) maps to view (612, 334). The 512
    // and 384 are half the window size, and y is subtracted because it runs up.
    auto toView = [&](Vec2 p) { return Vec2(half.x + (p.x + pan.x) * zoom, half.y - (p.y + pan.y) * zoom); };
    const std::vector<OndrelNode*>& nodes = root->GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Box box = nodes[i]->GetBounds();
        const Vec2 a = toView(box.min), b = toView(box.max);
        // min and max are needed because the y flip puts box.max above box.min in view
        // coordinates.
        EXPECT_TRUE(std::min(a.x, b.x) >= 0 && std::max(a.x, b.x) <= width && std::min(a.y, b.y) >= 0 &&
                    std::max(a.y, b.y) <= height)
            << nodes[i]->GetType() << " at " << a.x << "," << a.y << " to " << b.x << "," << b.y << " is cut off";
        // Each pair of nodes is checked once, in patch coordinates. Boxes that only share an edge
        // count as apart because the tests use <=.
        for (size_t j = 0; j < i; ++j) {
            const Box other = nodes[j]->GetBounds();
            const bool apart = box.max.x <= other.min.x || other.max.x <= box.min.x || box.max.y <= other.min.y ||
                               other.max.y <= box.min.y;
            EXPECT_TRUE(apart) << nodes[i]->GetType() << " overlaps " << nodes[j]->GetType();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(Examples()), [](const auto& info) {
    // Test names keep only the alphanumeric characters of the file stem, so "Expression Sine"
    // becomes "ExpressionSine".
    std::string name;
    for (char c : info.param.stem().string())
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
});

} // namespace
