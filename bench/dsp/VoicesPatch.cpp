/*
 * Builds the benchmark's polyphonic patch in code and decides which MIDI events each audio block
 * carries. Build wires one chain per keyboard (keyboard pitch into a saw oscillator, through the
 * filter, times an ADSR driven by the keyboard gate, into a poly mix), adds the chains' mixes with
 * a run of add nodes, scales the sum and sends it to both speaker channels. AllNotes makes the
 * note-on or note-off list once. EventsOfBlock then hands out that list or nothing for each block,
 * by where the block falls in the strike period.
 */
#include "VoicesPatch.h"

#include "KindTestKit.h"

#include "audio2/SgEnvelopeNodes.h"
#include "audio2/SgFilterNodes.h"
#include "audio2/SgOscillatorNodes.h"
#include "audio2/SgPatch.h"

namespace VoicesPatch {

namespace {

void Connect(SgNode::Output& from, SgNode::Input& to) { SgNode::Connect(&from, &to); }

// Whether the block of `frames` starting at `position` holds a frame at `offset` into a strike period.
bool Holds(uint64_t position, uint64_t frames, uint64_t offset)
{
    // Adding StrikeFrames first keeps the unsigned difference from wrapping when position is below
    // offset. Example: position 23900, offset 0 gives into = 23900.
    const uint64_t into = (position + StrikeFrames - offset) % StrikeFrames; // frames since that moment
    // A block either starts on the moment or reaches the next one. In the example, 23900 + 256 >
    // 24000, so the frame at 24000 lies inside the block.
    return into == 0 || into + frames > StrikeFrames;
}

} // namespace

void Build(SgPatch& patch, std::vector<std::shared_ptr<SgNode>>& keep, int chains)
{
    // Each constant node is made once and shared by every chain.
    auto constant = [&](float value) {
        auto node = KindTest::Value(value);
        keep.push_back(node);
        return node;
    };
    auto one = constant(1), cutoff = constant(2000), resonance = constant(0.75f), attack = constant(0.005f),
         decay = constant(0.25f), sustain = constant(0.6f), release = constant(0.0833f), level = constant(0.02f);
    // Stays null until the first chain's mix; each later chain adds one SgAddNode, so N chains use
    // N − 1 adders.
    SgNode::Output* sum = nullptr;
    for (int chain = 0; chain < chains; ++chain) {
        auto keyboard = std::make_shared<SgKeyboardNode>();
        keyboard->_mode = 4; // 16 voices
        keyboard->_channel = chain + 1;
        auto osc = std::make_shared<SgAnalogOscNode>();
        auto filter = std::make_shared<SgFilterNode>();
        auto env = std::make_shared<SgADSRNode>();
        auto shaped = std::make_shared<SgMultNode>();
        auto mix = std::make_shared<SgPolyMixNode>();
        osc->_wave = SgAnalogOscNode::Saw; // shape unconnected: 0
        Connect(keyboard->pitch, osc->pitch);
        Connect(one->out, osc->amplitude);
        Connect(osc->out, filter->in);
        Connect(cutoff->out, filter->frequency);
        Connect(resonance->out, filter->resonance);
        Connect(attack->out, env->a);
        Connect(decay->out, env->d);
        Connect(sustain->out, env->s);
        Connect(release->out, env->r);
        Connect(keyboard->gate, env->gate);
        Connect(filter->out, shaped->a);
        Connect(env->env, shaped->b);
        Connect(shaped->product, mix->in);
        // The patch is given only the speaker, so these shared pointers are what keep the rest of
        // the graph alive.
        keep.insert(keep.end(), {keyboard, osc, filter, env, shaped, mix});
        if (sum == nullptr) {
            sum = &mix->out;
            continue;
        }
        auto add = std::make_shared<SgAddNode>();
        Connect(*sum, add->a);
        Connect(mix->out, add->b);
        keep.push_back(add);
        sum = &add->sum;
    }
    auto scaled = std::make_shared<SgMultNode>();
    auto speaker = std::make_shared<SgSpeakerNode>();
    Connect(*sum, scaled->a);
    Connect(level->out, scaled->b);
    // The same scaled product feeds both channels, so the output is mono.
    Connect(scaled->product, speaker->left);
    Connect(scaled->product, speaker->right);
    keep.insert(keep.end(), {scaled, speaker});
    patch.AddNode(speaker);
    patch.Compile();
}

std::vector<MidiEvent> AllNotes(int32_t type, int chains)
{
    std::vector<MidiEvent> events;
    for (int chain = 0; chain < chains; ++chain)
        for (int v = 0; v < ChainVoices; ++v) {
            MidiEvent event;
            event.type = type;
            // Chain c, voice v plays note 33 + 16c + v. For example, chain 3, voice 15 gives 96.
            // The channel c + 1 matches the keyboard's _channel set in Build.
            event.SetNote(uint8_t(LowestNote + chain * ChainVoices + v));
            // Note-ons get full velocity; any other type gets 0.
            event.velocity = type == MidiEvent::NoteOn ? 1.0 : 0.0;
            event.channel = chain + 1;
            events.push_back(event);
        }
    return events;
}

const std::vector<MidiEvent>* EventsOfBlock(uint64_t position, uint64_t frames, const std::vector<MidiEvent>& strikes,
                                            const std::vector<MidiEvent>& releases)
{
    // Strikes are tested first. A block long enough to hold both a strike and a release moment
    // (more than the 4800 frames between a release and the next strike) returns only the strikes.
    return Holds(position, frames, 0)            ? &strikes
           : Holds(position, frames, GateFrames) ? &releases
                                                 : nullptr;
}

} // namespace VoicesPatch
