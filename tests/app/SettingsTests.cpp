#include "app/CpuLoadText.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(Settings, LiveInTheXdgConfigFolder)
{
    setenv("XDG_CONFIG_HOME", "/tmp/somewhere/config", 1);
    EXPECT_EQ(Settings::Options().getDefaultFile().getFullPathName(), "/tmp/somewhere/config/Ondrel/Ondrel.settings");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Settings::Options().getDefaultFile(), juce::File("~/.config/Ondrel/Ondrel.settings"));
}

TEST(Settings, ClosingTheAudioSettingsWritesTheDeviceStateAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("ondrel-settings-" + juce::String(getpid()));
    folder.deleteRecursively();
    setenv("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    juce::PropertiesFile settings(Settings::Options());
    unsetenv("XDG_CONFIG_HOME");

    // A state naming a device type that does not exist: nothing opens, the state is kept.
    juce::AudioDeviceManager devices;
    const auto state = juce::parseXML(R"(<DEVICESETUP deviceType="Nowhere" audioOutputDeviceName="none"/>)");
    devices.initialise(0, 2, state.get(), false);
    std::make_unique<Settings::AudioSettingsContent>(devices, settings).reset();
    const juce::File file = folder.getChildFile("Ondrel/Ondrel.settings");
    ASSERT_TRUE(file.existsAsFile());
    juce::PropertiesFile reread(file, Settings::Options());
    const auto stored = reread.getXmlValue(Settings::audioDeviceState);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getStringAttribute("deviceType"), "Nowhere");
    folder.deleteRecursively();
}

TEST(Settings, CpuLabelTextInWholePercent)
{
    EXPECT_EQ(CpuLoadText(true, 0.0), "CPU: 0%");
    EXPECT_EQ(CpuLoadText(true, 0.126), "CPU: 13%");
    EXPECT_EQ(CpuLoadText(true, 1.7), "CPU: 100%");
    EXPECT_EQ(CpuLoadText(false, 0.5), "No audio device");
}
