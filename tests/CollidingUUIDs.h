#pragma once

// Identifiers a hostile document could choose: all of them share one value of the unkeyed
// hash the registries once used (Boost's hash_combine over the 16 bytes from seed 0), and
// so one bucket of any map filed by it.
//
// That hash takes one byte per step, and from any seed the 65,536 pairs of next bytes lead
// to only about 17,000 seeds, in groups of up to 9. Pairs that meet can be swapped without
// changing what follows, so picking the largest group at each of several pairs of positions
// gives the product of their sizes in identifiers, all with one hash: a few sorts, no search.

#include "util/UUID.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline uint64_t UnkeyedHashStep(uint64_t seed, uint8_t byte)
{
    return seed ^ (uint64_t(byte) + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

inline uint64_t UnkeyedUUIDHash(const UUID& id)
{
    uint64_t seed = 0;
    for (uint8_t byte : id.data)
        seed = UnkeyedHashStep(seed, byte);
    return seed;
}

// `count` distinct identifiers with one UnkeyedUUIDHash.
inline std::vector<UUID> CollidingUUIDs(size_t count)
{
    // For bytes 2k and 2k+1, the pairs (high byte, low byte) that all lead to one seed.
    std::vector<std::vector<uint16_t>> groups;
    size_t combinations = 1;
    uint64_t seed = 0;
    while (combinations < count) {
        if (groups.size() == 8)
            throw std::length_error("more colliding identifiers than eight pairs of bytes give");
        std::vector<std::pair<uint64_t, uint16_t>> next;
        next.reserve(65536);
        for (unsigned pair = 0; pair < 65536; ++pair)
            next.emplace_back(UnkeyedHashStep(UnkeyedHashStep(seed, uint8_t(pair >> 8)), uint8_t(pair)), uint16_t(pair));
        std::sort(next.begin(), next.end());
        size_t bestStart = 0, bestSize = 0;
        for (size_t start = 0, end = 0; start < next.size(); start = end) {
            for (end = start; end < next.size() && next[end].first == next[start].first; ++end) {}
            if (end - start > bestSize)
                bestStart = start, bestSize = end - start;
        }
        std::vector<uint16_t> group;
        for (size_t i = bestStart; i < bestStart + bestSize; ++i)
            group.push_back(next[i].second);
        seed = next[bestStart].first;
        combinations *= group.size();
        groups.push_back(std::move(group));
    }
    // The bytes after the last pair are zero in every identifier.
    std::vector<UUID> ids(count, UUID{});
    for (size_t n = 0; n < count; ++n) {
        size_t digits = n;
        for (size_t k = 0; k < groups.size(); ++k) {
            const uint16_t pair = groups[k][digits % groups[k].size()];
            digits /= groups[k].size();
            ids[n].data[2 * k] = uint8_t(pair >> 8);
            ids[n].data[2 * k + 1] = uint8_t(pair);
        }
    }
    return ids;
}

// The document with every identifier in it (nodes, wires, history states, undo stack)
// replaced, consistently, by one of CollidingUUIDs; the text is otherwise as it was.
inline std::vector<char> WithCollidingIDs(std::vector<char> text)
{
    // Each quoted string of 36 characters that reads as an identifier.
    std::vector<std::pair<size_t, UUID>> found;
    for (size_t at = 0; at + 37 < text.size(); ++at) {
        if (text[at] != '"' || text[at + 37] != '"')
            continue;
        const std::string_view quoted(text.data() + at + 1, 36);
        if (std::optional<UUID> id = TryParseUUID(quoted); id && UUIDToString(*id) == quoted)
            found.emplace_back(at + 1, *id);
    }
    std::map<UUID, UUID> renamed;
    for (const auto& [at, id] : found)
        renamed.emplace(id, UUID{});
    const std::vector<UUID> colliding = CollidingUUIDs(renamed.size());
    size_t next = 0;
    for (auto& [id, replacement] : renamed)
        replacement = colliding[next++];
    for (const auto& [at, id] : found) {
        const std::string replacement = UUIDToString(renamed.at(id));
        std::copy(replacement.begin(), replacement.end(), text.begin() + std::ptrdiff_t(at));
    }
    return text;
}
