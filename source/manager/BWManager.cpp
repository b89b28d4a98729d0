#include "manager/BWManager.h"

#include "library/BWPresetManager.h"

#include "model/BWTrack.h"

BWManager::BWManager (juce::AudioProcessor& p, BWPlayhead& ph)
    : pool (std::make_shared<zib::ThreadPool>()),
      processor (p),
      playhead (ph),
      midiManager (*this),
      controlsManager (*this)
{
    popupController.setComponentID ("popupController");
    formatManager.registerBasicFormats();
    for (uint8_t i = 0; i < 8; ++i)
    {
        tracks.push_back (std::make_unique<BWTrack> (*this, formatManager, i, &playhead, midiManager));
        trackPointers[i] = tracks.back().get();
    }

    presetManager = std::make_unique<BWPresetManager> (*this);
}

BWManager::~BWManager()
{
    // Jobs such as sample loads point into the tracks: none may outlive them.
    while (! pool->removeAllJobs (true, 1000))
    {
    }
    trackPointers.fill (nullptr);
    tracks.clear();
}
