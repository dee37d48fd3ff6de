/*
 * Produces the node reference page. NodeAnchor and NodeDescription give each kind's section anchor
 * and one sentence of text, and MakeNodeReferencePage joins them with each kind's port lists into
 * one HTML document. EscapeHtml covers every piece of text that goes into the markup, including
 * anchors placed inside attribute values, and PortList formats a list of inputs or outputs.
 * HelpAddress in the editor component builds its links with the same NodeAnchor, so a link always
 * names the id that its section carries here.
 */
#include "NodeReference.h"

#include <map>

std::string NodeAnchor(const std::string& type)
{
    // The string is copied, then lower-cased in place. Only 'A' to 'Z' change. Spaces, '&' and the
    // bytes of multi-byte UTF-8 fall outside that range whether char is signed or not, so they are
    // kept: "BiQuad" gives "biquad".
    std::string anchor = type;
    // Taken by reference so that each byte is changed inside the copy.
    for (char& c : anchor)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return anchor;
}

const char* NodeDescription(const std::string& type)
{
    // A function-local static, built once on the first call and looked up by the exact,
    // case-sensitive type name. A kind missing here still gets a section, with an empty paragraph,
    // and the generator's main prints a warning for it.
    static const std::map<std::string, const char*> descriptions{
        {"ADSR", "Shapes a gate into an attack, decay, sustain and release envelope, drawn on the node."},
        {"Add", "Adds its two inputs."},
        {"BiQuad", "Filters its input with a second-order section whose five coefficients are inputs."},
        {"Constant", "Gives the value of its knob, gliding smoothly to each new setting."},
        {"Crossfade", "Blends between inputs a and b by the amount c."},
        {"DCBlocker", "Removes the constant offset from its input."},
        {"Delay", "Delays its input by a time set with a knob, with feedback."},
        {"Demux8", "Sends its input to one of eight outputs chosen by the selector."},
        {"Distortion", "Drives its input into a soft clipping curve."},
        {"Div", "Divides input a by input b."},
        {"EnvFollow", "Follows the level of its input."},
        {"Expr", "Computes a typed formula, with one input per variable in it."},
        {"FeedbackDelay", "Delays its input by one block, so that a wire may run back to an earlier node."},
        {"Filter", "A resonant filter whose cutoff and resonance are set by dragging its response curve."},
        {"HighPass", "A one-pole high-pass filter with the coefficient alpha."},
        {"Input", "A signal input of the sub-patch it sits in, shown as a port on the sub-patch node."},
        {"Keyboard", "Plays MIDI notes as a pitch in hertz and a gate, with one to sixteen voices on a chosen channel."},
        {"Knob", "A knob of the sub-patch it sits in, shown on the face of the sub-patch node."},
        {"Level", "Scales its input by the level set with a knob."},
        {"Light", "Lights up with the value of its input."},
        {"LowPass", "A one-pole low-pass filter with the coefficient alpha."},
        {"Mapper", "Maps its input through a curve edited by dragging."},
        {"Meter", "Shows the level of its input on a meter."},
        {"Mic", "Brings the audio input of the device or the host into the patch."},
        {"Mixer4x1", "Sums its four inputs into one output."},
        {"MonoToQuad", "Gathers four signals into one four-channel signal."},
        {"MonoToStereo", "Gathers a left and a right signal into one stereo signal."},
        {"Mult", "Multiplies its two inputs."},
        {"Mux8", "Passes one of its eight inputs, chosen by the selector, to the output."},
        {"Noise", "Produces white noise, smoothed by alpha."},
        {"Osc", "An oscillator with four wave shapes chosen with its wave button."},
        {"Output", "A signal output of the sub-patch it sits in, shown as a port on the sub-patch node."},
        {"Patch", "Holds a sub-patch of its own, which can be opened, with a face of its inputs, outputs and knobs."},
        {"Phasor", "Produces a ramp from 0 to 1 at the given frequency, restarted by sync."},
        {"PitchBend", "Gives the MIDI pitch bend wheel's position."},
        {"PitchShift", "Shifts the pitch of its input."},
        {"PolyToMono", "Sums every voice of its input into one voice."},
        {"QuadToMono", "Splits a four-channel signal into its four channels."},
        {"RGBLight", "Lights up in the colour given by its red, green and blue inputs."},
        {"Random", "Produces random values from a seed that the user sets."},
        {"Range", "Limits its input to lie between min and max."},
        {"Reverb", "Adds reverberation to its input."},
        {"Sample & Hold", "Takes the value of its input when triggered and holds it until the next trigger."},
        {"SampleRate", "Gives the sample rate of the audio."},
        {"Seq16", "Steps through sixteen values, one per clock pulse, back to the first on reset."},
        {"Sin", "Gives the sine of its input."},
        {"Speaker", "Sends its left and right inputs to the audio output."},
        {"Spline", "Maps its input through a curve of control points added, moved and removed by hand."},
        {"StereoToMono", "Splits a stereo signal into its left and right channels."},
        {"Sub", "Subtracts input b from input a."},
        {"Text", "A note written on the canvas."},
        {"Time", "Gives the time since the patch started playing."},
        {"Timer", "Gives the time since its last trigger."},
        {"Trigger", "A momentary or toggle button that can also learn a MIDI note."},
        {"UnitDelay", "Delays its input by one sample, so that a feedback loop may run through it."},
        {"Value", "Shows the value of its input as a number."},
        {"Waveform", "Draws the last five seconds of its input."},
        {"ZeroCross", "Gives a pulse each time its input crosses zero."},
    };
    // find rather than operator[], so an unknown name inserts nothing into the const table and
    // yields null.
    auto found = descriptions.find(type);
    return found == descriptions.end() ? nullptr : found->second;
}

namespace {

std::string EscapeHtml(const std::string& text)
{
    // Built byte by byte. The result is at least as long as the input, and longer by the length of
    // each entity.
    std::string out;
    for (char c : text) {
        // These four characters could end a tag, start an entity or close a double-quoted
        // attribute; the page quotes every attribute with double quotes. Example: a<b gives
        // a&lt;b.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Every other byte, UTF-8 included, is copied unchanged.
        default: out += c;
        }
    }
    return out;
}

std::string PortList(const std::vector<std::string>& ports)
{
    // An empty list reads "none" rather than leaving "Inputs: " bare.
    if (ports.empty())
        return "none";
    std::string list;
    // Each port is escaped and wrapped in a code element, with ", " only between entries, because
    // the first entry sees an empty list. {"a", "b"} gives <code>a</code>, <code>b</code>.
    for (const std::string& port : ports)
        list += (list.empty() ? "" : ", ") + ("<code>" + EscapeHtml(port) + "</code>");
    return list;
}

} // namespace

std::string MakeNodeReferencePage(const std::vector<NodeKindPorts>& kinds)
{
    // The style sits inline in the head, so the installed file needs nothing beside it to display.
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Ondrel node reference</title>\n"
                       "<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em}"
                       "section{margin-bottom:1.5em}h2{margin-bottom:.2em}</style>\n"
                       "</head>\n<body>\n<h1>Ondrel node reference</h1>\n";
    // Sections follow the order of kinds as given. A type given twice produces two sections with
    // the same id.
    for (const NodeKindPorts& kind : kinds) {
        // Escaped because the anchor goes into the id and name attributes. "Sample & Hold" is
        // written as sample &amp; hold, which the browser reads back as sample & hold.
        const std::string anchor = EscapeHtml(NodeAnchor(kind.type));
        // Null for an unknown kind; it is replaced with an empty string below, since a std::string
        // cannot be built from null.
        const char* description = NodeDescription(kind.type);
        // The named anchor serves browsers that look fragments up by name as well as by id.
        page += "<section id=\"" + anchor + "\">\n<h2><a name=\"" + anchor + "\"></a>" + EscapeHtml(kind.type) +
                "</h2>\n<p>" + EscapeHtml(description ? description : "") + "</p>\n<p>Inputs: " +
                PortList(kind.inputs) + "</p>\n<p>Outputs: " + PortList(kind.outputs) + "</p>\n</section>\n";
    }
    // The page is complete only here; each section was appended whole, so there are no open tags
    // to close.
    page += "</body>\n</html>\n";
    return page;
}
