// The generic kinds: one registration per engine kind, under the type name that
// documents store. Their port order is the engine node's, and part of the format.

#include "audio2/SgArithmeticNodes.h"
#include "audio2/SgDelayNode.h"
#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgReverbNode.h"
#include "ondrel/nodes/OndrelFactory.h"
#include "ondrel/nodes/OndrelGenericNode.h"

// For each engine kind the macro defines the specialized static typeName that the generic node
// passes to its base as its type string. It also creates a static registration object that
// registers the kind under that same name during static initialization. The registration
// variable's name is pasted from the engine class, so each engine class can appear only once here;
// a second use would define both the member and the variable twice.
#define ONDREL_GENERIC_KIND(Engine, name)                                                          \
    template <> const char* const OndrelGenericNode<Engine>::typeName = name;                      \
    static OndrelNodeRegistration<OndrelGenericNode<Engine>> Engine##Registration(name);

// These strings are what documents store and what the factory is keyed on, so renaming one changes
// which saved type names load.
ONDREL_GENERIC_KIND(SgPolyMixNode, "PolyToMono")
ONDREL_GENERIC_KIND(SgLegacyCrossfadeNode, "Crossfade")
ONDREL_GENERIC_KIND(SgPhasorNode, "Phasor")
ONDREL_GENERIC_KIND(SgSeq16Node, "Seq16")
ONDREL_GENERIC_KIND(SgFeedbackDelayNode, "FeedbackDelay")
ONDREL_GENERIC_KIND(SgDemux8Node, "Demux8")
ONDREL_GENERIC_KIND(SgMux8Node, "Mux8")
ONDREL_GENERIC_KIND(SgSampleAndHoldNode, "Sample & Hold")
ONDREL_GENERIC_KIND(SgMonoToQuadNode, "MonoToQuad")
ONDREL_GENERIC_KIND(SgQuadToMonoNode, "QuadToMono")
ONDREL_GENERIC_KIND(SgMonoToStereoNode, "MonoToStereo")
ONDREL_GENERIC_KIND(SgStereoToMonoNode, "StereoToMono")
ONDREL_GENERIC_KIND(SgMixer4x1Node, "Mixer4x1")
ONDREL_GENERIC_KIND(SgSubNode, "Sub")
ONDREL_GENERIC_KIND(SgNoiseNode, "Noise")
ONDREL_GENERIC_KIND(SgSinNode, "Sin")
ONDREL_GENERIC_KIND(SgRangeNode, "Range")
ONDREL_GENERIC_KIND(SgTimerNode, "Timer")
ONDREL_GENERIC_KIND(SgHighPassNode, "HighPass")
ONDREL_GENERIC_KIND(SgLowPassNode, "LowPass")
ONDREL_GENERIC_KIND(SgBiQuadNode, "BiQuad")
ONDREL_GENERIC_KIND(SgSampleRateNode, "SampleRate")
ONDREL_GENERIC_KIND(SgDCBlockerNode, "DCBlocker")
ONDREL_GENERIC_KIND(SgZeroCrossNode, "ZeroCross")
ONDREL_GENERIC_KIND(SgDistortionNode, "Distortion")
ONDREL_GENERIC_KIND(SgPitchShiftNode, "PitchShift")
ONDREL_GENERIC_KIND(SgEnvFollowNode, "EnvFollow")
ONDREL_GENERIC_KIND(SgTimeNode, "Time")
ONDREL_GENERIC_KIND(SgDivNode, "Div")
