/*
 * Draws and runs a 0 to 100 % slider whose value lives in the manager. The look paints two
 * versions of the same artwork, split at the thumb, while the component owns the slider and the
 * percentage label beside it. A drag reaches sliderValueChanged, which updates the label and
 * stores the value. A value set from outside takes the same path but stops at the comparison with
 * the manager, so the two do not call each other in a loop.
 */
#include "ui/sequencer/BWComplexitySlider.h"

#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

// The track is a band centred on the height and cut in by trackInsetPercent of the slider's
// height. With y 0, both heights 40 and an inset of 20 %, k is 26, ty is 7 and the inset is 8, so
// the band starts at 15 and is 10 high. A large inset gives height 0, not a negative one.
void BWComplexitySliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float k = 0.65f * (float) height;
    const float ty = (float) y + 0.5f * (float) height - 0.5f * k;
    const float inset = (float) slider.getHeight() * trackInsetPercent / 100.0f;
    const juce::Rectangle<float> band ((float) x, ty + inset, (float) width, juce::jmax (0.0f, k - 2.0f * inset));

    auto& res = BWResources::getInstance();
    juce::Drawable *off = nullptr, *on = nullptr;
    try
    {
        off = res.getDrawable ("complexity_slider_background_off");
        on = res.getDrawable ("complexity_slider_background_on");
    }
    catch (const BWResources::MissingResourceError&)
    {
        // One missing picture drops both, so the track is never half drawn; the thumb below needs
        // no artwork and still appears.
        off = on = nullptr;
    }
    if (off != nullptr && on != nullptr)
    {
        {
            juce::Graphics::ScopedSaveState s (g);
            // Both pictures are drawn over the full band and only the clip differs, so their
            // details line up at the thumb. The clips round outwards and may share a pixel column,
            // where the lit picture, drawn second, wins.
            g.reduceClipRegion (juce::Rectangle<float> (sliderPos, band.getY(),
                                                        juce::jmax (0.0f, band.getRight() - sliderPos),
                                                        band.getHeight())
                                    .getSmallestIntegerContainer());
            off->drawWithin (g, band, juce::RectanglePlacement::fillDestination, 1.0f);
        }
        {
            juce::Graphics::ScopedSaveState s (g);
            g.reduceClipRegion (juce::Rectangle<float> (band.getX(), band.getY(),
                                                        juce::jmax (0.0f, sliderPos - band.getX()), band.getHeight())
                                    .getSmallestIntegerContainer());
            on->drawWithin (g, band, juce::RectanglePlacement::fillDestination, 1.0f);
        }
    }

    const float d = 0.8f * k;
    g.setColour (uiColour::sliderThumb);
    g.fillEllipse (sliderPos - d / 2.0f, ty + k / 2.0f - d / 2.0f, d, d);
}

//==============================================================================
BWComplexitySlider::BWComplexitySlider (BWManager& m) : manager (m)
{
    setComponentID ("Complexity");

    slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setLookAndFeel (&look);
    slider->setRange (0.0, 100.0, 1.0);
    slider->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    slider->setName ("COMPLEXITY");
    slider->setComponentID ("slider");
    slider->setTooltip ("This slider allows you to adjust the complexity of the pattern Tamborix will generate next. "
                        "Moving it to the left will result in a simpler pattern with fewer notes, while shifting it to "
                        "the right will create a busier, more complex pattern.");

    valueLabel = std::make_unique<juce::Label> ("valuelabel");
    valueLabel->setJustificationType (juce::Justification::centred);
    valueLabel->setColour (juce::Label::textColourId, uiColour::text);
    valueLabel->setBorderSize ({ 0, 0, 0, 0 });
    // The listener is added last, so the first text is set by hand here.
    valueLabel->setText (juce::String (juce::roundToInt (slider->getValue())) + "%", juce::dontSendNotification);

    addAndMakeVisible (*slider);
    addAndMakeVisible (*valueLabel);
    slider->addListener (this);
}

BWComplexitySlider::~BWComplexitySlider()
{
    slider->removeListener (this);
    // The look must be detached while the slider still exists.
    slider->setLookAndFeel (nullptr);
    valueLabel.reset();
    slider.reset();
}

void BWComplexitySlider::sliderValueChanged (juce::Slider*)
{
    valueLabel->setText (juce::String (slider->getValue(), 0) + "%", juce::dontSendNotification);
    // The limit comes before the cast, since a uint8_t would wrap outside 0..255.
    const auto v = (uint8_t) juce::jlimit (0, 100, juce::roundToInt (slider->getValue()));
    // A value that came from the manager is already stored: nothing goes back.
    if (v != manager.complexityPercentage())
        manager.setGlobalComplexityPercentage (v, true, false);
}

void BWComplexitySlider::enablementChanged()
{
    const bool disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());
    // Alpha also applies to the children, so slider and label fade together.
    setAlpha (disabled ? 0.5f : 1.0f);
}

void BWComplexitySlider::resized()
{
    const int W = getWidth(), H = getHeight();
    // At 200 x 40 the slider gets 182 and e is 4, so the label starts at 186 and is 10 wide and 32
    // high.
    const int s = juce::jmin (W, (int) ((float) W * 91.0f / 100.0f));
    slider->setBounds (0, 0, s, H);
    const int e = (int) ((float) H * 10.0f / 100.0f);
    valueLabel->setBounds (s + e, e, juce::jmax (0, W - 2 * e - s), juce::jmax (0, H - 2 * e));
    valueLabel->setFont (BWFonts::getSansFont ((float) H * 38.0f / 100.0f, 0.1f));
}
