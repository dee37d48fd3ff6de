#include "JsonReader.h"

#include "util/Format.h"
#include "util/ValidUtf8.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The UTF-16 unit of the four hex digits at `hex`, or -1 where there are not four before `end`.
int EscapedUnit(const char* hex, const char* end)
{
    if (end - hex < 4)
        return -1;
    int unit = 0;
    for (const char* digit = hex; digit < hex + 4; ++digit) {
        const char c = *digit;
        const int value = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (value < 0)
            return -1;
        unit = unit * 16 + value;
    }
    return unit;
}

// A copy of a JSON text with each \u escape of a UTF-16 surrogate that is half of no pair
// made \uFFFD, or nothing when the text has none: such an escape is text that is not
// UTF-8, as invalid bytes are. RapidJSON refuses a whole document for a lone high
// surrogate, and decodes a lone low one into an encoded surrogate. The escape keeps its
// length, so errors keep the offsets of the text. Most texts have no backslash at all,
// and those parse from their own bytes.
std::optional<std::string> WithLoneSurrogatesReplaced(const char* bytes, size_t count)
{
    std::optional<std::string> copy;
    const char* const end = bytes + count;
    for (const char* at = bytes; at < end;) {
        const char* slash = static_cast<const char*>(std::memchr(at, '\\', size_t(end - at)));
        if (!slash || end - slash < 2)
            break;
        // The escaped character is never an escape of its own, a backslash included.
        at = slash + 2;
        if (slash[1] != 'u')
            continue;
        const char* hex = slash + 2;
        const int unit = EscapedUnit(hex, end);
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        if (unit <= 0xDBFF && end - hex >= 6 && hex[4] == '\\' && hex[5] == 'u') {
            const int next = EscapedUnit(hex + 6, end);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                at = hex + 10; // the pair, low half included
                continue;
            }
        }
        if (!copy)
            copy.emplace(bytes, count);
        copy->replace(size_t(hex - bytes), 4, "FFFD");
        at = hex + 4;
    }
    return copy;
}

// Passes a handler's events on with each string and key made valid UTF-8: RapidJSON
// copies their bytes as they are.
template <typename Handler>
class ValidTextFilter : public JsonRelay<Handler> {
public:
    using Ch = char;
    using JsonRelay<Handler>::JsonRelay;

    bool Replaced() const { return _replaced; }

    bool String(const Ch* text, rapidjson::SizeType length, bool copy)
    {
        return Pass(text, length, copy, &Handler::String);
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return Pass(text, length, copy, &Handler::Key); }

private:
    using TextEvent = bool (Handler::*)(const Ch*, rapidjson::SizeType, bool);

    bool Pass(const Ch* text, rapidjson::SizeType length, bool copy, TextEvent event)
    {
        if (ValidUtf8::IsValid(std::string_view(text, length)))
            return (this->_handler.*event)(text, length, copy);
        _replaced = true;
        const std::string repaired = ValidUtf8::Repaired(std::string_view(text, length));
        // Each invalid byte becomes at most three: within RapidJSON's sizes for any
        // string shorter than a gigabyte, and a longer one is refused.
        if (repaired.size() > std::numeric_limits<rapidjson::SizeType>::max())
            return false;
        return (this->_handler.*event)(repaired.data(), rapidjson::SizeType(repaired.size()), true);
    }

    bool _replaced = false;
};

} // namespace

JsonParseResult ParseJson(rapidjson::Document& document, const char* bytes, size_t count)
{
    const std::optional<std::string> replacedSurrogates = WithLoneSurrogatesReplaced(bytes, count);
    rapidjson::MemoryStream stream(replacedSurrogates ? replacedSurrogates->data() : bytes, count);
    rapidjson::Reader reader;
    rapidjson::ParseResult parsed;
    bool tooDeep = false;
    bool replaced = false;
    // The iterative parser keeps its own stack on the heap: no recursion, whatever the text.
    auto generate = [&](rapidjson::Document& handler) {
        ValidTextFilter<rapidjson::Document> validText(handler);
        JsonDepthLimit<ValidTextFilter<rapidjson::Document>> limit(validText);
        parsed = reader.Parse<rapidjson::kParseIterativeFlag>(stream, limit);
        tooDeep = limit.TooDeep();
        replaced = validText.Replaced();
        return !parsed.IsError();
    };
    document.SetNull();
    document.Populate(generate);
    JsonParseResult result;
    result.replacedInvalidText = replaced || replacedSurrogates.has_value();
    if (!parsed.IsError())
        return result;
    document.SetNull();
    result.offset = parsed.Offset();
    result.error = tooDeep ? Format("Nesting deeper than % levels.", MaxJsonDepth)
                           : std::string(rapidjson::GetParseError_En(parsed.Code()));
    return result;
}

JsonParseResult ParseJson(rapidjson::Document& document, std::string_view text)
{
    return ParseJson(document, text.data(), text.size());
}

rapidjson::Value JsonText(std::string_view text, JsonAllocator& allocator)
{
    return rapidjson::Value(text.data(), rapidjson::SizeType(text.size()), allocator);
}

rapidjson::Value JsonText(const UUID& id, JsonAllocator& allocator) { return JsonText(UUIDToString(id), allocator); }

const rapidjson::Value* JsonReader::Find(const char* key) const
{
    if (!IsObject())
        return nullptr;
    auto member = _value->FindMember(key);
    return member == _value->MemberEnd() ? nullptr : &member->value;
}

JsonReader JsonReader::Member(const char* key) const
{
    const rapidjson::Value* member = Find(key);
    return member ? JsonReader(*member) : JsonReader();
}

JsonReader JsonReader::ReadObject(const char* key)
{
    JsonReader member = Member(key);
    if (member.IsObject())
        return member;
    _failed = true;
    return JsonReader();
}

JsonReader JsonReader::ReadArray(const char* key)
{
    JsonReader member = Member(key);
    if (member.IsArray())
        return member;
    _failed = true;
    return JsonReader();
}

JsonReader JsonReader::operator[](size_t index) const
{
    if (index >= Size())
        return JsonReader();
    return JsonReader((*_value)[rapidjson::SizeType(index)]);
}

template <>
std::optional<std::string> JsonReader::As<std::string>() const
{
    if (!_value || !_value->IsString())
        return std::nullopt;
    return std::string(_value->GetString(), _value->GetStringLength());
}

template <>
std::optional<double> JsonReader::As<double>() const
{
    if (!_value || !_value->IsNumber())
        return std::nullopt;
    return _value->GetDouble();
}

template <>
std::optional<float> JsonReader::As<float>() const
{
    std::optional<double> number = As<double>();
    // Narrowing a double beyond float range is undefined.
    if (!number || !(std::fabs(*number) <= double(FLT_MAX)))
        return std::nullopt;
    return float(*number);
}

template <>
std::optional<int32_t> JsonReader::As<int32_t>() const
{
    if (!_value || !_value->IsInt())
        return std::nullopt;
    return _value->GetInt();
}

template <>
std::optional<int64_t> JsonReader::As<int64_t>() const
{
    if (!_value || !_value->IsInt64())
        return std::nullopt;
    return _value->GetInt64();
}

template <>
std::optional<uint64_t> JsonReader::As<uint64_t>() const
{
    if (!_value || !_value->IsUint64())
        return std::nullopt;
    return _value->GetUint64();
}

template <>
std::optional<bool> JsonReader::As<bool>() const
{
    if (!_value || !_value->IsBool())
        return std::nullopt;
    return _value->GetBool();
}

template <>
std::optional<UUID> JsonReader::As<UUID>() const
{
    if (!_value || !_value->IsString())
        return std::nullopt;
    return TryParseUUID(std::string_view(_value->GetString(), _value->GetStringLength()));
}
