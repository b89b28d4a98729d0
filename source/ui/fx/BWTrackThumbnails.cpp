/*
 * Keeps one waveform per track sample for the editor: the constructor builds them from the files
 * already loaded, later file notices replace their source, and lookups go by the sample's address.
 */
#include "ui/fx/BWTrackThumbnails.h"

#include "model/BWTrack.h"

namespace
{
// The thumbnail takes ownership of the new source; an empty file clears the picture instead.
void showFile (juce::AudioThumbnail& thumbnail, const juce::File& file)
{
    if (file == juce::File())
        thumbnail.clear();
    else
        thumbnail.setSource (new juce::FileInputSource (file, false));
}
} // namespace

BWTrackThumbnails::BWTrackThumbnails (BWManager& m) : manager (m)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* t : manager.getTracks())
    {
        if (t == nullptr)
            continue;
        // All thumbnails refer to the one cache, which is declared before entries so that it is
        // destroyed after them.
        auto thumbnail = std::make_unique<juce::AudioThumbnail> (1024, manager.audioFormats(), cache);
        // What is loaded now; a notice still on its way to the message thread follows.
        if (t->sample.isLoaded())
            showFile (*thumbnail, t->sample.getFile().file);
        entries.push_back ({ &t->sample, std::move (thumbnail) });
        t->sample.addListener (this);
    }
}

BWTrackThumbnails::~BWTrackThumbnails()
{
    // The model outlives the views in a plug-in.
    for (auto& e : entries)
        e.sample->removeListener (this);
}

juce::AudioThumbnail* BWTrackThumbnails::of (const BWSample& sample) const
{
    for (auto& e : entries)
        if (e.sample == &sample)
            return e.thumbnail.get();
    return nullptr;
}

void BWTrackThumbnails::loadedFileChanged (BWSample* sample, const zib::File& file)
{
    if (sample != nullptr)
        if (auto* thumbnail = of (*sample))
            showFile (*thumbnail, file.file);
}
