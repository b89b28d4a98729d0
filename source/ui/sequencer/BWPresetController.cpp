/*
 * Builds the preset bar and passes its clicks on to the preset manager, which holds the current
 * preset and the favourite and smart marks. Changes come back through the listener callbacks,
 * where refreshFlags reads the marks again for the current id. The name button listens to the
 * manager by itself, so the bar never sets its text. Both unregister in their destructors, and the
 * manager must outlive them.
 */
#include "ui/sequencer/BWPresetController.h"

#include "manager/BWActionManager.h"
#include "manager/BWManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

//==============================================================================
BWPresetController::PresetButton::PresetButton (BWPresetManager& pm) : presetManager (pm)
{
    setClickingTogglesState (true);
    // The name is read once here, since the listener only hears about later changes.
    showPresetName (presetManager.getCurrentPresetId());
    presetManager.addListener (this);
}

BWPresetController::PresetButton::~PresetButton() { presetManager.removeListener (this); }

void BWPresetController::PresetButton::currentPresetChanged (juce::String id) { showPresetName (id); }

// The result never exceeds 22 characters: a name of 21 stays whole, while one of 22 or 30 becomes
// 20 plus the two dots.
juce::String BWPresetController::PresetButton::shortenName (const juce::String& name)
{
    // juce::String counts code points.
    return name.length() >= 22 ? name.substring (0, 20) + ".." : name;
}

void BWPresetController::PresetButton::showPresetName (const juce::String& id)
{
    const auto caption = shortenName (BWPresetManager::getPresetNameFromId (id));
    // Compares the shortened captions, so two long names with the same first 20 characters cause
    // no repaint.
    if (caption != getButtonText())
    {
        setButtonText (caption);
        repaint();
    }
}

// Only the pressed state changes the look; hover and the toggle state are not drawn. A height of
// 50 gives a font height of 18.
void BWPresetController::PresetButton::paintButton (juce::Graphics& g, bool, bool down)
{
    g.setFont (BWFonts::getBoldFont ((float) getHeight() * 0.36f, 0.1f));
    g.setColour (down ? uiColour::pressed : uiColour::text);
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
BWPresetController::BWPresetController (BWManager& m, BWPresetList* list)
    : manager (m), presetManager (*m.getPresetManager()), presetList (list)
{
    previousButton = makeImageButton ("arrowdullleft", "arrowwhiteleft", false, 36.0f);
    previousButton->setComponentID ("Previous Preset");
    previousButton->onClick = [this] { step (-1); };
    addAndMakeVisible (*previousButton);

    // This button registers with the manager in its own constructor, ahead of the bar.
    presetButton = std::make_unique<PresetButton> (presetManager);
    addAndMakeVisible (*presetButton);

    nextButton = makeImageButton ("arrowdullright", "arrowwhiteright", false, 36.0f);
    nextButton->setComponentID ("Next Preset");
    nextButton->onClick = [this] { step (1); };
    addAndMakeVisible (*nextButton);

    favoriteButton = makeImageButton ("loveinactive", "loveactive", true, 33.0f);
    favoriteButton->setClickingTogglesState (true);
    // The button has already flipped its toggle when onClick runs, so getToggleState gives the new
    // mark, not the old one.
    favoriteButton->onClick = [this] {
        presetManager.setFavorite (presetManager.getCurrentPresetId(), favoriteButton->getToggleState());
    };
    addAndMakeVisible (*favoriteButton);

    smartPresetButton = makeImageButton ("smartpresetinactive", "smartpresetactive", true, 33.0f);
    smartPresetButton->setClickingTogglesState (true);
    smartPresetButton->onClick = [this] {
        presetManager.setSmart (presetManager.getCurrentPresetId(), smartPresetButton->getToggleState());
    };
    addAndMakeVisible (*smartPresetButton);

    menuButton = makeImageButton ("menu_inactive", "menu_active", false, 33.0f);
    // Goes through the name button so that its toggle state flips too and both ways in share one
    // onClick. triggerClick posts the click, so it happens after this handler returns.
    menuButton->onClick = [this] { presetButton->triggerClick(); };
    addAndMakeVisible (*menuButton);

    savePresetButton = makeImageButton ("downloadinactive", "downloadactive", false, 33.0f);
    addAndMakeVisible (*savePresetButton);

    // Needs both mark buttons to exist, so it follows their creation.
    refreshFlags();
    presetManager.addListener (this);
}

BWPresetController::~BWPresetController() { presetManager.removeListener (this); }

void BWPresetController::step (int delta) { presetManager.loadNeighbourPreset (delta); }

void BWPresetController::refreshFlags()
{
    const auto& id = presetManager.getCurrentPresetId();
    // No preset, no mark: an empty id never reaches the favourite or smart sets.
    favoriteButton->setEnabled (id.isNotEmpty());
    smartPresetButton->setEnabled (id.isNotEmpty());
    // The marks are set without notification; otherwise onClick would write the value just read
    // back to the manager.
    favoriteButton->setToggleState (id.isNotEmpty() && presetManager.isFavorite (id), juce::dontSendNotification);
    smartPresetButton->setToggleState (id.isNotEmpty() && presetManager.isSmart (id), juce::dontSendNotification);
}

void BWPresetController::currentPresetChanged (juce::String)
{
    // The id passed in is ignored and the manager is asked instead, so its current id must already
    // be the new one when this is called.
    refreshFlags();
    favoriteButton->repaint();
    smartPresetButton->repaint();
}

// A preview leaves the marks alone, as they belong to the current preset.
void BWPresetController::previewPresetChanged (juce::String) { repaint(); }

void BWPresetController::favoritePresetsUpdated()
{
    // Reads both marks again, though only the favourite button needs the explicit repaint.
    refreshFlags();
    favoriteButton->repaint();
}

void BWPresetController::smartPresetsUpdated()
{
    refreshFlags();
    smartPresetButton->repaint();
}

void BWPresetController::paint (juce::Graphics& g)
{
    g.setColour (uiColour::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 0.16f);
}

void BWPresetController::resized()
{
    juce::FlexBox box;
    const std::pair<juce::Component*, float> items[] = {
        { previousButton.get(), 12.0f },   { presetButton.get(), 50.0f },      { nextButton.get(), 12.0f },
        { favoriteButton.get(), 10.0f },   { smartPresetButton.get(), 10.0f }, { menuButton.get(), 10.0f },
        { savePresetButton.get(), 10.0f },
    };
    // The numbers are shares of the width, not pixels, and add up to 114. At a width of 570 a
    // share is 5 pixels: the name gets 250, each arrow 60 and the other four buttons 50 each.
    for (const auto& [c, grow] : items)
        box.items.add (juce::FlexItem (*c).withFlex (grow));
    box.performLayout (getLocalBounds());
}
