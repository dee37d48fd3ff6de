#pragma once

// What loading a document had to leave out of the model: nodes of kinds this build
// lacks, the wires that joined them, top-level keys it does not read, and a newer
// format. Saving the model again would lose all of it, so the shells tell the user.
// A hostile document may hold a million unknown keys or a version string of many
// megabytes: what is noted is a bounded sample with counts of the rest.

#include "util/Warnings.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LoadOmissions {
    // How many characters of a version or a name are kept, and how many names of a list.
    static constexpr size_t NotedCharacters = QuotedCharacters;
    static constexpr size_t NotedNames = 5;

    // The document's "version" when this build does not write it: a number above its own
    // or no number at all. Held as the document wrote it (cut) for the notice; empty for a
    // value that does not read as a version (true, null, an array or an object).
    std::optional<std::string> newerVersion;
    // The first kinds met that this build lacks, with the number of their nodes left out,
    // in any patch.
    std::map<std::string, size_t> unknownKinds;
    // Wires into or out of the nodes left out.
    size_t wires = 0;
    // The first top-level keys this build does not read, in document order.
    std::vector<std::string> unknownKeys;
    // Nodes of the kinds met after those, and the keys after those.
    size_t otherKindNodes = 0;
    size_t otherKeys = 0;
    // Text that was not UTF-8, read with U+FFFD for each invalid sequence: saving would
    // not write the bytes back.
    bool replacedInvalidText = false;

    // Something of the document is not in the model; text read with U+FFFD is.
    bool LeftOutAny() const
    {
        return newerVersion.has_value() || !unknownKinds.empty() || wires != 0 || !unknownKeys.empty() ||
               otherKindNodes != 0 || otherKeys != 0;
    }
    bool Any() const { return LeftOutAny() || replacedInvalidText; }

    // Each keeps the value cut to NotedCharacters and no more than NotedNames names;
    // kinds whose names agree up to the cut count as one.
    void NoteVersion(std::string_view version);
    void NoteKind(std::string_view kind);
    void NoteKey(std::string_view key);
};

// The titles of the notice that names what an imported or inserted patch file left out,
// or, where nothing was, that its text was not all valid UTF-8.
inline constexpr const char* LeftOutNoticeTitle = "Part of the patch was left out";
inline constexpr const char* InvalidTextNoticeTitle = "Text that is not valid UTF-8";
const char* NoticeTitle(const LoadOmissions& omissions);

// What writing the patch back over its file would lose, for the notice's last sentence.
const char* WhatRewritingLoses(const LoadOmissions& omissions);

// The kinds of node left out, quoted, with their counts, then how many nodes of other
// kinds; empty when none were.
std::string ListLeftOutKinds(const LoadOmissions& omissions);

// A notice for the user naming the document (a file name, or empty for an unnamed one)
// with one sentence for each kind of omission, or only what happened to text that was not
// UTF-8 where nothing was left out; empty when neither. Lists end
// with how many more the load met than it noted.
std::string DescribeOmissions(const LoadOmissions& omissions, const std::string& documentName);
