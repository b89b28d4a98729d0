/*
 * Draws and lays out small sequencer controls and turns audio peaks into moving level bars.
 * Positions, fonts and bar widths are percentages of the component's own bounds, so they are
 * worked out again from its current size. The meter's timer eases two levels toward the peaks and
 * asks for a repaint when the resulting picture differs from the last one. Both that comparison
 * and paint take their heights from barHeights, just as the combo's drawing and its text position
 * share rateBox; a change of geometry belongs in those helpers.
 */
#include "ui/kit/BWSequencerWidgets.h"

#include "engine/BWProcessor.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

// The typing field accepts at most two digits and no sign, so a typed number lies between 0 and 99
// before the stepper clamps it to the range. Dragging is vertical here: up raises the value.
BWSequencerSlider::BWSequencerSlider (BWManager& manager, const juce::String& caption, const juce::Range<int>& range)
{
    label = std::make_unique<juce::Label> (caption + "Label", caption);
    label->setBorderSize ({});
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, uiColour::textDim);
    label->setInterceptsMouseClicks (false, false);
    stepper = std::make_unique<BWStepper> (manager, range, true, 2, "0123456789");
    stepper->dragHorizontally = false;
    stepper->cornerSizePercent = 50.0f;
    stepper->fontHeightPercent = 49.0f;
    stepper->backgroundColour = uiColour::stepper;
    addAndMakeVisible (*label);
    addAndMakeVisible (*stepper);
}

void BWSequencerSlider::paint (juce::Graphics& g) { g.fillAll (uiColour::field); }

// Margins come off first, then the caption takes half of what is left and the stepper 90% of the
// other half. At 100 x 40 the margins are 10 and 8, the caption spans x 10 to 50, and the stepper
// starts at 50 and is 36 wide and 24 high. The jmax calls keep tiny sizes from going negative.
void BWSequencerSlider::resized()
{
    const int w = getWidth(), h = getHeight();
    const int mx = (int) (w * 10.0f / 100.0f);
    const int iw = juce::jmax (0, w - 2 * mx);
    const int lw = juce::jmin (iw, (int) (iw * 50.0f / 100.0f));
    const int my = (int) (h * 20.0f / 100.0f);
    const int ih = juce::jmax (0, h - 2 * my);
    label->setBounds (mx, my, lw, ih);
    label->setFont (BWFonts::getBoldFont (h * 25.0f / 100.0f, 0.0f));
    stepper->setBounds (mx + lw, my, juce::jmin (iw - lw, (int) ((iw - lw) * 90.0f / 100.0f)), ih);
}

// Multiplying before dividing keeps the precision: a delay of 125 gives 12500 / 250 = 50, where
// dividing whole numbers first would give 0.
double delayToPercent (const BWTrack& track) { return (double) (track.getDelay() * 100 / 250); }

BWVolumeMeterView::BWVolumeMeterView (BWManager& m, uint8_t c, bool n)
    : manager (m), channel (c), isMaster (c == masterChannel), narrow (n)
{
    setInterceptsMouseClicks (false, false);
    startTimer (20);
}

BWVolumeMeterView::~BWVolumeMeterView() { stopTimer(); }

void BWVolumeMeterView::timerCallback()
{
    // Read once, so that the hidden and the visible branch decide about sleeping from the same
    // answer.
    const bool resting = BWViewRefresh::audioResting (manager);
    if (! BWViewRefresh::isShowing (*this))
    {
        // Shown again, it is painted whole from these.
        leftBarLevel = rightBarLevel = 0.0f;
        drawn.reset();
        if (resting)
            sleepUntilWoken();
        return;
    }
    float left = 0.0f, right = 0.0f;
    if (isMaster)
    {
        if (auto* p = dynamic_cast<BWProcessor*> (&manager.getProcessor()))
        {
            right = p->outputLevels[0].load (std::memory_order_relaxed);
            // With fewer than two output channels both bars follow channel 0. Relaxed loads are
            // enough because each level is only displayed and no other data depends on its order.
            left = p->getTotalNumOutputChannels() < 2 ? right : p->outputLevels[1].load (std::memory_order_relaxed);
        }
    }
    else if (auto* t = manager.getTrack (channel))
    {
        left = t->getPeakLevel (0);
        right = t->getPeakLevel (1);
    }
    // Each tick halves the distance to the peak. After a peak of 1.0 falls silent the bar passes
    // 0.5, 0.25 and so on; the seventh tick gives about 0.008, which barHeights treats as zero.
    leftBarLevel -= (leftBarLevel - left) * 0.5f;
    rightBarLevel -= (rightBarLevel - right) * 0.5f;
    if (drawn.update (currentPicture()))
        repaint();
    // Empty with the audio at rest: nothing changes until it wakes.
    if (resting && drawn.get() == Picture {})
    {
        // Halving leaves a tiny remainder, so the levels are zeroed before sleeping and the bars
        // rise from empty on waking.
        leftBarLevel = rightBarLevel = 0.0f;
        sleepUntilWoken();
    }
}

juce::Colour BWVolumeMeterView::barColour() const
{
    if (! isMaster)
        if (auto* t = manager.getTrack (channel))
            return trackColourAt (trackColours, t->getColourIndex());
    return uiColour::masterMeter;
}

// Levels under 0.01 count as zero, which lets a decaying bar reach empty, and levels above 1 stop
// at the full height. At 50 pixels high, 0.5 gives 25, 0.005 gives 0 and 1.3 gives 50.
std::pair<float, float> BWVolumeMeterView::barHeights() const
{
    // The left bar's level decides whether anything is drawn.
    if (leftBarLevel == 0.0f)
        return { 0.0f, 0.0f };
    const float h = (float) getHeight();
    auto shown = [] (float level) { return level < 0.01f ? 0.0f : level; };
    return { juce::jmin (h, h * shown (leftBarLevel)), juce::jmin (h, h * shown (rightBarLevel)) };
}

// The empty picture also leaves the colour at 0, so recolouring a silent track causes no repaint
// and timerCallback can recognise emptiness by comparing with a default Picture.
BWVolumeMeterView::Picture BWVolumeMeterView::currentPicture() const
{
    const auto [lh, rh] = barHeights();
    if (lh <= 0.0f && rh <= 0.0f)
        return {}; // nothing drawn, whatever the colour
    return { BWViewRefresh::toSubPixels (lh), BWViewRefresh::toSubPixels (rh), barColour().getARGB() };
}

// The bars grow from the bottom, one at each side edge. At 100 wide each takes 34 and leaves a gap
// of 32; the narrow form uses 10 each.
void BWVolumeMeterView::paint (juce::Graphics& g)
{
    const auto [lh, rh] = barHeights();
    if (lh <= 0.0f && rh <= 0.0f)
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float f = w * (narrow ? 10.0f : 34.0f) / 100.0f;
    g.setColour (barColour());
    const float lw = juce::jmin (w, f);
    g.fillRect (0.0f, h - lh, lw, lh);
    const float rw = juce::jmin (w - lw, f);
    g.fillRect (w - rw, h - rh, rw, rh);
}

// The box is inset on all sides by a share of the height, then moved a quarter of the width toward
// the side the arrow points to. In a 40 x 40 button it is about 12.7 square and shifted by 10.
// Both drawable names must resolve, since the result is dereferenced.
void BWShiftButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    auto box = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (h * 34.1f / 100.0f);
    box = box.translated ((left ? -1.0f : 1.0f) * w * 25.0f / 100.0f, 0.0f);
    BWResources::fillDrawable (g, *BWResources::getInstance().getDrawable (left ? "arrowwhiteleft" : "arrowwhiteright"),
                               box, down ? uiColour::pressed : uiColour::arrow);
}

void BWSoloMuteButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    g.setColour (b.getToggleState() ? stateColour().withAlpha ((juce::uint8) 0x80) : uiColour::toggleOff);
    g.fillRect (b.getLocalBounds());
}

juce::Font BWSoloMuteButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return BWFonts::getSansFont ((float) buttonHeight * 36.9f / 100.0f, 0.1f);
}

void BWSoloMuteButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    g.setFont (getTextButtonFont (b, b.getHeight()));
    g.setColour (b.getToggleState() ? stateColour() : uiColour::toggleText);
    g.drawText (b.getButtonText(), juce::Rectangle<float> (0.0f, h * 2.3f / 100.0f, w, h), juce::Justification::centred,
                true);
}

BWRateComboLAF::BWRateComboLAF()
{
    popupBorderColour = uiColour::stripMenuBorder;
    popupFillColour = uiColour::stripMenuFill;
    itemTickedColour = uiColour::chosenFill;
    itemTextColour = uiColour::menuText;
    itemTickedTextColour = uiColour::stripMenuTickedText;
    textHeightPercent = 33;
}

namespace
{
struct RateBox
{
    int x, y, iw, ih, half;
};
// For 100 x 40 this gives x 10, y 8, iw 80, ih 24 and half 40.
RateBox rateBox (int w, int h)
{
    RateBox r;
    r.x = (int) (w * 10.0f / 100.0f);
    r.y = (int) (h * 20.0f / 100.0f);
    r.iw = juce::jmax (0, w - 2 * r.x);
    r.ih = juce::jmax (0, h - 2 * r.y);
    r.half = juce::jmin (r.iw, (int) (r.iw * 50.0f / 100.0f));
    return r;
}
} // namespace

// "RATE" fills the left half and the pill 90% of the remainder: for a 100 x 40 box the pill starts
// at x 50, is 36 wide and has a corner radius of 12, half its height.
void BWRateComboLAF::drawComboBox (juce::Graphics& g, int w, int h, bool, int, int, int, int, juce::ComboBox&)
{
    g.fillAll (uiColour::field);
    const auto r = rateBox (w, h);
    g.setColour (uiColour::textDim);
    g.setFont (BWFonts::getBoldFont (h * 25.0f / 100.0f, 0.1f));
    g.drawFittedText ("RATE", r.x, r.y, r.half, r.ih, juce::Justification::centred, 1, 1.0f);
    const int rest = r.iw - r.half;
    g.setColour (comboColour);
    g.fillRoundedRectangle ((float) (r.x + r.half), (float) r.y,
                            (float) juce::jmin (rest, (int) (rest * 90.0f / 100.0f)), (float) r.ih,
                            r.ih * 50.0f / 100.0f);
}

// The label lies over the pill and lets clicks through, so that they reach the combo box. For 100
// x 40 it starts at 50 and is 40 - 2 = 38 wide. The minimum scale of 1 keeps long text from being
// squeezed.
void BWRateComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto r = rateBox (box.getWidth(), box.getHeight());
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
    label.setFont (BWFonts::getBoldFont (r.ih * 47.0f / 100.0f, 0.1f));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (1.0f);
    label.setBorderSize ({});
    label.setBounds (r.x + r.iw - r.half, r.y, juce::jmax (0, r.half - (int) ((r.iw - r.half) * 5.0f / 100.0f)), r.ih);
}
