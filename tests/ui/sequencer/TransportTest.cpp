// The transport on a real instrument: play and stop from the top, the space bar,
// the preview that a play click ends, SYNC in a plug-in, the tempo field's whole-BPM
// drags as one undo step, layout and pictures.

#include "SequencerTestSupport.h"

#include "library/BWPresetManager.h"
#include "ui/sequencer/BWTransportComponent.h"

#include <atomic>
#include <thread>

using tamborix::test::flushMessages;
using tamborix::test::writeGalleryImage;

namespace
{
// The processor's wrapper kind for the instruments made while it lives.
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType t)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (t);
    }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

// Records whether the audio callback lock was free when each playhead notification came:
// another thread tries it, as the audio thread would.
struct LockProbe : BWPlayhead::Listener
{
    explicit LockProbe (const juce::CriticalSection& l) : lock (l) {}
    bool freeNow()
    {
        std::atomic<bool> free { false };
        std::thread t ([&] {
            if (lock.tryEnter())
            {
                free = true;
                lock.exit();
            }
        });
        t.join();
        return free;
    }
    void playingChanged (bool) override { ++calls, lockedDuring += freeNow() ? 0 : 1; }
    void syncToHostChanged (bool) override { ++calls, lockedDuring += freeNow() ? 0 : 1; }
    void tempoChanged (double) override { ++calls, lockedDuring += freeNow() ? 0 : 1; }
    const juce::CriticalSection& lock;
    int calls = 0, lockedDuring = 0;
};

struct Transport : seqtest::Fixture
{
    Transport() { build(); }
    void build()
    {
        transport = std::make_unique<BWTransportComponent> (manager());
        transport->setBounds (0, 0, 160, 40);
    }
    BWPlayhead& playhead() { return manager().transport(); }
    std::unique_ptr<BWTransportComponent> transport;
};

void pressSpace (juce::Component& window)
{
    ASSERT_NE (window.getPeer(), nullptr);
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys(), ' '));
}
} // namespace

TEST_F (Transport, PlayStartsFromTheTopAndTheButtonFollowsThePlayhead)
{
    playhead().setSyncToHost (false);
    playhead().position = 12345;
    LockProbe probe (instrument.processor->getCallbackLock());
    playhead().addListener (&probe);

    seqtest::click (*transport->playButton, { 5.0f, 5.0f });
    EXPECT_TRUE (playhead().playing);
    EXPECT_EQ (playhead().position, 0);
    EXPECT_TRUE (transport->playButton->getToggleState());

    seqtest::click (*transport->playButton, { 5.0f, 5.0f });
    EXPECT_FALSE (playhead().playing);
    EXPECT_FALSE (transport->playButton->getToggleState());

    // A change from elsewhere (a host, MIDI learn, a state load) shows on the button.
    playhead().setPlaying (true);
    EXPECT_TRUE (transport->playButton->getToggleState());
    playhead().setTempo (133.0);
    EXPECT_DOUBLE_EQ (transport->tempoSlider->getValue(), 133.0);

    // Every notification came after the lock was let go.
    EXPECT_EQ (probe.calls, 4);
    EXPECT_EQ (probe.lockedDuring, 0);
    playhead().removeListener (&probe);
}

TEST_F (Transport, TheSpaceBarPlaysAndStopsUnlessAFieldTakesIt)
{
    playhead().setSyncToHost (false);
    seqtest::ShownOnDesktop window (*transport, 300, 80);
    playhead().position = 777;

    pressSpace (window.window);
    EXPECT_TRUE (playhead().playing);
    EXPECT_EQ (playhead().position, 0);
    pressSpace (window.window);
    EXPECT_FALSE (playhead().playing);

    // A text field with the focus types the space instead.
    juce::TextEditor field;
    field.setBounds (200, 0, 80, 30);
    window.window.addAndMakeVisible (field);
    field.grabKeyboardFocus();
    if (field.hasKeyboardFocus (false))
    {
        pressSpace (window.window);
        EXPECT_FALSE (playhead().playing);
        EXPECT_EQ (field.getText(), " ");
    }
}

TEST_F (Transport, PlayWhileAPresetPreviewSoundsOnlyEndsThePreview)
{
    auto& presets = *manager().getPresetManager();
    ASSERT_TRUE (presets.savePreset ("Utransport", {}, true));
    playhead().setSyncToHost (false);
    presets.previewPreset ("Utransport");
    ASSERT_TRUE (presets.getPreviewedPresetId().isNotEmpty());
    ASSERT_TRUE (playhead().playing);

    seqtest::click (*transport->playButton, { 5.0f, 5.0f });
    EXPECT_TRUE (presets.getPreviewedPresetId().isEmpty());
    // The transport was stopped before the preview, and the click did not start it.
    EXPECT_FALSE (playhead().playing);
    EXPECT_FALSE (transport->playButton->getToggleState());
}

TEST (TransportKinds, SyncExistsInThePluginsAndHandsTheTransportToTheHost)
{
    std::unique_ptr<seqtest::Instrument> plugin;
    {
        ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
        plugin = std::make_unique<seqtest::Instrument>();
    }
    auto& m = plugin->manager();
    ASSERT_TRUE (m.getControlsManager().isPlugin());
    m.transport().setSyncToHost (true);
    BWTransportComponent t (m);
    t.setBounds (0, 0, 160, 40);
    seqtest::ShownOnDesktop window (t, 300, 80);

    EXPECT_TRUE (t.syncButton->isVisible());
    EXPECT_TRUE (t.syncButton->getToggleState());
    bool sliderTakesClicks = true, childrenTake = true;
    t.tempoSlider->getInterceptsMouseClicks (sliderTakesClicks, childrenTake);
    EXPECT_FALSE (sliderTakesClicks);
    EXPECT_FALSE (childrenTake);

    // The host drives the transport: neither the button nor the space bar start it.
    t.playButton->triggerClick();
    flushMessages();
    pressSpace (window.window);
    EXPECT_FALSE (m.transport().playing);

    // SYNC off: the instrument's own transport again.
    seqtest::click (*t.syncButton, { 5.0f, 5.0f });
    EXPECT_FALSE (m.transport().syncToHost);
    EXPECT_FALSE (t.syncButton->getToggleState());
    t.tempoSlider->getInterceptsMouseClicks (sliderTakesClicks, childrenTake);
    EXPECT_TRUE (sliderTakesClicks);
    pressSpace (window.window);
    EXPECT_TRUE (m.transport().playing);

    // A state load or the host turning SYNC on again shows on the toggle.
    m.transport().setSyncToHost (true);
    EXPECT_TRUE (t.syncButton->getToggleState());
    EXPECT_FALSE (t.spaceBarActive());
}

TEST_F (Transport, TheStandaloneProgramHasNoSyncAndIgnoresTheStoredFlag)
{
    ASSERT_FALSE (manager().getControlsManager().isPlugin());
    playhead().setSyncToHost (true);
    EXPECT_FALSE (transport->syncButton->isVisible());
    EXPECT_TRUE (transport->spaceBarActive());
    seqtest::click (*transport->playButton, { 5.0f, 5.0f });
    EXPECT_TRUE (playhead().playing);
}

TEST_F (Transport, TempoDragsMoveInWholeBpmAsOneUndoStep)
{
    playhead().setTempo (120.0);
    flushMessages();
    auto& slider = *transport->tempoSlider;
    const int before = instrument.head();

    const juce::Point<float> start (60.0f, 20.0f);
    seqtest::gesture (slider, { start, start.translated (0, -7), start.translated (0, -31) });
    const double dragged = playhead().bpm.load();
    EXPECT_GT (dragged, 120.0);
    EXPECT_DOUBLE_EQ (dragged, std::round (dragged));
    EXPECT_DOUBLE_EQ (slider.getValue(), dragged);
    EXPECT_EQ (instrument.actionsSince (before), 1);

    instrument.undo().undo();
    flushMessages();
    EXPECT_DOUBLE_EQ (playhead().bpm.load(), 120.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 120.0);

    // A tempo set elsewhere keeps its decimals and shows them.
    playhead().setTempo (120.5);
    EXPECT_DOUBLE_EQ (slider.getValue(), 120.5);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "120.50");
    // Out of range values cannot be entered.
    slider.setValue (5000.0);
    flushMessages();
    EXPECT_DOUBLE_EQ (playhead().bpm.load(), 999.0);
}

TEST (TransportLayout, PlayDiscTempoAndSyncAtTwoSizes)
{
    for (auto kind : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        std::unique_ptr<seqtest::Instrument> inst;
        {
            ScopedWrapperType type (kind);
            inst = std::make_unique<seqtest::Instrument>();
        }
        const bool plugin = kind == juce::AudioProcessor::wrapperType_VST3;
        for (auto size : { juce::Point<int> (150, 38), juce::Point<int> (226, 57) })
        {
            BWTransportComponent t (inst->manager());
            t.setBounds (0, 0, size.x, size.y);
            const int w = size.x, h = size.y, s = (int) ((float) h * 0.9f);
            EXPECT_EQ (t.playButton->getBounds(), juce::Rectangle<int> (0, 0, h, h));
            EXPECT_EQ (t.tempoSlider->getBounds(), juce::Rectangle<int> (h, 0, w - h - s, h));
            EXPECT_EQ (t.syncButton->getBounds(), juce::Rectangle<int> (w - s, 0, s, h));
            EXPECT_EQ (t.syncButton->isVisible(), plugin);

            auto stopped = kittest::render (t);
            // The bar behind the field, the disc behind the button, nothing past the disc's edge above the bar.
            EXPECT_TRUE (kittest::near (kittest::pixel (stopped, h + 3, h / 2), juce::Colour (0xff3b3c53), 24));
            EXPECT_TRUE (kittest::near (kittest::pixel (stopped, 2, 2), juce::Colour (0x00000000), 2));
            inst->manager().transport().startOrStopFromTop (true);
            auto playing = kittest::render (t);
            // The button shows another image while playing.
            int differ = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < h; ++x)
                    differ += kittest::near (stopped.getPixelAt (x, y), playing.getPixelAt (x, y), 8) ? 0 : 1;
            EXPECT_GT (differ, h);
            inst->manager().transport().startOrStopFromTop (false);
            if (size.x == 226)
            {
                const juce::String kindName = plugin ? "plugin" : "standalone";
                writeGalleryImage ("transport_stopped_" + kindName, stopped);
                writeGalleryImage ("transport_playing_" + kindName, playing);
            }
        }
    }
}
