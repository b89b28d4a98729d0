/*
 * Turns a click on one of three radio buttons into a stored extra font height of 0, 10 or 20 and
 * refreshes the whole window. The setting itself is the only record of the choice: selectedIndex
 * derives the button from it, and the highlight position follows from that button's bounds.
 * setFontSize must store the value before the layout pass, because components request their fonts
 * from the setting.
 */
#include "ui/kit/BWFontSizeSelector.h"

#include "ui/kit/BWPopupController.h"
#include "foundation/BWSettings.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// Calls resized() directly, since setting unchanged bounds would not trigger it. Parents come
// before their children, so inner components see the final outer layout. A resized() must not add
// or remove siblings, as the loop walks the live child list.
void layOutAgain (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        child->resized();
        child->repaint();
        layOutAgain (*child);
    }
}

// Depth-first search below c, which is not tested itself; null when there is no match.
BWPopupController* findPopupController (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* p = dynamic_cast<BWPopupController*> (child))
            return p;
        if (auto* p = findPopupController (*child))
            return p;
    }
    return nullptr;
}
} // namespace

BWFontSizeSelector::BWFontSizeSelector()
{
    const char* captions[] = { "DEFAULT", "+10%", "+20%" };
    for (int i = 0; i < 3; ++i)
    {
        auto b = std::make_unique<BWTextButton> (uiColour::transparent);
        b->setButtonText (captions[i]);
        b->drawShape = true;
        b->offColour = uiColour::selectorBackground;
        b->onColour = uiColour::selectorOn;
        b->textColour = uiColour::textDim;
        b->textOnColour = uiColour::text;
        b->marginXPercent = 10.0f;
        b->marginYPercent = 10.0f;
        b->fontHeightPercent = 34.0f;
        b->setRadioGroupId (276);
        b->setClickingTogglesState (true);
        b->setTriggeredOnMouseDown (true);
        // The radio group also "clicks" the button it switches off; only the chosen one acts.
        b->onClick = [this, i, button = b.get()] {
            if (button->getToggleState())
                setFontSize ((juce::uint8) i);
        };
        addAndMakeVisible (*b);
        buttons[(size_t) i] = std::move (b);
    }
    animationSteps = 10;
    // Set without a notification, so that building the control does not run onClick and write the
    // setting again.
    buttons[(size_t) selectedIndex()]->setToggleState (true, juce::dontSendNotification);
}

BWFontSizeSelector::~BWFontSizeSelector() { stopTimer(); }

int BWFontSizeSelector::selectedIndex() const
{
    // 0, 10 and 20 map to 0, 1 and 2. Values in between round down and larger ones are clamped: 15
    // gives 1 and 35 gives 2.
    return juce::jlimit (0, 2, BWSettings::getInstance().extraFontHeight.load() / 10);
}

int BWFontSizeSelector::centreOf (int index) const
{
    const auto& b = *buttons[(size_t) index];
    return b.getX() + b.getWidth() / 2;
}

void BWFontSizeSelector::setFontSize (juce::uint8 index)
{
    const auto written = BWSettings::getInstance().setExtraFontHeight (10 * (int) juce::jmin ((juce::uint8) 2, index));

    // Without a parent this is the selector itself, never null. The pass below reaches only
    // descendants, hence the separate repaint of the top component.
    auto* top = getTopLevelComponent();
    layOutAgain (*top);
    top->repaint();

    // The new size stays in effect for this run even when it could not be kept.
    if (written.failed())
        if (auto* popups = findPopupController (*top))
            popups->addPopupMessage (BWPopupType::settingsSaveFailed, written.getErrorMessage());
}

void BWFontSizeSelector::resized()
{
    const float W = (float) getWidth();
    float remaining = W, x = 0.0f;
    for (auto& b : buttons)
    {
        const float w = juce::jmin (remaining, W / 3.0f);
        remaining -= w;
        b->setBounds (juce::roundToInt (x), 0, juce::roundToInt (w), getHeight());
        x += w;
    }
    // Must follow the loop, because centreOf reads the new button bounds. Any movement in progress
    // is dropped and the highlight jumps to its place.
    highlightX = targetX = centreOf (selectedIndex());
    stepsLeft = 0;
}

void BWFontSizeSelector::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (uiColour::selectorBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, H * 20.0f / 100.0f);

    const float d = H * 8.33f / 100.0f;
    const float bw = (float) buttons[0]->getWidth(), bh = (float) buttons[0]->getHeight();
    const juce::Rectangle<float> highlight (juce::jmax (0.0f, bw - 2 * d), juce::jmax (0.0f, bh - 2 * d));
    g.fillRoundedRectangle (highlight.withCentre ({ (float) highlightX, H / 2 }), highlight.getHeight() / 2);
}

void BWFontSizeSelector::timerCallback()
{
    const int t = centreOf (selectedIndex());
    if (t != targetX)
    {
        targetX = t;
        if (animationSteps > 0)
        {
            stepsLeft = animationSteps;
            // Whole-pixel steps lose the remainder: from 50 to 145 in 10 steps gives 9 each,
            // reaching 131 after nine. The last step therefore assigns the target instead of
            // adding.
            stepSize = (t - highlightX) / animationSteps;
        }
        else
        {
            highlightX = t;
            stepsLeft = 0;
        }
    }
    if (stepsLeft > 0)
    {
        highlightX = stepsLeft == 1 ? targetX : highlightX + stepSize;
        --stepsLeft;
    }
    if (stepsLeft == 0)
        stopTimer();
    repaint();
}
