#pragma once

// Opening a link in the desktop's web browser.

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the link to xdg-open (or, without it, to the browser the system names
// x-www-browser), printing nothing to the console. Where neither can be started, or the
// one started reports that it showed nothing, an alert says that no web browser was
// found and where the link leads. The opener runs on after the program ends; until then
// the program reaps it. Message thread only.
void OpenInBrowser(const juce::URL& link);
