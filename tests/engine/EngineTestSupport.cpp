/*
 * Drives a whole processor the way a plug-in host would and collects what comes out, with helpers
 * that make input for it and measure its output. A host instance is built, prepared once with a
 * rate and largest block size, then rendered as often as needed. Play head and processor state
 * carry over from one render to the next. Sample loading and soundset installation finish later
 * than the call that starts them, so their helpers wait on a condition with a timeout and report
 * failure as false.
 */
#include "EngineTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"
#include "model/BWTrack.h"
#include "support/ImportNotices.h"

#include <cmath>

namespace tamborix::test
{
PresetLibraryRemover::~PresetLibraryRemover() { appDataFolder.getChildFile ("Presets").deleteRecursively(); }

Host::Host (juce::AudioProcessor::WrapperType type)
{
    // The AudioProcessor constructor picks up this type, so it must be set before construction.
    // Resetting it afterwards keeps it from applying to processors created later.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    processor = std::make_unique<BWProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setPlayHead (&playHead);
}

Host::~Host()
{
    if (processor != nullptr)
        processor->releaseResources();
}

void Host::prepare (double rate, int block)
{
    sampleRate = rate;
    maxBlock = block;
    // The play head derives its beat position from this rate: 48000 samples at 48 kHz and 120 BPM
    // are 2 quarter notes.
    playHead.sampleRate = rate;
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
}

Rendered Host::render (int total, const std::vector<int>& blockSizes, const std::vector<MidiEvent>& midiIn)
{
    const int channels = processor->getTotalNumOutputChannels();
    Rendered out;
    out.audio.setSize (channels, total);
    out.audio.clear();
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer midi;
    size_t sizeIndex = 0;
    for (int done = 0; done < total;)
    {
        // Needs a non-empty list of positive sizes. With a total of 1000 and sizes { 512 } the
        // blocks are 512 and 488.
        const int n = std::min ({ blockSizes[sizeIndex++ % blockSizes.size()], total - done, maxBlock });
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, n); // hosts hand over garbage
        midi.clear();
        // The window is half open, so an event at exactly done + n belongs to the next block and
        // none is sent twice.
        for (const auto& e : midiIn)
            if (e.position >= done && e.position < done + n)
                midi.addEvent (e.bytes.data(), (int) e.bytes.size(), (int) (e.position - done));
        {
            const juce::ScopedLock sl (processor->getCallbackLock());
            processor->processBlock (buffer, midi);
        }
        for (int c = 0; c < channels; ++c)
            out.audio.copyFrom (c, done, buffer, c, 0, n);
        for (const auto m : midi)
            out.midi.push_back ({ done + m.samplePosition, std::vector<uint8_t> (m.data, m.data + m.numBytes) });
        // The position is not rewound between calls, so a second render continues the song, while
        // the returned MIDI positions start again from 0.
        if (playHead.playing)
            playHead.position += n;
        done += n;
    }
    return out;
}

juce::MemoryBlock Host::state()
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return block;
}

juce::File writeToneSample (const juce::File& folder, const juce::String& name, int length, float level, int seed)
{
    std::vector<float> left ((size_t) length), right ((size_t) length);
    const float freq = 0.02f + 0.01f * (float) seed;
    for (int i = 0; i < length; ++i)
    {
        // Over the file the envelope falls from level to about 5% of it, since exp (-3) is roughly
        // 0.05.
        const float env = level * std::exp (-3.0f * (float) i / (float) length);
        left[(size_t) i] = env * std::sin ((float) i * freq);
        right[(size_t) i] = env * std::sin ((float) i * freq * 1.5f);
    }
    auto file = folder.getChildFile (name + ".wav");
    writeWav (file, { left, right }, 48000.0);
    return file;
}

bool waitForSample (BWProcessor& processor, int track, int timeoutMs)
{
    auto& t = *processor.manager.getTrack (track);
    return pumpUntil (
        [&] {
            const juce::ScopedLock sl (t.sample.sampleLock);
            return t.sample.loaded;
        },
        timeoutMs);
}

bool loadSample (BWProcessor& processor, int track, const juce::File& file)
{
    processor.manager.getTrack (track)->sample.setFile (zib::File (file), false, false);
    return waitForSample (processor, track);
}

bool installFactorySoundset (BWPresetManager& presets, const juce::File& pack)
{
    // Must exist before the import starts, so that the finishing notice is caught.
    const ScopedImportNotices notices (presets);
    if (! packConstants::setFactorySoundsetUrl (juce::URL (pack).toString (false)))
        return false;
    presets.importFactory();
    const bool ended = pumpUntil ([&] { return ! notices.finished.empty(); }, 600000);
    packConstants::setFactorySoundsetUrl ({});
    // Exactly one notice, and a successful one, counts as installed; a timeout or a second notice
    // gives false.
    return ended && notices.finished == std::vector<bool> { true };
}

void activateSteps (BWProcessor& processor, int track, std::initializer_list<int> steps)
{
    for (int s : steps)
        processor.manager.getTrack (track)->setStepActive ((uint8_t) s, true);
}

std::vector<MidiEvent> noteOnsOf (const std::vector<MidiEvent>& events)
{
    std::vector<MidiEvent> r;
    // Masking the low nibble accepts every channel. A note-on with velocity 0 means note-off in
    // MIDI and is left out.
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes.size() == 3 && e.bytes[2] > 0)
            r.push_back (e);
    return r;
}

float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getMagnitude (channel, start, length);
}

float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB,
                     int start, int length)
{
    float d = 0.0f;
    for (int i = start; i < start + length; ++i)
        d = std::max (d, std::abs (a.getSample (channelA, i) - b.getSample (channelB, i)));
    return d;
}

std::array<float, 84> randomParameterValues (juce::Random& random, bool final)
{
    std::array<float, 84> v {};
    for (int i = 0; i < 84; ++i)
        v[(size_t) i] = (i >= 41 && i < 83) ? (random.nextBool() ? 1.0f : 0.0f) : random.nextFloat();
    // Entry 41 + t wins over entry 49 + t: with t = 2, a 1 in v[43] forces v[51] to 0.
    if (final)
        for (int t = 0; t < 8; ++t)
            if (v[(size_t) (41 + t)] != 0.0f)
                v[(size_t) (49 + t)] = 0.0f;
    return v;
}
}
