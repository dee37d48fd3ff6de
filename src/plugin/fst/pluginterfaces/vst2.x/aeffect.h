// The plug-in interface headers come from FST (Debian's fst-dev, GPL-3.0-or-later),
// written without the original SDK. JUCE's wrapper looks for them under this name.
#include <pluginterfaces/fst/aeffect.h>
