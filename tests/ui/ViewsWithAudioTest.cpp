// The views open while another thread renders blocks with the transport running, as
// in a session. What the views read of the audio thread's state (the playing step,
// the started flags, the position, peaks) must be safe to read at any moment: under
// the thread sanitizer an unsynchronised read here is a report, and a failure.

#include "EditorTestSupport.h"
#include "performance/PerformanceTestSupport.h"

#include "manager/BWOfflineProcessor.h"
#include "model/BWTrack.h"
#include "ui/fx/BWEffectStrips.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/library/BWLibraryPanel.h"
#include "ui/performance/BWExportPanel.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/performance/BWSettingsPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWInfinityComponent.h"
#include "ui/sequencer/BWSequencerPanel.h"
#include "ui/kit/BWTrackStepView.h"
#include "ui/sequencer/BWTrackView.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using namespace edittest;

namespace
{
// A host transport that keeps playing; the rendering thread moves it on.
struct RunningHost : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (128.0);
        info.setTimeInSamples (position.load());
        return info;
    }
    std::atomic<int64_t> position { 0 };
};

// Renders blocks on a thread of its own, as an audio device or a host does, until it goes.
class AudioThread
{
public:
    AudioThread (BWProcessor& p, RunningHost& h) : processor (p), host (h)
    {
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                buffer.clear();
                midi.clear();
                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    if (! std::isfinite (buffer.getMagnitude (c, 0, blockSize)))
                        finite = false;
                host.position += blockSize;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    static constexpr int blockSize = 512;
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

private:
    BWProcessor& processor;
    RunningHost& host;
    std::thread thread;
    std::atomic<bool> stop { false };
};

// Closes the open overlay by its own button, as a user does.
void closeOverlay (BWEditor& e)
{
    if (e.getCurrentOverlay() == BWEditor::Overlay::library)
        click (e.header->getPresetNameButton());
    else if (e.getCurrentOverlay() == BWEditor::Overlay::exporting)
        click (e.controlPanel->getExportButton());
    else if (e.getCurrentOverlay() == BWEditor::Overlay::settings)
        click (e.header->getSettingsButton());
    else if (e.getCurrentOverlay() == BWEditor::Overlay::midiLearn)
        click (e.header->getMidiLearnButton());
}

void showLowerPanel (BWEditor& e, BWEditorPanel panel)
{
    e.manager.setCurrentEditorPanel (panel);
    tamborix::test::flushMessages();
}

// No overlay, no effects view, no panel over the sequencer's rows.
void backToTheSequencer (BWEditor& e)
{
    closeOverlay (e);
    if (e.isFxViewVisible())
        click (e.controlPanel->getEffectsButton());
    showLowerPanel (e, BWEditorPanel_None);
}

bool rowsInSight (const BWEditor& e)
{
    return e.getCurrentOverlay() == BWEditor::Overlay::none && ! e.isFxViewVisible()
        && e.manager.getCurrentEditorPanel() == BWEditorPanel_None;
}

// Files dragged out of the window are recorded, not handed to a real drag.
struct RecordedDrags
{
    RecordedDrags()
    {
        BWExternalFileDrag::hook() = [this] (const juce::StringArray& f, std::function<void()> onEnded) {
            files.addArray (f);
            ended = std::move (onEnded);
        };
    }
    ~RecordedDrags()
    {
        if (ended != nullptr)
            ended();
        BWExternalFileDrag::hook() = old;
        for (const auto& f : files)
            juce::File (f).deleteFile();
    }
    BWExternalFileDrag::Perform old = BWExternalFileDrag::hook();
    juce::StringArray files;
    std::function<void()> ended;
};

// One view of the editor: how it comes on screen, and what a user does there while the
// kit plays. Later views are one more row of viewsUnderTest(); each row starts from
// the views it needs, closing what an earlier row left open.
struct ViewUnderTest
{
    const char* name;
    std::function<juce::Component&(BWEditor&)> show;
    std::function<void (BWEditor&)> use;
};

std::vector<ViewUnderTest> viewsUnderTest()
{
    return {
        { "sequencer", [] (BWEditor& e) -> juce::Component& { return *e.sequencer; },
          [] (BWEditor& e) {
              // Steps switched on and off under the playing highlight reach the model.
              for (const int t : { 0, 3 })
              {
                  const auto before = e.manager.getTrack (t)->getStep (9).active;
                  auto& row = *e.sequencer->trackViews[(size_t) t];
                  clickAt (row, row.steps[9]->getBounds().getCentre());
                  EXPECT_NE (e.manager.getTrack (t)->getStep (9).active, before) << t;
              }
          } },
        { "control panel", [] (BWEditor& e) -> juce::Component& { return *e.controlPanel; },
          [] (BWEditor& e) {
              click (*e.controlPanel->remixButton);
              click (*e.controlPanel->globalDiceButton);
              click (*e.controlPanel->lockStepsButton);
              // Infinity counts the passes on the audio thread and draws them here.
              click (*e.controlPanel->infinityComponent->infinityToggle);
          } },
        { "header", [] (BWEditor& e) -> juce::Component& { return *e.header; },
          [] (BWEditor& e) {
              click (e.header->getUndoButton());
              click (e.header->getRedoButton());
          } },
        { "library",
          [] (BWEditor& e) -> juce::Component& {
              if (e.getCurrentOverlay() != BWEditor::Overlay::library)
                  click (e.header->getPresetNameButton());
              return *e.libraryPanel;
          },
          [] (BWEditor& e) {
              auto& lane = *e.libraryPanel->lanes[2];
              auto& track = *e.manager.getTrack (2);
              // Held, the lane's number plays its sample through the preview player,
              // which the block mixes in.
              juce::Component& number = *lane.trackButton;
              const auto atNumber = kittest::mouseAtCentre (number);
              number.mouseDown (atNumber);
              tamborix::test::pumpFor (40);
              number.mouseUp (atNumber);
              // Solo and mute, which the block reads, on and off again.
              for (auto* button : { lane.soloButton.get(), lane.muteButton.get() })
              {
                  click (*button);
                  EXPECT_TRUE (track.isSoloed() || track.isMuted());
                  click (*button);
                  EXPECT_FALSE (track.isSoloed() || track.isMuted());
              }
              // The lanes light while their track's sample sounds in the playing kit.
              EXPECT_TRUE (tamborix::test::pumpUntil ([&e] {
                  for (auto& l : e.libraryPanel->lanes)
                      if (l->trackButton->getToggleState())
                          return true;
                  return false;
              }));
          } },
        { "keyboard panel",
          [] (BWEditor& e) -> juce::Component& {
              closeOverlay (e);
              return *e.keyboard;
          },
          [] (BWEditor& e) {
              auto& actions = e.manager.getActionManager();
              auto& performance = e.manager.getPerformanceManager();
              // GENERATE and CLEAR ALL change the slots that the blocks recall from.
              click (e.keyboard->getButton (BWKeyboardPanel::generateButton));
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return actions.isSnapshotFilled (23); }));
              click (e.keyboard->getButton (BWKeyboardPanel::clearAllButton));
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ! actions.isSnapshotFilled (23); }));
              // Q on and off again: the blocks read it.
              click (e.keyboard->getButton (BWKeyboardPanel::quantButton));
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return performance.getQuantMode(); }));
              click (e.keyboard->getButton (BWKeyboardPanel::quantButton));
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ! performance.getQuantMode(); }));
          } },
        { "performance keyboard",
          [] (BWEditor& e) -> juce::Component& {
              closeOverlay (e);
              return e.keyboard->getKeyboard();
          },
          [] (BWEditor& e) {
              auto& keys = e.keyboard->getKeyboard();
              auto& flags = e.manager.getPerformanceFlags();
              // A cue key cues its track while it is held; the blocks play the cue.
              const auto cue = perftest::keyCentre (keys, 3);
              keys.mouseDown (perftest::mouse (keys, cue, cue));
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return flags.isCueOn (3); }));
              keys.mouseUp (perftest::mouse (keys, cue, cue));
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return ! flags.isCueOn (3); }));
              // A right click on a snapshot key stores the playing kit there.
              constexpr int slot = 2;
              const auto key = perftest::keyCentre (keys, 24 + slot);
              const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
              keys.mouseDown (perftest::mouse (keys, key, key, right));
              keys.mouseUp (perftest::mouse (keys, key, key, right));
              EXPECT_TRUE (e.manager.getActionManager().isSnapshotFilled (slot));
              EXPECT_EQ (e.manager.getActionManager().getCurrentSnapshot(), slot);
          } },
        { "export panel",
          [] (BWEditor& e) -> juce::Component& {
              if (e.getCurrentOverlay() != BWEditor::Overlay::exporting)
                  click (e.controlPanel->getExportButton());
              return *e.exportPanel;
          },
          [] (BWEditor& e) {
              // Held, a track's audio button renders its loop beside the playing kit,
              // then drags the file out.
              const RecordedDrags drags;
              auto& button = e.exportPanel->getAudioButton (3);
              const auto at = kittest::mouseAtCentre (button);
              button.mouseDown (at);
              EXPECT_TRUE (button.isRenderShown());
              EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return drags.files.size() == 1; }, 20000));
              button.mouseUp (at);
              EXPECT_FALSE (e.manager.getOfflineProcessor()->isRendering());
              ASSERT_EQ (drags.files.size(), 1);
              EXPECT_GT (juce::File (drags.files[0]).getSize(), 44) << "a WAV with samples";
          } },
        { "effects",
          [] (BWEditor& e) -> juce::Component& {
              backToTheSequencer (e);
              if (! e.isFxViewVisible())
                  click (e.controlPanel->getEffectsButton());
              return *e.fxContainer;
          },
          [] (BWEditor& e) {
              // A chain switched off and on, which the block reads; the meters draw its peaks.
              for (const size_t t : { (size_t) 1, (size_t) 5 })
              {
                  auto& fxSwitch = *e.layerEffects[t]->fxSwitch;
                  const bool before = fxSwitch.getToggleState();
                  click (fxSwitch);
                  click (fxSwitch);
                  EXPECT_EQ (fxSwitch.getToggleState(), before) << t;
              }
          } },
        { "sample editor",
          [] (BWEditor& e) -> juce::Component& {
              backToTheSequencer (e);
              e.manager.setSelectedTrack (3); // numbered from 1: the third track
              showLowerPanel (e, BWEditorPanel_SampleEditor);
              return *e.sampleEditor;
          },
          [] (BWEditor& e) {
              // The play line follows the playing source; reverse and preview change what it reads.
              auto& panel = *e.sampleEditor;
              // While the block holds the sample, its change waits for the lock.
              auto& sample = e.manager.getTrack (2)->sample;
              click (*panel.reverseButton);
              EXPECT_TRUE (tamborix::test::pumpUntil ([&sample] { return sample.isReversed(); }));
              click (*panel.reverseButton);
              EXPECT_TRUE (tamborix::test::pumpUntil ([&sample] { return ! sample.isReversed(); }));
              juce::Component& preview = *panel.previewButton;
              const auto at = kittest::mouseAtCentre (preview);
              preview.mouseDown (at);
              tamborix::test::pumpFor (40);
              preview.mouseUp (at);
          } },
        { "mixer",
          [] (BWEditor& e) -> juce::Component& {
              backToTheSequencer (e);
              showLowerPanel (e, BWEditorPanel_Mixer);
              return *e.mixer;
          },
          [] (BWEditor& e) {
              // Faders, solo and mute, which the block reads; the meters draw its levels.
              auto& strip = *e.mixer->strips[3];
              auto& track = *e.manager.getTrack (3);
              const double volume = strip.volumeSlider->getValue();
              strip.volumeSlider->setValue (volume * 0.5, juce::sendNotificationSync);
              EXPECT_LT (track.getVolume(), 0.9f);
              strip.volumeSlider->setValue (volume, juce::sendNotificationSync);
              for (auto* button : { strip.soloButton.get(), strip.muteButton.get() })
              {
                  click (*button);
                  EXPECT_TRUE (track.isSoloed() || track.isMuted());
                  click (*button);
                  EXPECT_FALSE (track.isSoloed() || track.isMuted());
              }
          } },
        { "settings",
          [] (BWEditor& e) -> juce::Component& {
              backToTheSequencer (e);
              if (e.getCurrentOverlay() != BWEditor::Overlay::settings)
                  click (e.header->getSettingsButton());
              return *e.settingsPanel;
          },
          nullptr },
        { "MIDI mapping",
          [] (BWEditor& e) -> juce::Component& {
              backToTheSequencer (e);
              if (e.getCurrentOverlay() != BWEditor::Overlay::midiLearn)
                  click (e.header->getMidiLearnButton());
              return *e.midiMappingPanel;
          },
          nullptr },
    };
}

// The rows whose playing highlight is on, as the sequencer shows them.
int rowsShowingAPlayingStep (BWEditor& e)
{
    int rows = 0;
    for (auto& row : e.sequencer->trackViews)
        rows += row->playingStep < 32 ? 1 : 0;
    return rows;
}
} // namespace

struct ViewsWithAudio : EditorFixture
{
    tamborix::test::TempDir dir;

    // Every track sounds, on steps of its own.
    void fillKit()
    {
        for (int t = 0; t < 8; ++t)
        {
            std::vector<float> tone (4000);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] =
                    0.5f * std::exp (-4.0f * (float) i / 4000.0f) * std::sin (0.03f * (float) ((size_t) (t + 1) * i));
            const auto file = dir / ("tone" + juce::String (t) + ".wav");
            ASSERT_TRUE (tamborix::test::writeWav (file, { tone, tone }, 44100.0));
            auto& track = *manager().getTrack (t);
            track.sample.setFile (zib::File (file), false, false);
            for (uint8_t s = (uint8_t) (t % 4); s < 32; s += 4)
                track.setStepActive (s, true);
        }
        ASSERT_TRUE (tamborix::test::pumpUntil ([this] {
            for (auto* t : manager().getTracks())
                if (! t->sample.isLoaded())
                    return false;
            return true;
        }));
    }
};

// Each view on screen in turn, first on the instance's own clock, then following a
// host's transport (the audio thread then starts the transport itself).
TEST_F (ViewsWithAudio, EveryViewStaysSoundWhileBlocksRenderWithTheTransportRunning)
{
    fillKit();
    auto& e = open();
    e.setSize (1280, 960);
    // On screen, as in a session: views run their timers only while they show.
    e.addToDesktop (0);
    e.setVisible (true);
    settle();

    RunningHost host;
    processor->setPlayHead (&host);
    auto& playhead = manager().transport();
    const AudioThread audio (*processor, host);

    for (const bool hostTransport : { false, true })
    {
        if (hostTransport)
            playhead.setSyncToHost (true);
        else
            playhead.startOrStopFromTop (true);

        for (const auto& view : viewsUnderTest())
        {
            const auto where = juce::String (view.name) + (hostTransport ? ", host transport" : ", own clock");
            auto& shown = view.show (e);
            settle();
            EXPECT_TRUE (shown.isShowing()) << where;
            for (int round = 0; round < 4; ++round)
            {
                if (view.use)
                    view.use (e);
                tamborix::test::pumpFor (60);
            }

            EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return playhead.playing.load(); })) << where;
            EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return rowsShowingAPlayingStep (e) == 8; })) << where;

            const auto image = kittest::render (e);
            if (! hostTransport)
                tamborix::test::writeGalleryImage ("views_with_audio_" + juce::String (view.name).replace (" ", "_"),
                                                   image);
            if (rowsInSight (e))
            {
                // The playing highlight is drawn where the row's playing step is.
                auto& row = *e.sequencer->trackViews[2];
                const auto& step = *row.steps[row.playingStep];
                const auto centre = e.getLocalPoint (&step, step.getLocalBounds().getCentre());
                EXPECT_GT (kittest::pixel (image, centre.x, centre.y).getBrightness(), 0.8f) << where;
            }
            else if (e.getCurrentOverlay() == BWEditor::Overlay::library
                     || e.getCurrentOverlay() == BWEditor::Overlay::exporting)
            {
                const bool library = e.getCurrentOverlay() == BWEditor::Overlay::library;
                EXPECT_EQ (shown.getBounds(), library ? e.getLibraryRectangle() : e.getExportRectangle()) << where;
            }
            else
            {
                // Drawn inside the window, over what it covers.
                const auto bounds = e.getLocalArea (shown.getParentComponent(), shown.getBounds());
                EXPECT_TRUE (e.getLocalBounds().contains (bounds)) << where << " " << bounds.toString();
                EXPECT_FALSE (bounds.isEmpty()) << where;
            }
        }
        backToTheSequencer (e);
        settle();
    }

    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_TRUE (audio.finite.load());
}
