#pragma once

#include "audio2/SgNode.h"

// An alias of its source: it runs nothing, and readers of "out" look straight through it to
// whatever feeds "in", so its own buffer is never written.
class SgThruNode : public SgNode {
public:
    void CompileVoice(SgProgram&, int) override {}

    Input in{this, "in"};
    Output out{this, "out"};
};
