#pragma once

// The program's settings file, ~/.config/Ondrel/Ondrel.settings (the XDG config
// folder), and the audio settings dialog that writes the device state into it.

#include <juce_audio_utils/juce_audio_utils.h>

namespace Settings {

// Keys.
inline constexpr const char* audioDeviceState = "audioDeviceState";
inline constexpr const char* showWelcomeWindow = "showWelcomeWindow";

// Storage in $XDG_CONFIG_HOME/Ondrel (default ~/.config/Ondrel), XML, written 3 s
// after the last change.
juce::PropertiesFile::Options Options();

// The device manager's state stored under "audioDeviceState" and written at once.
void StoreDeviceState(juce::AudioDeviceManager& devices, juce::PropertiesFile& settings);

// The dialog's content: the device selector, storing the device state when the
// dialog closes (and deletes it).
class AudioSettingsContent : public juce::AudioDeviceSelectorComponent {
public:
    AudioSettingsContent(juce::AudioDeviceManager& devices, juce::PropertiesFile& settings);
    ~AudioSettingsContent() override;

private:
    juce::AudioDeviceManager& _devices;
    juce::PropertiesFile& _settings;
};

} // namespace Settings
