#pragma once

#include "sound/BWProcessorBase.h"
#include "sound/effects/BWEffectParameters.h"

#include <array>
#include <atomic>

// One embedded noise loop, decoded whole into memory.
class BWNoiseSound : public juce::SynthesiserSound
{
public:
    // Decodes the FLAC file at data/size; a file that cannot be decoded gives a
    // sound without loop audio, which plays nothing.
    BWNoiseSound (const void* data, size_t size);

    bool appliesToNote (int) override { return hasLoop(); }
    bool appliesToChannel (int) override { return true; }

    bool hasLoop() const noexcept { return loopAudio != nullptr; }
    const juce::AudioBuffer<float>* getLoopAudio() const noexcept { return loopAudio.get(); }
    int getLength() const noexcept { return length; }
    double getSourceSampleRate() const noexcept { return sourceSampleRate; }

    // Set by the message thread, read by the voice on the audio thread.
    void setVolume (float v) noexcept { volume.store (v, std::memory_order_relaxed); }
    float getVolume() const noexcept { return volume.load (std::memory_order_relaxed); }
    void setTune (int semitones) noexcept { tune.store (semitones, std::memory_order_relaxed); }
    int getTune() const noexcept { return tune.load (std::memory_order_relaxed); }

    using Ptr = juce::ReferenceCountedObjectPtr<BWNoiseSound>;

private:
    std::unique_ptr<juce::AudioBuffer<float>> loopAudio;
    int length = 0;
    double sourceSampleRate = 48000.0;
    std::atomic<float> volume { 1.0f };
    std::atomic<int> tune { 0 };
};

// The sampler's one voice: reads the loop on and on, shaped by its envelope.
class BWNoiseVoice : public juce::SynthesiserVoice
{
public:
    BWNoiseVoice();

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    // Envelope times in seconds for the next note starts; also applied to the
    // running envelope at its next block. Message thread.
    void setEnvelope (float attack, float decay, float sustain, float release) noexcept;

    double getReadPosition() const noexcept { return readPosition; }
    bool isEnvelopeActive() const noexcept { return envelope.isActive(); }

private:
    void pickUpEnvelope() noexcept;

    double readPosition = 0.0;
    juce::ADSR envelope;
    double envelopeRate = 44100.0;
    std::atomic<float> attack { 0.1f }, decay { 0.1f }, sustain { 1.0f }, release { 0.1f };
    std::atomic<juce::uint32> envelopeVersion { 1 };
    juce::uint32 appliedVersion = 0;
};

// JUCE's synthesiser with its lock reachable, so that a sound exchange is one step.
class BWNoiseSynth : public juce::Synthesiser
{
public:
    juce::CriticalSection& getLock() noexcept { return lock; }

protected:
    // JUCE's own choice builds a list on the heap for every stolen note; with one
    // voice the choice is simple and allocates nothing on the audio thread.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int, int) const override
    {
        for (auto* v : voices)
            if (v->canPlaySound (sound))
                return v;
        return nullptr;
    }
};

// Type 11: adds a looped noise recording to its input, opened by note starts and
// closed by note ends that the chain's owner places in each block.
class BWNoiseSampler : public BWProcessorBase
{
public:
    static constexpr int effectType = 11;
    static constexpr int numLoops = 15;

    BWNoiseSampler();
    ~BWNoiseSampler() override;

    BWEffectType getEffectType() const override;
    void setParameter (const juce::XmlElement& slot) override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Replaces the loop; an index outside 0..14 does nothing. The file is decoded
    // before any lock is taken; only the exchange happens under the locks.
    void loadNoise (int index);

    // Sample offsets within the coming block, -1 for none. Written by the chain's
    // owner on the audio thread just before it processes the chain.
    void setNotePositions (int noteOn, int noteOff) noexcept override
    {
        noteOnPosition = noteOn;
        noteOffPosition = noteOff;
    }
    int getNoteOnPosition() const noexcept { return noteOnPosition; }
    int getNoteOffPosition() const noexcept { return noteOffPosition; }

    int getCurrentNoise() const noexcept { return currentNoise; }
    float getVolume() const noexcept { return volume; }
    int getTune() const noexcept { return tune; }
    bool isNoteSounding() const noexcept { return noteSounding; }
    const BWNoiseVoice& getVoice() const noexcept { return *voice; }

    struct Loop
    {
        const void* data;
        size_t size;
    };
    static const std::array<Loop, numLoops>& loopTable();

    // Envelope times in seconds for a slot's fractions.
    static float attackSeconds (float fraction) noexcept { return fraction * 4.999f + 0.001f; }
    static float decaySeconds (float fraction) noexcept { return fraction * 4.999f + 0.001f; }
    static float releaseSeconds (float fraction) noexcept { return fraction * 9.99f + 0.01f; }

private:
    void render (juce::AudioBuffer<float>& buffer, int from, int to);
    void startNote();
    void stopNote();
    void releaseRetiredSounds();

    std::unique_ptr<BWNoiseSynth> synth;
    BWNoiseVoice* voice = nullptr;
    float volume = 0.5f;
    int tune = 0;
    float attack = 0.0f, decay = 0.0f, sustain = 1.0f, release = 0.0f;
    int currentNoise = 0;
    int noteOnPosition = -1, noteOffPosition = -1;
    bool noteSounding = false;
    juce::MidiBuffer noMidi;

    // Sounds taken out of the synthesiser; the voice may still hold one, so they
    // are let go here, on the message thread, once nothing else refers to them.
    juce::ReferenceCountedArray<juce::SynthesiserSound> retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWNoiseSampler)
};
