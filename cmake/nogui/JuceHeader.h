#pragma once

// The toolkit's modules for the floors that build without any GUI module (see
// cmake/TamborixNoGui.cmake): the same include as the plug-in's, with fewer modules.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_devices/juce_audio_devices.h>
