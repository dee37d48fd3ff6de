/*
 * Tests the UUID type: fresh values from NewUUID, its text form through UUIDToString,
 * UUIDFromString and TryParseUUID, and the keyed SipHash behind HashUUID and UUIDHash. For text
 * that fails to parse, TryParseUUID returns an empty optional and UUIDFromString returns the nil
 * value. Hashing is checked against reference values, for dependence on every input bit and key
 * bit, and for how it spreads identifiers from CollidingUUIDs, which all share one
 * UnkeyedUUIDHash, over an unordered_set's buckets.
 */
#include "../CollidingUUIDs.h"
#include "util/Format.h"
#include "util/UUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Bytes 00 to 0f in order; its text is 00010203-0405-0607-0809-0a0b0c0d0e0f, and its bytes also
// serve as the message for the SipHash reference values.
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
        // Dashes at 8, 13, 18 and 23 give the 8-4-4-4-12 grouping.
        for (size_t at : {8u, 13u, 18u, 23u})
            EXPECT_EQ(text[at], '-') << text;
        // Index 14 holds the version digit.
        EXPECT_EQ(text[14], '4') << text;
        // Index 19 holds the variant digit; its top two bits are 10, which allows only 8, 9, a or
        // b.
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
    // The nil text parses; only TryParseUUID tells it apart from a failure, since UUIDFromString
    // gives nil for both.
    std::optional<UUID> nil = TryParseUUID("00000000-0000-0000-0000-000000000000");
    ASSERT_TRUE(nil.has_value());
    EXPECT_TRUE(nil->is_nil());

    // In order: empty, a missing dash, 31 hex digits, a non-hex 'g', a wrong separator, and text
    // of no UUID form.
    for (const char* bad : {"", "0001020304050607-0809-0a0b0c0d0e0f", "00010203-0405-0607-0809-0a0b0c0d0e0",
                            "00010203-0405-0607-0809-0a0b0c0d0e0g", "00010203x0405-0607-0809-0a0b0c0d0e0f",
                            "not an id at all, just forty characters"}) {
        EXPECT_FALSE(TryParseUUID(bad).has_value()) << bad;
        EXPECT_TRUE(UUIDFromString(bad).is_nil()) << bad;
    }

    // The stream extraction's leniency: blanks before characters, nothing after the last digit read.
    EXPECT_EQ(UUIDFromString(" 00010203-0405-0607-0809-0a0b0c0d0e0f trailing"), Counting());
    // Here the blank before the first dash is skipped as well.
    EXPECT_EQ(UUIDFromString("00010203 -0405-0607-0809-0a0b0c0d0e0f"), Counting());
}

TEST(UUID, SipHashGivesPublishedValues)
{
    // The reference values of SipHash-2-4, under the key 00 01 ... 0f.
    const SipKey counting{0x0706050403020100u, 0x0f0e0d0c0b0a0908u};
    const UUID bytes = Counting();
    // Length 0 hashes an empty message; length 15 hashes bytes 00 to 0e.
    EXPECT_EQ((SipHash<2, 4>(counting, bytes.data, 0)), 0x726fdb47dd0e0e31u);
    EXPECT_EQ((SipHash<2, 4>(counting, bytes.data, 15)), 0xa129ca6149be45e5u);
    // SipHash-1-3 under the zero key as another implementation computes it.
    EXPECT_EQ(HashUUID(Counting(), SipKey{}), 0x8972188433a5c5b7u);
    EXPECT_EQ(HashUUID(UUID{}, SipKey{}), 0x76be999e3e25b2a0u);
}

TEST(UUID, HashTakesEveryBitAndTheKey)
{
    const UUID id = Counting();
    const SipKey key{0x0123456789abcdefu, 0xfedcba9876543210u};
    for (size_t bit = 0; bit < 128; ++bit) {
        UUID other = id;
        // Flips one bit; for example, bit 10 flips bit 2 of data[1].
        other.data[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_NE(HashUUID(other, key), HashUUID(id, key)) << "bit " << bit;
        // The one-argument form, under the process's key, must also change.
        EXPECT_NE(HashUUID(other), HashUUID(id)) << "bit " << bit;
    }
    // The lowest bit of k1 and, below, the highest bit of k0 must each change the hash.
    EXPECT_NE(HashUUID(id, key), HashUUID(id, SipKey{key.k0, key.k1 ^ 1}));
    EXPECT_NE(HashUUID(id, key), HashUUID(id, SipKey{key.k0 ^ (1ull << 63), key.k1}));
    // The process's key is drawn, not the zero key, and stays the same for its life.
    EXPECT_NE(HashUUID(id), HashUUID(id, SipKey{}));
    EXPECT_EQ(HashUUID(id), HashUUID(id));
}

// Identifiers chosen to collide under the unkeyed hash, and ones counted up, spread over a
// set's buckets as random ones do: finding each costs about one comparison.
TEST(UUID, HashSpreadsIdentifiersChosenToCollide)
{
    constexpr size_t count = 20000;
    std::vector<UUID> colliding = CollidingUUIDs(count);
    // The 20000 identifiers are distinct, yet all share one unkeyed hash.
    ASSERT_EQ(std::set<UUID>(colliding.begin(), colliding.end()).size(), count);
    EXPECT_TRUE(std::all_of(colliding.begin(), colliding.end(),
                            [&](const UUID& id) { return UnkeyedUUIDHash(id) == UnkeyedUUIDHash(colliding[0]); }));

    // countedUp writes n into the last bytes, high byte first, and countedUpFirst into the first
    // bytes, low byte first: n = 258 gives data[14] = 1 and data[15] = 2, or data[0] = 2 and
    // data[1] = 1.
    std::vector<UUID> countedUp(count, UUID{}), countedUpFirst(count, UUID{}), fresh(count);
    for (size_t n = 0; n < count; ++n)
        for (size_t k = 0; k < sizeof n; ++k) {
            countedUp[n].data[15 - k] = uint8_t(n >> (8 * k));
            countedUpFirst[n].data[k] = uint8_t(n >> (8 * k));
        }
    std::generate(fresh.begin(), fresh.end(), NewUUID);

    for (const auto& [name, ids] : {std::pair{"colliding", &colliding}, std::pair{"counted up", &countedUp},
                                    std::pair{"counted up from the first byte", &countedUpFirst},
                                    std::pair{"fresh", &fresh}}) {
        const std::unordered_set<UUID, UUIDHash> set(ids->begin(), ids->end());
        ASSERT_EQ(set.size(), count) << name;
        // The bound of twice the count allows about two comparisons per identifier.
        EXPECT_LE(ComparisonsToFindEach(set), 2 * count) << name;
    }
}

TEST(UUID, ThreadsDrawDistinctValues)
{
    constexpr int perThread = 500;
    std::vector<UUID> a(perThread), b(perThread);
    std::thread ta([&] { std::generate(a.begin(), a.end(), NewUUID); });
    std::thread tb([&] { std::generate(b.begin(), b.end(), NewUUID); });
    ta.join();
    tb.join();
    // A size of 1000 means no value repeats, either within one thread or across the two.
    std::unordered_set<UUID, UUIDHash> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), size_t(2 * perThread));
}
