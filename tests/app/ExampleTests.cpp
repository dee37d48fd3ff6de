// Every example patch shipped in examples/ loads without a warning and is heard.

#include "audio2/SgPatch.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "util/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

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
        if (std::find(known.begin(), known.end(), type) == known.end())
            GTEST_SKIP() << "kind \"" << type << "\" is not registered yet";
        playedFromNotes = playedFromNotes || type == "Keyboard";
    }

    auto editor = MakeEditor();
    testing::internal::CaptureStdout();
    const bool loaded = editor->Load(bytes.data(), bytes.size());
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(console, "");

    // Three seconds at 48 kHz in device-sized blocks, as the program plays it.
    constexpr uint64_t frames = 256, rate = 48000, blocks = 3 * rate / frames;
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
            sumSquares[i % 2] += double(output[i]) * output[i];
        }
    }
    if (playedFromNotes)
        return;
    for (double sum : sumSquares)
        EXPECT_GT(std::sqrt(sum / double(blocks * frames)), 0.01) << "silent channel";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(Examples()), [](const auto& info) {
    std::string name;
    for (char c : info.param.stem().string())
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
});

} // namespace
