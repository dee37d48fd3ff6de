#include "app/CpuLoadText.h"
#include "app/ExampleMenu.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// XDG_CONFIG_HOME and XDG_DATA_HOME are read as UTF-8, as every path here is. One that is
// unset, empty, relative (the XDG rules ignore it) or not UTF-8 gives the default under HOME.
TEST(Settings, TheSettingsAndTheExamplesLiveInTheXdgFoldersReadAsUtf8)
{
    const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* variable : variables)
        if (const char* value = std::getenv(variable))
            saved[variable] = value;
    const std::string home = "/home/Zo\xC3\xAB";
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* name;
        std::optional<std::string> value; // of both variables
        bool used;
    };
    const Case cases[] = {
        {"UTF-8 beyond ASCII", "/home/Jos\xC3\xA9/xdg", true},
        {"an absolute ASCII path", "/srv/xdg", true},
        {"Latin-1", "/home/Jos\xE9/xdg", false},
        {"empty", "", false},
        {"unset", std::nullopt, false},
        {"relative", "Jos\xC3\xA9/xdg", false},
    };
    for (const Case& c : cases) {
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            if (c.value)
                setenv(variable, c.value->c_str(), 1);
            else
                unsetenv(variable);
        }
        const std::string config = c.used ? *c.value : home + "/.config";
        const std::string data = c.used ? *c.value : home + "/.local/share";
        EXPECT_EQ(Settings::Options().getDefaultFile().getFullPathName(),
                  juce::String::fromUTF8((config + "/Ondrel/Ondrel.settings").c_str()))
            << c.name;
        const std::vector<juce::File> examples = ExampleMenu::DefaultFolders();
        ASSERT_FALSE(examples.empty());
        EXPECT_EQ(examples.front().getFullPathName(), juce::String::fromUTF8((data + "/ondrel/examples").c_str()))
            << c.name;
    }
    for (const char* variable : variables) {
        if (saved[variable])
            setenv(variable, saved[variable]->c_str(), 1);
        else
            unsetenv(variable);
    }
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
