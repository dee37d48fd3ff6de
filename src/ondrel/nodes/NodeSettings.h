#pragma once

// Reading a kind's own keys from an archive that came from outside. A key that is
// absent leaves its setting alone; one of the wrong type does too, with a warning,
// so a damaged document still loads everything else.

#include "util/Warnings.h"
#include "util/JsonReader.h"

#include <optional>
#include <string>

inline void WarnWrongSetting(const char* key, const std::string& type)
{
    Warn("Warning: % node: % has the wrong type; ignored", type, key);
}

template <typename T>
std::optional<T> ReadSetting(const JsonReader& object, const char* key, const std::string& type)
{
    if (!object.Has(key))
        return std::nullopt;
    std::optional<T> value = object.Member(key).As<T>();
    if (!value)
        WarnWrongSetting(key, type);
    return value;
}

// A key that the archive leaves out while its setting has the default: absence reads as
// that default, so that a node state taken before a change undoes it.
template <typename T>
std::optional<T> ReadSettingOr(const JsonReader& object, const char* key, const std::string& type, T omitted)
{
    if (!object.Has(key))
        return omitted;
    return ReadSetting<T>(object, key, type);
}

// An object member; reads nothing when absent, and warns when it is not an object.
inline JsonReader ReadSettingObject(const JsonReader& object, const char* key, const std::string& type)
{
    JsonReader member = object.Member(key);
    if (member.IsObject())
        return member;
    if (object.Has(key))
        WarnWrongSetting(key, type);
    return JsonReader();
}
