#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/BWTempoSource.h"
#include "sound/effects/BWEffectParameters.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// JUCE's delay line with third-order Lagrange interpolation, the same arithmetic in
// the same order (so the same output bit for bit), whose read and write positions
// step by comparison instead of a division per sample.
class BWLagrangeDelayLine
{
public:
    // Holds up to `maximum` samples of delay (allocates: not on the audio thread).
    void setMaximumDelayInSamples (int maximum);
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void pushSample (int channel, float sample) noexcept
    {
        auto& w = writePos[(size_t) channel];
        bufferData.setSample (channel, w, sample);
        w = w == 0 ? totalSize - 1 : w - 1;
    }

    // The sample `delayInSamples` behind the last one pushed (clamped to 0 .. maximum),
    // then a step on.
    float popSample (int channel, float delayInSamples) noexcept;

    // A block of pop and push pairs at one delay and feedback, as popSample and
    // pushSample would give them one by one (the same values): each x[i] is pushed
    // with feedback times the delayed sample y added, then gains weight * y.
    void processSteady (int channel, float* x, int numSamples, float delayInSamples, float feedback,
                        float weight) noexcept;

    // One line's part of a steady block, and the dry/wet blend that may end it.
    struct Steady
    {
        float delayInSamples, feedback, weight;
    };
    struct Blend
    {
        float wetGain, dryGain;
    };

    // One channel of a steady block through the first line and then, unless it is
    // null, the second, each as processSteady gives it, sample by sample in one loop;
    // with a blend, each output becomes output * wetGain + input * dryGain. loud[k]
    // becomes true when a push into line k was not below `level` (or not a number).
    static void processSteadyChain (BWLagrangeDelayLine& first, const Steady& throughFirst,
                                    BWLagrangeDelayLine* second, const Steady& throughSecond, int channel, float* x,
                                    int numSamples, const Blend* blend, float level, bool loud[2]) noexcept;

    // Steady blocks run in 256-bit vectors where the processor has them; false holds
    // every line to 128-bit ones (the same values).
    static void allowWideVectors (bool allowed) noexcept;

    // Counts the last block's pushes (the same number on each of the first
    // `numChannels` channels) towards the run of pushes below `level`.
    void notePushes (int numChannels, int numSamples, float level) noexcept;
    // The same count when the block's loop has found whether any push was loud.
    void noteLoudness (bool loud, int numSamples) noexcept;
    // True when every sample the line holds was pushed below the level.
    bool isQuiet() const noexcept { return quietRun >= totalSize; }

private:
    static void runSteady (BWLagrangeDelayLine* const* lines, const Steady* steady, int passes, int channel, float* x,
                           int numSamples, const Blend* blend, float level, bool* loud) noexcept;

    juce::AudioBuffer<float> bufferData;
    std::vector<int> writePos, readPos;
    int totalSize = 4;
    int quietRun = 4;
};

// Type 2: a stereo echo with two delay lines, each time given in milliseconds or,
// synced, as a note length of the transport's bar. Follows the tempo through the
// instance's transport.
class BWDelay
    : public BWProcessorBase
    , private BWTempoSource::Listener
{
public:
    static constexpr int effectType = 2;
    static constexpr int numNoteLengths = 21;
    static constexpr int minimumMaximumDelay = 192000;

    // Note lengths as fractions of one bar; the index is what stored slots hold.
    static const std::array<double, numNoteLengths> noteLengths;

    explicit BWDelay (BWTempoSource& tempo);
    ~BWDelay() override;

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    bool isQuiet() const noexcept override;

    // Message thread: the size the delay lines are (or are about to be) given.
    int getMaximumDelay() const noexcept { return maximumDelay; }
    // The delay lengths in samples the effect is gliding to.
    float getFirstLength() const noexcept { return firstLength.get(); }
    float getSecondLength() const noexcept { return secondLength.get(); }
    bool isSynced() const noexcept { return sync; }

    // Largest delay for a bar length: one and a half bars, at least 192000 samples.
    static int maximumDelayFor (double samplesPerBar) noexcept;

private:
    // Both delay lines, exchanged as one: a tempo change builds a new pair on the
    // message thread and hands it to the audio thread, which never resizes anything.
    struct Lines
    {
        Lines (const juce::dsp::ProcessSpec& spec, int maximum);
        BWLagrangeDelayLine first, second;
        int maximum;
    };

    void tempoChanged (double bpm) override;
    void computeLengths() noexcept;
    void resizeLines (int newMaximum);
    void collectRetiredLines();
    void takePendingLines() noexcept;

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    BWTempoSource& tempo;

    // Slot values (message thread, under the effect lock).
    float firstTime = 500.0f, secondTime = 500.0f;
    int firstNoteLength = 3, secondNoteLength = 1;
    bool sync = true;
    int sampleRate = 44100;
    int maximumDelay = 0;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

    // Targets for the audio thread.
    bwfx::Shared<float> firstLength { 0.0f }, secondLength { 0.0f }, feedback { 0.5f }, spread { 0.75f };

    // Audio thread: one of each per channel.
    std::array<Smoothed, 2> firstTimes, secondTimes, feedbacks, unity, spreads;
    std::unique_ptr<Lines> lines;
    std::atomic<Lines*> pendingLines { nullptr }, retiredLines { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWDelay)
};
