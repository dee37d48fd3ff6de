#include "ondrel/LoadOmissions.h"

namespace {

std::string Count(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void AddToList(std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; }

} // namespace

std::string DescribeOmissions(const LoadOmissions& omissions, const std::string& documentName)
{
    if (!omissions.Any())
        return "";
    std::string text = (documentName.empty() ? std::string("The document") : Quoted(documentName)) +
                       " holds more than this version of Ondrel can show.";
    if (const std::optional<std::string>& version = omissions.newerVersion)
        text += " It was written by a newer version of Ondrel" +
                (version->empty() ? std::string() : " (format " + *version + ")") + ".";
    if (!omissions.unknownKinds.empty()) {
        std::string kinds;
        for (const auto& [kind, count] : omissions.unknownKinds)
            AddToList(kinds, Quoted(kind) + " (" + Count(count, "node", "nodes") + ")");
        text += " Nodes of kinds this version lacks were left out: " + kinds + ".";
    }
    if (omissions.wires != 0)
        text += ' ' + Count(omissions.wires, "wire", "wires") + " to or from them " +
                (omissions.wires == 1 ? "was" : "were") + " left out.";
    if (!omissions.unknownKeys.empty()) {
        std::string keys;
        for (const std::string& key : omissions.unknownKeys)
            AddToList(keys, Quoted(key));
        text += " Entries this version does not read were left out: " + keys + ".";
    }
    return text;
}
