/*
 * Loads the built VST3 bundle and the AAX entry library the way a host does and checks what they
 * report, play and save. A Host inside this program makes the state that most of the playing tests
 * hand to the loaded plug-ins, and also serves as the reference for parameter names and for
 * reading a saved state back. Samples load after a state has been set, so the playing tests wait
 * until sound comes out before they measure, then start again from position 0. Two of the VST3
 * tests keep an audio thread rendering while parameters or states are written from other threads.
 * The AAX tests reach their library only through C functions looked up by name.
 */
#include "EngineTestSupport.h"
#include "HostedVst3.h"

#include "../../wrappers/aax/BWAaxEntry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace tamborix::test;

namespace
{
// A beat lasts 0.5 s, or 24000 samples, and a quarter of it is 6000. The positions expected below
// are multiples of this, so they hold only while the tests run at 48 kHz and 120 bpm.
constexpr int sixteenth = 6000; // 120 bpm at 48 kHz

// The state of an instance with two sampled tracks and a pattern on each, made by a
// processor in this program.
juce::MemoryBlock kitState (const juce::File& folder, const juce::String& kick = "kick",
                            const juce::String& hat = "hat", int kickLength = 3000)
{
    // The host lives only as long as this call; the returned block is what carries the kit on. The
    // checks are EXPECT because gtest's ASSERT macros need a function that returns void.
    Host maker;
    EXPECT_TRUE (loadSample (*maker, 0, writeToneSample (folder, kick, kickLength, 0.8f, 1)));
    EXPECT_TRUE (loadSample (*maker, 1, writeToneSample (folder, hat, 1500, 0.5f, 4)));
    // The two tracks interleave: one plays on steps 0, 4, 8, 12 and the other on 2, 6, 10, 14. One
    // pass of 16 steps therefore gives 8 notes, 12000 samples apart, which is what the tests below
    // count and locate.
    activateSteps (*maker, 0, { 0, 4, 8, 12 });
    activateSteps (*maker, 1, { 2, 6, 10, 14 });
    return maker.state();
}

} // namespace

TEST (Vst3Bundle, ComesOutWhereHostsLookForIt)
{
    // The path comes from the build as a macro. The checks climb from the binary through its
    // architecture folder to Contents, so a renamed target or a changed output folder fails here.
    const juce::File binary (TAMBORIX_VST3_BINARY);
    EXPECT_TRUE (binary.existsAsFile());
    EXPECT_EQ (binary.getFileName(), "Tamborix 4.so");
    EXPECT_EQ (binary.getParentDirectory().getFileName(), "x86_64-linux");
    EXPECT_EQ (binary.getParentDirectory().getParentDirectory().getFileName(), "Contents");
    EXPECT_EQ (vst3Bundle().getFileName(), "Tamborix 4.vst3");
}

TEST (Vst3Bundle, LoadsPlaysAndKeepsItsStateInAVst3Host)
{
    TempDir dir;
    const auto ourState = kitState (dir.dir);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    // Fatal, because types[0] is read right after it and would not exist in an empty list.
    ASSERT_EQ (types.size(), 1);
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Tamborix 4");
    EXPECT_EQ (description.manufacturerName, "Brindlewood");
    EXPECT_EQ (description.version, "4.2.2");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_EQ (description.numInputChannels, 0);
    // Nine stereo buses make 18 channels: the main mix on 0 and 1, then track t, counted from 1,
    // on 2t and 2t + 1.
    EXPECT_EQ (description.numOutputChannels, 18);

    juce::String error;
    HostedVst3 a;
    a.instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (a.instance, nullptr) << error;
    EXPECT_EQ (a.instance->getName(), "Tamborix 4");
    EXPECT_EQ (a.instance->getBusCount (false), 9);
    EXPECT_EQ (a.instance->getBus (false, 3)->getName(), "Track 3");
    EXPECT_TRUE (a.instance->acceptsMidi());
    EXPECT_TRUE (a.instance->producesMidi());

    a.instance->setPlayHead (&a.playHead);
    a.instance->prepareToPlay (48000.0, 512);
    // asHostedState runs twice here, once for the pointer and once for the size. Both temporaries
    // live until the end of the full expression, so the pointer stays valid during the call.
    a.instance->setStateInformation (asHostedState (ourState).getData(), (int) asHostedState (ourState).getSize());
    // Setting the state does not mean that the samples are ready. Without this wait the render
    // below could be silent and miss the checks on sound.
    ASSERT_TRUE (a.waitUntilSounding());

    // The wrapper keeps our stream first, then its own private block.
    juce::MemoryBlock hostedState;
    a.instance->getStateInformation (hostedState);
    const auto component = componentStateOf (hostedState);
    // Guards the four-byte read on the next line.
    ASSERT_GT (component.getSize(), 4u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) component.getData(), 4), "bwst");
    const char marker[] = "JUCEPrivateData";
    const auto* bytes = static_cast<const char*> (component.getData());
    // The length leaves out the terminating zero of the marker, which need not follow the text in
    // the stream. A search that finds nothing returns the end pointer, hence the comparison with
    // it.
    EXPECT_NE (std::search (bytes, bytes + component.getSize(), marker, marker + sizeof (marker) - 1),
               bytes + component.getSize());

    // Notes reach the host on the steps of the pattern.
    a.playHead.position = 0;
    std::vector<MidiEvent> midi;
    // 16 sixteenths are 96000 samples, exactly one pass of the pattern from its first step.
    const auto ra = a.render (16 * sixteenth, 512, &midi);
    const auto ons = noteOnsOf (midi);
    // Fatal because the first two entries are indexed next. The second note is the hat on step 2,
    // so it is due at 12000.
    ASSERT_GE (ons.size(), 8u);
    EXPECT_EQ (ons[0].position, 0);
    EXPECT_EQ (ons[1].position, 2 * sixteenth);
    EXPECT_GT (ra.getMagnitude (2, 0, ra.getNumSamples()), 0.1f); // track 1's bus

    // A second instance given the state plays the same.
    HostedVst3 b;
    b.instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (b.instance, nullptr) << error;
    b.instance->setPlayHead (&b.playHead);
    b.instance->prepareToPlay (48000.0, 512);
    b.instance->setStateInformation (hostedState.getData(), (int) hostedState.getSize());
    ASSERT_TRUE (b.waitUntilSounding());
    a.playHead.position = b.playHead.position = 0;
    // Until here the two instances have played different amounts. Running the same 8192 samples
    // from position 0 on both gives them the same recent past before the pass that is compared.
    a.render (8192, 512);
    b.render (8192, 512);
    a.playHead.position = b.playHead.position = 0;
    const auto pa = a.render (16 * sixteenth, 512);
    const auto pb = b.render (16 * sixteenth, 512);
    for (int c = 0; c < pa.getNumChannels(); ++c)
        EXPECT_LT (maxDifference (pa, c, pb, c, 0, pa.getNumSamples()), 1.0e-6f) << c;

    juce::MemoryBlock hostedAgain;
    b.instance->getStateInformation (hostedAgain);
    // Compares the bytes of our part of the state only, so saving, loading and saving again must
    // reproduce them exactly.
    EXPECT_EQ (componentStateOf (hostedAgain), component);

    // Damaged state from a project leaves the instance playing as before.
    const juce::MemoryBlock junk ("bwst-not-really", 15);
    // The junk begins with the same four bytes as a real state, so looking at those alone would
    // not reject it. The state read back afterwards must still equal the one from before.
    b.instance->setStateInformation (asHostedState (junk).getData(), (int) asHostedState (junk).getSize());
    juce::MemoryBlock afterJunk;
    b.instance->getStateInformation (afterJunk);
    EXPECT_EQ (componentStateOf (afterJunk), component);

    a.instance->releaseResources();
    b.instance->releaseResources();
}

TEST (Vst3Bundle, AValidatorWritingEveryParameterOnItsThreadWhileBlocksRunOnAnother)
{
    HostedVst3 hosted;
    const auto error = hosted.load (256);
    ASSERT_TRUE (error.isEmpty()) << error;
    auto& instance = *hosted.instance;

    // The host addresses the parameters in our index order, under our names.
    Host reference;
    // Filled by name in the order of the reference, so that index i means the same parameter in
    // the random values, in this array and in the final check.
    std::array<juce::AudioProcessorParameter*, 84> params {};
    for (int i = 0; i < 84; ++i)
    {
        const auto name = reference->getParameters()[i]->getName (100);
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                params[(size_t) i] = p;
        // Stops the test before a parameter that was not found is dereferenced, here or on the
        // validator thread.
        ASSERT_NE (params[(size_t) i], nullptr) << name;
        EXPECT_EQ (params[(size_t) i]->getNumSteps(), reference->getParameters()[i]->getNumSteps()) << name;
    }
    // The host passes normalised values and gets display text back: 0.41 must read as 41.
    EXPECT_EQ (params[17]->getText (0.3f, 100), "1/4");
    EXPECT_EQ (params[83]->getText (0.41f, 100), "41");

    // The finite flag starts true and is only ever cleared, so a single bad sample in any block is
    // still visible after the join.
    std::atomic<bool> stop { false }, finite { true };
    std::thread audio ([&] {
        while (! stop.load())
        {
            const auto block = hosted.render (256, 256);
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        finite = false;
        }
    });

    // Writes all 84 parameters once per round from a thread of its own while this thread delivers
    // messages, and returns the values of the last round. The seed makes the sequence repeatable.
    const auto writeRounds = [&] (int rounds, int seed) {
        std::array<float, 84> last {};
        std::atomic<bool> done { false };
        std::thread validator ([&] {
            juce::Random r (seed);
            for (int round = 0; round < rounds; ++round)
            {
                // The second argument is true only in the last round. With a single round, as in
                // the second call below, that round is also the last.
                last = randomParameterValues (r, round == rounds - 1);
                for (int i = 0; i < 84; ++i)
                    params[(size_t) i]->setValue (last[(size_t) i]);
                juce::Thread::sleep (1);
            }
            done = true;
        });
        // The message thread keeps running what both threads hand over to it.
        EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 60000));
        // The array of last values is a plain one that the validator writes, so it may be read
        // only after this join. The pump that follows lets messages still queued be delivered
        // before the caller goes on.
        validator.join();
        pumpFor (300);
        return last;
    };
    // The returned values are dropped: these 60 rounds, 5040 writes, are there for the load on the
    // threads, and only the pass after them is checked.
    writeRounds (60, 99);
    // A last pass once everything the instance told the host in between has settled.
    const auto last = writeRounds (1, 7);
    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());

    // What the instance holds, read back through its state.
    juce::MemoryBlock hostedState;
    instance.getStateInformation (hostedState);
    const auto component = componentStateOf (hostedState);
    // The hosted instance can be reached only through the plug-in interface. Its state is
    // therefore loaded into the reference, whose manager the check can look into.
    reference->setStateInformation (component.getData(), (int) component.getSize());
    expectModelHolds (reference->manager, last);
    instance.releaseResources();
}

// A host switching projects from its own thread: the plug-in's message thread is the
// wrapper's, so every state the host sets arrives on a thread that is not it, while
// that thread finishes the sample loads of the states before.
TEST (Vst3Bundle, AHostSwitchingStatesAndAutomatingFromItsThreadWhileBlocksRunOnAnother)
{
    TempDir dir;
    // The kicks are 32 and 48 times as long as the default 3000 samples, which gives each load
    // more to do. Their differing names let the byte searches below tell the two states apart.
    const auto stateA = asHostedState (kitState (dir.dir, "kickA", "hatA", 96000));
    const auto stateB = asHostedState (kitState (dir.dir, "kickB", "hatB", 144000));

    HostedVst3 hosted;
    // Prepared for the largest block played here (waitUntilSounding plays 512).
    const auto error = hosted.load (512);
    ASSERT_TRUE (error.isEmpty()) << error;
    auto& instance = *hosted.instance;
    // Ours among the wrapper's own, by name: the faders and switches, and the trigger.
    Host reference;
    std::vector<juce::AudioProcessorParameter*> params;
    juce::AudioProcessorParameter* randomizeAll = nullptr;
    // Indices 0 to 56 go into the list and index 57 is kept apart as the trigger. The list grows
    // with each match, so the size check below fails if a name is missing or matches twice.
    for (int i = 0; i < 58; ++i)
    {
        const auto name = reference->getParameters()[i]->getName (100);
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
            {
                if (i < 57)
                    params.push_back (p);
                else
                    randomizeAll = p;
            }
    }
    ASSERT_EQ (params.size(), 57u);
    ASSERT_NE (randomizeAll, nullptr);
    ASSERT_EQ (randomizeAll->getName (100), "Randomize All");

    std::atomic<bool> stop { false }, finite { true };
    std::thread audio ([&] {
        while (! stop.load())
        {
            const auto block = hosted.render (256, 256);
            for (int c = 0; c < block.getNumChannels(); ++c)
                if (! std::isfinite (block.getMagnitude (c, 0, block.getNumSamples())))
                    finite = false;
        }
    });

    juce::Random random (35);
    int loads = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 25000;
    // At least 100 loads however slow the build (the sanitizers'), more while time lasts.
    for (; loads < 200 && (loads < 100 || juce::Time::getMillisecondCounter() < deadline); ++loads)
    {
        for (int i = 0; i < 4; ++i)
            params[(size_t) random.nextInt (57)]->setValue (random.nextFloat());
        // True on passes 4, 9, 14 and so on. Going back to 0 makes the next write of 1 a change
        // again.
        if (loads % 5 == 4)
        {
            randomizeAll->setValue (1.0f);
            randomizeAll->setValue (0.0f);
        }
        const auto& state = loads % 2 == 0 ? stateA : stateB;
        instance.setStateInformation (state.getData(), (int) state.getSize());

        // Read back at once, the plug-in answers with the state just set.
        juce::MemoryBlock now;
        instance.getStateInformation (now);
        const auto component = componentStateOf (now);
        const juce::String name = loads % 2 == 0 ? "kickA" : "kickB";
        const juce::String otherName = loads % 2 == 0 ? "kickB" : "kickA";
        const auto* bytes = static_cast<const char*> (component.getData());
        const auto* end = bytes + component.getSize();
        // The String length counts characters, which equals the number of bytes here because the
        // names are plain ASCII.
        EXPECT_NE (std::search (bytes, end, name.toRawUTF8(), name.toRawUTF8() + name.length()), end) << loads;
        // The name from the state before must be gone, so an answer that mixes the two states
        // fails too.
        EXPECT_EQ (std::search (bytes, end, otherName.toRawUTF8(), otherName.toRawUTF8() + otherName.length()), end)
            << loads;

        // Waits 0 to 30 ms, so the next state arrives at varying points of the message thread's
        // work on this one.
        pumpFor (random.nextInt (31));
    }
    stop = true;
    audio.join();
    EXPECT_GE (loads, 100);
    EXPECT_TRUE (finite.load());

    // With the automation the host still had queued delivered, a state set from the
    // host's thread plays once the plug-in's message thread has caught up.
    hosted.render (1024, 256);
    instance.setStateInformation (stateB.getData(), (int) stateB.getSize());
    ASSERT_TRUE (hosted.waitUntilSounding());
    instance.releaseResources();
}

//==============================================================================
namespace
{
// Looks up the C functions of the AAX library and holds them as typed pointers. The library handle
// is static, so further objects of this type reuse the one opened first.
struct AaxEntry
{
    AaxEntry()
    {
        // Opened once and never closed while the program runs, as hosts keep them.
        // (The system loader directly: a toolkit library object kept to the end would be
        // reported as leaked by the toolkit's debug builds.)
        static void* const library = ::dlopen (TAMBORIX_AAX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        // All pointers then keep their null defaults and complete() returns false, which is where
        // the tests stop.
        if (library == nullptr)
            return;
        describe = (decltype (describe)) ::dlsym (library, "bwaax_describe");
        create = (decltype (create)) ::dlsym (library, "bwaax_create");
        destroy = (decltype (destroy)) ::dlsym (library, "bwaax_destroy");
        wrapperType = (decltype (wrapperType)) ::dlsym (library, "bwaax_wrapper_type");
        prepare = (decltype (prepare)) ::dlsym (library, "bwaax_prepare");
        setTransport = (decltype (setTransport)) ::dlsym (library, "bwaax_set_transport");
        process = (decltype (process)) ::dlsym (library, "bwaax_process");
        chunkSize = (decltype (chunkSize)) ::dlsym (library, "bwaax_get_chunk_size");
        getChunk = (decltype (getChunk)) ::dlsym (library, "bwaax_get_chunk");
        setChunk = (decltype (setChunk)) ::dlsym (library, "bwaax_set_chunk");
    }

    bool complete() const
    {
        // The lookup gives null for a name the library does not export, so one missing function is
        // enough to fail this. Nothing may be called through the pointers before it has been
        // checked.
        return describe && create && destroy && wrapperType && prepare && setTransport && process && chunkSize
            && getChunk && setChunk;
    }

    juce::MemoryBlock chunk (BWAaxInstance* instance)
    {
        // The size is asked for first, and the buffer made from it is then passed on with that
        // same size.
        juce::MemoryBlock block ((size_t) chunkSize (instance));
        getChunk (instance, block.getData(), (int64_t) block.getSize());
        return block;
    }

    // decltype takes just the type from the declaration in the header, so the test program need
    // not link the function itself.
    decltype (&bwaax_describe) describe = nullptr;
    decltype (&bwaax_create) create = nullptr;
    decltype (&bwaax_destroy) destroy = nullptr;
    decltype (&bwaax_wrapper_type) wrapperType = nullptr;
    decltype (&bwaax_prepare) prepare = nullptr;
    decltype (&bwaax_set_transport) setTransport = nullptr;
    decltype (&bwaax_process) process = nullptr;
    decltype (&bwaax_get_chunk_size) chunkSize = nullptr;
    decltype (&bwaax_get_chunk) getChunk = nullptr;
    decltype (&bwaax_set_chunk) setChunk = nullptr;
};

// The result of one run, with MIDI positions counted from the start of the run and not of a block.
struct AaxRun
{
    juce::AudioBuffer<float> audio;
    std::vector<MidiEvent> midi;
};

AaxRun runAax (AaxEntry& entry, BWAaxInstance* instance, int channels, int total, int blockSize, int64_t start)
{
    AaxRun r;
    r.audio.setSize (channels, total);
    std::vector<BWAaxMidiEvent> out (256);
    // Set once, before the loop: tempo 120 and the start position. The notes expected at 12000
    // depend on the library moving on by itself as blocks are processed.
    entry.setTransport (instance, 1, 120.0, start);
    for (int done = 0; done < total; done += blockSize)
    {
        std::vector<float*> pointers;
        for (int c = 0; c < channels; ++c)
            pointers.push_back (r.audio.getWritePointer (c, done));
        // The last block may be shorter: 96000 samples in blocks of 512 are 187 full ones and one
        // of 256.
        const int length = std::min (blockSize, total - done);
        const int n =
            entry.process (instance, pointers.data(), channels, length, nullptr, 0, out.data(), (int32_t) out.size());
        // Event positions count from the start of their block. A note at 12000 falls in the block
        // that starts at 11776 and arrives with position 224, to which that start is added.
        for (int i = 0; i < n; ++i)
            r.midi.push_back (
                { done + out[(size_t) i].samplePosition,
                  std::vector<uint8_t> (out[(size_t) i].bytes, out[(size_t) i].bytes + out[(size_t) i].size) });
    }
    return r;
}

bool waitUntilSounding (AaxEntry& entry, BWAaxInstance* instance, int channels)
{
    // Up to 200 tries with 20 ms of sleep between them, about 4 s besides the rendering. Each try
    // plays from position 0, where the kick has a hit, and looks at the first main channel.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        if (runAax (entry, instance, channels, 8192, 512, 0).audio.getMagnitude (0, 0, 8192) > 0.0f)
            return true;
        juce::Thread::sleep (20);
    }
    return false;
}
} // namespace

TEST (AaxEntry, DescribesThePlugInAsTheAaxWrapperRegistersIt)
{
    AaxEntry entry;
    ASSERT_TRUE (entry.complete()) << TAMBORIX_AAX_LIBRARY;
    BWAaxDescription d {};
    ASSERT_EQ (entry.describe (&d), 1);
    EXPECT_STREQ (d.name, "Tamborix 4");
    EXPECT_STREQ (d.packageDescription, "Tamborix 4");
    EXPECT_STREQ (d.packageName, "Tamborix 4");
    EXPECT_EQ (d.category, 2048u);
    EXPECT_STREQ (d.midiInputNodeName, "Tamborix 4");
    EXPECT_EQ (d.midiInputChannelMask, 0xffff);
    EXPECT_STREQ (d.midiOutputNodeName, "Tamborix 4 Out");
    EXPECT_EQ (d.midiOutputChannelMask, 0xffff);
    // One byte for each part of the version, 4.2.2, the same that the VST3 description reports.
    EXPECT_EQ (d.packageVersion, 0x040202u);
    EXPECT_STREQ (d.parameterChunkName, "Complete Controls State");
    // Mono and stereo main outputs, no inputs; the eight track outputs beside them.
    ASSERT_EQ (d.numComponents, 2);
    EXPECT_EQ (d.components[0].inputChannels, 0);
    EXPECT_EQ (d.components[0].outputChannels, 1);
    EXPECT_EQ (d.components[1].outputChannels, 2);
    // Fatal, since the loop below indexes eight names and channel counts.
    ASSERT_EQ (d.numAuxOutputs, 8);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_EQ (juce::String (d.auxOutputNames[t]), "Track " + juce::String (t + 1));
        EXPECT_EQ (d.auxOutputChannels[t], 2);
    }
}

TEST (AaxEntry, InstancesAreAaxFromTheStartPlayAndRoundTripTheirState)
{
    AaxEntry entry;
    ASSERT_TRUE (entry.complete());
    TempDir dir;
    const auto ourState = kitState (dir.dir);

    using Instance = std::unique_ptr<BWAaxInstance, void (*) (BWAaxInstance*)>;
    // The library's own destroy function is the deleter, so the instance is also freed when a
    // failed ASSERT leaves the test early.
    Instance instanceA (entry.create(), entry.destroy);
    auto* a = instanceA.get();
    ASSERT_NE (a, nullptr);
    // Read before prepare, so the type has to be in place as soon as create returns.
    EXPECT_EQ (entry.wrapperType (a), 5);
    EXPECT_EQ (entry.prepare (a, 48000.0, 512, 3), 0); // not a layout the processor takes
    ASSERT_EQ (entry.prepare (a, 48000.0, 512, 2), 1);
    // The chunk is our bare state, without the wrapping that asHostedState adds for the VST3 host.
    entry.setChunk (a, ourState.getData(), (int64_t) ourState.getSize());

    // 18 channels are the 2 of the main output just prepared plus 2 for each of the eight tracks.
    ASSERT_TRUE (waitUntilSounding (entry, a, 18));

    // AAX is a build whose host takes the tracks' notes.
    const auto ra = runAax (entry, a, 18, 16 * sixteenth, 512, 0);
    const auto ons = noteOnsOf (ra.midi);
    ASSERT_GE (ons.size(), 8u);
    EXPECT_EQ (ons[0].position, 0);
    EXPECT_EQ (ons[1].position, 2 * sixteenth);
    EXPECT_GT (ra.audio.getMagnitude (2, 0, ra.audio.getNumSamples()), 0.1f);

    const auto chunk = entry.chunk (a);
    ASSERT_GT (chunk.getSize(), 4u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) chunk.getData(), 4), "bwst");

    Instance instanceB (entry.create(), entry.destroy);
    auto* b = instanceB.get();
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (entry.prepare (b, 48000.0, 512, 2), 1);
    entry.setChunk (b, chunk.getData(), (int64_t) chunk.getSize());
    ASSERT_TRUE (waitUntilSounding (entry, b, 18));
    EXPECT_EQ (entry.chunk (b), chunk);
    // The wait for b ended with a run of 8192 samples from 0. The same run on a gives both the
    // same recent past before they are compared.
    runAax (entry, a, 18, 8192, 512, 0);
    const auto pa = runAax (entry, a, 18, 16 * sixteenth, 512, 0);
    const auto pb = runAax (entry, b, 18, 16 * sixteenth, 512, 0);
    for (int c = 0; c < 18; ++c)
        EXPECT_LT (maxDifference (pa.audio, c, pb.audio, c, 0, pa.audio.getNumSamples()), 1.0e-6f) << c;
    EXPECT_EQ (pa.midi, pb.midi);

    // A mono main output takes both halves of the kit.
    ASSERT_EQ (entry.prepare (b, 48000.0, 512, 1), 1);
    const auto mono = runAax (entry, b, 17, 16 * sixteenth, 512, 0);
    EXPECT_GT (mono.audio.getMagnitude (0, 0, mono.audio.getNumSamples()), 0.05f);
}
