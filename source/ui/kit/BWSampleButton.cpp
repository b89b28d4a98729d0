/*
 * Draws a track's sample name between two arrow buttons and keeps it current by listening to the
 * sample. An arrow click goes through stepSample to the sample manager, and sampleChanged
 * refreshes the caption when the sample reports a change. The all-tracks variant has neither
 * arrows nor a listener, so code that touches those checks allTracks first. The library variant
 * replaces the mouse handling with its own press count and dimmed flag, which decide between a
 * click and a drag. BWTrackButtonLAF separately paints the lanes' track buttons.
 */
#include "ui/kit/BWSampleButton.h"

#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

// The manager must already have its sample manager, which is dereferenced here. The button keeps a
// pointer to the sample inside the track, so the track must outlive it.
BWSampleButton::BWSampleButton (BWManager& m, uint8_t t, const juce::File::NaturalFileComparator& c, bool flat,
                                bool all)
    : manager (m), sampleManager (*m.getSampleManager()), track (m.getTrack (t)), sample (&track->sample),
      comparator (c), flatBackground (flat), allTracks (all)
{
    // Leaves before the arrows are made and the listener is added; the destructor and resized
    // repeat this test because both arrow pointers stay null in this variant.
    if (allTracks)
    {
        setButtonText ("Selected: ALL");
        return;
    }
    auto& res = BWResources::getInstance();
    auto arrow = [this, &res] (const char* normal, const char* down, int step) {
        auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
        b->setImages (res.getDrawable (normal), nullptr, res.getDrawable (down));
        b->imageMarginPercent = 35.0f;
        // Captures the step by value because the handler runs long after this constructor's locals
        // are gone.
        b->onClick = [this, step] { stepSample (step); };
        addAndMakeVisible (*b);
        return b;
    };
    previousButton = arrow ("arrowdullleft", "arrowwhiteleft", -1);
    nextButton = arrow ("arrowdullright", "arrowwhiteright", 1);
    sample->addListener (this);
    setButtonText (sample->getName());
}

BWSampleButton::~BWSampleButton()
{
    if (! allTracks)
        sample->removeListener (this);
    previousButton.reset();
    nextButton.reset();
}

void BWSampleButton::stepSample (int step)
{
    if (! sample->isLoaded())
        return;
    sampleManager.stepTrackSample (track->getIndex(), (int16_t) step);
}

void BWSampleButton::sampleChanged (BWSample*) { setButtonText (sample->getName()); }

void BWSampleButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool down = isDown();
    g.setColour (flatBackground || ! down ? uiColour::field : uiColour::buttonDown);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerPercent * h / 100.0f);

    const auto caption = getButtonText();
    g.setColour (uiColour::text.withAlpha ((juce::uint8) (down || dimmed ? 0x80 : 0xff)));
    if (allTracks || caption.isNotEmpty())
    {
        // The text is inset on both sides by the button's height, the usual width of an arrow,
        // plus 3% of the width. At 200 x 40 that is 46 pixels a side, leaving 108 for the name.
        const int l = (int) (w * 3.0f / 100.0f + h);
        g.setFont (BWFonts::getBoldFont (fontHeightPercent * h / 100.0f, 0.1f));
        g.drawFittedText (caption, l, 0, juce::jmax (0, getWidth() - 2 * l), getHeight(), juce::Justification::centred,
                          1, 1.0f);
    }
    else
    {
        // With no sample name, a large "+" takes the place of the caption.
        g.setFont (BWFonts::getBoldFont (51.0f * h / 100.0f, 0.1f));
        g.drawFittedText ("+", getLocalBounds(), juce::Justification::centred, 1);
    }
}

void BWSampleButton::resized()
{
    if (allTracks)
        return;
    const int w = getWidth(), h = getHeight();
    const int c = juce::jmin (w, h);
    previousButton->setBounds (0, 0, c, h);
    // The right arrow gets at most what the left one leaves, so they never overlap. At 60 x 40 the
    // left is 40 wide and the right 20; at 100 x 40 both are 40.
    const int c2 = juce::jmin (w - c, h);
    nextButton->setBounds (w - c2, 0, c2, h);
}

//==============================================================================
juce::String BWSampleButtonLibraryPanel::dragName (const juce::String& name)
{
    // A name of 51 characters stays whole, while one of 52 or more becomes 50 characters plus the
    // two dots.
    return name.length() >= 52 ? name.substring (0, 50) + ".." : name;
}

juce::Image BWSampleButtonLibraryPanel::createDragImage() const
{
    // An image needs at least one pixel each way, so an unsized button still gives a valid
    // picture.
    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (uiColour::hoverFill.withAlpha ((juce::uint8) 0x33));
    g.fillAll();
    g.setColour (uiColour::text.withAlpha ((juce::uint8) 0x80));
    g.setFont (BWFonts::getBoldFont (h * 27.0f / 100.0f, 0.1f));
    const int x = (int) (h * 120.0f / 100.0f);
    g.drawFittedText (dragName (sample->getName()), x, 0, juce::jmax (0, juce::jmax (0, w - x) - 2 * h), h,
                      juce::Justification::centred, 1);
    return image;
}

void BWSampleButtonLibraryPanel::mouseDown (const juce::MouseEvent&)
{
    if (dimmed)
        return;
    // The base handler is not called, so mouseUp has to run onClick itself. A second press before
    // the first pointer's release dims the button, which blocks dragging until that release.
    ++pressCount;
    if (pressCount > 1)
        dimmed = true;
}

void BWSampleButtonLibraryPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Only the first pointer, with a single press, may start a drag. Setting dimmed below makes
    // the many later drag events of the same gesture stop here.
    if (e.source.getIndex() != 0 || pressCount != 1 || dimmed)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    // The negated grab point puts the picture where the button was: grabbed at (30, 10), its top
    // left corner sits at (-30, -10) from the pointer.
    const auto offset = -e.getPosition();
    container->startDragging ("sf" + sample->getFile().file.getFullPathName(), this,
                              juce::ScaledImage (createDragImage()), false, &offset);
    dimmed = true;
}

void BWSampleButtonLibraryPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;
    // The press state is reset before onClick runs, and also after a drag, so the next press
    // starts from zero.
    dimmed = false;
    pressCount = 0;
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

//==============================================================================
void BWTrackButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    if (down || b.getToggleState())
    {
        g.setColour (uiColour::field);
        const float x = w * 2.2f / 100.0f;
        g.fillRoundedRectangle (x, 0.0f, juce::jmax (0.0f, w - x), h, h * 3.0f / 100.0f);
    }
    // The picture is stretched to its box without keeping its proportions. On a 200 x 100 button
    // the box starts at (40, 40) and is 60 x 20, since the 30% width limit is the smaller one.
    BWResources::getInstance()
        .getDrawable ("sampleinactive")
        ->drawWithin (
            g, { w * 0.2f, h * 0.4f, juce::jmin (juce::jmax (0.0f, w * 0.6f), w * 0.3f), juce::jmax (0.0f, h * 0.2f) },
            juce::RectanglePlacement::stretchToFit, 1.0f);
}

void BWTrackButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const int w = b.getWidth(), h = b.getHeight();
    g.setFont (BWFonts::getBoldFont (h * 18.0f / 100.0f, 0.1f));
    g.setColour (uiColour::text);
    // Equal insets leave the middle 60% of the width and 20% of the height, just enough for text
    // at 18% of the height.
    const int x = (int) (w * 20.0f / 100.0f), y = (int) (h * 40.0f / 100.0f);
    g.drawFittedText (b.getButtonText(), x, y, juce::jmax (0, w - 2 * x), juce::jmax (0, h - 2 * y),
                      juce::Justification::centredRight, 1);
}
