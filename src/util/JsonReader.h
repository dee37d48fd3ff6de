#pragma once

// The checked-read layer for JSON from outside (documents, clipboard text, undo
// records, plug-in state). RapidJSON's own accessors assert on a wrong type, so
// every read goes through here: each member's type is tested before it is read,
// and bad input comes back on a returning path, never as an abort.
//
// A reader is a view of one value; it does not own it. Three ways to read:
//   As<T>()              the value itself, or nothing when it is not a T;
//   Read<T>(key)         a required member: absent or not a T marks the reader failed;
//   Read<T>(key, value)  an optional member: absent gives `value`, present but not a T
//                        gives `value` and marks the reader failed.
// T is one of std::string, double, float (a number within float range), int32_t,
// int64_t, uint64_t (integers of that range; a double is not an integer), bool and
// UUID (its text form). Readers of absent members read nothing, so chains are safe.

#include "util/UUID.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using JsonAllocator = rapidjson::Document::AllocatorType;

// Writing needs no checks; these make the string values that writers add.
rapidjson::Value JsonText(std::string_view text, JsonAllocator& allocator);
rapidjson::Value JsonText(const UUID& id, JsonAllocator& allocator); // the 36-character form

class JsonReader {
public:
    JsonReader() = default; // reads nothing
    JsonReader(const rapidjson::Value& value) : _value(&value) {}

    // The value read, or null when the reader reads nothing (for deep copies).
    const rapidjson::Value* GetValue() const { return _value; }

    bool IsObject() const { return _value && _value->IsObject(); }
    bool IsArray() const { return _value && _value->IsArray(); }
    bool Has(const char* key) const { return Find(key) != nullptr; }

    // The member, whatever its type; reads nothing when absent or when this is no object.
    JsonReader Member(const char* key) const;

    template <typename T>
    std::optional<T> As() const;

    template <typename T>
    T Read(const char* key)
    {
        std::optional<T> value = Member(key).As<T>();
        if (!value) {
            _failed = true;
            return T{};
        }
        return *value;
    }

    template <typename T>
    T Read(const char* key, T fallback)
    {
        if (!IsObject()) {
            _failed = true;
            return fallback;
        }
        JsonReader member = Member(key);
        if (!member._value)
            return fallback;
        std::optional<T> value = member.As<T>();
        if (!value) {
            _failed = true;
            return fallback;
        }
        return *value;
    }

    // Required object and array members: reads nothing, and marks failure, when absent
    // or of another type.
    JsonReader ReadObject(const char* key);
    JsonReader ReadArray(const char* key);

    // Elements of an array; a reader of anything else has none.
    size_t Size() const { return IsArray() ? _value->Size() : 0; }
    JsonReader operator[](size_t index) const; // reads nothing out of range

    class Iterator {
    public:
        Iterator(const JsonReader* array, size_t index) : _array(array), _index(index) {}
        JsonReader operator*() const { return (*_array)[_index]; }
        Iterator& operator++()
        {
            ++_index;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        const JsonReader* _array;
        size_t _index;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Size()); }

    // True once a Read of this reader met a member that was absent or of another type.
    bool Failed() const { return _failed; }
    void Fail() { _failed = true; }

private:
    const rapidjson::Value* Find(const char* key) const;

    const rapidjson::Value* _value = nullptr;
    bool _failed = false;
};

template <> std::optional<std::string> JsonReader::As<std::string>() const;
template <> std::optional<double> JsonReader::As<double>() const;
template <> std::optional<float> JsonReader::As<float>() const;
template <> std::optional<int32_t> JsonReader::As<int32_t>() const;
template <> std::optional<int64_t> JsonReader::As<int64_t>() const;
template <> std::optional<uint64_t> JsonReader::As<uint64_t>() const;
template <> std::optional<bool> JsonReader::As<bool>() const;
template <> std::optional<UUID> JsonReader::As<UUID>() const;
