#pragma once

#include "sound/BWEffectSet.h"
#include "sound/BWEffectType.h"

#include <JuceHeader.h>

#include <atomic>

// Base of every effect that can stand in a chain slot. An effect's state is its
// slot element (see BWAudioProcessorGraph): the chain hands it over through
// setParameter whenever a value changes. Bypass is the chain's job, so no
// effect has a bypass parameter.
class BWProcessorBase : public juce::AudioProcessor
{
public:
    BWProcessorBase();
    ~BWProcessorBase() override;

    // The slot type this effect stands for; EMPTY in the base.
    virtual BWEffectType getEffectType() const { return BWEffectEmpty; }

    // Applies a slot element. Effects ignore elements of another type.
    virtual void setParameter (const juce::XmlElement& slotElement);

    // Where the chain owner's notes start and stop sounding in the coming block (-1
    // none); only an effect that follows notes keeps them. Audio thread, under the
    // chain's lock.
    virtual void setNotePositions (int /*noteOn*/, int /*noteOff*/) noexcept {}

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock; // the double-precision one stays JUCE's
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void reset() override;

    // The level below which a tail counts as gone: -120 dBFS.
    static constexpr float quietLevel = 1.0e-6f;
    // True when nothing the effect holds (tails, envelopes, glides) reaches
    // `quietLevel`: fed silence it stays below it, so skipping blocks of silence
    // changes its output by less. Effects that cannot tell say no. Audio thread,
    // under the chain's render lock.
    virtual bool isQuiet() const noexcept { return false; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    juce::CriticalSection& getEffectLock() noexcept { return effectLock; }
    float getWetProportion() const noexcept { return wetProportion.load (std::memory_order_relaxed); }

    // The first "type" attribute of a slot element, 0 when missing.
    static int readElementType (const juce::XmlElement& slotElement);
    // True when the element is addressed to this effect's type.
    bool isOwnElement (const juce::XmlElement& slotElement) const;

    // Reads one of this effect's parameters from a slot element. Missing, NaN and
    // infinite values give the default; the value is clamped to the editor range.
    // Slot elements come from presets and host states, so nothing read here may
    // push an effect past what its controls allow.
    float readParameter (const juce::XmlElement& slotElement, const juce::String& id) const;
    int readIntParameter (const juce::XmlElement& slotElement, const juce::String& id) const;
    bool readBoolParameter (const juce::XmlElement& slotElement, const juce::String& id) const;
    // The same read without the clamp (still no NaN or infinity), for effects whose
    // own rules give out-of-range values a meaning (a noise index outside the set
    // keeps the current loop).
    float readUnclampedParameter (const juce::XmlElement& slotElement, const juce::String& id) const;

    // Writes the dry buffer of a mixer just prepared for these settings, and resets
    // it, so that its first gliding block on the audio thread takes no page fault.
    static void writeMixerMemory (juce::dsp::DryWetMixer<float>& mixer, int channels, int maximumBlockSize);

protected:
    // Dry/wet stage: linear rule, no wet latency, 50 ms smoothing once prepared.
    void prepareDryWet (double sampleRate, int maximumBlockSize);
    // Clamped to 0..1. Stored for the audio thread, which hands it to the mixer
    // in pushDrySamples: the mixer's gains are only ever touched by one thread.
    void setWetProportion (float proportion);
    void pushDrySamples (juce::AudioBuffer<float>&);
    void mixWetSamples (juce::AudioBuffer<float>&);
    // For an effect that blends in its own loop, in place of the two calls above:
    // true when this block's blend is settled, with the gains mixWetSamples would
    // use (each signal scaled, then the sum) on its first `channels` channels, or
    // `mix` false where a settled fully wet blend leaves the wet signal as it is.
    // False: push and mix as usual.
    struct SettledBlend
    {
        bool mix;
        int channels;
        float wetGain, dryGain;
    };
    bool takeSettledBlend (const juce::AudioBuffer<float>& buffer, SettledBlend& blend) noexcept;
    // The dry/wet blend at its proportion, not gliding (audio thread).
    bool dryWetSettled() const noexcept { return getWetProportion() == appliedWetProportion && dryWetRampLeft <= 0; }

    juce::dsp::DryWetMixer<float> dryWet;
    juce::CriticalSection effectLock;

private:
    std::atomic<float> wetProportion { 1.0f };
    float appliedWetProportion = 1.0f; // audio thread
    // Samples until the mixer's gains reach the applied proportion, and whether this
    // block goes through the mixer at all (audio thread).
    int dryWetRampSamples = 0, dryWetRampLeft = 0;
    bool mixingDry = true, mixingSettled = false;
    // The block's dry signal while the mix is settled (the mixer keeps its own while
    // its gains glide).
    juce::AudioBuffer<float> drySamples;

    void applyWetProportion() noexcept;
    int mixedChannels (const juce::AudioBuffer<float>& buffer) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWProcessorBase)
};
