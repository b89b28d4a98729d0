#pragma once

// The effects view's, the sample editor's and the mixer's tests: a real
// instrument (see the sequencer views' support), standalone or plug-in, with
// samples the tests write, helpers to reach its chains, and a recorder of what
// the host hears.

#include "../sequencer/SequencerTestSupport.h"
#include "support/Popups.h"

#include "foundation/BWEffectIds.h"
#include "sound/BWAudioProcessorGraph.h"
#include "ui/fx/BWThumbnailView.h"

#include <cmath>
#include <vector>

namespace fxtest
{
using seqtest::Instrument;
using seqtest::ShownOnDesktop;
namespace ids = effectParameterIds;

struct Fixture : ::testing::Test
{
    Instrument instrument;
    BWManager& manager() { return instrument.manager(); }
    BWTrack& track (int i) { return instrument.track (i); }
    BWAudioProcessorGraph& chain (uint8_t owner) { return *manager().getControlsManager().getEffectChain (owner); }
    BWActionManager& undo() { return instrument.undo(); }
    int head() { return instrument.head(); }
    int stepsSince (int before) { return instrument.actionsSince (before); }
};

inline juce::String text (const BWAudioProcessorGraph& c) { return c.getEffectsElement().toString(); }

struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType t)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (t);
    }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

// Presses and releases the mouse in the middle of a component.
inline void click (juce::Component& c) { kittest::pressAndRelease (c, kittest::mouseAtCentre (c)); }

inline std::unique_ptr<seqtest::Instrument> makeInstrument (bool plugin)
{
    const ScopedWrapperType type (plugin ? juce::AudioProcessor::wrapperType_VST3
                                         : juce::AudioProcessor::wrapperType_Undefined);
    return std::make_unique<seqtest::Instrument>();
}

// What the host hears: value changes and gestures, in order.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'v' value, 'b' gesture begin, 'e' gesture end
        int index;
        float value;
    };
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { p.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ 'v', index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index, 0.0f });
    }

    int count (int index, char kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.index == index && e.kind == kind ? 1 : 0;
        return n;
    }
    float last (int index) const
    {
        float v = -1.0f;
        for (const auto& e : events)
            if (e.index == index && e.kind == 'v')
                v = e.value;
        return v;
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
};

// A mono drum-like sample: loud at the start, dying away towards the end.
inline juce::File writeDecayingSample (const juce::File& file, int frames = 22050)
{
    std::vector<float> data ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        const float env = std::exp (-4.0f * (float) i / (float) frames);
        data[(size_t) i] = 0.95f * env * std::sin ((float) i * 0.05f);
    }
    tamborix::test::writeWav (file, { data });
    return file;
}

// Loads a file into a track and waits for the sample.
inline bool loadSample (BWTrack& track, const juce::File& file)
{
    track.sample.setFile (zib::File (file), false, true);
    return tamborix::test::pumpUntil ([&] { return track.sample.isLoaded(); });
}

// The view's waveform of the track is drawn from the whole of its loaded file.
inline bool showsWaveformOf (BWThumbnailView& view, BWTrack& track)
{
    const auto* thumbnail = view.thumbnails.of (track.sample);
    return track.sample.isLoaded() && thumbnail != nullptr && thumbnail->isFullyLoaded()
        && thumbnail->getTotalLength() > 0.0;
}
} // namespace fxtest
