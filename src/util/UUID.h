#pragma once

// Identifiers of patches, nodes and history states: random (version 4) UUIDs,
// written as 36 lower-case hexadecimal characters in groups 8-4-4-4-12.

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp> // stream insertion, so Format writes the text form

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

// Boost's hash_combine over the 16 bytes, starting from 0.
uint64_t HashUUID(const UUID& id);

struct UUIDHash {
    size_t operator()(const UUID& id) const { return size_t(HashUUID(id)); }
};
