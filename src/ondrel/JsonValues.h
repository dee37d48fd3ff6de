#pragma once

// Document encodings shared by the model's archives and undo records.

#include "math/Vec.h"
#include "util/Warnings.h"
#include "util/JsonReader.h"

#include <optional>
#include <string>

// {"x": number, "y": number}, each float written as a double.
rapidjson::Value Vec2ToJson(Vec2 v, JsonAllocator& allocator);
// False, leaving `v` alone, when the value is not an object; a missing or non-number
// member reads as 0.
bool Vec2FromJson(const JsonReader& value, Vec2& v);

// A value as compact JSON text, for messages that quote what a document held;
// "nothing" for a reader of an absent member.
std::string JsonToText(const JsonReader& value);

// A node kind's own member, from outside: nothing when absent; nothing, with a warning
// that names the key, when present but not a T (a number beyond float range is no float).
template <typename T>
std::optional<T> ReadOwnKey(const JsonReader& object, const char* key)
{
    JsonReader member = object.Member(key);
    if (!member.GetValue())
        return std::nullopt;
    std::optional<T> value = member.As<T>();
    if (!value)
        Warn("Warning: ignored a malformed \"%\"", key);
    return value;
}
