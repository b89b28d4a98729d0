/*
 * Checks the building blocks of the effect pages without a page or an effect chain. Values go
 * through the text function unit by unit, a slider is rendered and its pixels scanned, and thumb
 * positions are asked of the look directly. Mouse events are then fed to the slider, and button
 * clicks to the two type selectors. Those clicks are delivered through the message queue, so each
 * one is followed by a flush before its result is read.
 */
#include "FxTestSupport.h"

#include "ui/fx/BWEffectParameters.h"
#include "ui/fx/BWEffectSliders.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
TEST (EffectSliderText, UnitsReadAsTheirTableSays)
{
    struct Case
    {
        int unit;
        // The range matters to the text: a percentage is the position within it, so 50 in a range
        // of 50 to 15000 reads 0%.
        double value, minimum, maximum;
        bool centred;
        const char* text;
    };
    // Decibel rows take a linear gain: 0.5 gives 20 * log10 (0.5), about -6.02, shown as -6.0dB,
    // and zero stops at -100 instead of minus infinity. Rates lose decimals as they grow: 0.50,
    // 2.5, then 12.9 cut to 12.
    const Case cases[] = {
        { BWSliderUnit_Decibels, 1.0, 0.0, 2.0, false, "0.0dB" },
        { BWSliderUnit_Decibels, 0.5, 0.0, 2.0, false, "-6.0dB" },
        { BWSliderUnit_Decibels, 0.0, 0.0, 2.0, false, "-100.0dB" },
        { BWSliderUnit_Decibels, (double) 0.2238721f, 0.1, 1.0, true, "-13.0dB" },
        { BWSliderUnit_SecondsAsMilliseconds, 0.25, 0.0, 5.0, false, "250ms" },
        { BWSliderUnit_Ratio, 4.0, 1.0, 20.0, false, "4:1" },
        { BWSliderUnit_Rate, 0.5, 0.0, 8.0, false, "0.50Hz" },
        { BWSliderUnit_Rate, 2.5, 0.0, 8.0, false, "2.5Hz" },
        { BWSliderUnit_Rate, 12.9, 0.0, 20.0, false, "12Hz" },
        { BWSliderUnit_Percent, 50.0, 50.0, 15000.0, false, "0%" },
        { BWSliderUnit_Percent, 1.0, 0.0, 1.0, true, "100%" },
        // Ties go to the even neighbour.
        { BWSliderUnit_Milliseconds, 12.5, 0.0, 1000.0, false, "12ms" },
        { BWSliderUnit_Milliseconds, 13.5, 0.0, 1000.0, false, "14ms" },
        { BWSliderUnit_Hertz, 10000.0, 6000.0, 20000.0, true, "10000Hz" },
        { BWSliderUnit_Hertz, 999.9, 600.0, 6000.0, true, "999Hz" },
        { BWSliderUnit_Hertz, 999.9, 50.0, 15000.0, false, "1000Hz" },
        { BWSliderUnit_Integer, 32.0, 1.0, 33.0, false, "32" },
        { BWSliderUnit_Milliseconds, 300.0, 0.1, 1000.0, true, "300" },
        { BWSliderUnit_SyncDivision, 3.0, 0.0, 11.0, false, "1/8D" },
        { BWSliderUnit_None, 3.0, 0.0, 11.0, false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (effectSliderValueText (c.unit, c.value, c.minimum, c.maximum, c.centred), juce::String (c.text))
            << "unit " << c.unit << " value " << c.value;
}

// The looks are declared before the slider, so they are destroyed after it.
struct SliderDrawing : ::testing::Test
{
    BWHorizontalSliderLAF plain;
    BWHorizontalWithCentredThumbSliderLAF centred;
    BWSlider slider { "DRIVE", 2, false };

    SliderDrawing()
    {
        slider.setBounds (0, 0, 200, 40);
        slider.setRange (0.0, 1.0, 0.001);
        // Pure red is the colour redSpan searches for, so changing it here means changing it
        // there.
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff0000));
        slider.setLookAndFeel (&plain);
    }
    // JUCE expects a component to let go of a custom look before that look is destroyed.
    ~SliderDrawing() override { slider.setLookAndFeel (nullptr); }

    // The columns of the track's middle row that the bar colour fills.
    std::pair<int, int> redSpan()
    {
        const auto image = kittest::render (slider);
        const int y = (int) plain.trackBounds (200.0f, 40.0f).getCentreY();
        // Both stay at -1 when no red pixel is found. Gaps between the first and last red column
        // are not noticed.
        int first = -1, last = -1;
        for (int x = 0; x < 200; ++x)
            if (kittest::near (kittest::pixel (image, x, y), juce::Colour (0xffff0000), 40))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        return { first, last };
    }
};

TEST_F (SliderDrawing, PlainBarKeepsAShortRoundedEndAtTheMinimumAndReachesTheEndAtTheMaximum)
{
    EXPECT_EQ (slider.getProperties()["index"].toString(), "2");
    const auto T = plain.trackBounds (200.0f, 40.0f);
    slider.setValue (0.0);
    auto [first, last] = redSpan();
    EXPECT_NEAR (first, (int) T.getX(), 2);
    // Even at zero the bar keeps a stub that ends at 2.5 track heights, so a track 10 pixels high
    // would be filled to about x 25.
    EXPECT_NEAR (last, (int) (2.5f * T.getHeight()), 2);

    slider.setValue (1.0);
    std::tie (first, last) = redSpan();
    // getRight() is one past the last column, hence the subtraction.
    EXPECT_NEAR (last, (int) T.getRight() - 1, 2);
}

TEST_F (SliderDrawing, CentredThumbIsFlushAtTheEndsAndCentredBetween)
{
    BWSlider s ("", -1, true);
    // An index of -1 stores no property at all, unlike the 2 given to the fixture's slider.
    EXPECT_FALSE (s.getProperties().contains ("index"));
    s.setBounds (0, 0, 200, 40);
    s.setRange (0.0, 1.0, 0.001);
    s.setValue (0.0);
    // At the range's ends the position passed in gives way to the component's edge: 7 yields a
    // left edge of 0, and below 190 yields a right edge of 200.
    EXPECT_FLOAT_EQ (centred.thumbBounds (s, 7.0f).getX(), 0.0f);
    s.setValue (1.0);
    EXPECT_FLOAT_EQ (centred.thumbBounds (s, 190.0f).getRight(), 200.0f);
    s.setValue (0.01);
    // Just off the minimum the thumb is centred on the position again, even where it overhangs:
    // centre 3 and width 16 put its left edge at -5.
    const auto t = centred.thumbBounds (s, 3.0f);
    EXPECT_FLOAT_EQ (t.getCentreX(), 3.0f);
    EXPECT_FLOAT_EQ (t.getWidth(), 16.0f);
}

TEST_F (SliderDrawing, RightButtonNeverMovesTheValue)
{
    slider.setValue (0.5);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    slider.mouseDown (seqtest::mouse (slider, { 10.0f, 20.0f }, { 10.0f, 20.0f }, 1, right));
    slider.mouseDrag (seqtest::mouse (slider, { 180.0f, 20.0f }, { 10.0f, 20.0f }, 1, right));
    slider.mouseUp (seqtest::mouse (slider, { 180.0f, 20.0f }, { 10.0f, 20.0f }, 1, right));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    // The same slider does follow an ordinary drag, which shows that the value stayed put above
    // because of the button and not because the events missed.
    seqtest::gesture (slider, { { 10.0f, 20.0f }, { 150.0f, 20.0f } });
    EXPECT_NE (slider.getValue(), 0.5);
}

TEST (EffectTypeSelectors, FilterButtonsSplitTheWidthAndNoiseArrowsWrap)
{
    BWEffectParameters::BWFilterTypeSelector filter;
    filter.setBounds (0, 0, 100, 30);
    EXPECT_EQ (filter.buttons[0]->getWidth(), 33);
    EXPECT_EQ (filter.buttons[1]->getWidth(), 33);
    // 100 does not divide by three, so the last button takes the spare pixel and no gap is left at
    // the right edge.
    EXPECT_EQ (filter.buttons[2]->getWidth(), 34);
    EXPECT_EQ (filter.buttons[2]->getX(), 66);

    BWEffectParameters::BWNoiseTypeSelector noise;
    noise.setBounds (0, 0, 200, 40);
    // No callback: the arrows do nothing.
    noise.rightButton->triggerClick();
    // triggerClick only posts the click; it takes effect once the queue is run.
    tamborix::test::flushMessages();
    EXPECT_EQ (noise.noiseType, 0);

    std::vector<int> told;
    // Storing the type here gives the next arrow its starting point: right from 14 wraps to 0,
    // then left from 0 wraps back to 14.
    noise.onNoiseTypeChanged = [&] (int t) {
        told.push_back (t);
        noise.noiseType = t;
    };
    noise.noiseType = 14;
    noise.rightButton->triggerClick();
    tamborix::test::flushMessages();
    noise.leftButton->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_EQ (told, (std::vector<int> { 0, 14 }));
}
} // namespace
