// A host's thread restores states while the message thread has the editor open, lays it
// out and draws it, and reads the instance's values the views show: the instance's own
// values, a track's dice, its choke group, its effect slots and its chain's description (as
// an undo step captures it) are each read whole, so every read gives the value of one state
// or the other.

#include "EngineTestSupport.h"

#include "model/BWTrack.h"
#include "sound/BWStateText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace tamborix::test;

namespace
{
// What a view reads, as a number, and what the two states hold.
struct Read
{
    const char* name;
    std::function<int (BWManager&)> read;
    int first, second;
};

int editorSize (BWManager& m) { return m.getEditorWidth() * 100000 + m.getEditorHeight(); }

const Read reads[] {
    { "lane", [] (BWManager& m) { return (int) m.getSequencerMode(); }, BWSequencerMode_Steps, BWSequencerMode_Pan },
    { "selected track", [] (BWManager& m) { return (int) m.getSelectedTrack(); }, 0, 3 },
    { "editor size", editorSize, 1024 * 100000 + 768, 1200 * 100000 + 900 },
    { "effects panel", [] (BWManager& m) { return (int) m.isFxPanelVisible(); }, 0, 1 },
    { "generation selection", [] (BWManager& m) { return (int) m.getGenerationSelection(); }, BWGenerationSelection_All,
      BWGenerationSelection_Sounds },
    { "master volume", [] (BWManager& m) { return juce::roundToInt (m.getMasterVolume() * 100.0f); }, 90, 50 },
    { "complexity", [] (BWManager& m) { return (int) m.complexityPercentage(); }, 40, 70 },
    { "fixed pitch", [] (BWManager& m) { return m.getTrack (0)->dice.getFixedValue (BWSequencerMode_Pitch); }, 60, 72 },
    { "fixed volume switch",
      [] (BWManager& m) { return (int) m.getTrack (0)->dice.isFixedValueActive (BWSequencerMode_Volume); }, 0, 1 },
    { "choke group", [] (BWManager& m) { return (int) m.getTrack (1)->getChokeGroup(); }, 0, 2 },
    { "pitch range switch", [] (BWManager& m) { return (int) m.getTrack (0)->dice.isFixedPitchRangeActive(); }, 0, 1 },
    { "pitch range",
      [] (BWManager& m) {
          const auto r = m.getTrack (0)->dice.getFixedPitchRange();
          return r.getStart() * 1000 + r.getEnd();
      },
      52 * 1000 + 67, 40 * 1000 + 50 },
    { "track effect",
      [] (BWManager& m) { return (int) m.getControlsManager().getEffectChain (0)->getSlotType (0); },
      BWEffectEmpty, BWEffectEQ },
    // The whole chain's description, as an undo step captures it.
    { "track chain's slots",
      [] (BWManager& m) {
          const auto xml = juce::parseXML (BWStateText::chainToText (m.getControlsManager().getEffectChain (0)));
          const auto* effects = xml != nullptr ? xml->getChildByName ("Effects") : nullptr;
          return effects != nullptr ? effects->getNumChildElements() : -1;
      },
      0, 1 },
};
} // namespace

TEST (HostStateWhileTheViewsRead, TheEditorDrawsAndReadsTheValuesWhileAHostRestoresStates)
{
    Host host;
    host.prepare (48000.0, 256);
    auto& manager = host->manager;

    const auto first = host.state();
    manager.setSequencerMode (BWSequencerMode_Pan);
    manager.setSelectedTrack (3);
    manager.setEditorSize (1200, 900);
    manager.setFxPanelVisible (true);
    manager.setGenerationSelection (BWGenerationSelection_Sounds);
    manager.setMasterVolume (0.5f, false);
    manager.setGlobalComplexityPercentage (70, true, true);
    manager.getTrack (0)->dice.setFixedValueStepper (BWSequencerMode_Pitch, 72, false, false);
    manager.getTrack (0)->dice.setFixedValueActive (BWSequencerMode_Volume, true, false, false);
    manager.getTrack (1)->setChokeGroup (2);
    manager.getTrack (0)->dice.setFixedPitchRangeActive (true, false);
    manager.getTrack (0)->dice.setFixedPitchRangeStepper ({ 40, 50 }, false);
    manager.getControlsManager().setSlotEffectType (0, 0, BWEffectEQ);
    const auto second = host.state();
    for (const auto& r : reads)
        ASSERT_EQ (r.read (manager), r.second) << r.name;

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    std::thread hostThread ([&] {
        juce::Random random (47);
        while (! stop.load())
        {
            const auto& state = (loads.load() % 2 == 0) ? first : second;
            host->setStateInformation (state.getData(), (int) state.getSize());
            ++loads;
            // A host's pace: the notices reach the message thread as it goes.
            std::this_thread::sleep_for (std::chrono::microseconds (200 + random.nextInt (500)));
        }
    });

    juce::Image image (juce::Image::ARGB, 1200, 900, true);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    for (int i = 0; i < 150; ++i)
    {
        // Reopened now and then: an editor opens at the stored size.
        if (i % 25 == 0)
        {
            editor.reset();
            editor.reset (host->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
        }
        for (const auto& r : reads)
        {
            const int v = r.read (manager);
            EXPECT_TRUE (v == r.first || v == r.second) << r.name << " read " << v;
        }
        editor->setBounds (0, 0, 1024 + (i % 2) * 176, 768 + (i % 2) * 132);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        pumpFor (i % 3);
    }
    editor.reset();
    stop = true;
    hostThread.join();
    flushMessages();
    EXPECT_GT (loads.load(), 10);
}
