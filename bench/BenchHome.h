#pragma once

#include <JuceHeader.h>

#include <cstdlib>

// Nothing of the user's: a benchmark that builds an instance writes its
// settings, presets and library files under a fresh HOME instead, removed when
// the program ends.
namespace tamborix::bench
{
inline juce::File& benchHome()
{
    static juce::File home;
    return home;
}

inline const bool freshHome = [] {
    const auto home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tamborix-bench-home", "");
    home.createDirectory();
    benchHome() = home;
    std::atexit ([] { benchHome().deleteRecursively(); });
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    return true;
}();
}
