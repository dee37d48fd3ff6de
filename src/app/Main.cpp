#include "app/OndrelApplication.h"

START_JUCE_APPLICATION(OndrelApplication)
