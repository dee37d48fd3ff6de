/*
 * Builds the create-node popup: a sub-menu per category with its node types, then a separator,
 * then the module folders' patch files. It returns the menu together with maps from item id to
 * type name and from item id to file. Type ids count up across all categories in order, so
 * inserting a type shifts every later id.
 */
#include "CreateNodeMenu.h"

#include "PatchFolderMenu.h"

const std::vector<NodeMenuCategory>& NodeMenuCategories()
{
    static const std::vector<NodeMenuCategory> categories{
        {"Utilities", {"Speaker", "Mic", "Text", "Timer", "Time", "FeedbackDelay", "ZeroCross"}},
        {"Sub-Patches", {"Patch", "Input", "Output", "Knob"}},
        {"Synthesis", {"Osc", "ADSR", "Noise", "Sample & Hold", "Seq16", "Phasor"}},
        {"MIDI", {"Keyboard", "Trigger", "PitchBend"}},
        {"Effects", {"Filter", "Distortion", "PitchShift", "Delay", "Reverb"}},
        {"Level", {"Level", "Constant", "Mapper", "Spline", "EnvFollow", "Range"}},
        {"Math", {"Expr", "Add", "Mult", "Random"}},
        {"Mixer", {"Mixer4x1", "Crossfade"}},
        {"Metering", {"Meter", "Value", "Waveform", "Light", "RGBLight"}},
        {"DSP", {"DCBlocker", "HighPass", "LowPass", "UnitDelay", "SampleRate", "BiQuad"}},
        {"Switch", {"Mux8", "Demux8"}},
        {"Poly", {"PolyToMono", "MonoToStereo", "StereoToMono", "MonoToQuad", "QuadToMono"}},
    };
    return categories;
}

CreateNodeMenu BuildCreateNodeMenu(const std::vector<juce::File>& moduleFolders, PatchFolderListing& modules)
{
    CreateNodeMenu built;
    int id = 0;
    for (const NodeMenuCategory& category : NodeMenuCategories()) {
        juce::PopupMenu sub;
        for (const char* type : category.types) {
            // The id is incremented before use, so the first id is 1; JUCE's PopupMenu reserves 0
            // for a dismissed menu.
            ++id;
            sub.addItem(id, juce::String::fromUTF8(type), true);
            built.nodeTypesByItemId[id] = type;
        }
        built.menu.addSubMenu(category.name, sub, true);
    }
    built.menu.addSeparator();

    // The listing is updated first so that AppendTo and GetFiles both read the same, current scan.
    modules.Update(moduleFolders);
    modules.AppendTo(built.menu);
    built.patchFilesByItemId = modules.GetFiles();
    return built;
}

CreateNodeMenu BuildCreateNodeMenu(const std::vector<juce::File>& moduleFolders)
{
    // Module ids start at FirstModuleItemId, well above the 55 type ids, so the two maps do not
    // share an id.
    PatchFolderListing modules(FirstModuleItemId);
    return BuildCreateNodeMenu(moduleFolders, modules);
}
