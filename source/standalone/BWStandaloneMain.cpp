#include "standalone/BWStandaloneApp.h"

// The program's application object, which JUCE's standalone entry creates.
juce::JUCEApplicationBase* juce_CreateApplication() { return createBWStandaloneApp(); }
