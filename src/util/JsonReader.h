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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using JsonAllocator = rapidjson::Document::AllocatorType;

// The deepest nesting of objects and arrays read from outside or written into a
// document. Every walk of a JSON value (deep copies, writers, the patch readers, which
// recurse once per sub-patch) stays this many levels deep, far from the stack's end;
// a document needs about 3 levels per sub-patch and a dozen more for its records.
constexpr int MaxJsonDepth = 256;

// Passes each of a RapidJSON handler's events on unchanged: the filters below derive from
// it and replace the events they look at.
template <typename Handler>
class JsonRelay {
public:
    using Ch = char;
    explicit JsonRelay(Handler& handler) : _handler(handler) {}

    bool Null() { return _handler.Null(); }
    bool Bool(bool b) { return _handler.Bool(b); }
    bool Int(int i) { return _handler.Int(i); }
    bool Uint(unsigned i) { return _handler.Uint(i); }
    bool Int64(int64_t i) { return _handler.Int64(i); }
    bool Uint64(uint64_t i) { return _handler.Uint64(i); }
    bool Double(double d) { return _handler.Double(d); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy)
    {
        return _handler.RawNumber(text, length, copy);
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) { return _handler.String(text, length, copy); }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return _handler.Key(text, length, copy); }
    bool StartObject() { return _handler.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { return _handler.EndObject(count); }
    bool StartArray() { return _handler.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return _handler.EndArray(count); }

protected:
    Handler& _handler;
};

// Passes a handler's events on while counting the nesting; refuses (returns false)
// at the first object or array that would be nested deeper than `maxDepth`.
template <typename Handler>
class JsonDepthLimit : public JsonRelay<Handler> {
public:
    JsonDepthLimit(Handler& handler, int maxDepth = MaxJsonDepth) : JsonRelay<Handler>(handler), _maxDepth(maxDepth) {}

    bool TooDeep() const { return _tooDeep; }

    bool StartObject() { return Enter() && this->_handler.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --_depth;
        return this->_handler.EndObject(count);
    }
    bool StartArray() { return Enter() && this->_handler.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --_depth;
        return this->_handler.EndArray(count);
    }

private:
    bool Enter()
    {
        if (++_depth <= _maxDepth)
            return true;
        _tooDeep = true;
        return false;
    }

    int _maxDepth;
    int _depth = 0;
    bool _tooDeep = false;
};

// The result of ParseJson: `error` is empty on success, else RapidJSON's English text
// (or a text of ours for too deep a nesting) and `offset` the byte where it happened.
// `replacedInvalidText` tells that a string or key held bytes that are not UTF-8, each
// invalid sequence of which now reads as U+FFFD, or an escaped UTF-16 surrogate that is
// half of no pair, which reads so too.
struct JsonParseResult {
    std::string error;
    size_t offset = 0;
    bool replacedInvalidText = false;
    explicit operator bool() const { return error.empty(); }
};

// Parses `count` bytes (no terminating zero needed) into `document` without recursion,
// refusing nesting deeper than MaxJsonDepth. The only parse of JSON from outside: every
// string and key it reads is valid UTF-8.
JsonParseResult ParseJson(rapidjson::Document& document, const char* bytes, size_t count);
JsonParseResult ParseJson(rapidjson::Document& document, std::string_view text);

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
