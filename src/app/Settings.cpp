/*
 * Places the settings file in the XDG config folder and writes the audio device manager's state
 * into it. The dialog content's destructor calls that store, so closing the dialog writes the
 * chosen devices.
 */
#include "app/Settings.h"

#include "util/XdgFolder.h"

namespace Settings {

juce::PropertiesFile::Options Options()
{
    // JUCE would use ~/.Ondrel and ignores XDG_CONFIG_HOME: name the folder ourselves.
    const juce::File folder(juce::String::fromUTF8(XdgFolder("XDG_CONFIG_HOME", ".config").c_str()));
    juce::PropertiesFile::Options options;
    options.applicationName = "Ondrel";
    options.filenameSuffix = "settings";
    options.folderName = folder.getChildFile("Ondrel").getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

void StoreDeviceState(juce::AudioDeviceManager& devices, juce::PropertiesFile& settings)
{
    // With no state the key keeps its old value. saveIfNeeded still writes any pending change now
    // rather than after the three-second delay.
    if (const std::unique_ptr<juce::XmlElement> state = devices.createStateXml())
        settings.setValue(audioDeviceState, state.get());
    settings.saveIfNeeded();
}

// Channels 2 to 16 each way, MIDI inputs shown, no MIDI output selector, no stereo pairs.
AudioSettingsContent::AudioSettingsContent(juce::AudioDeviceManager& devices, juce::PropertiesFile& settings)
    : AudioDeviceSelectorComponent(devices, 2, 16, 2, 16, true, false, false, false),
      _devices(devices),
      _settings(settings)
{
    setSize(500, 450);
}

AudioSettingsContent::~AudioSettingsContent()
{
    StoreDeviceState(_devices, _settings);
}

} // namespace Settings
