#pragma once

// What loading a document had to leave out of the model: nodes of kinds this build
// lacks, the wires that joined them, top-level keys it does not read, and a newer
// format. Saving the model again would lose all of it, so the shells tell the user.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct LoadOmissions {
    // The document's "version" when this build does not write it: a number above its own
    // or no number at all. Held as the document wrote it for the notice; empty for a
    // value that does not read as a version (true, null, an array or an object).
    std::optional<std::string> newerVersion;
    // Each kind this build lacks, with the number of its nodes left out, in any patch.
    std::map<std::string, size_t> unknownKinds;
    // Wires into or out of those nodes.
    size_t wires = 0;
    // Top-level keys this build does not read, in document order.
    std::vector<std::string> unknownKeys;

    bool Any() const { return newerVersion.has_value() || !unknownKinds.empty() || wires != 0 || !unknownKeys.empty(); }
};

// The title of the notice that names what an imported or inserted patch file left out.
inline constexpr const char* LeftOutNoticeTitle = "Part of the patch was left out";

// A notice for the user naming the document (a file name, or empty for an unnamed one)
// with one sentence for each kind of omission; empty when nothing was left out.
std::string DescribeOmissions(const LoadOmissions& omissions, const std::string& documentName);
