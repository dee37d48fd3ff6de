#include "ondrel/JsonValues.h"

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
    v.x = value.Member("x").As<float>().value_or(0);
    v.y = value.Member("y").As<float>().value_or(0);
    return true;
}
