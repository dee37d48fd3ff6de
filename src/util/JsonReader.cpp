#include "JsonReader.h"

#include "util/Format.h"
#include "util/ValidUtf8.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Passes a handler's events on with each string and key made valid UTF-8: RapidJSON
// copies their bytes as they are, and decodes a lone \uDC00-\uDFFF escape into an
// encoded surrogate.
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
    rapidjson::MemoryStream stream(bytes, count);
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
    result.replacedInvalidText = replaced;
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
