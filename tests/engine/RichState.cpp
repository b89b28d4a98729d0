/*
 * Builds a richly filled instance and runs a load, render and save round trip on a host, so that
 * states can be damaged and tried. makeRichInstance starts from a seeded random configuration and
 * then lays fixed samples, effects and steps over it. loadRenderSave reports whether the output
 * stayed finite and which state the host saves afterwards.
 */
#include "RichState.h"

#include "manager/ManagerTestSupport.h"
#include "sound/BWEffectType.h"

#include <cmath>

namespace tamborix::test
{
void makeRichInstance (Host& host, const juce::File& sampleFolder, uint32_t seed)
{
    auto& m = host->manager;
    configureRandomly (*host, seed);
    sampleFolder.createDirectory();
    for (int t = 0; t < 8; ++t)
    {
        auto file = sampleFolder.getChildFile ("tone" + juce::String (t) + ".wav");
        // A tone left by an earlier call with the same folder is used again.
        if (! file.existsAsFile())
            file = writeToneSample (sampleFolder, "tone" + juce::String (t), 2400 + 300 * t, 0.7f, t);
        loadSample (*host, t, file);
        // Slots 0..15 of the tracks, then the master's two, take the types 1..11 in turn.
        if (auto* chain = m.getTrack (t)->effects.get())
            for (uint8_t slot = 0; slot < 2; ++slot)
                chain->setSlotEffectType (slot, (uint8_t) (1 + (2 * t + slot) % BWEffectNoise), false);
        for (int s = 0; s < 32; s += 3)
            m.getTrack (t)->setStepActive ((uint8_t) s, true);
    }
    if (m.getMasterChain() != nullptr)
    {
        m.getMasterChain()->setSlotEffectType (0, BWEffectChorus, false);
        m.getMasterChain()->setSlotEffectType (1, BWEffectPhaser, false);
    }
    m.getActionManager().saveSnapshot (3);
}

LoadOutcome loadRenderSave (Host& host, const void* data, size_t size, int samplesToRender)
{
    // The host call takes an int, so a larger size is capped, not wrapped negative.
    host->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    flushMessages();
    LoadOutcome outcome;
    const auto rendered = host.render (samplesToRender, { 512, 100, 1024 });
    for (int c = 0; c < rendered.audio.getNumChannels(); ++c)
        for (int i = 0; i < rendered.audio.getNumSamples(); ++i)
            if (! std::isfinite (rendered.audio.getSample (c, i)))
                outcome.finite = false;
    // Saved after the render, so it includes whatever playing changed.
    outcome.saved = host.state();
    return outcome;
}
}
