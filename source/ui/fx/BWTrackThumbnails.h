#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "sound/BWSample.h"

#include <memory>
#include <vector>

// The waveforms the sample editor draws: a thumbnail of each track's sample, made
// from the file the sample has loaded and following the sample's notices, which
// arrive on the message thread. Kept by sample, so a swap of rows takes it along.
class BWTrackThumbnails : private BWSample::Listener
{
public:
    explicit BWTrackThumbnails (BWManager&);
    ~BWTrackThumbnails() override;

    // The thumbnail of a sample of the instance; nullptr for any other.
    juce::AudioThumbnail* of (const BWSample&) const;

private:
    void loadedFileChanged (BWSample*, const zib::File&) override;

    struct Entry
    {
        BWSample* sample = nullptr;
        std::unique_ptr<juce::AudioThumbnail> thumbnail;
    };

    BWManager& manager;
    juce::AudioThumbnailCache cache { 8 };
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (BWTrackThumbnails)
};
