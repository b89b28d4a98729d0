#include "EngineTestSupport.h"
#include "support/TrackScenes.h"

#include "manager/BWControlsManager.h"
#include "library/BWPresetManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace tamborix::test;

namespace
{
using Controls = BWControlsManager;

juce::AudioProcessorParameter& param (Host& host, int index) { return *host->getParameters()[index]; }

// What the host hears from the instance: value changes and gestures, in order.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'v' value, 'b' gesture begin, 'e' gesture end
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ 'v', index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index, 0.0f });
    }

    std::vector<Event> of (int index) const
    {
        std::vector<Event> r;
        for (const auto& e : events)
            if (e.index == index)
                r.push_back (e);
        return r;
    }

    std::vector<Event> events;
};

// Writes from a thread of the host's own, as validators and audio threads do.
void writeFromOtherThread (juce::AudioProcessorParameter& p, float value)
{
    std::thread ([&p, value] { p.setValue (value); }).join();
}

void fillPattern (BWTrack& t, int seed)
{
    editPattern (t, [seed] (BWTrackBase::Pattern& p) {
        for (int i = 0; i < 32; ++i)
        {
            auto& s = p[(size_t) i];
            s.active = (uint8_t) ((i * 7 + seed) % 3 == 0);
            s.pitch = (uint8_t) (40 + (i + seed) % 30);
            s.volume = (uint8_t) (50 + i);
        }
    });
}
} // namespace

TEST (HostParameters, ThePlugInsShowEightyFourParametersTheStandaloneNone)
{
    Host standalone (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (standalone->getParameters().isEmpty());
    EXPECT_TRUE (standalone->manager.getControlsManager().getParameters().empty());

    Host host;
    const auto& params = host->getParameters();
    ASSERT_EQ (params.size(), 84);

    struct Row
    {
        int index;
        const char* name;
        float defaultValue;
        int steps; // 0: continuous
        bool boolean, meta;
    };
    const Row rows[] = {
        { 0, "Master Volume", 0.9f, 0, false, false },
        { 1, "T1 Volume", 0.9f, 0, false, false },
        { 8, "T8 Volume", 0.9f, 0, false, false },
        { 11, "T3 Pan", 0.5f, 101, false, false },
        { 17, "T1 Quantization", 7.0f / 11.0f, 12, false, false },
        { 25, "T1 Filter freq", 130.0f / 19980.0f, 0, false, false },
        { 40, "T8 Filter Res", 0.0f, 0, false, false },
        { 41, "T1 Mute", 0.0f, 2, true, true },
        { 56, "T8 Solo", 0.0f, 2, true, true },
        { 57, "Randomize All", 0.0f, 2, true, true },
        { 65, "Randomize T8", 0.0f, 2, true, true },
        { 66, "Temporarily Randomize All", 0.0f, 2, true, true },
        { 70, "Temporarily Randomize T4", 0.0f, 2, true, true },
        { 75, "T1 Filter Active", 0.0f, 2, true, false },
        { 82, "T8 Filter Active", 0.0f, 2, true, false },
        { 83, "Complexity", 0.4f, 0, false, false },
    };
    for (const auto& r : rows)
    {
        auto& p = *params[r.index];
        SCOPED_TRACE (r.index);
        EXPECT_EQ (p.getName (4), r.name); // never shortened
        EXPECT_FLOAT_EQ (p.getDefaultValue(), r.defaultValue);
        EXPECT_EQ (p.getNumSteps(), r.steps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : r.steps);
        EXPECT_EQ (p.isDiscrete(), r.steps != 0);
        EXPECT_EQ (p.isBoolean(), r.boolean);
        EXPECT_EQ (p.isMetaParameter(), r.meta);
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_EQ (p.getVersionHint(), r.index == 83 ? 2 : 1);
        EXPECT_EQ (p.getParameterIndex(), r.index);
        // A fresh instance holds the defaults the host is told.
        if (r.index < 57 || r.index > 65)
        {
            EXPECT_FLOAT_EQ (p.getValue(), r.defaultValue);
        }
    }
}

TEST (HostParameters, TextsAndTextsBackToValues)
{
    Host host;
    struct Row
    {
        int index;
        float value;
        const char* text;
    };
    const Row toText[] = {
        { 0, 0.9f, "0.90" },      { 11, 0.6f, "10.00" },         { 11, 0.0f, "-50.00" },
        { 17, 0.3f, "1/4" },      { 17, 8.0f / 11.0f, "1/16T" }, { 17, 1.0f, "1/64" },
        { 25, 0.5f, "10010.00" }, { 33, 1.0f, "15.00" },         { 41, 0.01f, "On" },
        { 41, 0.0f, "Off" },      { 75, 0.5f, "Off" },           { 75, 0.51f, "On" },
        { 83, 0.4f, "40" },       { 83, 0.41f, "41" },
    };
    for (const auto& r : toText)
        EXPECT_EQ (param (host, r.index).getText (r.value, 100), r.text) << r.index << " " << r.value;

    const Row fromText[] = {
        { 1, 0.25f, "0.25" },     { 11, 0.6f, "10" },
        { 11, 0.5f, "nonsense" }, { 17, 8.0f / 11.0f, "1/16T" },
        { 17, 0.0f, "1/5" },      { 25, 130.0f / 19980.0f, "150 Hz" },
        { 33, 0.0f, "1" },        { 49, 1.0f, "On" },
        { 49, 0.0f, "on" },       { 83, 0.41f, "41" },
        { 0, 1.0f, "7" }, // out of range is brought into it
    };
    for (const auto& r : fromText)
        EXPECT_FLOAT_EQ (param (host, r.index).getValueForText (r.text), r.value) << r.index << " " << r.text;
}

TEST (HostParameters, HostWritesReachTheModelWithoutUndoSteps)
{
    Host host;
    auto& m = host->manager;
    auto& t3 = *m.getTrack (2);
    auto& t1 = *m.getTrack (0);
    const int head = m.getActionManager().getHead();

    struct Row
    {
        int index;
        float value;
        std::function<double()> model;
        double expected;
    };
    const std::vector<Row> rows = {
        { 11, 0.5f, [&] { return (double) t3.getPan(); }, 0 },
        { 11, 0.6f, [&] { return (double) t3.getPan(); }, 10 },
        { 11, 0.0f, [&] { return (double) t3.getPan(); }, -50 },
        { 11, 1.0f, [&] { return (double) t3.getPan(); }, 50 },
        { 17, 0.3f, [&] { return (double) t1.getQuantization(); }, 3 },
        { 17, 0.3f, [&] { return (double) t1.isTripletMode(); }, 0 },
        { 17, 4.0f / 11.0f, [&] { return (double) t1.isTripletMode(); }, 1 },
        { 17, 10.0f / 11.0f, [&] { return (double) t1.getQuantization(); }, 10 },
        { 75, 0.5f, [&] { return (double) t1.isFilterActive(); }, 0 },
        { 75, 0.51f, [&] { return (double) t1.isFilterActive(); }, 1 },
        { 41, 0.01f, [&] { return (double) t1.isMuted(); }, 1 },
        { 83, 0.41f, [&] { return (double) m.complexityPercentage(); }, 41 },
        { 83, 0.4f, [&] { return (double) m.complexityPercentage(); }, 40 },
        { 0, 0.25f, [&] { return (double) m.getMasterVolume(); }, 0.25 },
        { 3, 0.125f, [&] { return (double) m.getTrack (2)->getVolume(); }, 0.125 },
        { 25, 0.5f, [&] { return (double) t1.getFilterFrequency(); }, 10010.0 },
        { 33, 0.5f, [&] { return (double) t1.getFilterResonance(); }, 8.0 },
        // Not a number: ignored; beyond the range: brought into it.
        { 3, std::numeric_limits<float>::quiet_NaN(), [&] { return (double) m.getTrack (2)->getVolume(); }, 0.125 },
        { 0, 3.0f, [&] { return (double) m.getMasterVolume(); }, 1.0 },
    };
    for (const auto& r : rows)
    {
        param (host, r.index).setValue (r.value);
        EXPECT_NEAR (r.model(), r.expected, 1.0e-4) << r.index << " " << r.value;
    }
    // What the model holds is what the host reads back.
    EXPECT_FLOAT_EQ (param (host, 11).getValue(), 1.0f);
    EXPECT_FLOAT_EQ (param (host, 83).getValue(), 0.4f);
    EXPECT_EQ (m.getActionManager().getHead(), head);

    // Soloing a muted track unmutes it; muting a soloed one ends the solo.
    param (host, 49).setValue (1.0f);
    EXPECT_TRUE (t1.isSoloed());
    EXPECT_FALSE (t1.isMuted());
    param (host, 41).setValue (1.0f);
    EXPECT_TRUE (t1.isMuted());
    EXPECT_FALSE (t1.isSoloed());
}

TEST (HostParameters, ModelChangesReachTheHostWithGesturesAndHostChangesAreNotEchoed)
{
    Host host;
    HostRecorder rec;
    host->addListener (&rec);
    auto& t2 = *host->manager.getTrack (1);

    // A change made in the program: the host gets it inside a gesture of its own.
    t2.setVolume (0.5f);
    auto e = rec.of (2);
    ASSERT_EQ (e.size(), 3u);
    EXPECT_EQ (e[0].kind, 'b');
    EXPECT_EQ (e[1].kind, 'v');
    EXPECT_FLOAT_EQ (e[1].value, 0.5f);
    EXPECT_EQ (e[2].kind, 'e');

    // A fader drag holds one gesture over several changes.
    auto* volume = host->manager.getControlsManager().getParameter (2);
    volume->beginGesture();
    t2.setVolume (0.6f);
    t2.setVolume (0.7f);
    volume->endGesture();
    e = rec.of (2);
    ASSERT_EQ (e.size(), 7u);
    EXPECT_EQ (e[3].kind, 'b');
    EXPECT_EQ (e[4].kind, 'v');
    EXPECT_EQ (e[5].kind, 'v');
    EXPECT_FLOAT_EQ (e[5].value, 0.7f);
    EXPECT_EQ (e[6].kind, 'e');

    // Switches carry no gesture.
    t2.setFilterActive (true);
    e = rec.of (76);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_FLOAT_EQ (e[0].value, 1.0f);

    // A value the host wrote is not sent back to it.
    rec.events.clear();
    param (host, 2).setValue (0.3f);
    param (host, 10).setValue (0.2f);
    flushMessages();
    EXPECT_TRUE (rec.events.empty());

    // A change made off the message thread reaches the host once that thread runs,
    // carrying what the model holds by then.
    std::thread ([&t2] {
        t2.setPan (20);
        t2.setPan (30);
    }).join();
    EXPECT_TRUE (rec.of (10).empty());
    ASSERT_TRUE (pumpUntil ([&] { return ! rec.of (10).empty(); }));
    flushMessages();
    e = rec.of (10);
    ASSERT_EQ (e.size(), 3u);
    EXPECT_FLOAT_EQ (e[1].value, 0.8f);
    host->removeListener (&rec);
}

TEST (HostParameters, AHostMuteWrittenOnItsOwnThreadIsConfirmedWithTheValueItWrote)
{
    Host host;
    HostRecorder rec;
    host->addListener (&rec);
    writeFromOtherThread (param (host, 44), 1.0f);
    EXPECT_TRUE (host->manager.getTrack (3)->isMuted());
    pumpFor (50);
    // The host knows this value already: the confirmation is not sent twice.
    EXPECT_TRUE (rec.of (44).empty());

    // But a solo written by the host that ends a mute tells the host about the mute.
    writeFromOtherThread (param (host, 52), 1.0f);
    EXPECT_TRUE (host->manager.getTrack (3)->isSoloed());
    EXPECT_FALSE (host->manager.getTrack (3)->isMuted());
    ASSERT_TRUE (pumpUntil ([&] { return ! rec.of (44).empty(); }));
    EXPECT_FLOAT_EQ (rec.of (44).back().value, 0.0f);
    host->removeListener (&rec);
}

//==============================================================================
TEST (HostParameters, ARandomiseParameterFiresWhenItsValueRisesAcrossTheMiddle)
{
    Host host;
    auto& m = host->manager;
    m.setDiceMode (BWDiceMode_Remix);
    auto& t2 = *m.getTrack (1);
    fillPattern (t2, 1);
    auto& randomizeT2 = param (host, 59);

    struct Step
    {
        float value;
        bool fires;
    };
    // As hosts send them: automation drawing pulses, a knob turned, values re-sent.
    const Step steps[] = { { 0.0f, false }, { 1.0f, true },   { 1.0f, false }, { 0.7f, false }, { 0.2f, false },
                           { 0.5f, true },  { 0.49f, false }, { 0.0f, false }, { 0.3f, false }, { 0.9f, true } };
    for (const auto& s : steps)
    {
        const int head = m.getActionManager().getHead();
        randomizeT2.setValue (s.value);
        // Every randomisation is one undo step.
        EXPECT_EQ (m.getActionManager().getHead() != head, s.fires) << s.value;
        // A trigger reads 0 whatever was written; the rise is judged on the value written before.
        EXPECT_EQ (randomizeT2.getValue(), 0.0f);
    }
}

// A VST3 wrapper passes on only the writes that differ from what the parameter reads:
// a trigger reads 0, so the host's return to 0 between two pulses never arrives. A
// block without a write stands for it; a value re-sent before every block stays one press.
TEST (HostParameters, ARandomiseParameterFiresAgainAfterABlockWithoutAWrite)
{
    Host host;
    host.prepare (48000.0, 512);
    auto& m = host->manager;
    m.setDiceMode (BWDiceMode_Remix);
    fillPattern (*m.getTrack (1), 1);
    auto& randomizeT2 = param (host, 59);
    host.render (512, { 512 });

    struct Step
    {
        float value; // written before the block; -1: no write
        bool fires;
    };
    const Step steps[] = { { 1.0f, true },  { 1.0f, false }, { 1.0f, false }, { -1.0f, false },
                           { 1.0f, true },  { -1.0f, false }, { -1.0f, false }, { 0.8f, true },
                           { 0.3f, false }, { 0.6f, true } };
    int k = 0;
    for (const auto& s : steps)
    {
        const int head = m.getActionManager().getHead();
        if (s.value >= 0.0f)
            randomizeT2.setValue (s.value);
        EXPECT_EQ (m.getActionManager().getHead() != head, s.fires) << k++;
        host.render (512, { 512 });
    }
}

// A validator's state restoration, repeated on one instance: the state is saved, every
// parameter gets a random value (on the message thread, or on the host's own thread,
// whose randomisations wait for the message thread), the state is restored, and every
// parameter must read what it read when the state was saved, at once and after the
// message thread has caught up.
TEST (HostParameters, EveryParameterReadsBackWhatTheRestoredStateHolds)
{
    Host host;
    host.prepare (48000.0, 512);
    auto& m = host->manager;
    m.setDiceMode (BWDiceMode_Remix); // randomises without a library
    for (int t = 0; t < 8; ++t)
        fillPattern (*m.getTrack (t), t);
    host.render (512, { 512 });
    juce::Random random (20);

    for (int repeat = 0; repeat < 20; ++repeat)
    {
        const auto state = host.state();
        std::array<float, 84> saved {};
        for (int i = 0; i < 84; ++i)
            saved[(size_t) i] = param (host, i).getValue();

        std::array<float, 84> values {};
        for (auto& v : values)
            v = random.nextFloat();
        const auto writeAll = [&host, values] {
            for (int i = 0; i < 84; ++i)
                param (host, i).setValue (values[(size_t) i]);
        };
        if (repeat % 2 == 0)
            writeAll();
        else
            std::thread (writeAll).join();

        host->setStateInformation (state.getData(), (int) state.getSize());
        for (int i = 0; i < 84; ++i)
            EXPECT_NEAR (param (host, i).getValue(), saved[(size_t) i], 1.0e-6f) << repeat << " " << i;
        flushMessages();
        for (int i = 0; i < 84; ++i)
            EXPECT_NEAR (param (host, i).getValue(), saved[(size_t) i], 1.0e-6f) << repeat << " " << i << " later";
        EXPECT_EQ (host.state(), state) << repeat;

        // Every other repeat a block runs before the next, as between a validator's tests.
        if (repeat % 2 == 1)
            host.render (512, { 512 });
    }
}

TEST (HostParameters, RandomiseWrittenOnTheHostsThreadRunsOnTheMessageThread)
{
    Host host;
    auto& m = host->manager;
    // Random mode draws from the preset library; the host's thread must not.
    for (int i = 0; i < 12; ++i)
        m.getPresetManager()->indexPreset ("Fpreset " + juce::String (i), 1 + i % 5, { 0, 0, 0 });
    m.setSelectedTrack (0);
    const int head = m.getActionManager().getHead();

    writeFromOtherThread (param (host, 57), 1.0f);
    EXPECT_EQ (m.getActionManager().getHead(), head);
    EXPECT_EQ (m.getPresetManager()->getGenerationQueueSize(), 0u);

    ASSERT_TRUE (pumpUntil ([&] { return m.getActionManager().getHead() != head; }));
    // Randomise All: eight presets chosen and taken by the eight tracks, one undo step.
    EXPECT_EQ (m.getActionManager().getHead(), (head + 1) % BWActionManager::historySize);
    EXPECT_EQ (m.getPresetManager()->getGenerationQueueSize(), 0u);

    // With the selected track, "All" randomises that one track.
    m.setSelectedTrack (5);
    m.getTrack (4)->setLockTrack (true); // takes no preset
    writeFromOtherThread (param (host, 57), 0.0f);
    writeFromOtherThread (param (host, 57), 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return m.getPresetManager()->getGenerationQueueSize() == 1; }));
}

TEST (HostParameters, WritesThatComeWithAStateRestoreNeverRandomise)
{
    Host host;
    host.prepare();
    auto& m = host->manager;
    m.setDiceMode (BWDiceMode_Remix);
    fillPattern (*m.getTrack (0), 2);
    fillPattern (*m.getTrack (3), 5);
    const auto state = host.state();

    // The host restores its project: state, then every parameter value it holds,
    // randomise and temporary randomise included, before the next block.
    host->setStateInformation (state.getData(), (int) state.getSize());
    const auto stepsBefore = m.getTrack (0)->getPattern();
    const int head = m.getActionManager().getHead();
    param (host, 58).setValue (1.0f);
    param (host, 57).setValue (1.0f);
    param (host, 70).setValue (1.0f);
    writeFromOtherThread (param (host, 66), 1.0f);
    pumpFor (50);
    EXPECT_EQ (m.getActionManager().getHead(), head);
    EXPECT_EQ (m.getTrack (0)->getPattern(), stepsBefore);
    EXPECT_FALSE (m.getTrack (3)->isTemporarilyRandom());

    // Re-sent once more after the first block: the same value does nothing either.
    host.render (512, { 512 });
    param (host, 58).setValue (1.0f);
    EXPECT_EQ (m.getActionManager().getHead(), head);

    // A new rise after the restore is an instruction again.
    param (host, 58).setValue (0.0f);
    param (host, 58).setValue (1.0f);
    EXPECT_NE (m.getActionManager().getHead(), head);
}

// A host that fires a randomise and then switches projects: the request still
// waiting for the message thread belonged to the pattern the switch replaced.
TEST (HostParameters, ARandomiseStillWaitingWhenTheHostRestoresAStateLeavesThatStateAlone)
{
    Host host;
    host.prepare();
    auto& m = host->manager;
    m.setDiceMode (BWDiceMode_Remix);
    fillPattern (*m.getTrack (0), 2);
    const auto state = host.state();
    const auto restoredSteps = m.getTrack (0)->getPattern();
    fillPattern (*m.getTrack (0), 3);

    for (const int index : { 57, 58 }) // all tracks, track 1
    {
        writeFromOtherThread (param (host, index), 0.0f);
        writeFromOtherThread (param (host, index), 1.0f); // waits for the message thread
        host->setStateInformation (state.getData(), (int) state.getSize());
        const int head = m.getActionManager().getHead();
        pumpFor (50);
        EXPECT_EQ (m.getActionManager().getHead(), head) << index;
        EXPECT_EQ (m.getTrack (0)->getPattern(), restoredSteps) << index;
        host.render (512, { 512 });
    }

    // Asked after the restore's first block, it randomises again.
    const int head = m.getActionManager().getHead();
    writeFromOtherThread (param (host, 58), 0.0f);
    writeFromOtherThread (param (host, 58), 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return m.getActionManager().getHead() != head; }));
}

TEST (HostParameters, TemporaryRandomisationOfOneTrackBacksUpRandomisesAndRestores)
{
    Host host;
    HostRecorder rec;
    host->addListener (&rec);
    auto& m = host->manager;
    m.setDiceMode (BWDiceMode_Remix);
    auto& t4 = *m.getTrack (3);
    fillPattern (t4, 3);
    tamborix::test::storeBeatDivision (t4, 2, 2);
    const auto steps = t4.getPattern();
    const int head = m.getActionManager().getHead();

    param (host, 70).setValue (1.0f);
    EXPECT_TRUE (t4.isTemporarilyRandom());
    EXPECT_FLOAT_EQ (param (host, 70).getValue(), 1.0f);
    EXPECT_FLOAT_EQ (param (host, 66).getValue(), 1.0f);
    EXPECT_NE (m.getActionManager().getHead(), head);
    EXPECT_EQ (t4.getRandomBackupPattern(), steps);
    // The host's own switch is not echoed back to it.
    flushMessages();
    EXPECT_TRUE (rec.of (70).empty());

    editStep (t4, 0)->active ^= 1; // what the user hears while it is held
    param (host, 70).setValue (0.0f);
    EXPECT_FALSE (t4.isTemporarilyRandom());
    EXPECT_EQ (t4.getPattern(), steps);
    EXPECT_EQ (t4.getBeatDivision (2), 2);
    EXPECT_FLOAT_EQ (param (host, 66).getValue(), 0.0f);

    // From the host's audio thread the switch waits for the message thread.
    writeFromOtherThread (param (host, 70), 1.0f);
    EXPECT_FALSE (t4.isTemporarilyRandom());
    ASSERT_TRUE (pumpUntil ([&] { return t4.isTemporarilyRandom(); }));
    writeFromOtherThread (param (host, 70), 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! t4.isTemporarilyRandom(); }));
    EXPECT_EQ (t4.getPattern(), steps);
    flushMessages();
    EXPECT_TRUE (rec.of (70).empty());
    host->removeListener (&rec);
}

//==============================================================================
TEST (HostParameters, RandomValuesFromAValidatorThreadWhileBlocksRunOnAnother)
{
    Host host;
    host.prepare (48000.0, 256);
    auto& p = *host;
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            midi.clear();
            {
                const juce::ScopedLock sl (p.getCallbackLock());
                p.processBlock (buffer, midi);
            }
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
        }
    });

    std::array<float, 84> last {};
    std::atomic<bool> written { false };
    std::thread validator ([&] {
        juce::Random r (1234);
        for (int round = 0; round < 40; ++round)
        {
            last = randomParameterValues (r, round == 39);
            for (int i = 0; i < 84; ++i)
                p.getParameters()[i]->setValue (last[(size_t) i]);
        }
        written = true;
    });
    // The message thread keeps delivering what both threads hand over.
    EXPECT_TRUE (pumpUntil ([&] { return written.load(); }, 60000));
    validator.join();
    pumpFor (100);
    stop = true;
    audio.join();
    pumpFor (100);

    EXPECT_TRUE (finite.load());
    expectModelHolds (p.manager, last);
}
