/*
 * Registers a benchmark-only speaker node type and builds the saved text of a chained reference
 * document, once for each node count. The nodes are created and wired inside a NoRecording scope,
 * so the history holds only the later position moves. Each of those moves is committed on its own,
 * giving one state and one undo entry per node. The texts are cached in a static map keyed by
 * count.
 */
#include "BenchDocument.h"

#include "audio2/SgIoNodes.h"
#include "ondrel/OndrelEditor.h"
#include "ondrel/OndrelInput.h"
#include "ondrel/OndrelNode.h"
#include "ondrel/OndrelOutput.h"
#include "ondrel/OndrelPatch.h"
#include "ondrel/nodes/OndrelFactory.h"

#include <cmath>
#include <map>
#include <string>

namespace {

// The sink that compilation starts from.
class SpeakerNode : public OndrelNode {
public:
    // Binds the ports to the engine speaker and registers it; the destructor removes it again, so
    // it lives as long as this node.
    SpeakerNode(OndrelPatch* patch, UUID id) : OndrelNode(patch, id)
    {
        BindEnginePorts(_engine);
        AddEngineNode(_engine);
    }
    ~SpeakerNode() override { RemoveEngineNode(_engine); }
    std::string GetType() override { return "BenchSpeaker"; }
    float GetLoad() override { return 0; }
    std::vector<OndrelWidget*> GetWidgets() override { return {&_left, &_right}; }

private:
    OndrelInput _left{this, "left", Vec2(20, 20)};
    OndrelInput _right{this, "right", Vec2(20, 50)};
    std::shared_ptr<SgSpeakerNode> _engine = std::make_shared<SgSpeakerNode>();
};
// This static registration makes "BenchSpeaker" creatable by name, as done below.
OndrelNodeRegistration<SpeakerNode> speaker("BenchSpeaker");

} // namespace

const std::vector<char>& BenchDocumentText(int count)
{
    static std::map<int, std::vector<char>> texts;
    std::vector<char>& text = texts[count];
    // Empty means not yet made. A failed save leaves it empty, so it is rebuilt on the next call.
    if (text.empty()) {
        // For example, 1000 nodes give 40 per row; 10000 give round(40 × 3.162) = 126.
        const int perRow = int(std::lround(40 * std::sqrt(count / 1000.0)));
        OndrelEditor editor;
        OndrelPatch* patch = editor.GetRootPatch();
        std::vector<OndrelNode*> nodes;
        {
            StateManager::NoRecording building(editor.GetStateManager());
            for (int i = 0; i < count; ++i) {
                OndrelNode* node = patch->CreateNode("MonoToStereo", NewUUID());
                node->SetPositionNow(Vec2(float(i % perRow) * 150, float(i / perRow) * 150));
                // Each node takes the two before it; with the speaker's two, 2 N wires.
                for (int k = 0; k < 2 && !nodes.empty(); ++k)
                    node->GetInputs()[size_t(k)]->Connect(nodes[nodes.size() - 1 - size_t(k) % nodes.size()]->GetOutputs()[0], false);
                // Nodes are added only after wiring, so a node never takes its own output. For the
                // second node, k % 1 is 0, so both inputs come from the first node.
                nodes.push_back(node);
            }
            OndrelNode* sink = patch->CreateNode("BenchSpeaker", NewUUID());
            sink->GetInputs()[0]->Connect(nodes.back()->GetOutputs()[0], false);
            // The speaker's left input takes the last node and its right input the one before it.
            sink->GetInputs()[1]->Connect(nodes[nodes.size() - 2]->GetOutputs()[0], false);
        }
        // Each one-unit move is committed separately, so there are count history steps and count
        // undo entries.
        for (int i = 0; i < count; ++i) {
            nodes[size_t(i)]->SetPosition(nodes[size_t(i)]->GetPosition() + Vec2(1, 1));
            editor.Commit();
        }
        text = editor.Save().value_or(std::vector<char>());
    }
    return text;
}
