/*
 * Tests JsonReader, a reading view over a RapidJSON value, and ParseJson, which parses outside
 * text into a Document. As<T> gives a value only when the member has that type and the number fits
 * it. Read returns the default and marks the reader failed when a required member is absent or any
 * member has the wrong type. Member and indexing on something absent give an empty reader, so
 * chains of them need no checks. ParseJson returns a result that converts to bool and carries an
 * error text, a byte offset and whether invalid text was replaced.
 */
#include "util/JsonReader.h"

#include <gtest/gtest.h>

namespace {

// Parses with RapidJSON directly rather than ParseJson, so the reader tests do not depend on it; a
// parse error is reported with the text.
rapidjson::Document Parse(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// 'big' exceeds int32 but fits int64 and uint64, 'huge' is a double too large for float or any
// integer, and 'badId' is a string that does not parse as a UUID.
const char* const sample = R"({
    "text": "abc", "int": -7, "big": 5000000000, "huge": 1e300, "real": 0.5, "flag": true,
    "null": null, "id": "00010203-0405-0607-0809-0a0b0c0d0e0f", "badId": "0001",
    "object": {"x": 1}, "array": [1, "two", {"three": 3}]
})";

} // namespace

// Every key read as every type: exactly the members of that type are read, and
// nothing of another type reaches RapidJSON's asserting accessors.
TEST(JsonReader, MembersReadOnlyAsTheirType)
{
    rapidjson::Document document = Parse(sample);
    JsonReader in(document);
    // One flag per As<T> type, in the order the loop checks them.
    struct Expected { const char* key; bool string, number, floating, int32, int64, uint64, boolean, uuid; };
    const Expected table[] = {
        {"text", true, false, false, false, false, false, false, false},
        {"int", false, true, true, true, true, false, false, false},
        {"big", false, true, true, false, true, true, false, false},
        {"huge", false, true, false, false, false, false, false, false},
        {"real", false, true, true, false, false, false, false, false},
        {"flag", false, false, false, false, false, false, true, false},
        {"null", false, false, false, false, false, false, false, false},
        {"id", true, false, false, false, false, false, false, true},
        {"badId", true, false, false, false, false, false, false, false},
        {"object", false, false, false, false, false, false, false, false},
        {"array", false, false, false, false, false, false, false, false},
        {"absent", false, false, false, false, false, false, false, false},
    };
    // The absent key reads as nothing of every type, like null, object and array; Size is non-zero
    // only for the array.
    for (const Expected& e : table) {
        JsonReader member = in.Member(e.key);
        EXPECT_EQ(member.As<std::string>().has_value(), e.string) << e.key;
        EXPECT_EQ(member.As<double>().has_value(), e.number) << e.key;
        EXPECT_EQ(member.As<float>().has_value(), e.floating) << e.key;
        EXPECT_EQ(member.As<int32_t>().has_value(), e.int32) << e.key;
        EXPECT_EQ(member.As<int64_t>().has_value(), e.int64) << e.key;
        EXPECT_EQ(member.As<uint64_t>().has_value(), e.uint64) << e.key;
        EXPECT_EQ(member.As<bool>().has_value(), e.boolean) << e.key;
        EXPECT_EQ(member.As<UUID>().has_value(), e.uuid) << e.key;
        EXPECT_EQ(member.Size(), std::string(e.key) == "array" ? 3u : 0u) << e.key;
    }
    EXPECT_EQ(in.Member("big").As<int64_t>(), 5000000000);
    EXPECT_EQ(in.Member("real").As<float>(), 0.5f);
    EXPECT_EQ(UUIDToString(*in.Member("id").As<UUID>()), "00010203-0405-0607-0809-0a0b0c0d0e0f");
}

TEST(JsonReader, RequiredAndOptionalMembersReportFailure)
{
    rapidjson::Document document = Parse(sample);

    JsonReader good(document);
    EXPECT_EQ(good.Read<std::string>("text"), "abc");
    EXPECT_EQ(good.Read<int32_t>("int"), -7);
    EXPECT_EQ(good.Read<int32_t>("absent", 3), 3); // optional and absent: no failure
    EXPECT_EQ(good.ReadObject("object").Read<int32_t>("x"), 1);
    EXPECT_EQ(good.ReadArray("array").Size(), 3u);
    EXPECT_FALSE(good.Failed());

    // Each lambda returns true when the read gave back its fallback, the default or an empty
    // result, so a wrong-kind read must not yield a converted value.
    struct Case { const char* name; bool (*read)(JsonReader&); } cases[] = {
        {"required absent", [](JsonReader& r) { return r.Read<std::string>("absent").empty(); }},
        {"required of another type", [](JsonReader& r) { return r.Read<int32_t>("text") == 0; }},
        {"optional of another type", [](JsonReader& r) { return r.Read<bool>("int", true); }},
        {"integer out of range", [](JsonReader& r) { return r.Read<int32_t>("big", 1) == 1; }},
        {"float out of range", [](JsonReader& r) { return r.Read<float>("huge", 2.0f) == 2.0f; }},
        {"unparsable id", [](JsonReader& r) { return r.Read<UUID>("badId").is_nil(); }},
        {"object that is an array", [](JsonReader& r) { return !r.ReadObject("array").IsObject(); }},
        {"array that is absent", [](JsonReader& r) { return r.ReadArray("absent").Size() == 0; }},
    };
    for (const Case& c : cases) {
        // A fresh reader per case, since a reader stays failed once marked and would hide whether
        // the next case fails on its own.
        JsonReader in(document);
        EXPECT_TRUE(c.read(in)) << c.name;
        EXPECT_TRUE(in.Failed()) << c.name;
    }

    // A reader of something that is no object fails every read, optional ones too.
    JsonReader array = JsonReader(document).Member("array");
    // The optional read still returns its default 4 but marks the reader failed, because the
    // reader is an array, not an object.
    EXPECT_EQ(array.Read<int32_t>("x", 4), 4);
    EXPECT_TRUE(array.Failed());
}

TEST(JsonReader, ArraysAndChainsOfAbsentMembers)
{
    rapidjson::Document document = Parse(sample);
    JsonReader array = JsonReader(document).Member("array");
    std::vector<std::string> kinds;
    // Iterating yields one reader per element; the conditional tries int32, then string, then
    // object.
    for (JsonReader element : array)
        kinds.push_back(element.As<int32_t>() ? "int" : element.As<std::string>() ? "string" : element.IsObject() ? "object" : "?");
    EXPECT_EQ(kinds, (std::vector<std::string>{"int", "string", "object"}));
    EXPECT_EQ(array[2].Member("three").As<int32_t>(), 3);
    // An index past the end gives a reader with no value rather than reaching RapidJSON's
    // assertions.
    EXPECT_EQ(array[3].GetValue(), nullptr);

    // A default reader holds no value, and Member, indexing, Has and iteration on it all give
    // nothing.
    JsonReader nothing;
    EXPECT_EQ(nothing.Member("a").Member("b")[0].As<double>(), std::nullopt);
    EXPECT_FALSE(nothing.Has("a"));
    EXPECT_EQ(nothing.begin(), nothing.end());
}

namespace {

// Nested(2) is "[[1]]": depth opening brackets, the inner text, then depth closing ones.
std::string Nested(int depth, const std::string& inner = "1")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

} // namespace

// Text from outside is parsed without recursion and refused past the nesting limit,
// with the offset of the first bracket too many; at the limit it parses whole.
TEST(ParseJson, RefusesNestingPastTheLimitAtItsOffset)
{
    rapidjson::Document document;
    // Exactly MaxJsonDepth levels still parse.
    EXPECT_TRUE(ParseJson(document, Nested(MaxJsonDepth)));
    EXPECT_TRUE(document.IsArray());

    // Objects and arrays count alike; a million levels must not reach the stack.
    const std::string mixed = std::string(size_t(MaxJsonDepth / 2), '[') + std::string("{\"a\":") +
                              std::string(size_t(MaxJsonDepth), '[');
    // mixed never closes, yet the expected error is the depth, not the unexpected end, so the
    // depth is refused as the bracket is read.
    for (const std::string& text : {Nested(MaxJsonDepth + 1), Nested(1000000), mixed}) {
        // For mixed, with 256 levels allowed, there are 128 '[' at offsets 0 to 127, the '{' at
        // 128 is level 129, and '"a":' runs through 132. Brackets from 133 on are levels 130
        // onward, so level 257 is at 133 + 127 = 260.
        JsonParseResult result = ParseJson(document, text);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, "Nesting deeper than 256 levels.");
        // The bracket that opens level 257 sits after 256 others (one of them `{"a":`).
        EXPECT_EQ(result.offset, text == mixed ? size_t(MaxJsonDepth + 4) : size_t(MaxJsonDepth));
        // A refused parse leaves the document null rather than partly filled.
        EXPECT_TRUE(document.IsNull());
    }
}

TEST(ParseJson, ReadsBytesWithoutATerminatingZeroAndReportsRapidJsonsErrors)
{
    rapidjson::Document document;
    const char bytes[] = {'{', '"', 'a', '"', ':', '2', '}', 'x'};
    // A length of 7 stops before the 'x', which would otherwise be an error, as the next table
    // shows; no terminating zero is read.
    EXPECT_TRUE(ParseJson(document, bytes, 7));
    EXPECT_EQ(JsonReader(document).Member("a").As<int32_t>(), 2);

    struct Case { std::string text; size_t offset; std::string error; };
    const Case cases[] = {
        {"", 0, "The document is empty."},
        {"{\"a\":2}x", 7, "The document root must not be followed by other values."},
        {"[1e400]", 1, "Number too big to be stored in double."},
        {"[1,]", 3, "Invalid value."},
        // A lone surrogate escape read as U+FFFD keeps the offsets that follow it.
        {"[\"\\ud800\", 1,]", 13, "Invalid value."},
        {"[\"\\ud800\\uzzzz\"]", 8, "Incorrect hex digit after \\u escape in string."},
        {"[\"\\ud800\\u00", 8, "Incorrect hex digit after \\u escape in string."},
        {"[\"\\ud8", 2, "Incorrect hex digit after \\u escape in string."},
    };
    for (const Case& c : cases) {
        JsonParseResult result = ParseJson(document, c.text);
        EXPECT_FALSE(result) << c.text;
        EXPECT_EQ(result.offset, c.offset) << c.text;
        EXPECT_EQ(result.error, c.error) << c.text;
    }
}

// Spliced into the expected strings by literal concatenation, as in FFFD "x".
#define FFFD "\xEF\xBF\xBD"

// Keys and strings whose bytes are not UTF-8 are read with U+FFFD for each invalid
// sequence, and the result says so; valid text, escapes included, reads as it is.
TEST(ParseJson, ReadsTextThatIsNotUtf8WithReplacementCharacters)
{
    struct Case { std::string text; std::string key, value; bool replaced; };
    const Case cases[] = {
        {"{\"caf\xC3\xA9\": \"\\u00e9\\ud83c\\udfb5\"}", "caf\xC3\xA9", "\xC3\xA9\xF0\x9F\x8E\xB5", false},
        {"{\"\x80\x80\": \"\xE9t\xE9\"}", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBDt\xEF\xBF\xBD", true},
        {"{\"\xC0\xAF\": \"a\xED\xA0\x80\"}", "\xEF\xBF\xBD\xEF\xBF\xBD", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
        // An escaped UTF-16 surrogate that is not half of a pair is one U+FFFD, wherever it is.
        {"{\"k\": \"\\ud800\"}", "k", FFFD, true},
        {"{\"k\": \"\\ud800x\"}", "k", FFFD "x", true},
        {"{\"k\": \"\\uDBFF\\n\"}", "k", FFFD "\n", true},
        {"{\"k\": \"\\ud800\\u0041\"}", "k", FFFD "A", true},
        {"{\"k\": \"\\ud800\\ud83c\\udfb5\"}", "k", FFFD "\xF0\x9F\x8E\xB5", true},
        {"{\"k\": \"\\udc00.\"}", "k", FFFD ".", true},
        {"{\"k\": \"\\uDFFF\\uDBFF\"}", "k", FFFD FFFD, true},
        {"{\"\\ud83c\": \"\\udfb5\"}", FFFD, FFFD, true},
        {"{\"k\": \"\\uD83C\\uDFB5\\uDBFF\\uDFFF\"}", "k", "\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF", false},
        // An escaped backslash before "u" escapes nothing.
        {"{\"k\": \"\\\\ud800\"}", "k", "\\ud800", false},
        // One after it does.
        {"{\"k\": \"\\\\\\ud800\\\\\"}", "k", "\\" FFFD "\\", true},
        {"{\"k\": \"cut \xF0\x9F\x8E\"}", "k", "cut \xEF\xBF\xBD", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        const JsonParseResult result = ParseJson(document, c.text);
        ASSERT_TRUE(result) << result.error;
        // The flag must be set only when something was replaced; valid text with escapes leaves it
        // false.
        EXPECT_EQ(result.replacedInvalidText, c.replaced);
        ASSERT_TRUE(document.IsObject());
        ASSERT_EQ(document.MemberCount(), 1u);
        const auto& member = *document.MemberBegin();
        // Built with GetStringLength so the comparison covers every byte of the key rather than
        // stopping at a zero.
        EXPECT_EQ(std::string(member.name.GetString(), member.name.GetStringLength()), c.key);
        // Read through JsonReader so the value is checked as As<std::string> gives it.
        EXPECT_EQ(JsonReader(member.value).As<std::string>(), c.value);
    }
}
