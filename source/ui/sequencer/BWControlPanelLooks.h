#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWButtons.h"
#include "ui/kit/BWLookAndFeels.h"
#include "ui/kit/BWUiColours.h"

// The control bar's image button: a pill when it draws its background, captions
// light when on.
class BWControlPanelButton : public BWDrawableButton
{
public:
    explicit BWControlPanelButton (bool drawsBackground);
};

// A soft drop shadow behind a control; never takes the mouse.
class BWShadow : public juce::Component
{
public:
    explicit BWShadow (juce::Colour background);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Path shadowPath;
    juce::DropShadow shadow { uiColour::dropShadow, 15, { 0, 0 } };
    juce::Colour backgroundColour;
};

// The global dice and the discs of the dice buttons.
struct BWDiceButtonLAF : public BWDefaultLAF
{
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
    static void drawDiceDisc (juce::Graphics&, juce::Rectangle<float> r, juce::Colour c);
};

// Text toggles that light a plum plate while on (the transport's SYNC).
struct BWSequencerModeLAF : public juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
