// The AAX wrapper's part, played by a library of our own (see BWAaxEntry.h).

#include <JuceHeader.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include "BWAaxEntry.h"

#include <cstring>
#include <memory>
#include <vector>

namespace juce
{
// The toolkit's Linux message queue, run by the thread below.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Without a host run loop the toolkit's messages (listener deliveries, timers) run
// on a thread of their own, as JUCE's plug-in wrappers do on Linux.
class MessageThread : public juce::Thread
{
public:
    // Waits until run() has claimed the message-thread role, for at most ten seconds, so the code
    // that creates a processor next normally finds messages already being dispatched.
    MessageThread() : juce::Thread ("Tamborix AAX message thread")
    {
        startThread();
        started.wait (10000);
    }

    // Sets the exit flag first, then waits without a time limit (-1), so the thread is not killed
    // in the middle of delivering a message.
    ~MessageThread() override
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

    void run() override
    {
        // The thread that initialised the toolkit counts as its message thread at first. This call
        // moves the role here and must come before the signal that releases the constructor.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        // The dispatch call returns at once when the queue is empty, so the exit flag is checked
        // between messages. The 1 ms sleep keeps an idle loop from spinning, while a backlog is
        // worked off without pauses.
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

private:
    juce::WaitableEvent started;
};

// The destination must hold bwaax_nameLength (64) bytes. The limit counts UTF-8 bytes, not
// characters, and leaves room for the terminator: a 70-byte text keeps its first 63 bytes.
void copyName (char* destination, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto n = std::min<size_t> (utf8.size(), (size_t) bwaax_nameLength - 1);
    std::memcpy (destination, utf8.data(), n);
    destination[n] = 0;
}

// Unpacks a four-character code with the highest byte first, so 0x41424344 becomes "ABCD": i = 0
// shifts by 24 and yields 0x41. The destination needs five bytes, the last for the terminator.
void copyCode (char* destination, int code)
{
    for (int i = 0; i < 4; ++i)
        destination[i] = (char) ((code >> (8 * (3 - i))) & 0xff);
    destination[4] = 0;
}

// What every wrapper keeps alive while any of its objects exists: the toolkit, and
// on Linux the thread that runs its messages when the host does not.
struct Runtime
{
    // Declared before the thread so that it is built first and destroyed last; the thread needs
    // the toolkit for as long as it runs.
    juce::ScopedJuceInitialiser_GUI initialiser;
    // Shared by all Runtime objects alive at once: the first one starts the thread and the last
    // one to go stops it.
    juce::SharedResourcePointer<MessageThread> messageThread;
};

// The creation hook makes the type known while the processor is being constructed, so its
// constructor can already read wrapperType as AAX. May throw or return null; both callers handle
// either.
std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    return juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);
}

// Destroys the processor under the message lock, so no message callback can run on it meanwhile.
// Taking the lock from another thread relies on the message thread to answer, so a Runtime must
// still be alive here.
void deleteProcessor (std::unique_ptr<juce::AudioProcessor>& processor)
{
    const juce::MessageManagerLock lock;
    processor.reset();
}

// The host transport as the wrapper hands it to the processor.
struct HostPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeInSamples (samplePosition);
        // Seconds times beats per second, assuming one tempo since sample 0. At 44100 Hz and 120
        // bpm, sample 88200 is 2 s, which gives 4.0 quarter notes. A zero rate or tempo yields 0
        // rather than a division by zero.
        info.setPpqPosition (bpm > 0.0 && sampleRate > 0.0 ? (double) samplePosition / sampleRate * bpm / 60.0 : 0.0);
        return info;
    }

    bool playing = false;
    double bpm = 120.0;
    int64_t samplePosition = 0;
    double sampleRate = 44100.0;
};

// Every count other than 1 becomes stereo, so callers must check the range themselves.
juce::AudioChannelSet channelSetFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

struct BWAaxInstance
{
    // First member, hence destroyed last: the toolkit outlives the processor and the buffers
    // below.
    Runtime runtime;
    std::unique_ptr<juce::AudioProcessor> processor;
    HostPlayHead playHead;
    juce::MidiBuffer midi;
    juce::MemoryBlock chunk;
};

extern "C"
{
    BWAAX_API int32_t bwaax_describe (BWAaxDescription* description)
    {
        if (description == nullptr)
            return 0;
        // Declared before the processor so that it is still running when the processor is deleted.
        Runtime runtime;
        std::unique_ptr<juce::AudioProcessor> processor;
        // Exceptions must not cross the C interface. On this path and the null check below, the
        // caller's description is left untouched.
        try
        {
            processor = createProcessor();
        }
        catch (...)
        {
            return 0;
        }
        if (processor == nullptr)
            return 0;

        *description = {};
        copyName (description->name, processor->getName());
        copyName (description->packageDescription, JucePlugin_Desc);
        copyName (description->packageName, JucePlugin_Name);
        copyName (description->manufacturerName, JucePlugin_Manufacturer);
        copyCode (description->manufacturerCode, JucePlugin_ManufacturerCode);
        copyCode (description->productCode, JucePlugin_PluginCode);
        description->category = (uint32_t) JucePlugin_AAXCategory;
        if (processor->acceptsMidi())
        {
            copyName (description->midiInputNodeName, JucePlugin_Name);
            description->midiInputChannelMask = 0xffff;
        }
        if (processor->producesMidi())
        {
            copyName (description->midiOutputNodeName, JucePlugin_Name " Out");
            description->midiOutputChannelMask = 0xffff;
        }
        description->packageVersion = (uint32_t) JucePlugin_VersionCode;
        copyName (description->parameterChunkName, "Complete Controls State");

        // One component per main layout pair the processor accepts, tried over the
        // host's stem formats; the processor has no inputs.
        const juce::AudioChannelSet candidates[] = {
            juce::AudioChannelSet::mono(),          juce::AudioChannelSet::stereo(),
            juce::AudioChannelSet::createLCR(),     juce::AudioChannelSet::createLCRS(),
            juce::AudioChannelSet::quadraphonic(),  juce::AudioChannelSet::create5point0(),
            juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create6point0(),
            juce::AudioChannelSet::create6point1(), juce::AudioChannelSet::create7point0(),
            juce::AudioChannelSet::create7point1(), juce::AudioChannelSet::create7point1point2(),
        };
        // Each pass starts from a fresh copy of the current layout and changes only the main
        // output. A processor without inputs that accepts mono and stereo gives {0, 1} and {0, 2}.
        // Only channel counts are kept, so LCRS and quadraphonic, both four channels, can produce
        // equal entries.
        for (const auto& set : candidates)
        {
            auto layout = processor->getBusesLayout();
            if (layout.outputBuses.isEmpty())
                break;
            layout.outputBuses.getReference (0) = set;
            if (processor->checkBusesLayoutSupported (layout) && description->numComponents < bwaax_maxComponents)
                description->components[description->numComponents++] = { processor->getBusCount (true) > 0 ? set.size()
                                                                                                            : 0,
                                                                          set.size() };
        }

        // Bus 0 is the main output, so auxiliary outputs start at 1. Buses beyond
        // bwaax_maxAuxOutputs are left out.
        for (int bus = 1; bus < processor->getBusCount (false) && description->numAuxOutputs < bwaax_maxAuxOutputs;
             ++bus)
        {
            auto* b = processor->getBus (false, bus);
            copyName (description->auxOutputNames[description->numAuxOutputs], b->getName());
            description->auxOutputChannels[description->numAuxOutputs] = b->getDefaultLayout().size();
            ++description->numAuxOutputs;
        }

        // Called explicitly because the unique_ptr alone would delete the processor without the
        // message lock.
        deleteProcessor (processor);
        return 1;
    }

    BWAAX_API BWAaxInstance* bwaax_create (void)
    {
        auto instance = std::make_unique<BWAaxInstance>();
        try
        {
            instance->processor = createProcessor();
        }
        catch (...)
        {
            return nullptr;
        }
        if (instance->processor == nullptr)
            return nullptr;
        // The processor keeps this raw pointer. It stays valid because the instance lives on the
        // heap and bwaax_destroy deletes the processor before the play head.
        instance->processor->setPlayHead (&instance->playHead);
        // Ownership passes to the caller until bwaax_destroy.
        return instance.release();
    }

    BWAAX_API void bwaax_destroy (BWAaxInstance* instance)
    {
        if (instance == nullptr)
            return;
        instance->processor->releaseResources();
        deleteProcessor (instance->processor);
        delete instance;
    }

    BWAAX_API int32_t bwaax_wrapper_type (BWAaxInstance* instance)
    {
        return instance != nullptr ? (int32_t) instance->processor->wrapperType : -1;
    }

    BWAAX_API int32_t bwaax_prepare (BWAaxInstance* instance, double sampleRate, int32_t maxBlockSize,
                                     int32_t mainOutputChannels)
    {
        if (instance == nullptr)
            return 0;
        auto& processor = *instance->processor;
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = channelSetFor (mainOutputChannels);
        // The range test is needed because channelSetFor has already turned a request for 6 into
        // stereo. It comes first, so a bad count never reaches setBusesLayout.
        if (mainOutputChannels < 1 || mainOutputChannels > 2 || ! processor.setBusesLayout (layout))
            return 0;
        instance->playHead.sampleRate = sampleRate;
        // Stores rate and block size in the processor first, so its getters are already right
        // inside prepareToPlay.
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
        processor.prepareToPlay (sampleRate, maxBlockSize);
        // Reserves space up front so that adding events during a block seldom has to allocate.
        instance->midi.ensureSize (4096);
        return 1;
    }

    BWAAX_API void bwaax_set_transport (BWAaxInstance* instance, int32_t playing, double bpm, int64_t samplePosition)
    {
        if (instance == nullptr)
            return;
        instance->playHead.playing = playing != 0;
        instance->playHead.bpm = bpm;
        instance->playHead.samplePosition = samplePosition;
    }

    BWAAX_API int32_t bwaax_process (BWAaxInstance* instance, float* const* outputs, int32_t numChannels,
                                     int32_t numSamples, const BWAaxMidiEvent* midiIn, int32_t numMidiIn,
                                     BWAaxMidiEvent* midiOut, int32_t midiOutCapacity)
    {
        if (instance == nullptr || outputs == nullptr || numChannels <= 0 || numSamples < 0)
            return 0;
        auto& processor = *instance->processor;
        auto& midi = instance->midi;
        midi.clear();
        for (int i = 0; i < numMidiIn; ++i)
            if (midiIn[i].size > 0 && midiIn[i].size <= 3)
                midi.addEvent (midiIn[i].bytes, midiIn[i].size, midiIn[i].samplePosition);

        // Wraps the caller's channel pointers without copying, so the processor renders straight
        // into the host's memory.
        juce::AudioBuffer<float> buffer (outputs, numChannels, numSamples);
        {
            // Suspending takes the same lock, so the suspended state cannot change between the
            // test and the end of the block.
            const juce::ScopedLock sl (processor.getCallbackLock());
            if (processor.isSuspended())
                buffer.clear();
            else
                processor.processBlock (buffer, midi);
        }
        // Moves on only after the block, so the processor saw the position of its first sample.
        // While playing, 512-sample blocks from 0 report 0, 512, 1024 without further
        // bwaax_set_transport calls.
        if (instance->playHead.playing)
            instance->playHead.samplePosition += numSamples;

        int32_t written = 0;
        // The same buffer carried the input, so this returns whatever the processor left in it.
        // Events longer than three bytes do not fit BWAaxMidiEvent and are skipped; those beyond
        // the capacity are dropped, as the next block clears the buffer.
        for (const auto meta : midi)
        {
            if (written >= midiOutCapacity || meta.numBytes > 3)
                continue;
            auto& e = midiOut[written++];
            e.samplePosition = meta.samplePosition;
            e.size = (uint8_t) meta.numBytes;
            std::memcpy (e.bytes, meta.data, (size_t) meta.numBytes);
        }
        return written;
    }

    // Takes a new snapshot of the state and keeps it in the instance, so the size matches what
    // bwaax_get_chunk copies afterwards.
    BWAAX_API int64_t bwaax_get_chunk_size (BWAaxInstance* instance)
    {
        if (instance == nullptr)
            return 0;
        instance->chunk.reset();
        instance->processor->getStateInformation (instance->chunk);
        return (int64_t) instance->chunk.getSize();
    }

    // Copies the snapshot of the last bwaax_get_chunk_size call and does not ask the processor
    // again; call that first. With a 1000-byte chunk and a capacity of 600, the first 600 bytes
    // are copied and 600 is returned.
    BWAAX_API int64_t bwaax_get_chunk (BWAaxInstance* instance, void* destination, int64_t capacity)
    {
        if (instance == nullptr || destination == nullptr)
            return 0;
        const auto n = std::min<int64_t> (capacity, (int64_t) instance->chunk.getSize());
        std::memcpy (destination, instance->chunk.getData(), (size_t) n);
        return n;
    }

    BWAAX_API void bwaax_set_chunk (BWAaxInstance* instance, const void* data, int64_t size)
    {
        // The upper bound keeps the cast to int below from overflowing.
        if (instance == nullptr || data == nullptr || size <= 0 || size > std::numeric_limits<int>::max())
            return;
        instance->processor->setStateInformation (data, (int) size);
    }

} // extern "C"
