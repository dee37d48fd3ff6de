#include "util/Format.h"
#include "util/UUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

UUID Counting()
{
    UUID id{};
    for (int i = 0; i < 16; ++i)
        id.data[i] = uint8_t(i);
    return id;
}

} // namespace

TEST(UUID, FreshValuesAreVersion4AndWrittenLowerCase)
{
    for (int i = 0; i < 100; ++i) {
        std::string text = UUIDToString(NewUUID());
        ASSERT_EQ(text.size(), 36u);
        for (size_t at : {8u, 13u, 18u, 23u})
            EXPECT_EQ(text[at], '-') << text;
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return std::isupper((unsigned char)c); }));
    }
}

TEST(UUID, TextRoundTrips)
{
    UUID id = Counting();
    EXPECT_EQ(UUIDToString(id), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(Format("id %", id), "id 00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(UUIDFromString(UUIDToString(id)), id);

    UUID fresh = NewUUID();
    EXPECT_EQ(UUIDFromString(UUIDToString(fresh)), fresh);

    // Upper case reads too and comes back lower case.
    EXPECT_EQ(UUIDToString(UUIDFromString("0A0B0C0D-0E0F-4011-8213-14151617181F")),
              "0a0b0c0d-0e0f-4011-8213-14151617181f");
}

TEST(UUID, ParseReportsFailureWhereTheNilTextSucceeds)
{
    std::optional<UUID> nil = TryParseUUID("00000000-0000-0000-0000-000000000000");
    ASSERT_TRUE(nil.has_value());
    EXPECT_TRUE(nil->is_nil());

    for (const char* bad : {"", "0001020304050607-0809-0a0b0c0d0e0f", "00010203-0405-0607-0809-0a0b0c0d0e0",
                            "00010203-0405-0607-0809-0a0b0c0d0e0g", "00010203x0405-0607-0809-0a0b0c0d0e0f",
                            "not an id at all, just forty characters"}) {
        EXPECT_FALSE(TryParseUUID(bad).has_value()) << bad;
        EXPECT_TRUE(UUIDFromString(bad).is_nil()) << bad;
    }

    // The stream extraction's leniency: blanks before characters, nothing after the last digit read.
    EXPECT_EQ(UUIDFromString(" 00010203-0405-0607-0809-0a0b0c0d0e0f trailing"), Counting());
    EXPECT_EQ(UUIDFromString("00010203 -0405-0607-0809-0a0b0c0d0e0f"), Counting());
}

TEST(UUID, HashFollowsItsFormula)
{
    EXPECT_EQ(HashUUID(UUID{}), 0xf3b95195c79f012fu);
    EXPECT_EQ(HashUUID(Counting()), 0xd22761ca754981b7u);
}

TEST(UUID, ThreadsDrawDistinctValues)
{
    constexpr int perThread = 500;
    std::vector<UUID> a(perThread), b(perThread);
    std::thread ta([&] { std::generate(a.begin(), a.end(), NewUUID); });
    std::thread tb([&] { std::generate(b.begin(), b.end(), NewUUID); });
    ta.join();
    tb.join();
    std::unordered_set<UUID, UUIDHash> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), size_t(2 * perThread));
}
