#include "engine/BWProcessor.h"

#include "manager/BWMidiManager.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_RealtimeUpdater.h"
#include "foundation/zib_WrittenMemory.h"
#include "foundation/zib_Writer.h"
#include "library/BWPresetManager.h"
#include "manager/BWPerformanceManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/BWNoteGate.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr int numTracks = 8;

// Set once by the top layer before any processor exists.
std::atomic<BWProcessor::EditorFactory> installedEditorFactory { nullptr };

bool isMidiOutWrapper (juce::AudioProcessor::WrapperType type) noexcept
{
    return type == juce::AudioProcessor::wrapperType_VST || type == juce::AudioProcessor::wrapperType_VST3
        || type == juce::AudioProcessor::wrapperType_AudioUnitv3 || type == juce::AudioProcessor::wrapperType_AAX;
}

// Adds [start, start + count) of the two scratch channels into `destination` at the
// same positions: both halves into a mono destination, channel by channel otherwise.
void addStereoInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int start, int count)
{
    const int channels = destination.getNumChannels();
    if (channels <= 0 || count <= 0)
        return;
    if (channels == 1)
    {
        destination.addFrom (0, start, source, 0, start, count, 0.5f);
        destination.addFrom (0, start, source, 1, start, count, 0.5f);
        return;
    }
    destination.addFrom (0, start, source, 0, start, count);
    destination.addFrom (1, start, source, 1, start, count);
}
} // namespace

void BWProcessor::setEditorFactory (EditorFactory factory) noexcept { installedEditorFactory.store (factory); }

juce::AudioProcessorEditor* BWProcessor::createEditor()
{
    auto factory = installedEditorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool BWProcessor::hasEditor() const { return installedEditorFactory.load() != nullptr; }

juce::AudioProcessor::BusesProperties BWProcessor::makeBusesProperties()
{
    auto buses = BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    for (int t = 1; t <= numTracks; ++t)
        buses = buses.withOutput ("Track " + juce::String (t), juce::AudioChannelSet::stereo(), true);
    return buses;
}

BWProcessor::BWProcessor()
    : juce::AudioProcessor (makeBusesProperties()), wrapperIsAUv3 (wrapperType == wrapperType_AudioUnitv3)
{
    // Without a host there is no transport to follow.
    if (! manager.getControlsManager().isPlugin())
        playhead.setSyncToHost (false);
}

BWProcessor::~BWProcessor() = default;

bool BWProcessor::isMidiOutBuild() const noexcept { return isMidiOutWrapper (wrapperType); }

//==============================================================================
void BWProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    samplesPerBlock = std::max (0, samplesPerBlock);
    playhead.setSampleRate (sampleRate);
    playhead.updateStepLengths();

    for (int t = 0; t < numTracks; ++t)
        if (auto* track = manager.getTrack (t))
            track->prepareToPlay (samplesPerBlock);

    if (manager.getMasterChain() != nullptr)
        manager.getMasterChain()->prepareToPlay (sampleRate, samplesPerBlock, getChannelCountOfBus (false, 0));

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != samplesPerBlock)
    {
        scratch.setSize (2, samplesPerBlock);
        zib::writeEverySample (scratch);
    }

    // The incoming buffer is swapped with the host's every block and then carries the
    // tracks' notes back, so it is given room for a busy block, not just one byte
    // per sample.
    incomingMidi.ensureSize ((size_t) std::max (samplesPerBlock, 4096));
    for (auto& buffer : trackMidi)
        buffer.ensureSize ((size_t) std::max (samplesPerBlock, 512));

    {
        const juce::ScopedLock sl (manager.getMidiManager().lock);
        if (manager.getMidiManager().sampleRate != sampleRate)
            manager.getMidiManager().sampleRate = sampleRate;
    }

    manager.getSamplePlayer().prepareToPlay (samplesPerBlock, sampleRate);
}

void BWProcessor::releaseResources()
{
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = manager.getTrack (t))
            track->releaseResources();
    if (manager.getMasterChain() != nullptr)
        manager.getMasterChain()->releaseResources();
    manager.getSamplePlayer().releaseResources();
    scratch.setSize (0, 0);
}

bool BWProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    for (int i = 0; i < layout.outputBuses.size(); ++i)
    {
        const auto& set = layout.outputBuses.getReference (i);
        if (set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo())
            continue;
        if (set.isDisabled() && i > 0)
            continue;
        return false;
    }
    return true;
}

//==============================================================================
void BWProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The stream is appended to what the host handed over; a save that fails leaves
    // the block as it came rather than holding half a state.
    const auto originalSize = destData.getSize();
    try
    {
        juce::MemoryOutputStream out (destData, true);
        auto root = zib::Writer::startStream (out);
        manager.saveState (root, false);
        root.endElement();
    }
    catch (...)
    {
        destData.setSize (originalSize);
    }
}

void BWProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Hosts call this with whatever their project holds; nothing thrown here may
    // reach them, and a state that cannot be read leaves the instance unchanged.
    {
        // Hosts send their parameter values again around a restore; until the next
        // block those must not randomise what is being restored. Set under the
        // callback lock so that a block already running does not end the window.
        const juce::ScopedLock sl (getCallbackLock());
        manager.getControlsManager().stateRestoreStarted();
    }
    try
    {
        if (data == nullptr || sizeInBytes <= 0)
            return;
        manager.loadHostState (data, (size_t) sizeInBytes);
    }
    catch (...)
    {
    }
}

//==============================================================================
bool BWProcessor::presetPreviewRunning() const
{
    // While a preset preview sounds the transport runs on its own, whatever the host does.
    const auto* presets = manager.getPresetManager();
    return presets != nullptr && presets->isPreviewRunning();
}

void BWProcessor::syncWithHostPlayHead()
{
    positionFromHost = false;
    auto* hostPlayHead = getPlayHead();
    if (hostPlayHead == nullptr)
        return;
    const auto info = hostPlayHead->getPosition();
    if (! info.hasValue())
        return;

    const bool ownTransport = presetPreviewRunning() || playhead.performanceMode;
    if (! ownTransport && info->getIsPlaying() != playhead.playing)
        playhead.setPlaying (info->getIsPlaying(), true);

    if (const auto bpm = info->getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
        playhead.setTempo (*bpm, true);

    if (ownTransport)
        return;

    if (wrapperIsAUv3)
    {
        if (const auto ppq = info->getPpqPosition(); ppq.hasValue() && *ppq != 0.0 && std::isfinite (*ppq))
        {
            playhead.position = (int64_t) std::floor (*ppq * playhead.samplesPerBar / 4.0 + 0.5);
            positionFromHost = true;
            return;
        }
    }
    if (const auto samples = info->getTimeInSamples(); samples.hasValue())
    {
        playhead.position = *samples;
        positionFromHost = true;
    }
}

juce::AudioBuffer<float> BWProcessor::busView (juce::AudioBuffer<float>& buffer, int bus)
{
    int offset = 0;
    for (int i = 0; i < bus; ++i)
        offset += getChannelCountOfBus (false, i);
    const int channels = std::max (0, std::min (getChannelCountOfBus (false, bus), buffer.getNumChannels() - offset));
    if (channels == 0)
        return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), 0, buffer.getNumSamples());
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers() + offset, channels, buffer.getNumSamples());
}

//==============================================================================
void BWProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormals flushed for the whole block, the previous mode restored after.
    const juce::ScopedNoDenormals noDenormals;
    // Whatever this block tells the message thread goes through non-allocating updates.
    const zib::AudioThreadScope audioThread;
    const int numSamples = buffer.getNumSamples();

    // The host's transport: play state, tempo and position.
    positionFromHost = false;
    if (playhead.syncToHost)
        syncWithHostPlayHead();

    const bool wasResting = restReady;
    restReady = restReady && restHolds (midi);
    resting.store (restReady, std::memory_order_relaxed);
    if (wasResting && ! restReady)
        restListeners.call ([] (RestListener& l) { l.restEnded(); });
    if (restReady)
    {
        // Nothing sounds and nothing is pending: the block is silence.
        buffer.clear();
    }
    else
    {
        renderBlock (buffer, midi, numSamples);
        updateRest (numSamples);
    }

    // The position follows the host's when the host gave one this block.
    const bool advance = playhead.runsOnOwnClock() || presetPreviewRunning() || ! positionFromHost;
    if (advance)
        playhead.position += numSamples;

    // Quantised performance keys, measured from the end of this block in both cases so
    // that queued keys take effect in the block holding the boundary also when the host
    // gives the position.
    applyQuantisedPerformanceEvents (numSamples, advance ? playhead.position.load() : playhead.position + numSamples);

    // A state restored before this block is in place; the host's writes count again.
    manager.getControlsManager().blockProcessed();
}

void BWProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    // Incoming MIDI is kept for the host output, system exclusive excepted.
    // Copied rather than swapped: a swap would hand the storage reserved here to the
    // host and leave this buffer with the host's, to grow on the audio thread.
    incomingMidi.clear();
    incomingMidi.addEvents (midi, 0, -1, 0);
    midi.clear();
    for (const auto meta : incomingMidi)
        if (meta.numBytes > 0 && meta.data[0] != 0xF0)
            midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);

    // Whatever the host left in the buffer goes; the block adds everything it plays.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // While a host counts in, the tracks start where the position reaches 0.
    const int64_t position = playhead.position;
    const int start = position < 0 ? (int) std::min<int64_t> (numSamples, -position) : 0;
    const int count = numSamples - start;

    if (numSamples > scratch.getNumSamples())
        scratch.setSize (2, numSamples, false, false, true); // a host that exceeds its prepared block size

    // Preset and sample preview.
    if (count > 0)
        manager.getSamplePlayer().getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, count));

    // Incoming notes to the performance zones and MIDI learn.
    for (const auto meta : midi)
    {
        auto message = meta.getMessage();
        message.setTimeStamp (meta.samplePosition);
        manager.getMidiManager().handleIncomingMidi (message);
    }

    // The main output bus inside the host's buffer.
    auto mainBus = busView (buffer, 0);

    // A note-off staged by a change of a track's MIDI output or channel.
    if (isMidiOutBuild() && manager.getMidiManager().stagedPending.exchange (false))
        midi.addEvent (manager.getMidiManager().stagedMessage, 0);

    renderTracks (buffer, mainBus, midi, start, count, numSamples);

    // Master chain, master volume and output meters.
    if (numSamples > 0)
        finishMaster (mainBus, count, numSamples);

    // A panic request: all notes off to the host and the track outputs.
    if (manager.getMidiManager().isPanicRequested())
        handlePanic (midi, numSamples);

}

bool BWProcessor::nothingPlays() const
{
    return restAllowed && ! playhead.playing && ! presetPreviewRunning() && ! manager.getSamplePlayer().isPlaying()
        && incomingMidi.isEmpty();
}

void BWProcessor::updateRest (int numSamples)
{
    if (! nothingPlays())
    {
        quietRun = 0;
        return;
    }
    // Checked once the transport has been stopped for 100 ms, and again every 100 ms
    // while something still sounds: the effects' checks read their whole memories.
    quietRun += numSamples;
    if (quietRun < (int64_t) (playhead.sampleRate * 0.1))
        return;
    quietRun = 0;
    if (previousMasterGain != manager.getMasterVolume()
        || std::max (outputLevels[0].load(), outputLevels[1].load()) >= BWProcessorBase::quietLevel)
        return;
    if (manager.getMasterChain() != nullptr && ! manager.getMasterChain()->isQuiet())
        return;
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = manager.getTrack (t); track != nullptr && ! track->isAtRest())
            return;

    restMasterHash = manager.getMasterChain() != nullptr ? manager.getMasterChain()->getDescriptionHash() : 0;
    outputLevels[0].store (0.0f);
    outputLevels[1].store (0.0f);
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = manager.getTrack (t))
            track->clearPeakLevels();
    restReady = true;
}

bool BWProcessor::restHolds (const juce::MidiBuffer& midi)
{
    if (! nothingPlays() || ! midi.isEmpty() || manager.getMidiManager().isPanicRequested()
        || (isMidiOutBuild() && manager.getMidiManager().stagedPending.load())
        || previousMasterGain != manager.getMasterVolume())
        return false;
    if (manager.getMasterChain() != nullptr && manager.getMasterChain()->getDescriptionHash() != restMasterHash)
        return false;
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = manager.getTrack (t); track != nullptr && ! track->staysAtRest())
            return false;
    return true;
}

void BWProcessor::renderTracks (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& mainBus,
                                juce::MidiBuffer& midi, int start, int count, int numSamples)
{
    // Whether any track is soloed in the mixer.
    bool anySolo = false;
    for (int t = 0; t < numTracks; ++t)
        if (auto* track = manager.getTrack (t); track != nullptr && track->isSoloed())
            anySolo = true;

    // Whether any performance solo key is held.
    bool anyPerformanceSolo = false;
    for (auto flag : manager.getPerformanceFlags().soloFlags)
        anyPerformanceSolo = anyPerformanceSolo || flag != 0;

    // The noise sampler's gate starts the block with no note events.
    masterGate.clear();

    const bool midiOut = isMidiOutBuild();
    const double blockStartMs = juce::Time::getMillisecondCounterHiRes();
    const auto outputTrack = manager.getMidiManager().outputTrack.load();
    const int numBuses = getBusCount (false);

    // The tracks' step engines run first, each with its mute and solo state: a track
    // then hears the chokes of every other track in this block at their samples.
    scratchView.setDataToReferTo (scratch.getArrayOfWritePointers(), 2, numSamples);
    for (int t = 0; t < numTracks; ++t)
    {
        auto* track = manager.getTrack (t);
        if (track == nullptr)
            continue;
        trackMidi[(size_t) t].clear();

        // Mute and solo, the performance solo keys and the transport.
        const bool mixPasses = ! track->isMuted() && (track->isSoloed() || ! anySolo);
        const bool performancePasses = ! anyPerformanceSolo || manager.getPerformanceFlags().soloFlags[0] != 0
            || manager.getPerformanceFlags().soloFlags[1 + t] != 0;
        const float target = (mixPasses && performancePasses && playhead.playing) ? 1.0f : 0.0f;
        track->planBlock (juce::AudioSourceChannelInfo (&scratchView, start, count), trackMidi[(size_t) t], target);
    }

    for (int t = 0; t < numTracks; ++t)
    {
        auto* track = manager.getTrack (t);
        if (track == nullptr)
            continue;
        auto& trackBuffer = trackMidi[(size_t) t];

        // The track renders into the scratch pair, cut to this block: the track's
        // effects run over the whole view, and over more they would run ahead of time.
        scratchView.setDataToReferTo (scratch.getArrayOfWritePointers(), 2, numSamples);
        scratchView.clear();
        if (count > 0)
            track->getNextAudioBlock (juce::AudioSourceChannelInfo (&scratchView, start, count), trackBuffer);

        // Into the main bus and the track's own bus.
        if (! scratchView.hasBeenCleared() && count > 0)
        {
            addStereoInto (mainBus, scratchView, start, count);
            if (t + 1 < numBuses)
            {
                auto trackBus = busView (buffer, t + 1);
                addStereoInto (trackBus, scratchView, start, count);
            }
        }

        // Note events for the noise sampler's gate.
        const auto events = track->lastBlockEvents();
        masterGate.addTrack ((uint8_t) t, events.soundingAtStart, events.firstHit, events.firstEnd);

        // The track's notes to its MIDI output and to the host.
        if (! trackBuffer.isEmpty())
        {
            // To the track's device through the sender thread, each note at its time.
            if (manager.getMidiManager().trackOutputs[(size_t) t].hasOutput.load())
            {
                const double msPerSample = 1000.0
                    / (manager.getMidiManager().sampleRate > 0.0 ? manager.getMidiManager().sampleRate : 44100.0);
                for (const auto meta : trackBuffer)
                    manager.getMidiManager().outputQueue.push ((uint8_t) t, meta.data, meta.numBytes,
                                                               blockStartMs + meta.samplePosition * msPerSample);
            }
            if (midiOut && (outputTrack == 8 || outputTrack == t))
                for (const auto meta : trackBuffer)
                    if (meta.samplePosition >= 0 && meta.samplePosition < numSamples)
                        midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);
        }
    }
}

void BWProcessor::finishMaster (juce::AudioBuffer<float>& mainBus, int count, int numSamples)
{
    // Where the kit as a whole starts and stops sounding in this block: the master
    // chain's noise samplers follow it.
    masterGate.compute (count);
    if (auto* chain = manager.getMasterChain())
        BWNoteGate::runChain (*chain, mainBus, emptyMidi, masterGate.firstOn, masterGate.firstOff);

    // Master volume, ramped from the previous block's.
    const float masterGain = manager.getMasterVolume();
    for (int c = 0; c < mainBus.getNumChannels(); ++c)
        mainBus.applyGainRamp (c, 0, numSamples, previousMasterGain, masterGain);
    previousMasterGain = masterGain;

    // Output levels for the meters.
    if (mainBus.getNumChannels() > 0)
    {
        const float left = mainBus.getMagnitude (0, 0, numSamples);
        const float right = mainBus.getNumChannels() > 1 ? mainBus.getMagnitude (1, 0, numSamples) : left;
        outputLevels[0].exchange (left);
        outputLevels[1].exchange (right);
    }
}

void BWProcessor::handlePanic (juce::MidiBuffer& midi, int numSamples)
{
    if (isMidiOutBuild())
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), std::max (0, numSamples - 1));

    const double now = juce::Time::getMillisecondCounterHiRes();
    for (size_t t = 0; t < manager.getMidiManager().trackOutputs.size(); ++t)
    {
        const auto& slot = manager.getMidiManager().trackOutputs[t];
        if (slot.hasOutput.load())
        {
            const auto off = juce::MidiMessage::allNotesOff (std::clamp<int> (slot.channel.load(), 1, 16));
            manager.getMidiManager().outputQueue.push ((uint8_t) t, off.getRawData(), off.getRawDataSize(), now);
        }
    }
    manager.getMidiManager().clearPanicRequest();
}

void BWProcessor::applyQuantisedPerformanceEvents (int numSamples, int64_t positionAfterBlock)
{
    const double samplesPerQuarter = playhead.samplesPerBar / 4.0;
    if (! playhead.playing || positionAfterBlock <= 0 || samplesPerQuarter <= 0.0)
    {
        playhead.beatPhase = 0.0;
        return;
    }
    const double fraction = std::fmod ((double) (positionAfterBlock + numSamples) / samplesPerQuarter, 1.0);
    if (std::floor (fraction * 4.0) != std::floor (playhead.beatPhase * 4.0))
        if (manager.getPerformanceManager().getQuantMode())
            manager.getPerformanceManager().applyPendingEvents();
    playhead.beatPhase = fraction;
}
