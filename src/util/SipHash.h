#pragma once

// SipHash-c-d: a keyed hash whose outputs cannot be made to collide by someone who does
// not know the key, for hashed maps whose keys come from outside.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct SipKey {
    uint64_t k0 = 0, k1 = 0;
};

namespace SipHashDetail {

inline void Round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

// Eight bytes as a little-endian word, in one load where the machine is little-endian.
inline uint64_t Word(const uint8_t* bytes)
{
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, 8);
    } else {
        for (size_t i = 0; i < 8; ++i)
            word |= uint64_t(bytes[i]) << (8 * i);
    }
    return word;
}

} // namespace SipHashDetail

// `CompressionRounds` per 8 bytes and `FinalRounds` at the end; the bytes are read as
// little-endian words whatever the machine.
template <int CompressionRounds, int FinalRounds>
uint64_t SipHash(const SipKey& key, const uint8_t* bytes, size_t count)
{
    uint64_t v0 = key.k0 ^ 0x736f6d6570736575u;
    uint64_t v1 = key.k1 ^ 0x646f72616e646f6du;
    uint64_t v2 = key.k0 ^ 0x6c7967656e657261u;
    uint64_t v3 = key.k1 ^ 0x7465646279746573u;
    auto compress = [&](uint64_t word) {
        v3 ^= word;
        for (int i = 0; i < CompressionRounds; ++i)
            SipHashDetail::Round(v0, v1, v2, v3);
        v0 ^= word;
    };
    const size_t whole = count - count % 8;
    for (size_t at = 0; at < whole; at += 8)
        compress(SipHashDetail::Word(bytes + at));
    uint64_t last = uint64_t(count) << 56;
    for (size_t i = whole; i < count; ++i)
        last |= uint64_t(bytes[i]) << (8 * (i - whole));
    compress(last);
    v2 ^= 0xff;
    for (int i = 0; i < FinalRounds; ++i)
        SipHashDetail::Round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}
