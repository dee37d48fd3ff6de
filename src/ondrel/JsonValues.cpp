/*
 * Converts Vec2 to and from JSON objects, and renders any value a reader holds as compact JSON
 * text for messages.
 */
#include "ondrel/JsonValues.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

rapidjson::Value Vec2ToJson(Vec2 v, JsonAllocator& allocator)
{
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("x", double(v.x), allocator);
    object.AddMember("y", double(v.y), allocator);
    return object;
}

bool Vec2FromJson(const JsonReader& value, Vec2& v)
{
    if (!value.IsObject())
        return false;
    // Each coordinate falls back to 0 on its own, so {"x": 2} reads as (2, 0); a malformed member
    // also warns through ReadOwnKey.
    v.x = ReadOwnKey<float>(value, "x").value_or(0);
    v.y = ReadOwnKey<float>(value, "y").value_or(0);
    return true;
}

std::string JsonToText(const JsonReader& value)
{
    // A reader with no value is one for an absent member.
    if (!value.GetValue())
        return "nothing";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.GetValue()->Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
