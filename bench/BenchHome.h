#pragma once

#include <JuceHeader.h>

#include <cstdlib>

// Nothing of the user's: a benchmark that builds an instance writes its
// settings, presets and library files under a fresh HOME instead.
namespace tamborix::bench
{
inline const bool freshHome = [] {
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamborix-bench-home", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    return true;
}();
}
