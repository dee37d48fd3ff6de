// Process allocates and frees nothing, also in the block that adopts a program.

#include "AllocationCounter.h"
#include "KindTestKit.h"
#include "StandInKinds.h"

#include "audio2/SgCrossfadeNode.h"
#include "audio2/SgDelayNode.h"
#include "audio2/SgDisplayNodes.h"
#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgIoNodes.h"
#include "audio2/SgKernelChoice.h"
#include "audio2/SgMixNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"
#include "audio2/SgReverbNode.h"
#include "audio2/SgSplineNode.h"
#include "audio2/SgUnitDelay.h"

#include <gtest/gtest.h>

// Compiles, then processes `blocks` blocks (the first adopts the program): nothing may be
// allocated or freed while they run.
static void ExpectProcessAllocatesNothing(SgPatch& patch, const SgProcessInfo& block, int blocks)
{
    // Compiling may allocate, so it runs before the counter is created and only the Process calls
    // fall inside the counted span.
    patch.Compile();
    const CountAllocations counted;
    for (int i = 0; i < blocks; ++i)
        patch.Process(block);
    EXPECT_EQ(counted.Allocations(), 0);
    EXPECT_EQ(counted.Frees(), 0);
}

TEST(SgPatchProcess, AllocatesAndFreesNothing)
{
    SgPatch patch;

    // A per-sample loop, several voices, a start-up action, events and a speaker.
    auto poly = KindTest::Constant(std::vector<float>{1, 2, 3});
    auto add = std::make_shared<SgAddNode>();
    auto read = std::make_shared<SgReadNode>();
    auto write = std::make_shared<SgWriteNode>();
    // Pairing read and write closes a loop: add->sum goes into write, and read's output returns to
    // add->b. With poly's three values, the add runs three voices.
    PairUnitDelay(*read, *write);
    SgNode::Connect(&add->sum, &write->in);
    SgNode::Connect(&read->out, &add->b);
    SgNode::Connect(&poly->out, &add->a);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&add->sum, &speaker->left);
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&add->sum, &tap->in);
    // A node kind local to this test: during compile it registers a start-up action that writes 1
    // into the first sample of its output buffer.
    class Starter : public SgNode {
    public:
        void CompileVoice(SgProgram& program, int) override
        {
            // The buffer pointer is taken at compile time, so the action only stores through it
            // when it runs.
            float* out = this->out.GetData(0);
            program.AddStartup([out] { out[0] = 1; });
        }
        Output out{this, "out"};
    };
    auto starter = std::make_shared<Starter>();
    SgNode::Connect(&starter->out, &speaker->right);
    patch.AddNode(speaker);
    patch.AddNode(tap);
    patch.AddNode(std::make_shared<StandIn::RunLog>());

    // Interleaved stereo of 600 frames each way, with every input sample set to 0.5.
    std::vector<float> input(2 * 600, 0.5f), output(2 * 600);
    MidiEvent events[2];
    events[0].type = MidiEvent::NoteOn;
    events[0].SetNote(64);
    events[1].type = MidiEvent::NoteOff;
    events[1].SetNote(64);
    const SgProcessInfo block{.frames = 600, .sampleRate = 44100, .input = input.data(), .inputChannels = 2,
                              .output = output.data(), .outputChannels = 2, .events = events, .eventCount = 2};

    // Two rounds, so the second compile's first block replaces a program that has already run, and
    // profiling is switched on only for that round.
    for (int compile = 0; compile < 2; ++compile) {
        patch.SetProfiling(compile == 1); // timed runs hand their figures over without allocating
        const CountAllocations compiling;
        patch.Compile();
        ASSERT_GT(compiling.Allocations(), 0); // the counting functions are the ones in use
        const CountAllocations counted;
        for (int i = 0; i < 4; ++i) // the first block adopts (and retires the previous program)
            patch.Process(block);
        EXPECT_EQ(counted.Allocations(), 0) << "compile " << compile;
        EXPECT_EQ(counted.Frees(), 0) << "compile " << compile;
    }
    // Two compiles times four blocks times 600 frames sent 4800 samples to voice 2, more than the
    // 2048 the tap keeps, so exactly 2048 come back.
    EXPECT_EQ(KindTest::Drain(*tap, 2).size(), 2048u); // voice 2 ran until its queue filled
    // output[1] is the right channel of frame 0. The speaker has three voices because its left
    // input has three, and each adds the start-up 1.
    EXPECT_EQ(output[1], 3.0f); // the start-up action's 1, once per speaker voice
}

TEST(SgPatchProcess, DelayReverbPitchShiftAndSplineAllocateNothing)
{
    SgPatch patch;
    // Two voices through every kind, the feedback delay inside a cycle.
    auto source = KindTest::Constant(std::vector<float>{0.25f, -0.5f});
    auto half = KindTest::Value(0.5f);
    auto delay = std::make_shared<SgDelayNode>();
    SgNode::Connect(&source->out, &delay->in);
    SgNode::Connect(&half->out, &delay->mix);
    SgNode::Connect(&half->out, &delay->feedback);
    auto reverb = std::make_shared<SgReverbNode>();
    SgNode::Connect(&delay->out, &reverb->in);
    SgNode::Connect(&half->out, &reverb->mix);
    auto shifter = std::make_shared<SgPitchShiftNode>();
    SgNode::Connect(&reverb->outLeft, &shifter->in);
    SgNode::Connect(&half->out, &shifter->shift);
    auto spline = std::make_shared<SgSplineNode>();
    // The curve maps -1 to 1 and 1 to -1, so the spline inverts its input between those points.
    SgSpline curve;
    curve.Insert(-1.0f, 1.0f);
    curve.Insert(1.0f, -1.0f);
    spline->SetSpline(curve);
    SgNode::Connect(&shifter->out, &spline->x);
    auto add = std::make_shared<SgAddNode>();
    // add and feedback form a cycle: add->sum goes into feedback->in, and feedback->out comes back
    // into add->b.
    auto feedback = std::make_shared<SgFeedbackDelayNode>();
    SgNode::Connect(&spline->y, &add->a);
    SgNode::Connect(&feedback->out, &add->b);
    SgNode::Connect(&add->sum, &feedback->in);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&add->sum, &speaker->left);
    SgNode::Connect(&reverb->outRight, &speaker->right);
    patch.AddNode(speaker);

    std::vector<float> output(2 * 1100);
    // No input buffer is given, since none of these kinds reads the host input.
    const SgProcessInfo block{.frames = 1100, .sampleRate = 48000, .output = output.data(), .outputChannels = 2};
    ExpectProcessAllocatesNothing(patch, block, 3); // past the pitch shifter's first frames
    // Index 2 * 1099 is the left sample of the last frame, and the next index is the right.
    // Nonzero values show that signal really passed through the chain during the counted blocks.
    EXPECT_NE(output[2 * 1099], 0.0f);
    EXPECT_NE(output[2 * 1099 + 1], 0.0f);
}

TEST(SgPatchProcess, IoMixingAndDisplayKindsAllocateNothing)
{
    SgPatch patch;
    auto keyboard = std::make_shared<SgKeyboardNode>();
    keyboard->_mode = 2;
    auto mono = std::make_shared<SgKeyboardNode>();
    auto bend = std::make_shared<SgPitchBendNode>();
    auto trigger = std::make_shared<SgTriggerNode>();
    // 64 is the same note the block's NoteOn event carries.
    trigger->_note = 64;
    auto mic = std::make_shared<SgMicNode>();
    auto poly = std::make_shared<SgPolyConstantNode>();
    poly->_values = {0.5f, 1.5f};

    auto mixer = std::make_shared<SgMixer4x1Node>();
    SgNode::Connect(&keyboard->pitch, &mixer->in1);
    SgNode::Connect(&mono->gate, &mixer->in2);
    SgNode::Connect(&bend->pitch, &mixer->in3);
    SgNode::Connect(&trigger->trigger, &mixer->in4);
    auto fade = std::make_shared<SgLegacyCrossfadeNode>();
    SgNode::Connect(&mixer->out, &fade->a);
    SgNode::Connect(&mic->left, &fade->b);
    SgNode::Connect(&poly->out, &fade->c);
    auto mux = std::make_shared<SgMux8Node>();
    SgNode::Connect(&mic->right, &mux->sel);
    SgNode::Connect(&fade->result, &mux->in2);
    auto demux = std::make_shared<SgDemux8Node>();
    SgNode::Connect(&mic->right, &demux->sel);
    SgNode::Connect(&mux->out, &demux->in);
    // The combine and split nodes are built with two ports each, reached through their port lists
    // with get().
    auto combine = std::make_shared<SgCombineNode>(2);
    SgNode::Connect(&demux->out1, combine->inputs[0].get());
    SgNode::Connect(&demux->out2, combine->inputs[1].get());
    auto split = std::make_shared<SgSplitNode>(2);
    SgNode::Connect(&combine->out, &split->in);
    auto toQuad = std::make_shared<SgMonoToQuadNode>();
    SgNode::Connect(split->outputs[0].get(), &toQuad->in1);
    auto fromQuad = std::make_shared<SgQuadToMonoNode>();
    SgNode::Connect(&toQuad->out, &fromQuad->in);
    auto toStereo = std::make_shared<SgMonoToStereoNode>();
    SgNode::Connect(&fromQuad->out1, &toStereo->left);
    auto fromStereo = std::make_shared<SgStereoToMonoNode>();
    SgNode::Connect(&toStereo->out, &fromStereo->in);
    auto polyMix = std::make_shared<SgPolyMixNode>();
    SgNode::Connect(&mux->out, &polyMix->in);

    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&polyMix->out, &speaker->left);
    SgNode::Connect(&fromStereo->right, &speaker->right);
    auto value = std::make_shared<SgValueNode>();
    SgNode::Connect(&fade->result, &value->in);
    auto tap = std::make_shared<SgTapNode>();
    SgNode::Connect(&combine->out, &tap->in);
    patch.AddNode(speaker);
    patch.AddNode(value);
    patch.AddNode(tap);

    std::vector<float> input(2 * 600, 0.5f), output(2 * 600);
    MidiEvent events[4];
    events[0].type = MidiEvent::NoteOn;
    events[0].SetNote(64);
    events[0].velocity = 1;
    events[1].type = MidiEvent::PitchBend;
    events[1].pitch = 0.25;
    // This NoteOff names note 60, which no event in the block turned on, and an AllOff follows it.
    events[2].type = MidiEvent::NoteOff;
    events[2].SetNote(60);
    events[3].type = MidiEvent::AllOff;
    const SgProcessInfo block{.frames = 600, .sampleRate = 44100, .input = input.data(), .inputChannels = 2,
                              .output = output.data(), .outputChannels = 2, .events = events, .eventCount = 4};

    // Four blocks of 600 frames send 2400 samples to each tap voice, more than its queue of 2048.
    ExpectProcessAllocatesNothing(patch, block, 4);
    std::vector<float> queued;
    tap->Read(1, queued);
    EXPECT_EQ(queued.size(), 2048u); // full: later samples were dropped, nothing waited
}

TEST(SgPatchProcess, ConstantCrossfadeAndArithmeticKindsAllocateNothing)
{
    SgPatch patch;
    // Three voices through every kind, with a gliding constant, a fade under way, edits
    // taken by the records and the wide and narrow loops of the operators.
    auto glide = std::make_shared<SgConstantNode>();
    glide->SetTarget(2);
    auto poly = KindTest::Constant(std::vector<float>{0.25f, -0.5f, 1.5f});
    auto random = std::make_shared<SgRandomNode>();
    auto time = std::make_shared<SgTimeNode>();
    auto rate = std::make_shared<SgSampleRateNode>();
    auto add = std::make_shared<SgAddNode>();
    SgNode::Connect(&poly->out, &add->a);
    SgNode::Connect(&random->out, &add->b);
    auto sub = std::make_shared<SgSubNode>();
    SgNode::Connect(&add->sum, &sub->a);
    SgNode::Connect(&time->time, &sub->b);
    auto mult = std::make_shared<SgMultNode>();
    SgNode::Connect(&sub->difference, &mult->a);
    SgNode::Connect(&glide->out, &mult->b);
    auto div = std::make_shared<SgDivNode>();
    SgNode::Connect(&mult->product, &div->a);
    SgNode::Connect(&rate->sampleRate, &div->b);
    auto sine = std::make_shared<SgSinNode>();
    SgNode::Connect(&div->quotient, &sine->theta);
    auto range = std::make_shared<SgRangeNode>();
    SgNode::Connect(&sine->out, &range->input);
    SgNode::Connect(&poly->out, &range->max);
    auto distortion = std::make_shared<SgDistortionNode>();
    SgNode::Connect(&range->output, &distortion->in);
    auto bezier = std::make_shared<SgBezierNode>();
    SgNode::Connect(&distortion->out, &bezier->in);
    auto fade = std::make_shared<SgCrossfadeNode>();
    SgNode::Connect(&sine->out, &fade->a);
    SgNode::Connect(&bezier->out, &fade->b);
    auto speaker = std::make_shared<SgSpeakerNode>();
    SgNode::Connect(&fade->out, &speaker->left);
    patch.AddNode(speaker);

    std::vector<float> output(2 * 700);
    const SgProcessInfo block{.frames = 700, .sampleRate = 48000, .output = output.data(), .outputChannels = 2};
    // The steps of ExpectProcessAllocatesNothing are written out here so that edits can land
    // between the counted blocks.
    patch.Compile();
    const CountAllocations counted;
    patch.Process(block);
    // A new glide target, a new seed and a new bezier control between blocks must all reach the
    // running program without any allocation.
    glide->SetTarget(-1);
    random->SetSeed(5);
    bezier->_control = 0.5f;
    patch.Process(block);
    // SetValue comes after a target was set, so the constant moves from gliding to a fixed value
    // inside the counted span.
    glide->SetValue(3);
    patch.Process(block);
    EXPECT_EQ(counted.Allocations(), 0);
    EXPECT_EQ(counted.Frees(), 0);
    // Read after three 700-frame blocks, 2100 frames in all, _done shows the crossfade reached its
    // end within them.
    EXPECT_TRUE(fade->_done.load());
}

// Every generator, envelope and filter kind, three voices each, in one patch.
TEST(SgPatchProcess, GeneratorEnvelopeAndFilterKindsAllocateNothing)
{
    SgPatch patch;
    auto source = KindTest::Constant(std::vector<float>{110, 220, 330});
    std::vector<std::shared_ptr<SgNode>> kinds = {
        std::make_shared<SgAnalogOscNode>(),     std::make_shared<SgPhasorNode>(),
        std::make_shared<SgNoiseNode>(),         std::make_shared<SgSeq16Node>(),
        std::make_shared<SgTimerNode>(),         std::make_shared<SgADSRNode>(),
        std::make_shared<SgEnvFollowNode>(),     std::make_shared<SgSampleAndHoldNode>(),
        std::make_shared<SgZeroCrossNode>(),     std::make_shared<SgBiQuadNode>(),
        std::make_shared<SgFilterNode>(),        std::make_shared<SgLowPassNode>(),
        std::make_shared<SgHighPassNode>(),      std::make_shared<SgDCBlockerNode>(),
    };
    // Every input of every kind takes the three-voice source, so each kind runs three voices; only
    // its first output is heard.
    for (const auto& kind : kinds) {
        for (SgNode::Input* input : kind->GetInputs())
            SgNode::Connect(&source->out, input);
        // A separate speaker for each kind, registered with the patch, makes sure the compile
        // reaches every kind.
        auto sink = std::make_shared<SgSpeakerNode>();
        SgNode::Connect(kind->GetOutputs()[0], &sink->left);
        patch.AddNode(sink);
    }
    std::vector<float> output(2 * 600);
    const SgProcessInfo block{.frames = 600, .sampleRate = 48000, .output = output.data(), .outputChannels = 2};
    // Four blocks of 600 frames take every kind past its first block, where it adopts the program.
    ExpectProcessAllocatesNothing(patch, block, 4);
}

TEST(SgPatchCompile, AnUnchangedPatchCompilesAgainWithoutAllocating)
{
    // A 16-voice chain of operators on settled constants: the compile reuses its graph
    // arrays, its chain lists and the memory of a program nobody runs any more. Both with
    // the portable kernels and with the chain fused (its steps lie in the program's area).
    for (bool portableKernels : {true, false}) {
        // The call returns the previous setting, which is restored at the end so later tests see
        // it unchanged.
        const bool before = SgForcePortableKernels(portableKernels);
        SgPatch patch;
        std::vector<std::shared_ptr<SgNode>> keep;
        auto head = KindTest::Constant(std::vector<float>(16, 0.5f));
        SgNode::Output* previous = &head->out;
        for (int i = 0; i < 300; ++i) {
            auto constant = KindTest::Value(0.25f);
            auto add = std::make_shared<SgAddNode>();
            SgNode::Connect(previous, &add->a);
            SgNode::Connect(&constant->out, &add->b);
            previous = &add->sum;
            // Connect was given the addresses of these nodes' ports, so keep holds the nodes alive
            // for as long as the patch uses them.
            keep.insert(keep.end(), {constant, add});
        }
        auto speaker = std::make_shared<SgSpeakerNode>();
        SgNode::Connect(previous, &speaker->left);
        patch.AddNode(speaker);
        std::vector<float> output(2 * 64);
        const SgProcessInfo block{.frames = 64, .sampleRate = 48000, .output = output.data(), .outputChannels = 2};
        // Three compile-and-run rounds let the patch size its reusable arrays and program memory
        // before anything is counted.
        for (int warm = 0; warm < 3; ++warm) {
            patch.Compile();
            patch.Process(block);
        }
        for (bool adopted : {true, false, false}) { // freed after a run, and never adopted
            const CountAllocations counted;
            patch.Compile();
            // A compile right after a run retires a program that was adopted; the two that follow
            // replace one that never ran.
            EXPECT_EQ(counted.Allocations(), 0) << "adopted " << adopted << ", portable " << portableKernels;
            if (adopted)
                patch.Process(block);
        }
        // One more block adopts the latest compile, so output[0] shows its result.
        patch.Process(block);
        // Each voice is 0.5 + 300 * 0.25 = 75.5, and 16 voices summed give 1208.
        EXPECT_EQ(output[0], 16 * (0.5f + 300 * 0.25f)); // the speaker sums the voices
        SgForcePortableKernels(before);
    }
}
