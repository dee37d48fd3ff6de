#include "ondrel/LoadOmissions.h"

#include <algorithm>

namespace {

std::string Count(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A name from the document, quoted and cut.
std::string Name(std::string_view name) { return Quoted(CutText(name, LoadOmissions::NotedCharacters)); }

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

} // namespace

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

std::string DescribeOmissions(const LoadOmissions& omissions, const std::string& documentName)
{
    if (!omissions.Any())
        return "";
    std::string text = (documentName.empty() ? std::string("The document") : Quoted(documentName)) +
                       " holds more than this version of Ondrel can show.";
    if (const std::optional<std::string>& version = omissions.newerVersion)
        text += " It was written by a newer version of Ondrel" +
                (version->empty() ? std::string()
                                  : " (format " + CutText(*version, LoadOmissions::NotedCharacters) + ")") +
                ".";
    if (!omissions.unknownKinds.empty() || omissions.otherKindNodes != 0) {
        std::vector<std::string> kinds;
        size_t otherNodes = omissions.otherKindNodes;
        for (const auto& [kind, count] : omissions.unknownKinds)
            if (kinds.size() < LoadOmissions::NotedNames)
                kinds.push_back(Name(kind) + " (" + Count(count, "node", "nodes") + ")");
            else
                otherNodes += count;
        text += " Nodes of kinds this version lacks were left out: " +
                List(kinds, otherNodes, "node of another kind", "nodes of other kinds") + ".";
    }
    if (omissions.wires != 0)
        text += ' ' + Count(omissions.wires, "wire", "wires") + " to or from them " +
                (omissions.wires == 1 ? "was" : "were") + " left out.";
    if (!omissions.unknownKeys.empty() || omissions.otherKeys != 0) {
        const size_t shown = std::min(omissions.unknownKeys.size(), LoadOmissions::NotedNames);
        std::vector<std::string> keys;
        for (size_t i = 0; i < shown; ++i)
            keys.push_back(Name(omissions.unknownKeys[i]));
        text += " Entries this version does not read were left out: " +
                List(keys, omissions.unknownKeys.size() - shown + omissions.otherKeys, "more", "more") + ".";
    }
    return text;
}
