// Writes the node reference page of every registered node kind to the file named by
// the first argument.

#include "NodeReference.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <page.html>\n";
        return 2;
    }
    // A port is named as the node draws it: by its label, else (drawn bare) by its name.
    auto shownName = [](const auto* port) {
        const std::string* label = port->GetShownLabel();
        return label && !label->empty() ? *label : port->GetName();
    };
    std::vector<NodeKindPorts> kinds;
    {
        OndrelEditor editor;
        for (const std::string& type : OndrelFactory::Instance().GetTypeNames()) {
            NodeKindPorts kind{type, {}, {}};
            if (OndrelNode* node = editor.GetRootPatch()->CreateNode(type, NewUUID())) {
                for (OndrelInput* input : node->GetInputs())
                    kind.inputs.push_back(shownName(input));
                for (OndrelOutput* output : node->GetOutputs())
                    kind.outputs.push_back(shownName(output));
            }
            if (!NodeDescription(type))
                std::cerr << "Warning: the node reference has no description of \"" << type << "\"\n";
            kinds.push_back(std::move(kind));
        }
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << MakeNodeReferencePage(kinds);
    file.close();
    if (!file) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
