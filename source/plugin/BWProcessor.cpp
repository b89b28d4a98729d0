/*
 * Passes the host's state and prepare calls on to the manager, playhead and tracks, and outputs
 * silence for every block.
 */
#include "plugin/BWProcessor.h"

#include "model/BWTrack.h"

BWProcessor::BWProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Members are built before this body runs, so the manager already exists here.
    performanceManager = &manager.performanceManager;
    // Without a host there is no transport to follow.
    if (! manager.controlsManager.isPlugin())
        playhead.setSyncToHost (false);
}

BWProcessor::~BWProcessor() = default;

void BWProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData = manager.saveHostState();
}

void BWProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size becomes 0; cast directly, -1 would turn into the largest size_t.
    manager.loadHostState (data, (size_t) juce::jmax (0, sizeInBytes));
}

void BWProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    playhead.setSampleRate (sampleRate);
    playhead.updateStepLengths();
    for (int i = 0; i < 8; ++i)
        if (auto* t = manager.getTrack (i))
            t->prepareToPlay (samplesPerBlock);
}

void BWProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The buffer can arrive holding old samples, which would otherwise be heard.
    buffer.clear();
}
