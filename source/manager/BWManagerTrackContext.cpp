// The manager as its tracks' context: what a track reaches above itself.

#include "manager/BWManager.h"

#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"

uint8_t BWManager::midiChannelIndex (uint8_t track) const noexcept { return midiManager.getChannelIndex (track); }

bool BWManager::isPluginBuild() const noexcept { return controlsManager.isPlugin(); }

void BWManager::notifyHost (int parameterIndex, float value)
{
    controlsManager.setValueNotifyingHost (parameterIndex, value);
}

juce::String BWManager::nextGenerationPreset (BWDiceMode mode)
{
    // With no preset manager the id comes back empty.
    if (presetManager == nullptr)
        return {};
    // Smart alone draws from the smart presets; any other mode, Remix included, takes the next
    // queued preset.
    return mode == BWDiceMode_Smart ? presetManager->getRandomSmartPreset() : presetManager->takeNextQueuedPreset();
}

bool BWManager::fewGenerationCandidates() { return presetManager != nullptr && presetManager->hasFewCandidates(); }

juce::File BWManager::generationPresetFile (const juce::String& presetId)
{
    return presetManager != nullptr ? presetManager->getPresetFile (presetId) : juce::File();
}

juce::String BWManager::generationPresetName (const juce::String& presetId)
{
    // Goes through the class, not the manager's own instance, so a name can be had even while
    // presetManager is null.
    return BWPresetManager::getPresetNameFromId (presetId);
}

juce::String BWManager::storedSamplePath (const juce::File& file)
{
    // Without a sample manager the file's full path stands in for the stored one.
    return sampleManager != nullptr ? sampleManager->getStoredPath (file) : file.getFullPathName();
}

void BWManager::remixAtCycleStart (uint8_t trackNumber)
{
    // The mode is fixed to Remix here, whatever dice mode the manager is set to.
    controlsManager.randomize (trackNumber, false, BWDiceMode_Remix, std::nullopt, true);
}

BWTempoSource& BWManager::tempoSource() noexcept { return playhead; }
