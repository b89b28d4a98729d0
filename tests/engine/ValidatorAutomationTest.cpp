// A plug-in validator's automation test, as it runs on an instance that earlier tests
// have already used: for every sample rate and block size the instance is prepared,
// then blocks are processed in sub-blocks of 32 samples with random values written to
// random parameters before each (the randomise triggers and everything that starts a
// load, a reset or an undo step among them) and notes in the buffer, while the editor
// opens and closes on the message thread, another host thread writes parameters too,
// and states are saved and restored between the runs. Run under the address sanitizer
// it names whoever writes memory that is not theirs.

#include "EngineTestSupport.h"
#include "HostedVst3.h"

#include "library/BWPresetManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace tamborix::test;

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int blockSizes[] = { 64, 128, 256, 512, 1024 };
constexpr int subBlock = 32;

// The seed of a run: TAMBORIX_VALIDATOR_SEED picks the first (to hunt with many seeds
// through --gtest_repeat), and every repeat in one program takes the next.
int nextSeed()
{
    static int run = 0;
    const auto* base = std::getenv ("TAMBORIX_VALIDATOR_SEED");
    return (base != nullptr ? std::atoi (base) : 4711) + run++;
}

// Seconds of audio for each sample rate and block size.
double secondsPerRun()
{
    const auto* s = std::getenv ("TAMBORIX_VALIDATOR_SECONDS");
    return s != nullptr ? std::max (0.05, std::atof (s)) : 0.4;
}

// What one host's calls look like from inside the processor: JUCE's own hosting of
// the built bundle, or the processor driven directly.
struct Target
{
    virtual ~Target() = default;
    virtual juce::AudioProcessor& processor() = 0;
    // The parameters in our index order.
    virtual std::vector<juce::AudioProcessorParameter*> parameters() = 0;
    // On the validator's thread.
    virtual void prepare (double rate, int block) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual juce::MemoryBlock saveState() = 0;
    virtual void restoreState (const juce::MemoryBlock& state) = 0;
    // Message thread.
    virtual juce::AudioProcessorEditor* openEditor() = 0;
};

// The validator's thread: runs every sample rate and block size, then says so.
class Validator
{
public:
    Validator (Target& t, int s) : target (t), seed (s), params (t.parameters())
    {
        thread = std::thread ([this] { run(); });
    }

    ~Validator() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> finished { false }, finite { true };
    std::atomic<int> subBlocks { 0 }, runsDone { 0 };

private:
    void run()
    {
        juce::Random r (seed);
        const int channels = target.processor().getTotalNumOutputChannels();
        const double seconds = secondsPerRun();
        juce::MemoryBlock saved = target.saveState();

        for (auto rate : sampleRates)
            for (auto block : blockSizes)
            {
                target.prepare (rate, block);
                juce::AudioBuffer<float> buffer (channels, block);
                juce::MidiBuffer midi;
                const int blocks = std::max (1, (int) (seconds * rate / block));
                for (int b = 0; b < blocks; ++b)
                {
                    const int channel = r.nextInt ({ 1, 17 });
                    const int note = r.nextInt (128);
                    for (int done = 0; done < block; done += subBlock)
                    {
                        // Automation before every sub-block, on this thread.
                        for (int i = 0; i < 10; ++i)
                            params[(size_t) r.nextInt ((int) params.size())]->setValue (r.nextFloat());

                        const int n = std::min (subBlock, block - done);
                        midi.clear();
                        if (done == 0)
                            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), std::min (10, n - 1));
                        if (block - done <= subBlock)
                            midi.addEvent (juce::MidiMessage::noteOff (channel, note), std::min (10, n - 1));
                        if (r.nextInt (8) == 0)
                            midi.addEvent (juce::MidiMessage::noteOn (r.nextInt ({ 1, 17 }), r.nextInt (128),
                                                                      (juce::uint8) r.nextInt ({ 1, 128 })),
                                           r.nextInt (n));

                        juce::AudioBuffer<float> sub (buffer.getArrayOfWritePointers(), channels, done, n);
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < n; ++i)
                                sub.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);
                        target.process (sub, midi);
                        for (int c = 0; c < channels; ++c)
                            if (! std::isfinite (sub.getMagnitude (c, 0, n)))
                                finite = false;
                        ++subBlocks;
                    }
                }

                // Between runs the state goes out and comes back, as the validator's
                // state tests do on the same instance, now and then one saved earlier.
                const auto now = target.saveState();
                target.restoreState (r.nextBool() ? now : saved);
                if (r.nextInt (3) == 0)
                    saved = now;
                ++runsDone;
            }
        finished = true;
    }

    Target& target;
    const int seed;
    std::vector<juce::AudioProcessorParameter*> params;
    std::thread thread;
};

// Writes random values to random parameters from a host thread of its own. It keeps
// at most `roundsAhead` rounds of writes ahead of the message thread: a round posts a
// marker behind the notices it raised. In a plain build the message thread is far
// ahead anyway; under the thread sanitizer its drawing is so much slower that the
// queue would otherwise grow for as long as the thread writes, and the test would only
// measure how long the drain takes.
class HostAutomation
{
public:
    HostAutomation (std::vector<juce::AudioProcessorParameter*> p, int seed) : params (std::move (p))
    {
        thread = std::thread ([this, seed] {
            juce::Random r (seed);
            int posted = 0;
            while (! stop.load())
            {
                for (int i = 0; i < 4; ++i)
                    params[(size_t) r.nextInt ((int) params.size())]->setValue (r.nextFloat());
                juce::MessageManager::callAsync ([d = delivered] { ++*d; });
                ++posted;
                while (posted - delivered->load() > roundsAhead && ! stop.load())
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                std::this_thread::sleep_for (std::chrono::microseconds (200 + r.nextInt (800)));
            }
        });
    }

    ~HostAutomation()
    {
        stop = true;
        thread.join();
    }

private:
    static constexpr int roundsAhead = 16;
    std::vector<juce::AudioProcessorParameter*> params;
    std::atomic<bool> stop { false };
    // Shared with the markers, which may arrive after this object is gone.
    const std::shared_ptr<std::atomic<int>> delivered = std::make_shared<std::atomic<int>> (0);
    std::thread thread;
};

// The message thread while the validator runs: the editor is opened, shown for a
// while, closed and opened again, with the message loop running all the time.
void runEditorUntilFinished (Target& target, Validator& validator, int seed)
{
    juce::Random r (seed);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto deadline = juce::Time::getMillisecondCounter() + 30u * 60u * 1000u;
    while (! validator.finished.load() && juce::Time::getMillisecondCounter() < deadline)
    {
        if (editor == nullptr || r.nextInt (3) == 0)
        {
            editor.reset();
            editor.reset (target.openEditor());
            if (editor != nullptr)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }
        pumpFor (20 + r.nextInt (200));
        if (r.nextInt (4) == 0)
            editor.reset();
    }
    editor.reset();
    EXPECT_TRUE (validator.finished.load());
    validator.join();
    flushMessages();
}

// The processor itself, as a host that is not a VST3 host drives it.
struct ProcessorTarget : Target
{
    ProcessorTarget() { host.prepare (44100.0, 1024); }

    juce::AudioProcessor& processor() override { return *host; }
    std::vector<juce::AudioProcessorParameter*> parameters() override
    {
        std::vector<juce::AudioProcessorParameter*> p;
        for (auto* param : host->getParameters())
            p.push_back (param);
        return p;
    }
    void prepare (double rate, int block) override
    {
        host->releaseResources();
        host.playHead.sampleRate = rate;
        host->setRateAndBufferSizeDetails (rate, block);
        host->prepareToPlay (rate, block);
    }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        {
            const juce::ScopedLock sl (host->getCallbackLock());
            host->processBlock (buffer, midi);
        }
        host.playHead.position += buffer.getNumSamples();
    }
    juce::MemoryBlock saveState() override { return host.state(); }
    void restoreState (const juce::MemoryBlock& state) override
    {
        host->setStateInformation (state.getData(), (int) state.getSize());
    }
    juce::AudioProcessorEditor* openEditor() override { return host->createEditorIfNeeded(); }

    Host host;
};
// Runs a call on the message thread and waits for it, as a validator does for the
// calls a VST3 plug-in takes only there.
void onMessageThread (const std::function<void()>& call)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        call();
        return;
    }
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&] {
        call();
        done.signal();
    });
    done.wait();
}

// The built bundle through JUCE's VST3 hosting: the plug-in runs its own message
// thread until an editor opens, and then the host's.
struct BundleTarget : Target
{
    BundleTarget() { error = hosted.load (1024); }

    juce::AudioProcessor& processor() override { return *hosted.instance; }
    std::vector<juce::AudioProcessorParameter*> parameters() override { return hosted.ourParameters(); }
    void prepare (double rate, int block) override
    {
        // Now and then the host's transport stops: the wrapper then also takes the
        // host's writes on its edit controller's side.
        hosted.playHead.playing = ++runs % 3 != 0;
        hosted.playHead.sampleRate = rate;
        onMessageThread ([&] {
            hosted.instance->releaseResources();
            hosted.instance->prepareToPlay (rate, block);
        });
    }
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        hosted.instance->processBlock (buffer, midi);
        if (hosted.playHead.playing)
            hosted.playHead.position += buffer.getNumSamples();
    }
    juce::MemoryBlock saveState() override
    {
        juce::MemoryBlock state;
        onMessageThread ([&] { hosted.instance->getStateInformation (state); });
        return state;
    }
    void restoreState (const juce::MemoryBlock& state) override
    {
        onMessageThread ([&] { hosted.instance->setStateInformation (state.getData(), (int) state.getSize()); });
    }
    juce::AudioProcessorEditor* openEditor() override { return hosted.instance->createEditorIfNeeded(); }

    HostedVst3 hosted;
    juce::String error;
    int runs = 0;
};

void validate (Target& target, int seed)
{
    ASSERT_EQ (target.parameters().size(), 84u);
    Validator validator (target, seed);
    const HostAutomation automation (target.parameters(), seed + 1000);
    runEditorUntilFinished (target, validator, seed + 2000);
    EXPECT_TRUE (validator.finite.load());
    EXPECT_EQ (validator.runsDone.load(), 15);
}

// The factory soundset in the library, as on the validator's machine: randomisations
// load presets and samples.
struct ValidatorAutomation : ::testing::Test
{
    void SetUp() override
    {
        Host installer;
        ASSERT_TRUE (
            installFactorySoundset (*installer->manager.getPresetManager(), juce::File (TAMBORIX_FACTORY_PACK)));
    }

    const PresetLibraryRemover removeLibraryAfterwards;
    const int seed = nextSeed();
};
} // namespace

TEST_F (ValidatorAutomation, RandomAutomationInSubBlocksWithTheEditorOpeningAndStatesRestored)
{
    SCOPED_TRACE (seed);
    ProcessorTarget target;
    validate (target, seed);
    flushMessages();

    // Still an instrument: the state it ends with loads into a fresh instance.
    const auto state = target.saveState();
    Host fresh;
    fresh.prepare (48000.0, 512);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (fresh.state(), state);
}

TEST_F (ValidatorAutomation, TheSameThroughTheBuiltBundle)
{
    SCOPED_TRACE (seed);
    BundleTarget target;
    ASSERT_TRUE (target.error.isEmpty()) << target.error;
    validate (target, seed);
    flushMessages();
    target.hosted.instance->releaseResources();
}
