#pragma once

#include "foundation/zib_File.h"

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Plays a loaded audio file once per hit, from a start to an end position
// (fractions of the file length), forwards or reversed, with a fade-in from the
// range start, a fade-out to the range end and a 16-sample declick on the last
// samples of the range. Pitch is not its business (see BWAudioSource).
//
// The fields are public because the track renderer starts and cuts hits under
// sampleLock (track lock first, then sampleLock; never the other way round).
//
// Every gain is a function of the position within the range, so a hit renders
// the same samples whatever the block sizes it is pulled with.
class BWSampleBase : public juce::AudioSource
{
public:
    explicit BWSampleBase (juce::AudioFormatManager& formatManager);
    ~BWSampleBase() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    // Hit control for the renderer (each takes sampleLock).
    void startHit();
    void stopHit();

    // Play range in file samples, computed from the fractions: R = e - s.
    int64_t getRangeLengthInSamples() const;
    // The play range in file samples (end before start gives a negative length); the
    // caller holds sampleLock.
    int64_t rangeLengthLocked() const noexcept
    {
        const auto L = (double) lengthInSamples;
        return (int64_t) std::floor (L * endPosition) - (int64_t) std::floor (L * startPosition);
    }

    // Whether a hit sounds within the play range now, for a light that follows it.
    // Never waits: false while another thread holds sampleLock.
    bool isSoundingInRange() const;

    // Opens a reader for a file: a memory-mapped reader where the format offers
    // one for the whole file, otherwise a streamed reader decoded into memory so
    // that the audio thread never reads the disk. Null when no format reads it.
    // Mapped integer samples are decoded to float as well, up to this many bytes of
    // floats (the first two channels); a longer file stays mapped.
    static std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager&, const juce::File&,
                                                                const std::function<bool()>& keepGoing = {});
    static constexpr int64_t maxDecodedMappedBytes = (int64_t) 16 * 1024 * 1024;

    // Installs a reader (taking ownership) as the loaded file; under sampleLock.
    void installReader (std::unique_ptr<juce::AudioFormatReader> reader);
    // Drops the loaded file (the caller holds sampleLock or owns the sample alone).
    void removeReader();

    juce::AudioFormatManager& formatManager;
    // Read directly: a transport in between only added a lock of its own per call.
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    uint8_t numChannels = 0;
    // The loaded file's length; set with the reader, under sampleLock.
    int64_t lengthInSamples = 0;
    double fileSampleRate = 44100.0;
    double startPosition = 0.0;
    double endPosition = 1.0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    // Fade gain at the current play position; the renderer sets it to 1 at a hit start.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    int32_t readPosition = 0;
    // The play line of the waveform view: the last read position as a fraction of the
    // file (from its end when reversed), negative while no hit sounds. Written by the
    // block, read by the view without the lock.
    std::atomic<float> playedFraction { -1.0f };
    int32_t playPosition = 0;
    bool loaded = false;
    bool fileRequested = false;
    bool prepared = false;
    bool playing = false;
    bool reverse = false;
    zib::File file;
    juce::CriticalSection sampleLock;

private:
    // The fade ramp in force: from startGain at startPos to target at endPos, in
    // range positions. Recomputed from the range and fades on every block, so a
    // fade follows edits made while the hit sounds.
    enum class Ramp : uint8_t
    {
        none,
        fadeIn,
        fadeOut,
        recovery
    };
    struct RampState
    {
        Ramp kind = Ramp::none;
        int64_t startPos = 0, endPos = 0;
        double startGain = 1.0, target = 1.0;
        double constantGain = 1.0; // when kind is none
    };

    double rampGainAt (int64_t position) const noexcept;
    void chooseRamp (int64_t position, int64_t R, int64_t fi, int64_t fo);
    void applyGains (juce::AudioBuffer<float>&, int start, int n, int64_t firstPosition, int64_t R, int64_t fi,
                     int64_t fo);

    RampState ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWSampleBase)
};
