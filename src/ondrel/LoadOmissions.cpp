#include "ondrel/LoadOmissions.h"

#include "util/ValidUtf8.h"

#include <algorithm>
#include <utility>

namespace {

std::string Count(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The items joined with commas, then how many more there were.
std::string List(const std::vector<std::string>& items, size_t more, const char* one, const char* many)
{
    std::string list;
    for (const std::string& item : items)
        list += (list.empty() ? "" : ", ") + item;
    if (more != 0)
        list += (list.empty() ? "" : " and ") + Count(more, one, many);
    return list;
}

std::string Hex(const char* prefix, unsigned value, int digits)
{
    constexpr char hex[] = "0123456789abcdef";
    std::string text = prefix;
    for (int digit = digits - 1; digit >= 0; --digit)
        text += hex[(value >> (4 * digit)) & 0xF];
    return text;
}

} // namespace

std::string EscapeControlCharacters(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string escaped;
    for (size_t at = 0; at < text.size();) {
        bool valid = true;
        const size_t length = ValidUtf8::NextSequence(bytes + at, text.size() - at, valid);
        const unsigned char lead = bytes[at];
        if (!valid) {
            for (size_t i = at; i < at + length; ++i)
                escaped += Hex("\\x", bytes[i], 2);
        } else if (lead < 0x20 || lead == 0x7F) {
            escaped += Hex("\\x", lead, 2);
        } else if (lead == 0xC2 && bytes[at + 1] < 0xA0) { // U+0080-U+009F, whose code is the second byte
            escaped += Hex("\\u", bytes[at + 1], 4);
        } else {
            escaped += text.substr(at, length);
        }
        at += length;
    }
    return escaped;
}

std::string CutText(std::string_view text, size_t characters)
{
    size_t end = 0;
    for (size_t counted = 0; end < text.size(); ++counted) {
        if (counted == characters)
            return std::string(text.substr(0, end)) + "\u2026";
        // Past the lead byte and its continuation bytes: three at most, as in valid UTF-8,
        // so that no run of stray ones counts as one character.
        const size_t last = std::min(text.size(), end + 4);
        ++end;
        while (end < last && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text);
}

void LoadOmissions::NoteVersion(std::string_view version) { newerVersion = CutText(version, NotedCharacters); }

void LoadOmissions::NoteKind(std::string_view kind)
{
    const std::string cut = CutText(kind, NotedCharacters);
    if (auto known = unknownKinds.find(cut); known != unknownKinds.end())
        ++known->second;
    else if (unknownKinds.size() < NotedNames)
        unknownKinds.emplace(cut, 1);
    else
        ++otherKindNodes;
}

void LoadOmissions::NoteKey(std::string_view key)
{
    if (unknownKeys.size() < NotedNames)
        unknownKeys.push_back(CutText(key, NotedCharacters));
    else
        ++otherKeys;
}

std::string ListLeftOutKinds(const LoadOmissions& omissions)
{
    std::vector<std::string> kinds;
    for (const auto& [kind, count] : omissions.unknownKinds)
        kinds.push_back(Quoted(kind) + " (" + Count(count, "node", "nodes") + ")");
    return List(kinds, omissions.otherKindNodes, "node of another kind", "nodes of other kinds");
}

std::string DescribeOmissions(const LoadOmissions& omissions, const std::string& documentName)
{
    if (!omissions.Any())
        return "";
    const std::string document = documentName.empty() ? std::string("The document") : Quoted(documentName);
    const char* const replaced = "read with \uFFFD in place of each invalid sequence.";
    if (!omissions.LeftOutAny())
        return document + " holds text that is not valid UTF-8: it was " + replaced;
    std::string text = document + " holds more than this version of Ondrel can show.";
    // What the load noted is already cut and bounded (NoteVersion, NoteKind, NoteKey).
    if (const std::optional<std::string>& version = omissions.newerVersion)
        text += " It was written by a newer version of Ondrel" +
                (version->empty() ? std::string() : " (format " + *version + ")") + ".";
    if (const std::string kinds = ListLeftOutKinds(omissions); !kinds.empty())
        text += " Nodes of kinds this version lacks were left out: " + kinds + ".";
    if (omissions.wires != 0)
        text += ' ' + Count(omissions.wires, "wire", "wires") + " to or from them " +
                (omissions.wires == 1 ? "was" : "were") + " left out.";
    if (!omissions.unknownKeys.empty() || omissions.otherKeys != 0) {
        std::vector<std::string> keys;
        for (const std::string& key : omissions.unknownKeys)
            keys.push_back(Quoted(key));
        text += " Entries this version does not read were left out: " +
                List(keys, omissions.otherKeys, "more", "more") + ".";
    }
    if (omissions.replacedInvalidText)
        text += std::string(" Text that is not valid UTF-8 was ") + replaced;
    return text;
}
