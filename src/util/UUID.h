#pragma once

// Identifiers of patches, nodes and history states: random (version 4) UUIDs,
// written as 36 lower-case hexadecimal characters in groups 8-4-4-4-12.

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp> // stream insertion, so Format writes the text form

#include "util/SipHash.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

using UUID = boost::uuids::uuid;

// A fresh random identifier; safe from any thread.
UUID NewUUID();

std::string UUIDToString(const UUID& id);
void WriteUUID(std::ostream& out, const UUID& id);

// Reads 32 hexadecimal digits of either case with a '-' after bytes 3, 5, 7 and 9;
// blanks before each character are skipped and anything after the last digit is
// ignored. Text in no such form gives nothing.
std::optional<UUID> TryParseUUID(std::string_view text);

// As TryParseUUID, with the nil identifier for text that does not parse. The nil
// text is itself valid, so readers of documents that must tell the two apart use
// TryParseUUID.
UUID UUIDFromString(std::string_view text);

// SipHash-1-3 of the 16 bytes under a key drawn once per process from the system's random
// source. Documents choose their identifiers: under a hash anyone can compute, a document
// can fill one bucket of a registry and make its own load take the square of its size.
uint64_t HashUUID(const UUID& id);
// The same under a given key.
uint64_t HashUUID(const UUID& id, const SipKey& key);

// The hash of every map and set keyed by UUID. Their order changes from run to run, so
// nothing saved, compiled or shown follows it.
struct UUIDHash {
    size_t operator()(const UUID& id) const { return size_t(HashUUID(id)); }
};

// Key comparisons that finding each entry of a hashed container once takes: about its size
// when the keys spread over the buckets, the square of it when they share one.
template <typename Hashed>
size_t ComparisonsToFindEach(const Hashed& hashed)
{
    size_t comparisons = 0;
    for (size_t bucket = 0; bucket < hashed.bucket_count(); ++bucket) {
        const size_t size = hashed.bucket_size(bucket);
        comparisons += size * (size + 1) / 2;
    }
    return comparisons;
}
