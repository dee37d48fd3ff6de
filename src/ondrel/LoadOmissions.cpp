/*
 * Records, within fixed limits, what a load skipped, and turns that record into the user's notice
 * text. The Note methods cut each name and cap how many are kept, counting the rest;
 * DescribeOmissions then builds one sentence per kind of omission with the helpers in the
 * anonymous namespace. The title and the closing phrase follow the same LeftOutAny choice as the
 * description.
 */
#include "ondrel/LoadOmissions.h"

#include <utility>

namespace {

std::string Count(size_t count, const char* one, const char* many)
{
    // The singular word is used only for exactly 1: Count(1, "wire", "wires") is "1 wire",
    // Count(0, "wire", "wires") is "0 wires".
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

} // namespace

void LoadOmissions::NoteVersion(std::string_view version) { newerVersion = CutText(version, NotedCharacters); }

void LoadOmissions::NoteKind(std::string_view kind)
{
    const std::string cut = CutText(kind, NotedCharacters);
    // Looked up after cutting, so two long names that agree on their first NotedCharacters
    // characters share one entry; once NotedNames kinds are held, nodes of any new kind only raise
    // otherKindNodes.
    if (auto known = unknownKinds.find(cut); known != unknownKinds.end())
        ++known->second;
    else if (unknownKinds.size() < NotedNames)
        unknownKinds.emplace(cut, 1);
    else
        ++otherKindNodes;
}

void LoadOmissions::NoteKey(std::string_view key)
{
    // Keys are not deduplicated; every call after the first NotedNames only counts.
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
    // When only invalid text was met, the notice is that one sentence.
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
    // The key sentence is written when any key was met, even if all of them went to otherKeys.
    if (!omissions.unknownKeys.empty() || omissions.otherKeys != 0) {
        std::vector<std::string> keys;
        for (const std::string& key : omissions.unknownKeys)
            keys.push_back(Quoted(key));
        text += " Entries this version does not read were left out: " +
                List(keys, omissions.otherKeys, "more", "more") + ".";
    }
    // Invalid text is added as a last sentence after whatever was left out.
    if (omissions.replacedInvalidText)
        text += std::string(" Text that is not valid UTF-8 was ") + replaced;
    return text;
}

const char* NoticeTitle(const LoadOmissions& omissions)
{
    return omissions.LeftOutAny() ? LeftOutNoticeTitle : InvalidTextNoticeTitle;
}

const char* WhatRewritingLoses(const LoadOmissions& omissions)
{
    return omissions.LeftOutAny() ? "what was left out" : "the bytes that were not valid UTF-8";
}
