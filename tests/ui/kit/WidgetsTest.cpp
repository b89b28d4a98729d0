// Meters, the Delay and Swing sliders and the looks of the sequencer.

#include "../sequencer/SequencerTestSupport.h"
#include "support/TrackScenes.h"

#include "ui/kit/BWColours.h"
#include "ui/kit/BWSequencerWidgets.h"

using tamborix::test::writeGalleryImage;

namespace
{
struct Widgets : seqtest::Fixture
{};

using seqtest::ShownOnDesktop;
} // namespace

TEST_F (Widgets, MeterFollowsThePeaksHalfWayPerTick)
{
    auto& t = track (3);
    BWVolumeMeterView meter (manager(), 3, false);
    meter.setBounds (0, 0, 20, 100);
    ShownOnDesktop shown (meter);

    BWTrackPeaks::place (t, 1.0f, 0.5f);
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.leftBarLevel, 0.5f);
    EXPECT_FLOAT_EQ (meter.rightBarLevel, 0.25f);
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.leftBarLevel, 0.75f);

    auto image = kittest::render (meter);
    const auto colour = trackColours[(size_t) t.getColourIndex()];
    // Left bar 34 % wide, 75 of 100 high; right bar 37.5 high.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 2, 90), colour));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 2, 30), colour));
    EXPECT_FALSE (kittest::near (kittest::pixel (image, 2, 20), colour));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 18, 70), colour));
    EXPECT_FALSE (kittest::near (kittest::pixel (image, 18, 55), colour));
    writeGalleryImage ("meter_track", image);

    // After the signal stops, the level halves each tick.
    t.clearPeakLevels();
    meter.leftBarLevel = 1.0f;
    int ticks = 0;
    while (meter.leftBarLevel >= 0.01f)
    {
        meter.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 7);

    // A silent left channel draws nothing, however loud the right one.
    meter.leftBarLevel = 0.0f;
    meter.rightBarLevel = 1.0f;
    EXPECT_EQ (kittest::countColour (kittest::render (meter), colour), 0);

    // A hidden meter rests at zero.
    meter.setVisible (false);
    BWTrackPeaks::place (t, 1.0f, 0.0f);
    meter.timerCallback();
    EXPECT_EQ (meter.leftBarLevel, 0.0f);
}

TEST_F (Widgets, AMeterRepaintsOnlyWhenTheBarsItDrawsChange)
{
    auto& t = track (2);
    BWVolumeMeterView meter (manager(), 2, false);
    meter.setBounds (0, 0, 20, 100);
    ShownOnDesktop shown (meter);
    auto& counter = kittest::RepaintCounter::installOn (meter);
    auto ticks = [&] (int n) {
        for (int i = 0; i < n; ++i)
            meter.timerCallback();
        return counter.requests;
    };
    const int start = ticks (1);

    // Silence draws nothing, and nothing is repainted however long it lasts.
    EXPECT_EQ (ticks (50), start);

    // A steady sound: the bars rise half way per tick, then stand, and so do the repaints.
    BWTrackPeaks::place (t, 0.5f, 0.5f);
    EXPECT_EQ (ticks (1), start + 1);
    int risen = counter.requests, rising = 0;
    while (rising < 40 && ticks (1) != risen)
    {
        risen = counter.requests;
        ++rising;
    }
    EXPECT_LT (rising, 20);
    EXPECT_EQ (ticks (50), risen);

    // Another colour at the same level is another picture.
    t.setColourIndex ((uint8_t) (t.getColourIndex() == 3 ? 4 : 3));
    EXPECT_EQ (ticks (5), risen + 1);

    // The sound stops: the bars fall to nothing and then rest, though the level
    // itself keeps halving for a long time.
    t.clearPeakLevels();
    const int fallen = ticks (30);
    EXPECT_GT (fallen, risen + 1);
    EXPECT_GT (meter.leftBarLevel, 0.0f);
    EXPECT_EQ (ticks (100), fallen);

    // Its own flags tell whether it shows: hidden parent, no window, or shown.
    EXPECT_TRUE (BWViewRefresh::isShowing (meter));
    shown.window.setVisible (false);
    EXPECT_FALSE (BWViewRefresh::isShowing (meter));
    shown.window.setVisible (true);
    shown.window.removeFromDesktop();
    EXPECT_FALSE (BWViewRefresh::isShowing (meter));
    EXPECT_EQ (BWViewRefresh::isShowing (meter), meter.isShowing());
    meter.setCachedComponentImage (nullptr);
}

TEST_F (Widgets, MasterMeterReadsTheOutputAndTinyLevelsDrawNothing)
{
    BWVolumeMeterView meter (manager(), BWVolumeMeterView::masterChannel, true);
    meter.setBounds (0, 0, 40, 100);
    ShownOnDesktop shown (meter);
    instrument.processor->outputLevels[0] = 0.8f;
    instrument.processor->outputLevels[1] = 0.4f;
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.leftBarLevel, 0.2f);
    EXPECT_FLOAT_EQ (meter.rightBarLevel, 0.4f);
    auto image = kittest::render (meter);
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 1, 95), juce::Colour (0xffc9ccdb)));
    EXPECT_FALSE (kittest::near (kittest::pixel (image, 5, 95), juce::Colour (0xffc9ccdb))); // narrow: 10 %

    meter.leftBarLevel = 0.005f;
    meter.rightBarLevel = 1.5f;
    image = kittest::render (meter);
    EXPECT_FALSE (kittest::near (kittest::pixel (image, 1, 99), juce::Colour (0xffc9ccdb)));
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 38, 0), juce::Colour (0xffc9ccdb)));
}

TEST_F (Widgets, DelayPercentAndSliderLayout)
{
    auto& t = track (0);
    for (auto [ms, percent] : { std::pair { 249, 99 }, std::pair { 250, 100 }, std::pair { 0, 0 }, std::pair { 3, 1 } })
    {
        t.setDelay (ms);
        EXPECT_EQ (delayToPercent (t), (double) percent) << ms;
    }

    BWSequencerSlider slider (manager(), "Delay", { 0, 100 });
    slider.setBounds (0, 0, 139, 61);
    EXPECT_EQ (slider.label->getName(), "DelayLabel");
    EXPECT_EQ (slider.label->getBounds(), juce::Rectangle<int> (13, 12, 56, 37));
    EXPECT_EQ (slider.stepper->getBounds(), juce::Rectangle<int> (69, 12, 51, 37));
    slider.stepper->setValue (40, false);
    writeGalleryImage ("slider_delay", kittest::render (slider));
}

TEST_F (Widgets, SoloMuteAndShiftLooks)
{
    BWSoloMuteButtonLAF soloLook (true), muteLook (false);
    juce::TextButton solo ("S"), mute ("M");
    solo.setLookAndFeel (&soloLook);
    mute.setLookAndFeel (&muteLook);
    solo.setBounds (0, 0, 40, 30);
    mute.setBounds (0, 0, 40, 30);
    EXPECT_TRUE (kittest::near (kittest::pixel (kittest::render (solo), 1, 1), juce::Colour (0xff343548)));
    solo.setToggleState (true, juce::dontSendNotification);
    mute.setToggleState (true, juce::dontSendNotification);
    const auto soloOn = kittest::pixel (kittest::render (solo), 1, 1);
    const auto muteOn = kittest::pixel (kittest::render (mute), 1, 1);
    EXPECT_TRUE (kittest::near (soloOn, juce::Colour (0xffff3f71).withAlpha ((juce::uint8) 0x80)));
    EXPECT_TRUE (kittest::near (muteOn, juce::Colour (0xfff5de6f).withAlpha ((juce::uint8) 0x80)));
    solo.setLookAndFeel (nullptr);
    mute.setLookAndFeel (nullptr);

    BWShiftButtonLAF left (true);
    juce::TextButton arrow;
    arrow.setLookAndFeel (&left);
    arrow.setBounds (0, 0, 60, 60);
    auto image = kittest::render (arrow);
    // The arrow sits left of the centre and nothing fills the background.
    EXPECT_EQ (kittest::pixel (image, 59, 59).getAlpha(), 0);
    EXPECT_GT (kittest::countColour (image, juce::Colour (0xff858aab), { 0, 0, 30, 60 }, 40), 0);
    EXPECT_EQ (kittest::countColour (image, juce::Colour (0xff858aab), { 40, 0, 20, 60 }, 40), 0);
    arrow.setLookAndFeel (nullptr);
}
