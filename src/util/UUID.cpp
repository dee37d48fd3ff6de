#include "UUID.h"

#include <boost/uuid/random_generator.hpp>

#include <cctype>
#include <mutex>
#include <ostream>
#include <random>

UUID NewUUID()
{
    static std::mutex mutex;
    static boost::uuids::random_generator_mt19937 generator;
    std::lock_guard<std::mutex> lock(mutex);
    return generator();
}

// Without a stream: archives write every node's id, and a string stream's set-up cost
// as much as the rest of archiving a node.
std::string UUIDToString(const UUID& id) { return boost::uuids::to_string(id); }

void WriteUUID(std::ostream& out, const UUID& id) { out << id; }

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<UUID> TryParseUUID(std::string_view text)
{
    size_t at = 0;
    // The next character after any blanks, or 0 at the end of the text.
    auto next = [&]() -> char {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return at < text.size() ? text[at++] : '\0';
    };
    UUID id{};
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (next() != '-')
                return std::nullopt;
        }
        int high = HexDigit(next());
        int low = HexDigit(next());
        if (high < 0 || low < 0)
            return std::nullopt;
        id.data[i] = uint8_t(high * 16 + low);
    }
    return id;
}

UUID UUIDFromString(std::string_view text) { return TryParseUUID(text).value_or(UUID{}); }

uint64_t HashUUID(const UUID& id, const SipKey& key) { return SipHash<1, 3>(key, id.data, sizeof id.data); }

uint64_t HashUUID(const UUID& id)
{
    static const SipKey key = [] {
        std::random_device source;
        auto draw = [&] { return uint64_t(source()) << 32 | uint32_t(source()); };
        return SipKey{draw(), draw()};
    }();
    return HashUUID(id, key);
}
