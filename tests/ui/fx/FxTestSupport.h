#pragma once

// The effects view's tests: a real instrument (see the sequencer views' support)
// and a few helpers to reach its chains.

#include "../sequencer/SequencerTestSupport.h"

#include "foundation/BWEffectIds.h"
#include "sound/BWAudioProcessorGraph.h"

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
    BWAudioProcessorGraph& chain (uint8_t owner) { return *manager().controlsManager.getEffectChain (owner); }
    BWActionManager& undo() { return instrument.undo(); }
    int head() { return instrument.head(); }
    int stepsSince (int before) { return instrument.actionsSince (before); }
};

inline juce::String text (const BWAudioProcessorGraph& c) { return c.getEffectsElement().toString(); }
} // namespace fxtest
