/*
 * Fills the chains of a real editor with a set of effects, opens the effects view and writes
 * pictures of it to the gallery, with checks on what the pictures show. Tests call buildChains
 * before they open the view, then read both the components' state and the pixels of rendered
 * images. Pixel checks depend on images made at scale 1, so that component coordinates can be used
 * as image coordinates once shifted to the image's origin. The last test repeats the view at
 * several font sizes and measures the text in the sliders with two helpers that work on columns of
 * pixels.
 */
#include "../EditorTestSupport.h"

#include "foundation/BWEffectIds.h"
#include "sound/BWAudioProcessorGraph.h"
#include "ui/fx/BWEffectSliders.h"
#include "ui/fx/BWEffectStrips.h"
#include "ui/sequencer/BWControlPanel.h"

#include <gtest/gtest.h>

using namespace edittest;

namespace
{
namespace ids = effectParameterIds;

struct FxView : EditorFixture
{
    // Owners 0 to 7 are the tracks; 255 is the chain shown by the master strip.
    BWAudioProcessorGraph& chain (uint8_t owner) { return *manager().getControlsManager().getEffectChain (owner); }

    // A kit of chains a musician might build.
    void buildChains()
    {
        // One row per track, one column per slot. The tests refer to tracks by row, so changing a
        // row changes what they expect.
        const BWEffectType kit[8][2] = {
            { BWEffectReverb, BWEffectEmpty },       { BWEffectDelay, BWEffectEQ },
            { BWEffectEQ, BWEffectCompressor },      { BWEffectFilter, BWEffectEmpty },
            { BWEffectCompressor, BWEffectLimiter }, { BWEffectNoise, BWEffectChorus },
            { BWEffectPhaser, BWEffectLoFi },        { BWEffectEmpty, BWEffectDistortion },
        };
        // The last argument is true for slot 0, and for slot 1 only where slot 0 is empty, as in
        // the last row. The page tests count on the page showing slot 0's effect in the tracks
        // that fill both slots.
        for (uint8_t t = 0; t < 8; ++t)
            for (uint8_t s = 0; s < 2; ++s)
                chain (t).setSlotEffectType (s, kit[t][s], s == 0 || kit[t][0] == BWEffectEmpty);
        chain (1).setSlotBypassed (1, true);
        // Gives the view one strip that is switched off, with its page hidden; tests that go
        // through the pages must allow for it.
        chain (6).setStackEffectActive (false);
        chain (255).setSlotEffectType (0, BWEffectCompressor, true);
        chain (255).setSlotEffectType (1, BWEffectLimiter, false);
        chain (3).setEffectParameter (0, ids::filter::frequency, 2200.0f);
        chain (3).setEffectParameter (0, ids::filter::type, 1.0f);
        chain (5).setEffectParameter (0, ids::noise::noise, 4.0f);
        tamborix::test::flushMessages();
    }

    // A part of the editor as the window shows it, with the backdrop behind the strips.
    static juce::Image inEditor (BWEditor& e, juce::Component& c)
    {
        // The area is turned into editor coordinates for the snapshot, so pixel (0, 0) of the
        // result is the top left corner of c.
        return e.createComponentSnapshot (e.getLocalArea (&c, c.getLocalBounds()), true, 1.0f);
    }

    BWEditor& openFxView()
    {
        auto& e = open();
        e.setSize (1600, 1200);
        // The button is pressed only when the view is hidden, so a view that is already open stays
        // open.
        if (! e.isFxViewVisible())
            e.buttonClicked (&e.controlPanel->getEffectsButton());
        settle();
        return e;
    }
};

TEST_F (FxView, TheWholeViewShowsNineStripsWithTheirChains)
{
    buildChains();
    auto& e = openFxView();
    ASSERT_TRUE (e.isFxViewVisible());
    const auto image = inEditor (e, *e.fxContainer);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("fx-view", image));
    for (int t = 0; t < 8; ++t)
    {
        auto& strip = *e.layerEffects[(size_t) t];
        EXPECT_EQ (strip.slotStack->selectors[0]->typeComboBox->getSelectedId(),
                   chain ((uint8_t) t).getSlotType (0) + 1);
        EXPECT_EQ (strip.fxSwitch->getToggleState(), chain ((uint8_t) t).isStackEffectActive());
        // "FX ON" and "FX OFF" in whole words at the window's size.
        auto& fxSwitch = *strip.fxSwitch;
        // The part of the switch that holds its words: it starts at stateXPercent of the width and
        // takes 31 percent of it, plus one pixel for the fraction the cast drops. A switch 100
        // wide gives a box 32 wide. The box goes to editor coordinates first and then back by the
        // container's position, because the image starts at the container's corner.
        const auto box =
            e.getLocalArea (&fxSwitch,
                            juce::Rectangle<int> ((int) (fxSwitch.getWidth() * fxSwitch.stateXPercent / 100.0f), 0,
                                                  (int) (fxSwitch.getWidth() * 0.31f) + 1, fxSwitch.getHeight()))
                .translated (-e.fxContainer->getX(), -e.fxContainer->getY());
        // Track 6 is switched off, so both colours are used in this loop.
        const auto ink = fxSwitch.getToggleState() ? fxSwitch.textOnColour : fxSwitch.textOffColour;
        // The background is sampled at the box's top left corner, which has to be free of text.
        EXPECT_FALSE (kittest::textEndsInDots (image, box, ink, kittest::pixel (image, box.getX(), box.getY())))
            << t << " " << box.toString();
    }
    EXPECT_FALSE (e.layerEffects[6]->parameterPage->isVisible());
    EXPECT_EQ (e.masterEffects->parameterPage->currentType, BWEffectCompressor);
    // The master strip's plate fills its corner area.
    const auto master = e.masterEffects->getBounds();
    EXPECT_TRUE (
        kittest::near (kittest::pixel (image, master.getCentreX(), master.getY() + 3), juce::Colour (0xff343548)));

    const auto strip = inEditor (e, *e.layerEffects[1]);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("fx-track-strip", strip));
    const auto masterImage = inEditor (e, *e.masterEffects);
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("fx-master-strip", masterImage));
    // Both pictures are at scale 1, so their widths compare the strips' real widths.
    EXPECT_GT (masterImage.getWidth(), 4 * strip.getWidth());
}

TEST_F (FxView, EachPageDrawsItsControls)
{
    buildChains();
    auto& e = openFxView();
    struct Page
    {
        int track;
        const char* name;
    };
    for (const auto& p : { Page { 0, "fx-page-reverb" }, Page { 1, "fx-page-delay-plugin" }, Page { 2, "fx-page-eq" },
                           Page { 3, "fx-page-filter" }, Page { 5, "fx-page-noise" } })
    {
        auto& page = *e.layerEffects[(size_t) p.track]->parameterPage;
        // Stops here if the page is hidden, since rendering it would say nothing about its
        // controls.
        ASSERT_TRUE (page.isVisible()) << p.name;
        const auto image = kittest::render (page);
        // Something brighter than the page's plate was drawn: titles and values.
        EXPECT_GT (kittest::countColour (image, juce::Colour (0xffebebeb), {}, 20), 20) << p.name;
        EXPECT_TRUE (tamborix::test::writeGalleryImage (p.name, image));
    }
    EXPECT_TRUE (e.layerEffects[1]->parameterPage->syncToggle->isVisible());
    // The parameter was set to 4 and counts from zero, while the label counts from one.
    EXPECT_EQ (e.layerEffects[5]->parameterPage->noiseTypeSelector->label.getText(), "NOISE 5");
    // The filter type was set to 1, which is an index from zero: the second button is the one lit.
    EXPECT_TRUE (e.layerEffects[3]->parameterPage->filterTypeSelector->buttons[1]->getToggleState());
}

TEST_F (FxView, CompressorPageLightsItsDotsFromTheCompressor)
{
    buildChains();
    auto& e = openFxView();
    // Track 5's compressor sits in slot 0.
    auto& strip = *e.layerEffects[4];
    ASSERT_EQ (strip.parameterPage->currentType, BWEffectCompressor);
    auto& meter = *strip.parameterPage->meter;
    ASSERT_TRUE (meter.isVisible());
    // As the compressor of a block that halved a peak of 0.9 would leave them.
    meter.value = 0.45f;
    meter.repaint();
    const auto image = kittest::render (*strip.parameterPage);
    const auto dots = meter.getBounds();
    const int y = dots.getCentreY();
    // Samples the middle of dot i out of 12 equal cells. With a meter 120 wide, dot 7 is read at
    // 7.5 * 10 = 75 from its left edge. The meter's bounds are relative to the page, which is what
    // the image shows.
    const auto dot = [&] (int i) {
        return kittest::pixel (image, dots.getX() + (int) ((i + 0.5f) * dots.getWidth() / 12.0f), y);
    };
    EXPECT_TRUE (kittest::near (dot (11), juce::Colour (0xffebebeb), 12));
    // The dots fill from the right: 0.45 of 12 is 5.4, so dots 7 to 11 are lit and dot 6 is the
    // first dark one.
    EXPECT_TRUE (kittest::near (dot (7), juce::Colour (0xffebebeb), 12));
    EXPECT_FALSE (kittest::near (dot (6), juce::Colour (0xffebebeb), 12));
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("fx-page-compressor", image));
}
} // namespace

namespace
{
// Ink columns of a one-line text band: true where a pixel is nearer the ink than black.
std::vector<bool> inkColumns (const juce::Image& image, int top, int bottom, juce::Colour ink)
{
    std::vector<bool> columns ((size_t) image.getWidth(), false);
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = juce::jmax (0, top); y < juce::jmin (image.getHeight(), bottom); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            // Sum of the channel differences, compared with the same sum towards black. With white
            // ink, a grey of 128 is 381 from the ink and 384 from black and counts as ink; a grey
            // of 127 does not.
            const int toInk = std::abs ((int) p.getRed() - ink.getRed()) + std::abs ((int) p.getGreen() - ink.getGreen())
                            + std::abs ((int) p.getBlue() - ink.getBlue());
            const int toBlack = p.getRed() + p.getGreen() + p.getBlue();
            // The alpha limit drops faint edge pixels. getPixelAt gives the colour without its
            // alpha applied, so on a transparent background such a pixel would otherwise pass for
            // full ink.
            if (p.getAlpha() > 60 && toInk < toBlack)
                columns[(size_t) x] = true;
        }
    return columns;
}

// The widest run of blank columns between the first and the last ink column.
int widestInnerGap (const std::vector<bool>& columns)
{
    int first = -1, last = -1;
    for (int x = 0; x < (int) columns.size(); ++x)
        if (columns[(size_t) x])
        {
            if (first < 0)
                first = x;
            last = x;
        }
    int widest = 0, run = 0;
    for (int x = first + 1; x < last; ++x)
    {
        run = columns[(size_t) x] ? 0 : run + 1;
        widest = juce::jmax (widest, run);
    }
    return widest;
}
} // namespace

// At every font size the settings offer (the pictures show each strip's "CH." whole), each
// value is read whole (the EQ's "10000Hz" never "1000...") and a one-word title such
// as "THRESHOLD" keeps clear of its value; pictures of the view at each size.
TEST_F (FxView, EveryStripAndSliderTextFitsAtEveryFontSize)
{
    buildChains();
    for (int extra : { 0, 10, 20 })
    {
        SCOPED_TRACE (extra);
        // Set before the editor is opened, so that it is built and laid out with the larger font,
        // and kept until after close() at the end of the round.
        const kittest::ScopedExtraFontHeight size (extra);
        auto& e = open();
        if (! e.isFxViewVisible())
            e.buttonClicked (&e.controlPanel->getEffectsButton());
        settle();
        EXPECT_TRUE (tamborix::test::writeGalleryImage ("fx-view-font-" + juce::String (extra),
                                                        inEditor (e, *e.fxContainer)));
        // One place more than there are track strips, for the master strip at the back.
        std::vector<BWEffectsStrip*> strips (e.layerEffects.size() + 1);
        for (size_t i = 0; i < e.layerEffects.size(); ++i)
            strips[i] = e.layerEffects[i].get();
        strips.back() = e.masterEffects.get();
        int checked = 0;
        for (auto* strip : strips)
        {
            if (! strip->parameterPage->isVisible())
                continue;
            for (auto* child : strip->parameterPage->getChildren())
            {
                auto* slider = dynamic_cast<BWSlider*> (child);
                auto* look = slider != nullptr ? dynamic_cast<BWHorizontalSliderLAF*> (&slider->getLookAndFeel())
                                               : nullptr;
                // Passes over children that are not sliders with this look, and sliders that are
                // hidden or too narrow to have been given a real place.
                if (look == nullptr || ! slider->isVisible() || slider->getWidth() < 10)
                    continue;
                const auto image = kittest::render (*slider);
                // Text sits above the slider's track, so the checks stop at the track's top edge;
                // the track itself would otherwise count as ink.
                const int bottom = (int) ((float) slider->getHeight() * look->trackTopPercent / 100.0f);
                const auto name = slider->getComponentID() + " " + slider->getTitle();
                // The value is looked for in the right half of the slider.
                const juce::Rectangle<int> valueBox (slider->getWidth() / 2, 0, slider->getWidth() / 2, bottom);
                EXPECT_FALSE (kittest::textEndsInDots (image, valueBox, look->textColour, juce::Colours::black))
                    << name;
                // A title of several words has gaps of its own, and one of those could pass for
                // the space before the value.
                if (! slider->getTitle().containsChar (' ') && slider->getTitle().isNotEmpty())
                {
                    // The gap between title and value should be the widest one. If the two touch
                    // or overlap, only the narrow spaces between letters remain and the result
                    // falls below 3.
                    EXPECT_GE (widestInnerGap (inkColumns (image, 0, bottom, look->textColour)), 3) << name;
                }
                ++checked;
            }
        }
        // Guards against a pass with nothing measured, should the filters above skip nearly all
        // the sliders.
        EXPECT_GT (checked, 20);
        close();
    }
}
