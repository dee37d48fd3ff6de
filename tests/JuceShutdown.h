#pragma once

// Test programs that draw text include this once or more: JUCE's font and glyph caches are
// process-wide, so they are freed after the last test, before the leak checks run.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

class JuceShutdown : public ::testing::Environment {
public:
    void TearDown() override { juce::DeletedAtShutdown::deleteAll(); }
};

inline const auto* const juceShutdown = ::testing::AddGlobalTestEnvironment(new JuceShutdown);
