// Undo, redo and snapshot recalls keep the audio thread out only while they write the
// restored values: every listener, host notice and file look-up comes before or after
// the processor's audio callback lock, never under it.

#include "LockProbe.h"

#include "engine/BWProcessor.h"
#include "foundation/zib_File.h"
#include "library/BWPresetManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "support/Popups.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace tamborix::test;

namespace
{
std::unique_ptr<BWProcessor> makePlugin()
{
    // A plug-in build, so that restored values are also told to the host.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<BWProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// Listens to everything a restore changes and notes, per notice, whether the thread
// delivering it held the callback lock (0) or the history lock (1).
struct Probe
    : BWTrack::Listener
    , BWSample::Listener
    , BWDice::Listener
    , BWAudioProcessorGraph::Listener
    , BWPlayhead::Listener
    , BWManager::Listener
    , BWActionManager::Listener
    , BWPresetManager::Listener
    , juce::AudioProcessorListener
{
    struct Event
    {
        std::string what;
        int callbackLock = 0, historyLock = 0;
        bool messageThread = false;
    };

    explicit Probe (BWProcessor& p) : processor (p), m (p.manager)
    {
        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            track.addListener (this);
            track.sample.addListener (this);
            track.dice.addListener (this);
            track.effects->addListener (this);
        }
        m.getMasterChain()->addListener (this);
        m.transport().addListener (this);
        m.addListener (this);
        m.getActionManager().addListener (this);
        m.getPresetManager()->addListener (this);
        processor.addListener (this);
    }

    ~Probe() override
    {
        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            track.removeListener (this);
            track.sample.removeListener (this);
            track.dice.removeListener (this);
            track.effects->removeListener (this);
        }
        m.getMasterChain()->removeListener (this);
        m.transport().removeListener (this);
        m.removeListener (this);
        m.getActionManager().removeListener (this);
        m.getPresetManager()->removeListener (this);
        processor.removeListener (this);
    }

    void note (std::string what)
    {
        events.push_back ({ std::move (what), lockprobe::heldHere (0), lockprobe::heldHere (1),
                            juce::MessageManager::existsAndIsCurrentThread() });
        if (onEvent)
            onEvent (events.back().what);
    }

    bool heard (const std::string& what) const
    {
        return std::any_of (events.begin(), events.end(), [&] (const Event& e) { return e.what == what; });
    }

    // Every notice heard while the delivering thread held one of the two locks.
    std::vector<std::string> heardUnderLock() const
    {
        std::vector<std::string> names;
        for (const auto& e : events)
            if (e.callbackLock > 0 || e.historyLock > 0)
                names.push_back (e.what);
        return names;
    }

    static std::string n (const char* what, int index) { return std::string (what) + std::to_string (index); }

    // Tracks
    void stepChanged (uint8_t i, uint8_t) override { note (n ("step", i)); }
    void patternChanged (bool) override { note ("pattern"); }
    void rangeChanged (uint8_t i, const BWTrackRange&) override { note (n ("range", i)); }
    void quantizationChanged (uint8_t i, BWNoteLength) override { note (n ("quantization", i)); }
    void shuffleChanged (uint8_t i, double) override { note (n ("shuffle", i)); }
    void volumeChanged (uint8_t i, double) override { note (n ("volume", i)); }
    void panChanged (uint8_t i, double) override { note (n ("pan", i)); }
    void infinityChanged (uint8_t i, bool) override { note (n ("infinity", i)); }
    void infinityTimesChanged (uint8_t i, uint8_t) override { note (n ("infinityTimes", i)); }
    void soloChanged (uint8_t i, bool) override { note (n ("solo", i)); }
    void muteChanged (uint8_t i, bool) override { note (n ("mute", i)); }
    void lockTrackChanged (uint8_t i, bool) override { note (n ("lockTrack", i)); }
    void delayChanged (uint8_t i, double) override { note (n ("delay", i)); }
    void tuneChanged (uint8_t i, int) override { note (n ("tune", i)); }
    void tripletModeChanged (uint8_t i, bool) override { note (n ("triplet", i)); }
    // Samples
    void sampleChanged (BWSample* s) override { note (n ("sample", s->trackIndex)); }
    void startPositionChanged (BWSample* s) override { note (n ("start", s->trackIndex)); }
    void endPositionChanged (BWSample* s) override { note (n ("end", s->trackIndex)); }
    void fadeInChanged (BWSample* s) override { note (n ("fadeIn", s->trackIndex)); }
    void fadeOutChanged (BWSample* s) override { note (n ("fadeOut", s->trackIndex)); }
    void lockParamsChanged (BWSample* s) override { note (n ("sampleLock", s->trackIndex)); }
    void reverseChanged (BWSample* s) override { note (n ("reverse", s->trackIndex)); }
    // Dice
    void lockChanged (uint8_t i, BWSequencerMode, bool) override { note (n ("diceLock", i)); }
    void pitchScaleChanged (uint8_t i, ScaleDefinition) override { note (n ("scale", i)); }
    // Chains
    void effectChainChanged (BWAudioProcessorGraph* g) override { note (n ("chain", g->getIndex())); }
    void selectedSlotChanged (BWAudioProcessorGraph* g, juce::uint8) override { note (n ("slot", g->getIndex())); }
    // Transport and manager
    void tempoChanged (double) override { note ("tempo"); }
    void performanceModeChanged (bool) override { note ("performanceMode"); }
    void playingChanged (bool) override { note ("playing"); }
    void masterVolumeChanged (float) override { note ("masterVolume"); }
    // History and presets
    void snapshotChanged (uint8_t slot) override { note (n ("snapshot", slot)); }
    void currentSnapshotChanged() override { note ("currentSnapshot"); }
    void currentPresetChanged (juce::String id) override { note ("preset:" + id.toStdString()); }
    // The host
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note (n ("host", index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    BWProcessor& processor;
    BWManager& m;
    std::vector<Event> events;
    std::function<void (const std::string&)> onEvent;
};

struct RestoreOutsideLock : ::testing::Test
{
    std::unique_ptr<BWProcessor> processor = makePlugin();
    BWManager& m = processor->manager;
    BWActionManager& am = m.getActionManager();
    TempDir dir;
    juce::File first = dir / "first.wav", second = dir / "second.wav";
    std::unique_ptr<Probe> probe;

    void SetUp() override
    {
        ASSERT_TRUE (m.getControlsManager().isPlugin());
        ASSERT_TRUE (writeWav (first, { std::vector<float> (4410, 0.25f) }));
        ASSERT_TRUE (writeWav (second, { std::vector<float> (2205, -0.25f) }));
        m.transport().setSyncToHost (false); // so that images hold the tempo
        loadSample (first);
        am.reset();
        lockprobe::watch (&processor->getCallbackLock(), &am.getLock());
        probe = std::make_unique<Probe> (*processor);
    }

    void TearDown() override
    {
        probe.reset();
        lockprobe::watch (nullptr);
    }

    void loadSample (const juce::File& f)
    {
        auto& s = m.getTrack (0)->sample;
        s.setFile (zib::File (f), false, false);
        ASSERT_TRUE (pumpUntil ([&] { return s.isLoaded() && s.getFile().file == f; }));
    }

    // One undo step that changes something of every kind a restore writes.
    void editEverything()
    {
        m.getPresetManager()->restoreCurrentPreset ("before", {});
        am.startAction();
        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            track.setVolume (0.2f + 0.05f * (float) t);
            track.setPan ((int8_t) (t * 5 - 20));
            track.setStepActive ((uint8_t) (t + 3), track.getStep ((t + 3)).active == 0);
            track.effects->setSlotEffectType (0, (juce::uint8) (3 + t % 6), false);
        }
        auto& t1 = *m.getTrack (1);
        t1.setQuantization (BWNoteLength_1_8T); // to a triplet grid and back
        t1.setShuffle (20.0);
        m.getTrack (2)->setMute (true);
        m.getTrack (3)->setSolo (true);
        m.getTrack (4)->setTune (5);
        m.getTrack (5)->setDelay (40.0);
        m.getTrack (6)->setInfinity (true);
        m.getTrack (7)->dice.setLockPan (true);
        m.getTrack (0)->sample.setFadeIn (0.2);
        m.getTrack (0)->sample.setReverse (true);
        m.setMasterVolume (0.5f, false);
        m.transport().setTempo (97.0);
        m.getPresetManager()->restoreCurrentPreset ("after", {});
        am.endAction();
        loadSample (second);
        // The sample change is its own step, so that both undos restore a file.
        am.startAction();
        m.getTrack (0)->setVolume (0.7f);
        am.endAction();
    }

    void expectQuietLock (const char* step)
    {
        SCOPED_TRACE (step);
        EXPECT_FALSE (probe->events.empty());
        EXPECT_EQ (probe->heardUnderLock(), std::vector<std::string>());
        EXPECT_EQ (lockprobe::filesTouchedUnderLock(), std::vector<std::string>());
        for (const auto& e : probe->events)
            EXPECT_TRUE (e.messageThread) << e.what;
    }

    void startWatching()
    {
        probe->events.clear();
        lockprobe::clearFileLog();
    }

    bool touched (const juce::File& f) const
    {
        const auto files = lockprobe::filesTouched();
        return std::find (files.begin(), files.end(), f.getFullPathName().toStdString()) != files.end();
    }
};
} // namespace

// The probe itself sees the lock and what is looked at under it.
TEST_F (RestoreOutsideLock, ProbeSeesTheLockAndTheFilesLookedAtUnderIt)
{
    lockprobe::clearFileLog();
    EXPECT_EQ (lockprobe::heldHere (0), 0);
    {
        const juce::ScopedLock cl (processor->getCallbackLock());
        EXPECT_EQ (lockprobe::heldHere (0), 1);
        EXPECT_TRUE (zib::isRegularFile (first));
    }
    EXPECT_EQ (lockprobe::heldHere (0), 0);
    EXPECT_EQ (lockprobe::filesTouchedUnderLock(), std::vector<std::string> { first.getFullPathName().toStdString() });
}

TEST_F (RestoreOutsideLock, UndoAndRedoNotifyTheHostAndLookAtFilesOnlyAfterTheLock)
{
    editEverything();
    auto& t0 = *m.getTrack (0);

    // Undo of the step that only changed a volume: one notice, to the views and the host.
    startWatching();
    am.undo();
    EXPECT_FLOAT_EQ (t0.getVolume(), 0.2f);
    EXPECT_TRUE (probe->heard ("volume0"));
    EXPECT_TRUE (probe->heard ("host1"));
    expectQuietLock ("first undo");

    // Undo of the step that changed everything, back to the first sample.
    startWatching();
    am.undo();
    EXPECT_FLOAT_EQ (t0.getVolume(), 0.9f);
    EXPECT_EQ (m.getTrack (1)->getQuantization(), (uint8_t) BWNoteLength_1_16);
    EXPECT_FALSE (m.getTrack (2)->isMuted());
    EXPECT_EQ (m.getTrack (4)->getTune(), 0);
    EXPECT_DOUBLE_EQ (m.transport().bpm.load(), 120.0);
    EXPECT_EQ (m.getPresetManager()->getCurrentPresetId(), "before");
    for (const auto* what :
         { "volume3",      "pan5",   "pattern",       "quantization1", "triplet1", "shuffle1", "mute2",  "solo3",
           "tune4",        "delay5", "infinity6",     "diceLock7",     "fadeIn0",  "reverse0", "chain4", "chain255",
           "masterVolume", "tempo",  "preset:before", "host2",         "host18",   "host43" })
        EXPECT_TRUE (probe->heard (what)) << what;
    expectQuietLock ("second undo");
    // The first file is asked for again; the pool reads it after the lock.
    EXPECT_TRUE (pumpUntil ([&] { return t0.sample.isLoaded() && t0.sample.getFile().file == first; }));
    EXPECT_TRUE (touched (first));
    EXPECT_EQ (lockprobe::filesTouchedUnderLock(), std::vector<std::string>());

    startWatching();
    am.redo();
    EXPECT_FLOAT_EQ (m.getTrack (3)->getVolume(), 0.35f);
    EXPECT_EQ (m.getTrack (1)->getQuantization(), (uint8_t) BWNoteLength_1_8T);
    EXPECT_TRUE (m.getTrack (2)->isMuted());
    EXPECT_EQ (m.getPresetManager()->getCurrentPresetId(), "after");
    for (const auto* what :
         { "volume3", "quantization1", "triplet1", "mute2", "tune4", "masterVolume", "tempo", "preset:after" })
        EXPECT_TRUE (probe->heard (what)) << what;
    expectQuietLock ("redo");
    EXPECT_TRUE (pumpUntil ([&] { return t0.sample.isLoaded() && t0.sample.getFile().file == second; }));
    EXPECT_TRUE (touched (second));
    EXPECT_EQ (lockprobe::filesTouchedUnderLock(), std::vector<std::string>());
}

TEST_F (RestoreOutsideLock, SnapshotRecallNotifiesOnlyAfterTheLock)
{
    am.saveSnapshot (3);
    editEverything();
    pumpFor (50);

    startWatching();
    am.loadSnapshot (3);
    EXPECT_FLOAT_EQ (m.getTrack (3)->getVolume(), 0.9f);
    EXPECT_FALSE (m.getTrack (2)->isMuted());
    EXPECT_EQ (am.getCurrentSnapshot(), 3);
    for (const auto* what :
         { "volume3", "pattern", "quantization1", "mute2", "chain4", "masterVolume", "currentSnapshot" })
        EXPECT_TRUE (probe->heard (what)) << what;
    expectQuietLock ("recall");

    // The recall is no undo step: undo goes back to before the last edit made before it.
    am.undo();
    EXPECT_FLOAT_EQ (m.getTrack (0)->getVolume(), 0.2f);
}

// Storing, generating, moving and clearing slots tell their listeners without the
// history lock, in the order they always have.
TEST_F (RestoreOutsideLock, SlotChangesNotifyWithoutTheHistoryLock)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::function<void()> run;
        Names heard;
    };
    const Case cases[] = {
        { "store", [this] { am.saveSnapshot (3); }, { "currentSnapshot", "snapshot3" } },
        { "move the current slot",
          [this] { am.moveSnapshot (3, 5); },
          { "currentSnapshot", "snapshot3", "snapshot5" } },
        { "generate into the current slot", [this] { am.generateSnapshot (5); }, { "currentSnapshot", "snapshot5" } },
        { "generate into another", [this] { am.generateSnapshot (7); }, { "snapshot7" } },
        { "clear", [this] { am.resetSnapshot (5); }, { "snapshot5" } },
        { "clear an empty slot", [this] { am.resetSnapshot (5); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startWatching();
        c.run();
        Names heard;
        for (const auto& e : probe->events)
            heard.push_back (e.what);
        EXPECT_EQ (heard, c.heard);
        EXPECT_EQ (probe->heardUnderLock(), Names());
    }
    EXPECT_TRUE (am.isSnapshotFilled (7));
    EXPECT_FALSE (am.isSnapshotFilled (5));
    EXPECT_FALSE (am.isSnapshotFilled (3));
}

// A listener that opens an undo bracket while a restore's notices are raised must
// not make an undo step of it, or the redo steps would be lost.
TEST_F (RestoreOutsideLock, BracketsOpenedByListenersDuringANoticeMakeNoStep)
{
    editEverything();
    probe->onEvent = [this] (const std::string& what) {
        if (what == "volume3")
        {
            am.startAction();
            am.endAction();
        }
    };
    am.undo();
    am.undo();
    EXPECT_TRUE (probe->heard ("volume3"));
    EXPECT_EQ (am.getRedoCount(), 2);
    ASSERT_TRUE (am.canRedo());
    am.redo();
    EXPECT_FLOAT_EQ (m.getTrack (3)->getVolume(), 0.35f);

    // Outside a restore the same bracket is an undo step as always.
    probe->onEvent = nullptr;
    am.startAction();
    am.endAction();
    EXPECT_FALSE (am.canRedo());
}

// Undo from another thread (a host's): the notices reach the views on the message
// thread, as the setters' would, and the host hears of the restored values there too.
TEST_F (RestoreOutsideLock, UndoOnAnotherThreadNotifiesOnTheMessageThread)
{
    editEverything();
    am.undo();
    probe->events.clear();

    std::thread host ([this] { am.undo(); });
    host.join();
    EXPECT_FLOAT_EQ (m.getTrack (3)->getVolume(), 0.9f);
    EXPECT_TRUE (pumpUntil (
        [this] { return probe->heard ("volume3") && probe->heard ("host4") && probe->heard ("preset:before"); }));
    for (const auto& e : probe->events)
        EXPECT_TRUE (e.messageThread) << e.what;
}

// A host state load swaps its prepared state in under the lock too; what the views
// and the host hear of it comes after.
TEST_F (RestoreOutsideLock, HostStateLoadNotifiesOnlyAfterTheLock)
{
    juce::MemoryBlock before;
    processor->getStateInformation (before);
    editEverything();

    startWatching();
    processor->setStateInformation (before.getData(), (int) before.getSize());
    EXPECT_FLOAT_EQ (m.getTrack (3)->getVolume(), 0.9f);
    EXPECT_FALSE (m.getTrack (2)->isMuted());
    for (const auto* what : { "volume3", "pattern", "quantization1", "mute2", "chain4", "masterVolume", "tempo" })
        EXPECT_TRUE (probe->heard (what)) << what;
    EXPECT_FALSE (probe->events.empty());
    EXPECT_EQ (probe->heardUnderLock(), std::vector<std::string>());
    // The sample file is looked at while the state is prepared, before the lock.
    EXPECT_TRUE (touched (first));
    EXPECT_EQ (lockprobe::filesTouchedUnderLock(), std::vector<std::string>());
    EXPECT_TRUE (pumpUntil (
        [this] { return m.getTrack (0)->sample.isLoaded() && m.getTrack (0)->sample.getFile().file == first; }));
}

// Notes, per popup the controller adds, whether the thread adding it held the callback lock.
struct PopupWatch : juce::ComponentListener
{
    explicit PopupWatch (BWManager& manager) : popups (popupsOf (manager)) { popups.addComponentListener (this); }
    ~PopupWatch() override { popups.removeComponentListener (this); }
    void componentChildrenChanged (juce::Component&) override { callbackLockHeld.push_back (lockprobe::heldHere (0)); }

    BWPopupController& popups;
    std::vector<int> callbackLockHeld;
};

// A state naming a sample that is not there, and one whose path no file could have:
// both are reported in the missing-samples popup, which comes after the lock, and
// neither file is looked at under it.
TEST_F (RestoreOutsideLock, HostStateLoadReportsMissingSamplesOnlyAfterTheLock)
{
    const auto missing = dir / "gone.wav";
    juce::String folders;
    while (folders.getNumBytesAsUTF8() <= (size_t) zib::maxPathBytes)
        folders << "a-folder-of-a-long-name/";
    const auto refused = dir.dir.getChildFile (folders + "kick.wav");
    m.getTrack (1)->sample.setFile (zib::File (missing), false, false);
    m.getTrack (2)->sample.setFile (zib::File (refused), false, false);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    m.getTrack (1)->sample.clearFile();
    m.getTrack (2)->sample.clearFile();
    pumpFor (50);
    closeAllPopups (m);

    PopupWatch watch (m);
    startWatching();
    processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (popupTypesOf (m), std::vector<BWPopupType> { BWPopupType::missingSamples });
    EXPECT_EQ (watch.callbackLockHeld, std::vector<int> { 0 });
    ASSERT_GT (popupsOf (m).getNumPopups(), 0);
    juce::StringArray listed;
    listed.addLines (popupsOf (m).getPopup (0)->getListText());
    EXPECT_EQ (listed.size(), 2) << listed.joinIntoString ("|");
    EXPECT_TRUE (listed.contains (missing.getFullPathName()));
    // The missing file stays the track's; the refused path names none.
    EXPECT_EQ (m.getTrack (1)->sample.getReferencedFile().file, missing);
    EXPECT_EQ (m.getTrack (2)->sample.getReferencedFile().file, juce::File());
    EXPECT_TRUE (touched (missing));
    EXPECT_EQ (lockprobe::filesTouchedUnderLock(), std::vector<std::string>());
    EXPECT_EQ (probe->heardUnderLock(), std::vector<std::string>());
    closeAllPopups (m);
}
