/*
 * Opens audio files as readers and plays a part of one as a hit, with fades, reversal and a short
 * fade at the end against clicks. openReader needs no instance and does the slow work;
 * installReader then swaps the result in under sampleLock, the lock the audio callback also takes.
 * A block sounds only once a reader is installed, prepareToPlay has run and startHit has set the
 * position to zero. getNextAudioBlock works out the range anew for each block, and applyGains asks
 * chooseRamp for the gain ramp of each stretch. The ramp persists between blocks, so a changed
 * fade continues from the gain reached.
 */
#include "sound/BWSampleBase.h"

#include "foundation/zib_SafeFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// Length in samples of the linear fade that applyGains puts on the end of the range; a shorter
// range uses its whole length.
constexpr int declickLength = 16;
// Samples taken to climb back to full gain when no fade applies but the gain is below 1.
constexpr int recoveryLength = 16;

// Streamed formats (FLAC, Ogg, MP3) are decoded whole on the loading thread when
// they fit in this many bytes, so that playing them never touches the disk and
// reversed play needs no seeking in a compressed stream.
constexpr int64_t maxDecodedBytes = (int64_t) 256 * 1024 * 1024;

// A reader over audio already decoded into memory.
class MemoryAudioReader final : public juce::AudioFormatReader
{
public:
    MemoryAudioReader (juce::AudioBuffer<float>&& data, double rate, const juce::String& format)
        : juce::AudioFormatReader (nullptr, format), audio (std::move (data))
    {
        sampleRate = rate;
        bitsPerSample = 32;
        // Tells JUCE that the int pointers passed to readSamples really point to floats, which is
        // why the cast there is valid.
        usesFloatingPointData = true;
        lengthInSamples = audio.getNumSamples();
        numChannels = (unsigned int) audio.getNumChannels();
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes what lies past the end and shortens numSamples by reference. With 1000 samples
        // stored, a read of 100 from 950 leaves 50 to copy; a read from 1100 leaves a negative
        // count, caught just below.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            // A destination channel the audio does not have gets silence rather than stale data.
            if (c < audio.getNumChannels())
                juce::FloatVectorOperations::copy (dest, audio.getReadPointer (c, (int) startSampleInFile), numSamples);
            else
                juce::FloatVectorOperations::clear (dest, numSamples);
        }
        return true;
    }

private:
    juce::AudioBuffer<float> audio;
};

// Whether the reader's first two channels fit in maxBytes of floats.
bool decodable (const juce::AudioFormatReader& reader, int64_t maxBytes)
{
    // Stereo floats take 8 bytes a frame, so 256 MiB hold 33,554,432 frames, a little under 13
    // minutes at 44.1 kHz. The length must also fit an int, because AudioBuffer counts in int.
    const int channels = (int) juce::jmin (2u, reader.numChannels);
    const auto length = reader.lengthInSamples;
    return channels > 0 && length >= 0 && length <= std::numeric_limits<int>::max()
        && length * channels * (int64_t) sizeof (float) <= maxBytes;
}

// Gives back the reader itself when the audio is too large, so the caller then plays from the
// original source. Null means the load was called off or a read failed; no partly decoded audio is
// returned.
std::unique_ptr<juce::AudioFormatReader> decodeIntoMemory (std::unique_ptr<juce::AudioFormatReader> reader,
                                                           const std::function<bool()>& keepGoing)
{
    if (! decodable (*reader, maxDecodedBytes))
        return reader;
    const int channels = (int) juce::jmin (2u, reader->numChannels);
    const auto length = reader->lengthInSamples;

    juce::AudioBuffer<float> audio (channels, (int) length);
    audio.clear();
    // In blocks, so that the load can be called off between two.
    constexpr int block = 1 << 18;
    // A file of 600,000 frames is read as 262,144, 262,144 and 75,712, and keepGoing is asked
    // before each block.
    for (int done = 0; done < (int) length; done += block)
    {
        if (keepGoing && ! keepGoing())
            return nullptr;
        if (! reader->read (&audio, done, std::min (block, (int) length - done), done, true, channels > 1))
            return nullptr;
    }
    return std::make_unique<MemoryAudioReader> (std::move (audio), reader->sampleRate, reader->getFormatName());
}
} // namespace

BWSampleBase::BWSampleBase (juce::AudioFormatManager& fm) : formatManager (fm) { gain.setCurrentAndTargetValue (0.0f); }

BWSampleBase::~BWSampleBase() { readerSource.reset(); }

void BWSampleBase::prepareToPlay (int, double)
{
    const juce::ScopedLock sl (sampleLock);
    prepared = true;
}

void BWSampleBase::releaseResources()
{
    const juce::ScopedLock sl (sampleLock);
    prepared = false;
}

void BWSampleBase::startHit()
{
    const juce::ScopedLock sl (sampleLock);
    // Position zero is also what makes getNextAudioBlock start a new ramp, so a retriggered hit
    // does not inherit the fade of the last one.
    playPosition = 0;
    gain.setCurrentAndTargetValue (1.0f);
    playing = true;
}

void BWSampleBase::stopHit()
{
    const juce::ScopedLock sl (sampleLock);
    playing = false;
    // A negative fraction stands for "not sounding"; real positions run from 0 to 1.
    playedFraction.store (-1.0f, std::memory_order_relaxed);
}

bool BWSampleBase::isSoundingInRange() const
{
    // Never waits for the lock. While another thread holds it the answer is false, even if a hit
    // is sounding.
    const juce::ScopedTryLock sl (sampleLock);
    return sl.isLocked() && loaded && playing && (int64_t) playPosition < rangeLengthLocked();
}

int64_t BWSampleBase::getRangeLengthInSamples() const
{
    const juce::ScopedLock sl (sampleLock);
    return juce::jmax ((int64_t) 0, rangeLengthLocked());
}

//==============================================================================
std::unique_ptr<juce::AudioFormatReader> BWSampleBase::openReader (juce::AudioFormatManager& fm, const juce::File& f,
                                                                   const std::function<bool()>& keepGoing)
{
    // A FIFO or device would block the open for ever (and a pool job with it).
    if (! zib::isRegularFile (f))
        return nullptr;
    const auto fileBytes = f.getSize();
    for (int i = 0; i < fm.getNumKnownFormats(); ++i)
    {
        auto* format = fm.getKnownFormat (i);
        if (! format->canHandleFile (f))
            continue;

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (f));
        if (mapped != nullptr)
            zib::trustLengthOnlyAsFarAsData (*mapped, fileBytes);
        // A mapping that covers only part of the file is not used, since a read outside it would
        // fail; such a file goes on to the stream below.
        if (mapped != nullptr && mapped->mapEntireFile()
            && mapped->getMappedSection() == juce::Range<juce::int64> (0, mapped->lengthInSamples))
        {
            // Integer samples of a file that is not long are converted to float once,
            // here, rather than on every block; the values are the same (the reader's
            // own conversion, sample by sample).
            if (! mapped->usesFloatingPointData && decodable (*mapped, maxDecodedMappedBytes))
                return decodeIntoMemory (std::move (mapped), keepGoing);
            // Fault the pages in here rather than on the audio thread.
            for (int64_t s = 0; s < mapped->lengthInSamples; s += 512)
            {
                // s moves in steps of 512, so this asks keepGoing once every 1,048,576 samples,
                // starting with the first.
                if ((s & ((1 << 20) - 1)) == 0 && keepGoing && ! keepGoing())
                    return nullptr;
                mapped->touchSample (s);
            }
            return mapped;
        }

        auto stream = zib::openRegularFile (f);
        if (stream == nullptr)
            continue;

        mapped.reset();
        std::unique_ptr<juce::AudioFormatReader> streamed (format->createReaderFor (stream.release(), true));
        // A format that got its stream but cannot read it ends the search; only a stream that
        // would not open lets the loop try the next format.
        if (streamed == nullptr)
            return nullptr;
        zib::trustLengthOnlyAsFarAsData (*streamed, fileBytes);
        return decodeIntoMemory (std::move (streamed), keepGoing);
    }
    return nullptr;
}

void BWSampleBase::installReader (std::unique_ptr<juce::AudioFormatReader> reader)
{
    jassert (reader != nullptr);
    // Read now, because release() below hands the reader to the source, which deletes it later.
    const auto rate = reader->sampleRate;
    const auto channels = (uint8_t) juce::jmin (2u, reader->numChannels);
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    // The old reader is freed after the lock: unmapping or freeing a long file must not
    // keep the audio thread waiting.
    std::unique_ptr<juce::AudioFormatReaderSource> oldSource;
    const juce::ScopedLock sl (sampleLock);
    oldSource = std::move (readerSource);
    readerSource = std::move (newSource);
    fileSampleRate = rate;
    lengthInSamples = readerSource->getTotalLength();
    numChannels = channels;
    loaded = true;
}

void BWSampleBase::removeReader()
{
    const juce::ScopedLock sl (sampleLock);
    loaded = false;
    // installReader does not set this again, so prepareToPlay has to be called before the next
    // file can sound.
    prepared = false;
    playing = false;
    readerSource.reset();
    lengthInSamples = 0;
    numChannels = 0;
}

//==============================================================================
double BWSampleBase::rampGainAt (int64_t position) const noexcept
{
    if (ramp.kind == Ramp::none)
        return ramp.constantGain;
    // Past its end a ramp holds its target, so chooseRamp can ask for the gain at exactly the end
    // position and get 1 after a fade-in.
    if (position >= ramp.endPos)
        return ramp.target;
    // Linear between the two ends: from 0 to 1 over 0-100, position 25 gives 0.25. chooseRamp
    // makes ramps whose end lies after their start, so the divisor is not zero.
    return ramp.startGain
        + (ramp.target - ramp.startGain) * (double) (position - ramp.startPos) / (double) (ramp.endPos - ramp.startPos);
}

void BWSampleBase::chooseRamp (int64_t p, int64_t R, int64_t fi, int64_t fo)
{
    // The gain the old ramp has reached becomes the start of the new one, so a change of fade
    // causes no jump. If a fade-in of 100 samples is cut to 50 at position 20, the gain climbs
    // from 0.2 there to 1 at 50.
    const double g = rampGainAt (p);
    Ramp kind;
    int64_t end;
    double target;

    if (fi > 0 && p < fi && g < 1.0)
    {
        kind = Ramp::fadeIn, end = fi, target = 1.0; // reaches 1 exactly at the fade-in's end
    }
    else if (fo > 0 && p >= R - fo && g > 0.0)
    {
        kind = Ramp::fadeOut, end = R, target = 0.0; // reaches 0 at the range end
    }
    else if (g < 1.0)
    {
        // Recovery after a fade was shortened or the gain was left low.
        kind = Ramp::recovery, target = 1.0;
        // A recovery already under way keeps its end. Moving it to p + 16 on each call would
        // stretch the climb with every new block.
        end = (ramp.kind == Ramp::recovery && ramp.endPos > p) ? ramp.endPos : p + recoveryLength;
    }
    else
    {
        ramp = { Ramp::none, p, p, g, g, g };
        return;
    }

    // An unchanged ramp keeps its original start, so the slope does not depend on how the audio is
    // cut into blocks.
    if (ramp.kind == kind && ramp.endPos == end && ramp.target == target)
        return;
    ramp = { kind, p, end, g, target, g };
}

void BWSampleBase::applyGains (juce::AudioBuffer<float>& buffer, int start, int n, int64_t p0, int64_t R, int64_t fi,
                               int64_t fo)
{
    const int channels = buffer.getNumChannels();
    // R is above zero here because the caller returns once the position reaches it, so m is at
    // least 1 and can be divided by.
    const int64_t m = juce::jmin (R, (int64_t) declickLength);
    const int64_t declickStart = R - m;
    const int64_t blockEnd = p0 + n;

    int64_t p = p0;
    while (p < blockEnd)
    {
        chooseRamp (p, R, fi, fo);

        // The ramp choice can only change at these positions.
        int64_t segEnd = blockEnd;
        // Take a 512-sample block from position 0 with R 1000, fade-in 100 and fade-out 700: it
        // splits into 0-100 rising, 100-300 at full gain and 300-512 falling. Only edges beyond p
        // count, so each pass moves forward.
        for (auto edge : { fi, R - fo, ramp.kind != Ramp::none ? ramp.endPos : blockEnd })
            if (edge > p && edge < segEnd)
                segEnd = edge;

        const bool constant = ramp.kind == Ramp::none;
        const double g = ramp.constantGain;

        // Full gain alone is not enough to skip a stretch: one that reaches into the last samples
        // still needs the closing fade.
        if (constant && g == 1.0 && segEnd <= declickStart)
        {
            p = segEnd; // unity: nothing to do
            continue;
        }

        for (int64_t q = p; q < segEnd; ++q)
        {
            double gq = constant ? g : rampGainAt (q);
            // Multiplied on top of any fade. With R 1000 it starts at 984 with factor 1, is 0.5 at
            // 992 and 1/16 at 999, the last sample.
            if (q >= declickStart)
                gq *= 1.0 - (double) (q - declickStart) / (double) m;
            const auto f = (float) gq;
            const int index = start + (int) (q - p0);
            for (int c = 0; c < channels; ++c)
                buffer.getWritePointer (c)[index] *= f;
        }
        p = segEnd;
    }
}

void BWSampleBase::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The audio thread waits here, so whatever holds sampleLock elsewhere delays the block.
    const juce::ScopedLock sl (sampleLock);
    // Cleared first, so the early returns leave silence and so does the part of the block after
    // the range ends.
    info.clearActiveBufferRegion();

    if (! (loaded && prepared && playing) || info.numSamples <= 0)
    {
        playedFraction.store (-1.0f, std::memory_order_relaxed);
        return;
    }

    const int64_t L = lengthInSamples;
    const int64_t s = (int64_t) std::floor ((double) L * startPosition);
    const int64_t e = (int64_t) std::floor ((double) L * endPosition);
    const int64_t R = juce::jmax ((int64_t) 0, e - s);
    const int64_t pos = playPosition;
    // Also reached when the range is shortened during a hit. playing stays set, but the output is
    // silent.
    if (pos >= R)
    {
        playedFraction.store (-1.0f, std::memory_order_relaxed);
        return;
    }

    const int64_t rem = R - pos;
    const int n = (int) juce::jmin ((int64_t) info.numSamples, rem);

    // Reversed, the range counts from the end of the file. With L 1000, s 200 and n 100, the first
    // block reads 700-799, and the reversal below plays 799 first.
    readPosition = (int32_t) (reverse ? L - n - pos - s : s + pos);
    readerSource->setNextReadPosition (readPosition);
    if (L > 0)
    {
        const auto f = (float) ((double) readPosition / (double) L);
        // Flipped as well, so the fraction grows during a hit in either direction.
        playedFraction.store (reverse ? 1.0f - f : f, std::memory_order_relaxed);
    }
    readerSource->getNextAudioBlock (juce::AudioSourceChannelInfo (info.buffer, info.startSample, n));

    auto& buffer = *info.buffer;
    if (reverse && ! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* d = buffer.getWritePointer (c, info.startSample);
            std::reverse (d, d + n);
        }

    // Fades are fractions of the range, not of the file: a fade-in of 0.1 over a range of 500
    // samples lasts 50.
    const int64_t fi = (int64_t) std::floor ((double) R * fadeIn);
    const int64_t fo = (int64_t) std::floor ((double) R * fadeOut);

    if (pos == 0)
    {
        // A hit with a fade-in starts from silence; otherwise from the gain the
        // renderer left (1 at a hit start).
        const double g0 = fi > 0 ? 0.0 : (double) gain.getCurrentValue();
        ramp = { Ramp::none, 0, 0, g0, g0, g0 };
    }

    applyGains (buffer, info.startSample, n, pos, R, fi, fo);

    playPosition = (int32_t) (pos + n);
    // Has to follow applyGains, which may have replaced the ramp. Later blocks go on from the ramp
    // itself; this value is read back only at position zero.
    gain.setCurrentAndTargetValue ((float) rampGainAt (pos + n));
}
