// The "Random" kind: the seed restarts the generator, typed and stored seeds are read
// safely, and undo brings back both the node's seed and the generator's state.

#include "CurveFixture.h"
#include "audio2/SgArithmeticNodes.h"
#include "ondrel/nodes/OndrelRandomNode.h"

#include <cstdint>

namespace {

// The generator's sequence from a seed, computed apart from the engine.
std::vector<float> Sequence(int32_t seed, size_t count)
{
    std::vector<float> values;
    // A negative seed converts modulo 2^32, so -40 starts from 4294967256; the arithmetic stays
    // unsigned and wraps without undefined behaviour.
    uint32_t s = uint32_t(seed);
    for (size_t i = 0; i < count; ++i) {
        // The product wraps modulo 2^32 and the mask keeps the low 31 bits, so s stays in [0,
        // 2^31); from seed 0 the first state is 12345.
        s = (s * 1103515245u + 12345u) & 0x7fffffffu;
        // Dividing by 2^31 in double maps each state into [0, 1) before narrowing; the first value
        // from seed 0 is 12345 / 2147483648, about 5.7e-6.
        values.push_back(float(double(s) / 2147483648.0));
    }
    return values;
}

} // namespace

struct RandomNodes : CurveFixture {
    // Made in the member initialiser, so the node exists before the constructor body runs Hear on
    // it and commits.
    OndrelRandomNode* random = Make<OndrelRandomNode>("Random");

    RandomNodes()
    {
        Hear(random);
        // Committing here puts the node's creation behind the tests, so the undo counts they take
        // start after it.
        editor->Commit();
    }

    std::vector<float> Run(size_t frames) { return Process(frames); }
};

TEST_F(RandomNodes, ANewNodeShowsAndStoresSeedZero)
{
    EXPECT_EQ(random->GetSeed(), 0);
    EXPECT_EQ(ArchiveOf(random)["seed"].GetInt(), 0);
    EXPECT_EQ(random->GetTextWidget().GetPosition(), Vec2(60, 20));
    EXPECT_EQ(random->GetWidth(), 120);
    EXPECT_EQ(random->GetHeight(), 40);
    EXPECT_EQ(random->GetTitleOffset(), Vec2(30, 20));
    EXPECT_EQ(random->GetOutputs()[0]->GetPosition(), Vec2(100, 20));
    // A node never given a seed must already produce the seed-0 sequence from its first frame, as
    // 300 frames compared with the reference show.
    EXPECT_EQ(Run(300), Sequence(0, 300));
}

TEST_F(RandomNodes, TheSameSeedSetTwiceRestartsTheSameSequence)
{
    editor->Commit();
    size_t start = UndoIndex();
    random->SetSeed(7);
    editor->Commit();
    // first is the seed-7 reference reused after the repeated SetSeed and again after the undo.
    std::vector<float> first = Run(256);
    EXPECT_EQ(first, Sequence(7, 256));
    random->SetSeed(7);
    editor->Commit();
    EXPECT_EQ(Run(256), first);
    EXPECT_EQ(UndoIndex(), start + 2); // the second setting is recorded too

    // Undo restores the seed on the node and re-seeds the generator.
    random->SetSeed(-40);
    editor->Commit();
    // Advancing the generator 100 frames before undo means the next run equals first only if undo
    // re-seeds the generator, not just the stored number.
    Run(100);
    editor->Undo();
    EXPECT_EQ(random->GetSeed(), 7);
    EXPECT_EQ(Run(256), first);
}

TEST_F(RandomNodes, StoredSeedsAreTruncatedAndOutOfRangeOnesIgnored)
{
    struct Case {
        const char* json;
        int32_t seed;
    } cases[] = {
        {R"({"seed": 12.9})", 12},
        {R"({"seed": -3.5})", -3},
        {R"({"seed": 2147483647})", 2147483647},
        {R"({"seed": -2147483648.7})", INT32_MIN},
        {R"({"seed": 1e20})", INT32_MIN},  // ignored
        {R"({"seed": 2147483648})", INT32_MIN}, // ignored
        {R"({"seed": -1e300})", INT32_MIN}, // ignored
        {R"({"seed": "5"})", INT32_MIN},   // ignored
        {R"({"seed": 18446744073709551615})", INT32_MIN}, // ignored
        {R"({})", INT32_MIN},
    };
    for (const Case& c : cases) {
        // Each case starts from INT32_MIN, so an ignored value shows as INT32_MIN; fractions
        // truncate toward zero, 12.9 giving 12 and -3.5 giving -3.
        random->SetSeed(INT32_MIN);
        rapidjson::Document doc = Object(c.json);
        random->UnArchive(JsonReader(doc));
        EXPECT_EQ(random->GetSeed(), c.seed) << c.json;
        // The engine node is checked as well, so an accepted seed must reach the generator and a
        // rejected one must leave it as it was.
        EXPECT_EQ(random->GetEngineNode()->GetSeed(), c.seed) << c.json;
    }
}

TEST_F(RandomNodes, TypedSeedsStartWithAWholeNumberOrChangeNothing)
{
    struct Case {
        const char* text;
        int32_t seed;
    } cases[] = {
        {" -17", -17}, {"42abc", 42}, {"+5", 5}, {"2147483647", 2147483647},
        {"", 99},      {"abc", 99},   {"-", 99}, {"99999999999", 99}, {"-2147483649", 99},
    };
    for (const Case& c : cases) {
        // Each case starts from 99, so a rejected text shows as 99, and the dialog's initial text
        // must be that current seed.
        random->SetSeed(99);
        random->PerformMenuCommand("Set Seed", editor.get());
        EXPECT_EQ(listener.textTitle, "Set Random Seed");
        EXPECT_EQ(listener.textInitial, "99");
        // Leading spaces and a sign are accepted and characters after the digits dropped ("42abc"
        // gives 42); empty text, no digits or a value outside int32 leaves 99.
        editor->EnterText(c.text);
        EXPECT_EQ(random->GetSeed(), c.seed) << '"' << c.text << '"';
    }
    std::vector<std::string> menu = random->GetMenu();
    EXPECT_EQ(menu.back(), "Set Seed");
}
