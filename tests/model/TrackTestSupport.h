/*
 * Gives track tests a complete model to work on and a readable record of what it reports. Instance
 * builds processor, transport and manager in that order, since each takes references to those
 * before it, and hands out the manager's tracks. A RecordingTrackListener added to a track turns
 * every callback into one line of text, so a test can compare a whole sequence with a list of
 * strings. For plug-in instances, the processor also shows what the host was told.
 */
#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "sound/BWProcessorBase.h"
#include "support/TestSupport.h"
#include "support/TrackScenes.h"

#include <memory>
#include <string>
#include <vector>

namespace tamborix::test
{
// A bare audio processor: owns the callback lock that the transport and the tracks use.
// Built as a plug-in it receives the instance's 84 host parameters.
class TrackTestProcessor : public BWProcessorBase
{
public:
    // What the host was last told (or wrote) for parameter i.
    float parameterValue (int i) const
    {
        // An index past the end yields a null pointer from the JUCE array, and the cast keeps it
        // null. The result is then -1, which lies outside the normalised range 0 to 1 and cannot
        // pass for a real value.
        auto* p = dynamic_cast<BWControlsManager::ExposedParameter*> (getParameters()[i]);
        return p != nullptr ? p->getHostValue() : -1.0f;
    }
};

// Processor, transport and manager of one instance, built as a plug-in or as the
// standalone program would build them.
struct Instance
{
    explicit Instance (bool plugin = false)
    {
        // The AudioProcessor constructor picks up this type, so it has to be set before the
        // processor is created; setting it later would not change that processor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (plugin ? juce::AudioProcessor::wrapperType_VST3
                                                             : juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<TrackTestProcessor>();
        // Reset at once, so that a processor created elsewhere afterwards does not inherit the
        // type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        playhead = std::make_unique<BWPlayhead> (*processor);
        // Switched off before the manager exists, as no host is there to supply a position.
        playhead->setSyncToHost (false);
        manager = std::make_unique<BWManager> (*processor, *playhead);
    }

    BWTrack& track (int i) { return *manager->getTrack (i); }

    // Keep this order: members are destroyed from the last to the first, so the manager goes
    // before the transport and the processor it refers to.
    std::unique_ptr<TrackTestProcessor> processor;
    std::unique_ptr<BWPlayhead> playhead;
    std::unique_ptr<BWManager> manager;
};

// Records every callback a track raises, as text, in order.
struct RecordingTrackListener : BWTrack::Listener
{
    std::vector<std::string> calls;
    // There is no lock here, so callbacks and the test must share a thread. Tests that call
    // setters on another thread rely on delivery through the message loop.
    void add (const juce::String& s) { calls.push_back (s.toStdString()); }

    void stepChanged (uint8_t i, uint8_t s) override
    {
        // The uint8_t values are promoted to int, so index 2 is written as the digit 2 and not as
        // a control character.
        add ("stepChanged " + juce::String (i) + " " + juce::String (s));
    }
    // This callback has no track index, so its entry cannot tell which track raised it.
    void patternChanged (bool l) override { add ("patternChanged " + juce::String ((int) l)); }
    void rangeChanged (uint8_t i, const BWTrackRange& r) override
    {
        add ("rangeChanged " + juce::String (i) + " " + juce::String (r.start) + ".." + juce::String (r.end));
    }
    void quantizationChanged (uint8_t i, BWNoteLength q) override
    {
        // Enum values are logged as their numbers: BWNoteLength_1_16T appears as 8.
        add ("quantizationChanged " + juce::String (i) + " " + juce::String ((int) q));
    }
    void shuffleChanged (uint8_t i, double v) override
    {
        add ("shuffleChanged " + juce::String (i) + " " + juce::String (v));
    }
    void volumeChanged (uint8_t i, double v) override
    {
        // Three decimals hide the float rounding: 0.7f widened to double is not exactly 0.7, but
        // is still logged as 0.700.
        add ("volumeChanged " + juce::String (i) + " " + juce::String (v, 3));
    }
    void panChanged (uint8_t i, double v) override { add ("panChanged " + juce::String (i) + " " + juce::String (v)); }
    void infinityChanged (uint8_t i, bool v) override
    {
        add ("infinityChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void infinityTimesChanged (uint8_t i, uint8_t v) override
    {
        add ("infinityTimesChanged " + juce::String (i) + " " + juce::String (v));
    }
    void infinityCounterChanged (uint8_t i, uint8_t v) override
    {
        add ("infinityCounterChanged " + juce::String (i) + " " + juce::String (v));
    }
    void soloChanged (uint8_t i, bool v) override
    {
        add ("soloChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void muteChanged (uint8_t i, bool v) override
    {
        add ("muteChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void lockTrackChanged (uint8_t i, bool v) override
    {
        add ("lockTrackChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void lockStepsModeChanged (uint8_t i, bool v) override
    {
        add ("lockStepsModeChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void linearGroupActiveChanged (uint8_t i, bool v) override
    {
        add ("linearGroupActiveChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void chokeGroupChanged (uint8_t i, uint8_t v) override
    {
        add ("chokeGroupChanged " + juce::String (i) + " " + juce::String (v));
    }
    void sampleLockChanged (uint8_t i, bool v) override
    {
        add ("sampleLockChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void temporarilyRandomChanged (uint8_t n, bool v) override
    {
        add ("temporarilyRandomChanged " + juce::String (n) + " " + juce::String ((int) v));
    }
    void previewedChanged (uint8_t i, bool v) override
    {
        add ("previewedChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void delayChanged (uint8_t i, double v) override
    {
        add ("delayChanged " + juce::String (i) + " " + juce::String (v));
    }
    void tuneChanged (uint8_t i, int v) override { add ("tuneChanged " + juce::String (i) + " " + juce::String (v)); }
    void bypassChanged (uint8_t i, BWSequencerMode m, bool v) override
    {
        add ("bypassChanged " + juce::String (i) + " " + juce::String ((int) m) + " " + juce::String ((int) v));
    }
    void colourIndexChanged (uint8_t i, uint8_t c, uint8_t p) override
    {
        // The new colour comes before the previous one: "2 5 4" means that track 2 went from 4 to
        // 5.
        add ("colourIndexChanged " + juce::String (i) + " " + juce::String (c) + " " + juce::String (p));
    }
    void iconNameChanged (uint8_t i, juce::String n) override { add ("iconNameChanged " + juce::String (i) + " " + n); }
    void tripletModeChanged (uint8_t i, bool v) override
    {
        add ("tripletModeChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void sampleFinished (uint8_t i) override { add ("sampleFinished " + juce::String (i)); }
    void filterFrequencyChanged (uint8_t i, float v) override
    {
        add ("filterFrequencyChanged " + juce::String (i) + " " + juce::String (v));
    }
    void filterResonanceChanged (uint8_t i, float v) override
    {
        add ("filterResonanceChanged " + juce::String (i) + " " + juce::String (v));
    }
    void filterTypeChanged (uint8_t i, BWFilterType v) override
    {
        add ("filterTypeChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
    void filterActiveChanged (uint8_t i, bool v) override
    {
        add ("filterActiveChanged " + juce::String (i) + " " + juce::String ((int) v));
    }
};

// Loads a sample file into a track and waits for the load to finish.
bool loadTrackSample (BWTrack& track, const juce::File& file);
}
