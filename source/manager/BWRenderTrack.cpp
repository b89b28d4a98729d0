/*
 * Copies one track's playing settings for an export and renders that copy block by block. The
 * constructor takes everything it needs from the live track and works out the render length;
 * prepare then opens a separate reader on the same file and builds a new effect chain from the
 * saved state. For each block, planBlock runs the step engine at the playhead's position and
 * renderBlock plays the plan, then applies effects, volume and pan. prepare must have returned
 * true before the first block.
 */
#include "manager/BWRenderTrack.h"

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include <algorithm>
#include <cmath>

bool BWRenderSample::open (const juce::File& source)
{
    // The new reader is opened before anything is installed, so a failed open leaves the sample's
    // present reader in place.
    auto reader = openReader (formatManager, source);
    if (reader == nullptr)
        return false;
    installReader (std::move (reader));
    return true;
}

//==============================================================================
BWRenderTrack::BWRenderTrack (BWPlayhead& ph, const BWTrack& source, std::vector<BWTrackBase*>& tracks, bool keepTails)
    : BWTrackBase (&ph), renderSample (source.getFormatManager()), renderTracks (tracks)
{
    producesMidi = false;
    BWTrackBase::sample = &renderSample;

    index = source.getIndex();
    steps = source.getPattern();
    range = source.getRange();
    quantization = source.getQuantization();
    shuffle = source.getShuffle();
    shuffleSplit = source.getShuffleSplit();
    volume = source.getVolume();
    pan = source.getPan();
    delay = source.getDelay();
    tune = source.getTune();
    chokeGroup = source.getChokeGroup();
    bypassDensity = source.isBypassed (BWSequencerMode_Density);
    bypassPan = source.isBypassed (BWSequencerMode_Pan);
    tripletMode = source.isTripletMode();
    source.copyBeatDivisions (beatDivisions);

    const double rate = ph.sampleRate;
    filter.type = source.getFilterType();
    filter.active = source.isFilterActive();
    // The ceiling stays 1 Hz under half the sample rate: at 44100 Hz the frequency is held between
    // 20 and 22049.
    filter.frequency = std::clamp (source.getFilterFrequency(), 20.0f, (float) (rate / 2.0 - 1.0));
    filter.resonance = std::max (source.getFilterResonance(), 1.0f);

    if (source.effects != nullptr)
    {
        // The chain is kept as XML here because the copy's own graph is built later, in prepare.
        source.effects->saveState (&chainState);
        for (juce::uint8 s = 0; s < 2; ++s)
            slotBypassed[s] = source.effects->isSlotBypassed (s);
    }

    int64_t sampleLength = 0;
    double fileRate = rate;
    {
        const auto& s = source.sample;
        // One lock covers all these reads, so the file, its region and its length belong to the
        // same sample.
        const juce::ScopedLock sl (s.sampleLock);
        sampleFile = s.file.file;
        startPosition = s.startPosition;
        endPosition = s.endPosition;
        fadeIn = s.fadeIn;
        fadeOut = s.fadeOut;
        reverse = s.reverse;
        sampleLength = s.lengthInSamples;
        fileRate = s.fileSampleRate > 0.0 ? s.fileSampleRate : rate;
    }

    // The length rule: one pass over the range, or up to the end of the last active
    // step's sample when tails are kept, after the track's delay.
    delaySamples = delayToSamples (delay, rate);
    const double stepLength = ph.stepLengths[clampNoteLength (quantization)];
    const auto r = playableRange();
    // Stays 0 for a pattern without active steps, so the tail is then measured from step 0.
    int lastActive = 0;
    if (keepTails)
        for (int i = numSteps - 1; i >= 0; --i)
            if (steps[(size_t) i].active != 0)
            {
                lastActive = i;
                break;
            }
    // The range's end is inclusive: steps 0 to 15 at 5512.5 samples each give 16 * 5512.5 = 88200.
    const double loop = std::floor ((double) (r.end - r.start + 1) * stepLength);
    // The sample length counts samples at the file's rate; 44100 of them from a 44100 Hz file take
    // 48000 at a 48000 Hz output.
    const double tailEnd = keepTails ? (double) lastActive * stepLength + (double) sampleLength * rate / fileRate : 0.0;
    renderLength = (int64_t) std::max (loop, tailEnd) + (int64_t) delaySamples;

    // With tails kept the pattern plays once; what sounds then rings out.
    if (keepTails)
        hitStepLimit = r.end - r.start + 1;
}

BWRenderTrack::~BWRenderTrack()
{
    // The render.voice reads the sample; it goes first.
    releaseResources();
    effects.reset();
}

bool BWRenderTrack::prepare (BWManager& manager, int samplesPerBlock)
{
    // Opening comes first, so a failure returns before the voice, filter or chain is set up.
    if (! renderSample.open (sampleFile))
        return false;
    {
        const juce::ScopedLock sl (renderSample.sampleLock);
        renderSample.startPosition = startPosition;
        renderSample.endPosition = endPosition;
        renderSample.fadeIn = fadeIn;
        renderSample.fadeOut = fadeOut;
        renderSample.reverse = reverse;
    }

    BWTrackBase::prepareToPlay (samplesPerBlock);
    const double rate = outputSampleRate();
    prepareFilter (rate, render.blockSize);

    effects = std::make_unique<BWAudioProcessorGraph> (manager.transport(), index);
    effects->prepareToPlay (rate, render.blockSize, 2);
    // The bypass flags go on after the state is loaded, and only the set ones are sent;
    // updateGraph follows once both are in place.
    effects->loadState (&chainState);
    for (juce::uint8 s = 0; s < 2; ++s)
        if (slotBypassed[s])
            effects->setSlotBypassed (s, true);
    effects->updateGraph();
    return true;
}

// The list is a reference to the caller's vector, which must outlive this track; entries added
// after construction are seen too.
void BWRenderTrack::chokeOtherTracks (int pos) { chokeAmong (renderTracks, pos); }

void BWRenderTrack::planBlock (const juce::AudioSourceChannelInfo& info)
{
    // The plan is begun even for an empty block or a null buffer; only the steps are skipped.
    beginPlan (info);
    if (info.numSamples > 0 && info.buffer != nullptr)
        renderSteps (info, noMidi, playhead->position);
}

void BWRenderTrack::renderBlock (const juce::AudioSourceChannelInfo& info)
{
    // A plan already made for this block is reused, so its steps don't run twice.
    if (! planMatches (info))
        planBlock (info);

    BlockResults results;
    if (! beginBlock (info, results))
        return;

    playPlan (info, results);

    finishBlock (*info.buffer, effects.get(), emptyMidi, filter.active, results);

    // Track volume, then its pan.
    auto& buffer = *info.buffer;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGain (ch, info.startSample, info.numSamples, volume);
    if (buffer.getNumChannels() == 2)
    {
        // Pan only turns down the opposite side: 25 gives p = 0.5 and halves the left channel, -50
        // silences the right, and 0 leaves both alone.
        const float p = (float) std::clamp<int> (pan, -50, 50) / 50.0f;
        if (p > 0.0f)
            buffer.applyGain (0, info.startSample, info.numSamples, 1.0f - p);
        if (p < 0.0f)
            buffer.applyGain (1, info.startSample, info.numSamples, 1.0f + p);
    }
}
