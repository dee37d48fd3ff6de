#pragma once

// The node reference: a page with one section per registered node kind, generated at
// build time from the registry and installed beside the program and the plug-in,
// where the node menus' "Help" opens it at the kind's section.

#include <string>
#include <vector>

// Where the page lies, relative to the folder of the program or the plug-in.
inline constexpr const char* NodeReferencePath = "nodes/index.html";

// The anchor of a kind's section: the type name with ASCII letters lower-cased and
// every other byte kept ("Sample & Hold" gives "sample & hold").
std::string NodeAnchor(const std::string& type);

// One sentence on what the kind does, or null for a name the table does not know.
const char* NodeDescription(const std::string& type);

struct NodeKindPorts {
    std::string type;
    std::vector<std::string> inputs, outputs;
};

// The whole HTML page, a section per kind in the given order.
std::string MakeNodeReferencePage(const std::vector<NodeKindPorts>& kinds);
