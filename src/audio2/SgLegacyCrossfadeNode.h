#pragma once

#include "audio2/SgNode.h"

// The "Crossfade" node of the patch: blends "a" into "b" by "c" per frame,
// result = c x b + (1 - c) x a, with no clamp on c.
class SgLegacyCrossfadeNode : public SgNode {
public:
    // Model thread; may allocate.
    void CompileVoice(SgProgram& program, int voice) override;

    Input a{this, "a"};
    Input b{this, "b"};
    Input c{this, "c"};
    Output result{this, "result"};
};
