#pragma once

#include "ui/kit/BWPanelPlace.h"

class BWManager;

// The settings overlay (devices, groups, library location, preferences). Stands
// empty until its view is written; see BWPanelPlace for how to replace it.
class BWSettingsPanel : public BWPanelPlace
{
public:
    BWSettingsPanel (BWManager&, juce::ColourGradient&) : BWPanelPlace ("settingsPanel") { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff343548));
        BWPanelPlace::paint (g);
    }

    // Editor contract. The standalone program hands over its devices (null in the plug-ins).
    void setAudioDeviceManager (juce::AudioDeviceManager* devices) { deviceManager = devices; }
    juce::AudioDeviceManager* getAudioDeviceManager() const noexcept { return deviceManager; }
    // Run when the overlay opens: MIDI device lists (standalone), then every list and selection.
    void refreshMidiDeviceLists() {}
    void refreshLists() {}

private:
    juce::AudioDeviceManager* deviceManager = nullptr;
};
