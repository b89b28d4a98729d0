#pragma once

#include <JuceHeader.h>

#include "model/BWTrackBase.h"
#include "sound/BWSampleBase.h"

#include <memory>
#include <vector>

class BWManager;
class BWTrack;
class BWAudioProcessorGraph;

// A track's sample for an export: its own reader on the track's file, with the
// track's range, fades and reverse. Export never shares a reader with playback.
class BWRenderSample : public BWSampleBase
{
public:
    explicit BWRenderSample (juce::AudioFormatManager& formats) : BWSampleBase (formats) {}

    // Opens the file; false when no registered format reads it.
    bool open (const juce::File& source);
};

// A copy of one track for an export: it plays the pattern through the same step
// engine, voice, filter and effect code as the live track, from the transport's
// render position, with no MIDI, no mute and no preview.
class BWRenderTrack : public BWTrackBase
{
public:
    // Takes the copy (the caller holds the processor's callback lock); the sample
    // and the effect chain are built by prepare(), outside that lock.
    BWRenderTrack (BWPlayhead& playhead, const BWTrack& source, std::vector<BWTrackBase*>& renderTracks,
                   bool keepTails);
    ~BWRenderTrack() override;

    // Opens the sample and builds, prepares and loads the effect chain. False when
    // the track's sample cannot be read.
    bool prepare (BWManager& manager, int blockSize);

    void renderBlock (const juce::AudioSourceChannelInfo& info);
    void chokeOtherTracks (int pos) override;
    // The step engine for the block that renderBlock then renders (see BWTrackBase).
    void planBlock (const juce::AudioSourceChannelInfo& info);

    int64_t getRenderLength() const noexcept { return renderLength; }
    uint8_t getIndex() const noexcept { return index; }

private:
    BWRenderSample renderSample;
    std::unique_ptr<BWAudioProcessorGraph> effects;
    std::vector<BWTrackBase*>& renderTracks;
    juce::File sampleFile;
    double startPosition = 0.0, endPosition = 1.0, fadeIn = 0.0, fadeOut = 0.0;
    bool reverse = false;
    juce::XmlElement chainState { "Track" };
    bool slotBypassed[2] {};
    uint8_t index = 0;
    int64_t renderLength = 0;
    juce::MidiBuffer noMidi;
    juce::MidiBuffer emptyMidi;

    JUCE_DECLARE_NON_COPYABLE (BWRenderTrack)
};
