// The mixer: strips that follow the model, edits as undo steps and host gestures,
// the pan texts, RESET, and a picture with soloed and muted tracks.

#include "FxTestSupport.h"

#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWSequencerWidgets.h"

using seqtest::gesture;

namespace
{
// The panel is built on the manager of the current instrument, so a test that replaces the
// instrument must let the old panel go first. The loops below do so by making the panel inside the
// loop body.
struct Mixer : ::testing::Test
{
    std::unique_ptr<seqtest::Instrument> instrument = fxtest::makeInstrument (false);
    BWManager& manager() { return instrument->manager(); }
    BWTrack& track (int i) { return instrument->track (i); }

    std::unique_ptr<BWVolumeMixerPanel> makePanel (int w = 1022, int h = 300)
    {
        auto p = std::make_unique<BWVolumeMixerPanel> (manager());
        p->setBounds (0, 0, w, h);
        return p;
    }
};

// Drags a fader or pan control up by dy pixels from its centre.
void dragUp (juce::Slider& s, float dy)
{
    // The gesture presses at the centre, passes the halfway point and ends at the full distance.
    // Screen y grows downwards, hence the minus sign, and a negative dy drags down.
    const auto c = s.getLocalBounds().getCentre().toFloat();
    gesture (s, { c, c.translated (0.0f, -dy / 2.0f), c.translated (0.0f, -dy) });
}
} // namespace

TEST (PanText, TypedTextsBecomeValues)
{
    // The letter decides the sign in either case, a bare number keeps its own sign, and text
    // without a number gives 0. Letters in front of a signed number are skipped, as in "x-5".
    const std::pair<const char*, int> cases[] = {
        { "l20", -20 }, { "L20", -20 }, { "R7", 7 },  { "r50", 50 }, { "c", 0 }, { "C", 0 },
        { "-12", -12 }, { "12", 12 },   { "abc", 0 }, { "", 0 },     { "L", 0 }, { "x-5", -5 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (panValueFromText (text), expected) << text;
    // Beyond the range the control limits the value.
    juce::Slider pan (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    pan.setRange (-50.0, 50.0, 1.0);
    pan.valueFromTextFunction = [] (const juce::String& t) { return (double) panValueFromText (t); };
    for (const auto& [text, expected] : { std::pair<const char*, double> { "L80", -50.0 }, { "R999999999", 50.0 } })
    {
        // The conversion yields -80 for "L80" and setValue then limits it to -50. The long number
        // still fits in an int, so it reaches the slider as a large value and not as an overflow.
        pan.setValue (pan.getValueFromText (text));
        EXPECT_EQ (pan.getValue(), expected) << text;
    }
}

TEST_F (Mixer, LayoutAndLearnIdentifiersAtTwoSizes)
{
    for (const auto size : { juce::Point<int> (1022, 300), juce::Point<int> (1600, 420) })
    {
        auto panel = makePanel (size.x, size.y);
        // Lengths are percentages cut to whole pixels. At a width of 1022 a strip is 64 wide and
        // the first starts at 192, so the next starts at 256. The width is cut before it is
        // multiplied by the index, which keeps the strips side by side without gaps.
        const int W = size.x, H = size.y, sw = (int) (W * 6.3f / 100.0f);
        for (int i = 0; i < 8; ++i)
        {
            auto& s = *panel->strips[i];
            EXPECT_EQ (s.getBounds(),
                       juce::Rectangle<int> ((int) (W * 18.8f / 100.0f) + i * sw, (int) (H * 13.69f / 100.0f), sw,
                                             (int) (H * 80.0f / 100.0f)));
            EXPECT_EQ (s.volumeSlider->getComponentID(), "Volume Track " + juce::String (i + 1));
            EXPECT_EQ (s.panSlider->getComponentID(), "Pan Track " + juce::String (i + 1));
            // The fader spans the strip below the buttons, the meter at its left edge.
            EXPECT_EQ (s.volumeSlider->getY(), (int) (s.getHeight() * 23.82f / 100.0f));
            EXPECT_EQ (s.meter->getBounds().getY(), s.volumeSlider->getY());
            EXPECT_LT (s.panSlider->getBottom(), s.volumeSlider->getY());
        }
        // The space at the end belongs to the identifier. The strip and its fader both answer to
        // the same text, so either must be changed together with whatever looks it up.
        EXPECT_EQ (panel->masterStrip->getComponentID(), "Volume Master ");
        EXPECT_EQ (panel->masterStrip->volumeSlider->getComponentID(), "Volume Master ");
        EXPECT_EQ (panel->masterStrip->getRight(), (int) (W * 82.0f / 100.0f));
        EXPECT_EQ (panel->masterStrip->soloButton, nullptr);
        EXPECT_EQ (panel->resetButton->getComponentID(), "Reset Mixer");
        EXPECT_EQ (panel->resetButton->getBounds(),
                   juce::Rectangle<int> ((int) (W * 83.1f / 100.0f), (int) (H * 83.5f / 100.0f),
                                         (int) (W * 7.0f / 100.0f), (int) (H * 5.0f / 100.0f)));
        EXPECT_LE (panel->strips[7]->getRight(), panel->masterStrip->getX());
    }
}

TEST_F (Mixer, FaderDragIsOneUndoStepAndInAPlugInOneHostGesture)
{
    // The same edits run twice, once standalone and once as a plug-in. The undo history must come
    // out equal in both, while the host hears of them in the plug-in alone.
    for (const bool plugin : { false, true })
    {
        instrument = fxtest::makeInstrument (plugin);
        fxtest::HostRecorder host (*instrument->processor);
        auto panel = makePanel();
        auto& fader = *panel->strips[2]->volumeSlider;
        // A click that moves nothing leaves no empty step in the history.
        int before = instrument->head();
        fxtest::click (fader);
        EXPECT_EQ (instrument->actionsSince (before), 0);
        before = instrument->head();
        dragUp (fader, 20.0f);
        EXPECT_GT (track (2).getVolume(), 0.9f);
        EXPECT_EQ (instrument->actionsSince (before), 1);
        // The step has to be closed by the time the gesture is over, or the master drag that
        // follows would join it and the count below would stay at one.
        EXPECT_FALSE (instrument->undo().isActionOpen());
        // Master fader: one more step, down this time.
        auto& master = *panel->masterStrip->volumeSlider;
        dragUp (master, -30.0f);
        EXPECT_LT (manager().getMasterVolume(), 0.9f);
        EXPECT_EQ (instrument->actionsSince (before), 2);
        if (plugin)
        {
            // Number 3 is the volume of the third track and number 0 the master. The recorder was
            // already listening during the click above, so a single begin also shows that a click
            // without movement opens no host gesture.
            EXPECT_EQ (host.count (3, 'b'), 1);
            EXPECT_EQ (host.count (3, 'e'), 1);
            EXPECT_GE (host.count (3, 'v'), 1);
            EXPECT_FLOAT_EQ (host.last (3), track (2).getVolume());
            EXPECT_EQ (host.count (0, 'b'), 1);
            EXPECT_EQ (host.count (0, 'e'), 1);
        }
        else
        {
            EXPECT_TRUE (host.events.empty());
        }
        // One undo takes back the latest step, the master drag, and leaves the earlier drag of
        // track 2 in place.
        instrument->undo().undo();
        EXPECT_FLOAT_EQ (manager().getMasterVolume(), 0.9f);
        EXPECT_GT (track (2).getVolume(), 0.9f);
    }
}

TEST_F (Mixer, PanDragIsOneUndoStepWithAShortHostGesturePerStep)
{
    instrument = fxtest::makeInstrument (true);
    fxtest::HostRecorder host (*instrument->processor);
    auto panel = makePanel (1600, 420);
    auto& pan = *panel->strips[0]->panSlider;
    const int before = instrument->head();
    dragUp (pan, 6.0f);
    EXPECT_GT (track (0).getPan(), 0);
    EXPECT_EQ (instrument->actionsSince (before), 1);
    // The pan control wraps each value it sends in a begin and an end of its own. How many values
    // a drag produces depends on its travel, so the test compares the three counts and does not
    // fix their number.
    const int begins = host.count (9, 'b');
    EXPECT_GE (begins, 1);
    EXPECT_EQ (begins, host.count (9, 'e'));
    EXPECT_EQ (begins, host.count (9, 'v'));
    // The host sees the pan as 0 to 1: the model's -50 to 50 is shifted by 50 and divided by 100,
    // so a pan of 10 arrives as 0.6.
    EXPECT_FLOAT_EQ (host.last (9), (float) (track (0).getPan() + 50) / 100.0f);
    EXPECT_EQ (pan.getTextFromValue (pan.getValue()), "R" + juce::String ((int) track (0).getPan()));
}

TEST_F (Mixer, SoloAndMuteClearEachOtherAndTheButtonsFollow)
{
    auto panel = makePanel();
    auto& strip = *panel->strips[4];
    int before = instrument->head();
    fxtest::click (*strip.soloButton);
    EXPECT_TRUE (track (4).isSoloed());
    fxtest::click (*strip.muteButton);
    EXPECT_TRUE (track (4).isMuted());
    EXPECT_FALSE (track (4).isSoloed());
    EXPECT_FALSE (strip.soloButton->getToggleState());
    // Two clicks make two steps: clearing the solo belongs to the step that set the mute, so one
    // undo can bring back both flags together.
    EXPECT_EQ (instrument->actionsSince (before), 2);
    fxtest::click (*strip.soloButton);
    EXPECT_TRUE (track (4).isSoloed());
    EXPECT_FALSE (track (4).isMuted());
    EXPECT_FALSE (strip.muteButton->getToggleState());
    // Edits from elsewhere show at once, without an undo step.
    before = instrument->head();
    // The track is soloed at this point, so the call has a real change to make. It goes through
    // the controls manager and is recorded, unlike the plain setters after it.
    manager().getControlsManager().setMute (4, true);
    track (4).setVolume (0.25f);
    track (4).setPan (-30);
    manager().setMasterVolume (0.5f, false);
    track (4).setColourIndex (5);
    EXPECT_TRUE (strip.muteButton->getToggleState());
    EXPECT_FLOAT_EQ ((float) strip.volumeSlider->getValue(), 0.25f);
    EXPECT_EQ (strip.panSlider->getValue(), -30.0);
    EXPECT_EQ (strip.panSlider->getTextFromValue (-30.0), "L30");
    EXPECT_FLOAT_EQ ((float) panel->masterStrip->volumeSlider->getValue(), 0.5f);
    EXPECT_EQ (strip.volumeSlider->findColour (juce::Slider::thumbColourId), trackColours[5]);
    EXPECT_EQ (instrument->actionsSince (before), 1); // the setMute operation only
}

TEST_F (Mixer, DoubleClickAndResetAreOneStepEachAndResetKeepsMuteAndSolo)
{
    auto panel = makePanel();
    auto& strip = *panel->strips[1];
    int before = instrument->head();
    // Already at the default: an empty step, no change.
    strip.mouseDoubleClick (kittest::mouseAtCentre (*strip.volumeSlider, 2));
    // The handler makes its step even when the volume is already 0.9, so the count rises by one
    // although no value changes.
    EXPECT_EQ (instrument->actionsSince (before), 1);
    EXPECT_FLOAT_EQ (track (1).getVolume(), 0.9f);

    track (1).setVolume (0.4f);
    manager().setMasterVolume (0.3f, false);
    before = instrument->head();
    // This event comes from the strip itself, the one above from its fader. Both must return the
    // volume to its default.
    strip.mouseDoubleClick (kittest::mouseAtCentre (strip, 2));
    panel->masterStrip->mouseDoubleClick (kittest::mouseAtCentre (*panel->masterStrip, 2));
    EXPECT_FLOAT_EQ (track (1).getVolume(), 0.9f);
    EXPECT_FLOAT_EQ (manager().getMasterVolume(), 0.9f);
    EXPECT_EQ (instrument->actionsSince (before), 2);

    for (int i = 0; i < 8; ++i)
    {
        // The volumes run from 0.0 to 0.7, so none starts at the default. The pans run from -20 to
        // 15, and track 4 alone is already at 0.
        track (i).setVolume (0.1f * (float) i);
        track (i).setPan ((int8_t) (i * 5 - 20));
    }
    manager().getControlsManager().setSolo (3, true);
    manager().getControlsManager().setMute (6, true);
    manager().setMasterVolume (0.2f, false);
    // The history position is read after solo and mute are set, because those two calls are
    // recorded as steps themselves.
    before = instrument->head();
    fxtest::click (*panel->resetButton);
    // Eight volumes, eight pans and the master volume change together, yet a single undo must be
    // able to restore them.
    EXPECT_EQ (instrument->actionsSince (before), 1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (track (i).getVolume(), 0.9f);
        EXPECT_EQ (track (i).getPan(), 0);
        EXPECT_EQ (panel->strips[i]->panSlider->getValue(), 0.0);
    }
    EXPECT_FLOAT_EQ (manager().getMasterVolume(), 0.9f);
    EXPECT_TRUE (track (3).isSoloed());
    EXPECT_TRUE (track (6).isMuted());
}

TEST (MixerFader, PercentTextStaysAtTheThumbExceptAtTheEnds)
{
    const float W = 64.0f, H = 200.0f;
    // At a height of 200 the thumb's travel is 200 - 13 - 4 = 183, half of it is 91.5, and the top
    // margin of 2 brings it to 93.5. Near the bottom the text stays at 96 % of the height, which
    // is 192, and at full volume it sits at 0.
    const float thumbAt50 = 0.5f * (H - H * 0.065f - H * 0.02f) + H / 100.0f;
    const std::pair<double, int> cases[] = {
        { 0.0, juce::roundToInt (H * 0.96f) },
        { 0.03, juce::roundToInt (H * 0.96f) },
        { 0.5, juce::roundToInt (thumbAt50) },
        { 1.0, 0 },
    };
    for (const auto& [value, y] : cases)
        EXPECT_EQ (BWVolumeSliderLAF::valueTextArea (W, H, value).getY(), y) << value;
}

TEST_F (Mixer, PictureWithSoloedAndMutedTracks)
{
    auto panel = makePanel (1022, 330);
    manager().getControlsManager().setSolo (1, true);
    manager().getControlsManager().setMute (5, true);
    manager().getControlsManager().setMute (6, true);
    track (3).setVolume (0.5f);
    track (0).setPan (-25);
    manager().setMasterVolume (1.0f, false);
    const auto image = kittest::render (*panel);
    ASSERT_TRUE (tamborix::test::writeGalleryImage ("mixer-solo-mute", image));

    // The picture covers the whole panel, so a nested control's area must be mapped to panel
    // coordinates before its pixels are counted.
    const auto within = [&] (juce::Component& c) { return panel->getLocalArea (&c, c.getLocalBounds()); };
    // The soloed track's S and the muted tracks' M carry their on colours; the others not.
    EXPECT_GT (kittest::countColour (image, uiColour::soloOn, within (*panel->strips[1]->soloButton), 3), 10);
    EXPECT_EQ (kittest::countColour (image, uiColour::soloOn, within (*panel->strips[2]->soloButton), 3), 0);
    EXPECT_GT (kittest::countColour (image, uiColour::muteOn, within (*panel->strips[5]->muteButton), 3), 10);
    EXPECT_GT (kittest::countColour (image, uiColour::muteOn, within (*panel->strips[6]->muteButton), 3), 10);
    EXPECT_EQ (kittest::countColour (image, uiColour::muteOn, within (*panel->strips[1]->muteButton), 3), 0);
    // Each track's thumb in its colour, the lower volume's thumb lower down.
    const auto thumbTop = [&] (int i) {
        // Rows are searched from the top down, and the first one holding the track's colour is the
        // upper edge of the thumb. If the colour does not appear the result is -1.
        const auto area = within (*panel->strips[i]->volumeSlider);
        const auto colour = trackColourAt (trackColours, track (i).getColourIndex());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (kittest::countColour (image, colour, { area.getX(), y, area.getWidth(), 1 }, 3) > 0)
                return y;
        return -1;
    };
    // This also rules out the -1 of a missing thumb. Without it the comparison below would pass
    // whenever track 3 alone had been found.
    EXPECT_GT (thumbTop (2), 0);
    EXPECT_GT (thumbTop (3), thumbTop (2));
    // The master's thumb is grey, at the top at 100 %.
    const auto masterArea = within (*panel->masterStrip->volumeSlider);
    // The search is limited to the top eighth of the fader, so grey pixels further down cannot
    // satisfy the check.
    EXPECT_GT (kittest::countColour (image, uiColour::lightGrey, masterArea.withHeight (masterArea.getHeight() / 8), 3),
               5);
}

// A strip that goes in the middle of a fader drag (the editor closed under the
// mouse) ends the host's gesture and the drag's undo step with it: the slider
// reports the end of its drag as it goes.
TEST_F (Mixer, AStripGoneMidDragEndsItsHostGestureAndItsStep)
{
    instrument = fxtest::makeInstrument (true);
    fxtest::HostRecorder host (*instrument->processor);
    auto panel = makePanel();
    auto& fader = *panel->strips[2]->volumeSlider;
    const auto c = fader.getLocalBounds().getCentre().toFloat();
    // The drag is sent by hand because a complete gesture would include the release, and here the
    // button has to stay down while the strip goes away.
    fader.mouseDown (seqtest::mouse (fader, c));
    fader.mouseDrag (seqtest::mouse (fader, c.translated (0.0f, -30.0f), c));
    ASSERT_TRUE (manager().getActionManager().isActionOpen());
    const int parameter = BWControlsManager::firstVolumeParameter + 2;
    ASSERT_EQ (host.count (parameter, 'b'), 1);
    // With no end sent so far, the one counted after the reset can come from the destruction of
    // the panel alone.
    ASSERT_EQ (host.count (parameter, 'e'), 0);
    // This destroys the strips, and the reference to the fader dangles from here on. The checks
    // below therefore ask the recorder and the manager, which live on.
    panel.reset();
    EXPECT_EQ (host.count (parameter, 'e'), 1);
    EXPECT_FALSE (manager().getActionManager().isActionOpen());
}
