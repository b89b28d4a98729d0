/*
 * Mixes a looped noise recording into a block, with one synthesiser voice whose envelope opens and
 * closes at sample offsets set beforehand. The constructor decodes the first loop, and a later
 * parameter change can exchange it for another. For each block, processBlock cuts the buffer at
 * the note positions, starts or stops the note between the pieces, and has the voice add its
 * output to what the buffer already holds. Tune, volume and envelope times cross to the voice
 * through atomics. Removed sounds wait in a list until the voice has let go of them.
 */
#include "sound/effects/BWNoiseSampler.h"

#include "foundation/BWEffectIds.h"

#include <BWNoiseLoops.h>

namespace ids = effectParameterIds;

namespace
{
// Both appliesTo methods of the sound and the voice's startNote ignore channel and note number, so
// this pair sets no pitch. Starting and stopping must use the same pair, because the synthesiser
// finds the voice to stop by it.
constexpr int midiChannel = 1;
constexpr int midiNote = 60;
}

//==============================================================================
BWNoiseSound::BWNoiseSound (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return;

    juce::FlacAudioFormat flac;
    // The memory stream reads the data in place without copying it, so the data must outlive the
    // reader. The final true has the stream deleted if no reader can be made; otherwise the reader
    // owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    // The upper limit keeps length + 4 below from overflowing an int.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() - 4)
        return;

    length = (int) reader->lengthInSamples;
    sourceSampleRate = reader->sampleRate > 0 ? reader->sampleRate : 48000.0;
    const auto channels = (int) juce::jmin (2u, reader->numChannels);

    // The read runs four samples past the end of the recording, where the reader supplies silence.
    // The voice wraps at length, so this padding is never heard.
    auto audio = std::make_unique<juce::AudioBuffer<float>> (channels, length + 4);
    audio->clear();
    if (! reader->read (audio.get(), 0, length + 4, 0, true, channels > 1))
        return;

    // Handed over last: hasLoop() looks only at this pointer, so each early return above leaves a
    // sound that counts as empty, even if length is already set.
    loopAudio = std::move (audio);
}

//==============================================================================
BWNoiseVoice::BWNoiseVoice() { envelope.setSampleRate (envelopeRate); }

bool BWNoiseVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<BWNoiseSound*> (sound) != nullptr;
}

void BWNoiseVoice::setEnvelope (float a, float d, float s, float r) noexcept
{
    attack.store (a, std::memory_order_relaxed);
    decay.store (d, std::memory_order_relaxed);
    sustain.store (s, std::memory_order_relaxed);
    release.store (r, std::memory_order_relaxed);
    // The release increment comes after the four relaxed stores, so a voice that sees the new
    // version also sees at least these values.
    envelopeVersion.fetch_add (1, std::memory_order_release);
}

void BWNoiseVoice::pickUpEnvelope() noexcept
{
    // The version is read before the values. If setEnvelope runs in between, the voice may take a
    // mixture for one block, but the version has then moved on and the next block picks up the
    // full set.
    const auto version = envelopeVersion.load (std::memory_order_acquire);
    if (version == appliedVersion)
        return;
    appliedVersion = version;
    envelope.setParameters ({ attack.load (std::memory_order_relaxed), decay.load (std::memory_order_relaxed),
                              sustain.load (std::memory_order_relaxed), release.load (std::memory_order_relaxed) });
}

void BWNoiseVoice::startNote (int, float, juce::SynthesiserSound* sound, int)
{
    if (dynamic_cast<BWNoiseSound*> (sound) == nullptr)
        return;

    // The envelope counts in output samples, so its times hold at every output rate.
    const auto rate = getSampleRate() > 0 ? getSampleRate() : 44100.0;
    if (rate != envelopeRate)
    {
        envelopeRate = rate;
        envelope.setSampleRate (rate);
        appliedVersion = 0; // rates depend on the sample rate: apply the times again
    }
    pickUpEnvelope();
    envelope.noteOn();
    // The read position carries on: each note continues the loop where the last one left it.
}

void BWNoiseVoice::stopNote (float, bool)
{
    // The voice stays attached to its sound so that the synthesiser keeps rendering
    // the release and reuses the voice for the next note.
    envelope.noteOff();
}

// Reads the loop at the sample below the read position, without interpolation, and adds the result
// to the output. The position moves on even while the envelope is closed, since the voice stays
// attached to its sound after a note ends.
void BWNoiseVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    auto* sound = dynamic_cast<BWNoiseSound*> (getCurrentlyPlayingSound().get());
    if (sound == nullptr || ! sound->hasLoop())
        return;

    pickUpEnvelope();

    const auto* loop = sound->getLoopAudio();
    const auto length = sound->getLength();
    const auto* left = loop->getReadPointer (0);
    const auto* right = loop->getNumChannels() > 1 ? loop->getReadPointer (1) : nullptr;
    const auto playbackRate = getSampleRate() > 0 ? getSampleRate() : 44100.0;
    // Loop samples per output sample. A 48000 Hz loop played at 44100 Hz with tune 0 gives about
    // 1.088; at equal rates a tune of 12 gives 2, an octave up. It is worked out once per call, so
    // a new tune takes effect at the next rendered piece.
    const auto increment = std::pow (2.0, sound->getTune() / 12.0) * sound->getSourceSampleRate() / playbackRate;
    const auto volume = sound->getVolume() * 0.5f;
    const auto outputChannels = output.getNumChannels();

    for (int k = startSample; k < startSample + numSamples; ++k)
    {
        // The position may come from a longer loop that was playing before, so the remainder
        // brings the first index into range.
        const auto i = (int) readPosition % length;
        const auto l = left[i];
        const auto r = right != nullptr ? right[i] : 0.0f;
        const auto g = volume * envelope.getNextSample();

        if (outputChannels >= 2)
        {
            output.addSample (0, k, l * g);
            output.addSample (1, k, r * g);
        }
        else if (outputChannels == 1)
        {
            output.addSample (0, k, (l * g + r * g) * 0.5f);
        }

        // fmod rather than one subtraction, so that the position stays below length even if one
        // step is longer than the loop.
        readPosition = std::fmod (readPosition + increment, (double) length);
    }
}

//==============================================================================
const std::array<BWNoiseSampler::Loop, BWNoiseSampler::numLoops>& BWNoiseSampler::loopTable()
{
    using namespace BWNoiseLoops;
    // Built once, on first use. The index is the number in the name less one: index 0 is NOISE01
    // and index 14 is NOISE15.
    static const std::array<Loop, numLoops> table { {
        { NOISE01_flac, (size_t) NOISE01_flacSize },
        { NOISE02_flac, (size_t) NOISE02_flacSize },
        { NOISE03_flac, (size_t) NOISE03_flacSize },
        { NOISE04_flac, (size_t) NOISE04_flacSize },
        { NOISE05_flac, (size_t) NOISE05_flacSize },
        { NOISE06_flac, (size_t) NOISE06_flacSize },
        { NOISE07_flac, (size_t) NOISE07_flacSize },
        { NOISE08_flac, (size_t) NOISE08_flacSize },
        { NOISE09_flac, (size_t) NOISE09_flacSize },
        { NOISE10_flac, (size_t) NOISE10_flacSize },
        { NOISE11_flac, (size_t) NOISE11_flacSize },
        { NOISE12_flac, (size_t) NOISE12_flacSize },
        { NOISE13_flac, (size_t) NOISE13_flacSize },
        { NOISE14_flac, (size_t) NOISE14_flacSize },
        { NOISE15_flac, (size_t) NOISE15_flacSize },
    } };
    return table;
}

BWNoiseSampler::BWNoiseSampler() : synth (std::make_unique<BWNoiseSynth>())
{
    // The voice never clears its note, so after the first start it no longer counts as free.
    // Without stealing, the next note start would find no voice.
    synth->setNoteStealingEnabled (true);
    // The synthesiser owns the voice; this pointer is valid only as long as synth lives.
    voice = static_cast<BWNoiseVoice*> (synth->addVoice (new BWNoiseVoice()));
    noMidi.ensureSize (16);

    // Matches the initial currentNoise of 0, so a slot that asks for loop 0 causes no second
    // decoding.
    const auto& loop = loopTable()[0];
    synth->addSound (new BWNoiseSound (loop.data, loop.size));
}

BWNoiseSampler::~BWNoiseSampler()
{
    synth.reset();
    retired.clear();
}

BWEffectType BWNoiseSampler::getEffectType() const { return (BWEffectType) effectType; }

void BWNoiseSampler::releaseRetiredSounds()
{
    // A count of 1 means that only this list still holds the sound. The raw pointer matters, as a
    // counted one would raise the count to 2, and walking backwards keeps the remaining indices
    // right after a removal.
    for (int i = retired.size(); --i >= 0;)
        if (retired.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            retired.remove (i);
}

// A voice that is already playing keeps its reference to the old loop, so the new one is heard
// from the next note start.
void BWNoiseSampler::loadNoise (int index)
{
    if (index < 0 || index >= numLoops)
        return;

    // Decode first, with no lock held: the audio thread never waits for it.
    const auto& loop = loopTable()[(size_t) index];
    BWNoiseSound::Ptr sound (new BWNoiseSound (loop.data, loop.size));
    sound->setTune (tune);
    sound->setVolume (volume);

    releaseRetiredSounds();
    // Room is made before the locks are taken, so that adding to the list below needs no
    // allocation while they are held.
    retired.ensureStorageAllocated (retired.size() + synth->getNumSounds());

    {
        const juce::ScopedLock sl (effectLock);
        const juce::ScopedLock synthLock (synth->getLock());
        while (synth->getNumSounds() > 0)
        {
            retired.add (synth->getSound (0));
            synth->removeSound (0);
        }
        synth->addSound (sound.get());
    }

    releaseRetiredSounds();
}

void BWNoiseSampler::setParameter (const juce::XmlElement& slot)
{
    if (! isOwnElement (slot))
        return;

    // A new loop is decoded before the effect lock is taken.
    const auto noise = bwfx::toInt (readUnclampedParameter (slot, ids::noise::noise));
    if (noise != currentNoise)
    {
        loadNoise (noise);
        currentNoise = noise;
    }

    const juce::ScopedLock sl (effectLock);

    tune = readIntParameter (slot, ids::noise::tune);
    volume = readParameter (slot, ids::noise::volume);
    // The envelope values are fractions of each time's span, not the seconds the
    // page shows, so the page's range says nothing about them; only below 0 they
    // have no meaning.
    const auto fraction = [&] (const juce::String& id) { return juce::jmax (0.0f, readUnclampedParameter (slot, id)); };
    // The offsets keep every time above zero: an attack fraction of 0 gives 0.001 s and 0.5 gives
    // 2.5005 s, while a release fraction of 0.5 gives 5.005 s.
    attack = attackSeconds (fraction (ids::noise::attack));
    decay = decaySeconds (fraction (ids::noise::decay));
    sustain = readParameter (slot, ids::noise::sustain);
    release = releaseSeconds (fraction (ids::noise::release));

    for (int i = 0; i < synth->getNumSounds(); ++i)
        if (auto* s = dynamic_cast<BWNoiseSound*> (synth->getSound (i).get()))
            s->setTune (tune);
    for (int i = 0; i < synth->getNumSounds(); ++i)
        if (auto* s = dynamic_cast<BWNoiseSound*> (synth->getSound (i).get()))
            s->setVolume (volume);

    voice->setEnvelope (attack, decay, sustain, release);
    releaseRetiredSounds();
}

void BWNoiseSampler::prepareToPlay (double sampleRate, int)
{
    synth->setCurrentPlaybackSampleRate (sampleRate);
    // The voice ignores the tail-off flag, so a note still open goes into its release instead of
    // being cut.
    synth->allNotesOff (midiChannel, false);
    noteOnPosition = noteOffPosition = -1;
    noteSounding = false;
}

void BWNoiseSampler::render (juce::AudioBuffer<float>& buffer, int from, int to)
{
    if (to > from)
        synth->renderNextBlock (buffer, noMidi, from, to - from);
}

void BWNoiseSampler::startNote()
{
    // Closing the open note first keeps starts and stops paired when two starts arrive without an
    // end between them.
    if (noteSounding)
        synth->noteOff (midiChannel, midiNote, 0.0f, true);
    synth->noteOn (midiChannel, midiNote, 1.0f);
    noteSounding = true;
}

void BWNoiseSampler::stopNote()
{
    if (noteSounding)
    {
        synth->noteOff (midiChannel, midiNote, 0.0f, true);
        noteSounding = false;
    }
}

// Splits the block at the note positions so that the envelope turns on the exact sample. With 512
// samples, an end at 100 and a start at 300, the old note plays up to 100, its release runs to 300
// and the new note fills the rest.
void BWNoiseSampler::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    auto on = noteOnPosition, off = noteOffPosition;
    // Positions hold for one block only; left in place, they would trigger again in the next one.
    noteOnPosition = noteOffPosition = -1;
    if (on >= 0)
        on = juce::jmin (on, n);
    if (off >= 0)
        off = juce::jmin (off, n);

    if (off < 0 && on < 0)
    {
        render (buffer, 0, n);
    }
    else if (off < 0)
    {
        render (buffer, 0, on);
        startNote();
        render (buffer, on, n);
    }
    else if (on < 0)
    {
        render (buffer, 0, off);
        stopNote();
        render (buffer, off, n);
    }
    else if (on < off)
    {
        render (buffer, 0, on);
        startNote();
        render (buffer, on, off);
        stopNote();
        render (buffer, off, n);
    }
    else
    {
        render (buffer, 0, off);
        stopNote();
        render (buffer, off, on);
        startNote();
        render (buffer, on, n);
    }
}
