/*
 * Lays out and paints the editor's top strip and keeps its controls in step with the manager, the
 * preset manager and the MIDI-learn manager. A click or an undo key calls into the manager; the
 * A.I. toggle is then set from listener callbacks without notification, so an update is not taken
 * for a click. The constructor builds the children first and registers as a listener last, because
 * the callbacks use those children; the destructor unregisters before any member is destroyed. The
 * MIDI-learn hint runs through its label: assignStateChanged sets the text, and the change of text
 * starts the fade.
 */
#include "ui/sequencer/BWHeaderPanel.h"

#include "manager/BWActionManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWTransportComponent.h"

namespace
{

// A text character of 0 matches whatever character the key event carries. The modifiers must match
// exactly, so Ctrl+Shift+Z is not taken for plain Ctrl+Z, and the order of the two tests in
// handleUndoKey does not matter. commandModifier is Cmd on macOS and Ctrl elsewhere.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

// The top corners rounded, the bottom ones square.
juce::Path topRoundedRectangle (juce::Rectangle<float> b, float corner)
{
    // The radius is held to half the width and height so the two corners cannot overlap. k is how
    // far each control point lies from the end of its curve: with r = 10 it is 4.5, a little
    // flatter than a true quarter circle.
    const float r = juce::jmin (corner, b.getWidth() / 2.0f, b.getHeight() / 2.0f), k = r * 0.45f;
    const float x = b.getX(), y = b.getY(), right = b.getRight(), bottom = b.getBottom();
    juce::Path p;
    p.startNewSubPath (x, bottom);
    p.lineTo (x, y + r);
    p.cubicTo (x, y + r - k, x + r - k, y, x + r, y);
    p.lineTo (right - r, y);
    p.cubicTo (right - r + k, y, right, y + r - k, right, y + r);
    p.lineTo (right, bottom);
    p.closeSubPath();
    return p;
}
} // namespace

//==============================================================================
BWHeaderPanel::GenreMenuButton::GenreMenuButton()
{
    // A change of target is spread over 10 steps. A full flip from 1 to -1 therefore moves by 0.2
    // a step, and with the 10 ms timer takes about a tenth of a second.
    arrowScale.reset (10);
    arrowScale.setCurrentAndTargetValue (1.0f);
}

// Turns the toggle state into a vertical scale, -1 when on and 1 when off, and starts the timer
// only while there is still a way to go. It may be called at any time, and is called from every
// paint.
void BWHeaderPanel::GenreMenuButton::followToggle()
{
    const float target = getToggleState() ? -1.0f : 1.0f;
    if (arrowScale.getTargetValue() != target)
        arrowScale.setTargetValue (target);
    if (arrowScale.isSmoothing())
        startTimer (10);
}

void BWHeaderPanel::GenreMenuButton::buttonStateChanged() { followToggle(); }

void BWHeaderPanel::GenreMenuButton::timerCallback()
{
    // The timer only asks for repaints; the value itself moves on in paintButton. Once the target
    // is reached the timer stops itself.
    if (arrowScale.isSmoothing())
        repaint();
    else
        stopTimer();
}

void BWHeaderPanel::GenreMenuButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The editor sets the toggle without notification: the arrow follows it here too.
    followToggle();
    const float w = (float) getWidth(), h = (float) getHeight();
    // Each paint takes one step of the animation, so the value must be read once per paint.
    // Scaling about the centre squashes the arrow flat and opens it again upside down.
    const float v = arrowScale.getNextValue();
    g.addTransform (juce::AffineTransform::scale (1.0f, v, w / 2.0f, h / 2.0f));
    // The band is centred on the pivot of the flip: at a height of 100 it runs from 41 to 59
    // around 50, so the arrow turns over without shifting.
    BWResources::getInstance()
        .getDrawable ("arrowdulldown")
        ->drawWithin (g, { 0.0f, h * 0.41f, w, h * 0.18f }, juce::RectanglePlacement::centred, 1.0f);
}

BWHeaderPanel::GenreComponent::GenreComponent (BWManager* manager)
{
    genreMenuButton.setTooltip ("Show genre panel");
    genreMenuButton.setClickingTogglesState (true);
    addAndMakeVisible (genreMenuButton);

    auto& res = BWResources::getInstance();
    auto* off = res.getDrawable ("generationModeAIInactive");
    auto* on = res.getDrawable ("generationModeAIActive");
    aiButton.setImages (off, nullptr, nullptr, off, on, on, on);
    aiButton.imageMarginPercent = 26.0f;
    aiButton.setClickingTogglesState (true);
    // The starting state comes from the manager; a null manager leaves the toggle off.
    aiButton.setToggleState (manager != nullptr && manager->isAiActive(), juce::dontSendNotification);
    aiButton.setTooltip ("Enable or Disable the A.I.Randomization.While disabled Tamborix will generate patterns "
                         "randomly and when enabled Tamborix will generate Patterns based on your selected "
                         "genres(up to 3)");
    addAndMakeVisible (aiButton);
}

void BWHeaderPanel::GenreComponent::resized()
{
    // The margins are taken first and the A.I. button gets half of what remains. The arrow takes
    // the remainder by subtraction, so rounding leaves no gap between the two.
    const int w = getWidth(), h = getHeight();
    const int left = juce::jmin (w, pct (w, 10.0f));
    const int right = juce::jmin (w - left, pct (w, 7.0f));
    const int r = w - left - right;
    const int ai = pct (r, 50.0f);
    aiButton.setBounds (left, 0, ai, h);
    genreMenuButton.setBounds (left + ai, 0, r - ai, h);
}

void BWHeaderPanel::GenreComponent::paint (juce::Graphics& g)
{
    g.setColour (uiColour::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 0.15f);
}

void BWHeaderPanel::DrawableComponent::resized()
{
    // The fit is worked out only on a resize, so the drawable has to be in place before the
    // component gets its size. One assigned later stays unfitted until the next resize.
    if (drawable != nullptr)
        drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

void BWHeaderPanel::DrawableComponent::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->draw (g, 1.0f);
}

void BWHeaderPanel::InfoLabelLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float h = (float) label.getHeight();
    g.setColour (uiColour::infoBadge);
    g.fillRoundedRectangle (label.getLocalBounds().toFloat(), h * 0.1f);
    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont (h * 0.35f, 0.1f));
    g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
BWHeaderPanel::BWHeaderPanel (BWManager& m, BWPresetList* presetList, zib::Animator&, juce::ColourGradient& gradient)
    : manager (m), backgroundGradient (gradient)
{
    // Opaque is a promise to cover every pixel; paint keeps it by filling the whole area before it
    // draws the rounded shape.
    setOpaque (true);

    transportComponent = std::make_unique<BWTransportComponent> (manager);
    addAndMakeVisible (*transportComponent);

    for (auto* b : { &undoButton, &redoButton, &settingsButton, &midiLearnButton, &infoButton })
        b->imageMarginPercent = 10.0f;
    setImagesByName (undoButton, "undoOff", "undoOn", false);
    undoButton.setTooltip ("Undo");
    addAndMakeVisible (undoButton);
    setImagesByName (redoButton, "redoOff", "redoOn", false);
    addAndMakeVisible (redoButton);
    setImagesByName (settingsButton, "settings", "settingsdown", true);
    addAndMakeVisible (settingsButton);
    setImagesByName (midiLearnButton, "midilearn", "midilearnclicked", true);
    addAndMakeVisible (midiLearnButton);
    setImagesByName (infoButton, "info", "infoactive", true);
    addAndMakeVisible (infoButton);

    presetController = std::make_unique<BWPresetController> (manager, presetList);
    addAndMakeVisible (*presetController);

    hintLabel.setLookAndFeel (&infoLook);
    // Set before the assignStateChanged call below, so a header built while learn mode is running
    // fades its hint in at once.
    hintLabel.onTextChange = [this] { fadeHintLabel(); };
    hintLabel.setAlwaysOnTop (true);
    // The hint lies over the middle of the strip, so clicks must pass through it to the controls
    // underneath.
    hintLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (hintLabel);

    auto* logo = BWResources::getInstance().getDrawable ("TamborixLogo3Ok");
    logoButton.setImages (logo, nullptr, nullptr, nullptr, logo);
    logoButton.setColour (juce::DrawableButton::backgroundOnColourId, uiColour::transparent);
    // The logo acts through the info button, so whoever listens to that button answers both.
    logoButton.onClick = [this] { infoButton.triggerClick(); };
    addAndMakeVisible (logoButton);

    for (auto* b : { (juce::Button*) &settingsButton, (juce::Button*) &midiLearnButton, (juce::Button*) &infoButton })
        b->setColour (juce::DrawableButton::backgroundOnColourId, uiColour::transparent);

    assignStateChanged (manager.getMidiLearnManager().assignState.load());

    // The warning owns a copy because DrawableComponent sets a transform on its drawable, which
    // would otherwise change the shared resource.
    lockMidiWarning.drawable = BWResources::getInstance().getDrawable ("important_info")->createCopy();
    lockMidiWarning.setTooltip (
        "Lock MIDI outputs is enabled, which may change sequencer pitch and cause it to sound "
        "different from the original preset. Check the Fixed Note Outputs in the Settings tab.");
    addChildComponent (lockMidiWarning);
    lockMidiWarning.setVisible (manager.midiOutputNotesLocked());

    genreComponent = std::make_unique<GenreComponent> (&manager);
    genreComponent->aiButton.onClick = [this] { aiClicked(); };
    addAndMakeVisible (*genreComponent);

    undoButton.addListener (this);
    redoButton.addListener (this);
    manager.getMidiLearnManager().addListener (this);
    if (manager.getPresetManager() != nullptr)
        manager.getPresetManager()->addListener (this);
    manager.addListener (this);
}

BWHeaderPanel::~BWHeaderPanel()
{
    manager.getMidiLearnManager().removeListener (this);
    if (manager.getPresetManager() != nullptr)
        manager.getPresetManager()->removeListener (this);
    manager.removeListener (this);
    // keyWindow is a SafePointer, so it is null here if the window was deleted before the header.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&undoKeys);
    // The desktop's animator outlives the header, so a fade still running must let go of the
    // label; false leaves the label where it is instead of jumping to the end.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&hintLabel, false);
    // infoLook is declared after hintLabel and so is destroyed first; the label must not still
    // point to it then.
    hintLabel.setLookAndFeel (nullptr);
}

// Moves the key listener along when the header is put into another window, taking it off the old
// one first so that one key press is not handled twice.
void BWHeaderPanel::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&undoKeys);
    keyWindow = top;
    // Without a parent the header is its own top-level component, and there is no window to listen
    // on yet.
    if (top != nullptr && top != this)
        top->addKeyListener (&undoKeys);
}

// Sends the keys down the same path as the buttons. Returning true marks the key as used; false
// lets other keys travel on.
bool BWHeaderPanel::handleUndoKey (const juce::KeyPress& key)
{
    if (key == undoKey)
        buttonClicked (&undoButton);
    else if (key == redoKey)
        buttonClicked (&redoButton);
    else
        return false;
    return true;
}

//==============================================================================
void BWHeaderPanel::buttonClicked (juce::Button* b)
{
    // Both close an action still open first, then restore under the audio callback lock.
    if (b == &undoButton)
        manager.getActionManager().undo();
    else if (b == &redoButton)
        manager.getActionManager().redo();
}

// Runs after the click has already flipped the toggle. Without a chosen genre the toggle is put
// back to off and the genre arrow is clicked instead.
void BWHeaderPanel::aiClicked()
{
    auto& ai = genreComponent->aiButton;
    if (manager.getPresetManager() == nullptr || ! manager.getPresetManager()->anyGenreChosen())
    {
        ai.setToggleState (false, juce::dontSendNotification);
        genreComponent->genreMenuButton.triggerClick();
        return;
    }
    const bool state = ai.getToggleState();
    // The manager is told only about a real change, not about a state it already has.
    if (state != manager.isAiActive())
        manager.setAiActive (state);
}

void BWHeaderPanel::assignStateChanged (MidiLearnAssignedState state)
{
    const auto& learn = manager.getMidiLearnManager();
    juce::String text;
    // Learn mode being off outranks the state and clears the hint. The flag is read here, not
    // passed in, so it must be up to date before this is called. A state outside the three below
    // leaves the present hint standing.
    if (! learn.learnModeActive.load())
        text = {};
    else if (state == midiLearnIdle)
        text = "Click a control to activate it for midi learn mode.";
    else if (state == midiLearnWaitingForController)
        text = "Move a slider/knob on your midi controller to associate it.";
    else if (state == midiLearnWaitingForKey)
        text = "Press a key on your midi controller to associate it.";
    else
        return;
    // The synchronous notification runs fadeHintLabel before this returns. Setting the same text
    // again sends nothing, so a repeated state starts no new fade.
    hintLabel.setText (text, juce::sendNotificationSync);
}

void BWHeaderPanel::fadeHintLabel()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Empty text means hide. Going from one hint to the next while the label is fully visible
    // changes only the words, as fadeIn then has nothing to do.
    if (hintLabel.getText().isNotEmpty())
        animator.fadeIn (&hintLabel, 300);
    else
        animator.fadeOut (&hintLabel, 300);
}

void BWHeaderPanel::aiActiveChanged (bool active)
{
    genreComponent->aiButton.setToggleState (active, juce::dontSendNotification);
}

void BWHeaderPanel::lockMidiOutputNotesChanged (bool locked) { lockMidiWarning.setVisible (locked); }

// Both genre callbacks read the state back from the manager, so the toggle is right whatever
// effect the tag change had on it.
void BWHeaderPanel::genreRandomTagsCleared()
{
    genreComponent->aiButton.setToggleState (manager.isAiActive(), juce::dontSendNotification);
}

void BWHeaderPanel::genreRandomTagToggled (uint8_t, bool) { genreRandomTagsCleared(); }

//==============================================================================
void BWHeaderPanel::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::background);
    // The gradient is shared and its points are in the parent's coordinates, so a copy is moved
    // into local ones. For a header 20 pixels down, a point at y = 100 becomes y = 80, and the
    // shading runs on across the parent and the strip.
    auto gradient = backgroundGradient;
    if (auto* parent = getParentComponent())
    {
        gradient.point1 = getLocalPoint (parent, gradient.point1);
        gradient.point2 = getLocalPoint (parent, gradient.point2);
    }
    g.setGradientFill (gradient);
    // The shape is one pixel taller than the strip, so its lower edge falls outside and leaves no
    // soft line at the bottom.
    g.fillPath (topRoundedRectangle ({ 0.0f, 0.0f, (float) getWidth(), (float) getHeight() + 1.0f },
                                     (float) getHeight() * 0.04f));
}

void BWHeaderPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int gap = pct (W, 0.9375f);

    const int top = pct (H, 28.57f);
    // The row starts empty at its top left corner and is then stretched to the right edge and down
    // to the lower margin; jmax keeps its height from going negative in a very low strip.
    juce::Rectangle<int> row (pct (W, 20.859f), top, 0, 0);
    row.setRight (W);
    row.setBottom (juce::jmax (top, H - pct (H, 5.0f)));
    const int rh = row.getHeight();

    // Each removeFromLeft eats into the row, so the order of these calls is the order on screen.
    // What is left after the preset bar goes to the icons.
    transportArea = row.removeFromLeft (pct (W, 11.015f));
    if (transportComponent != nullptr)
        transportComponent->setBounds (transportArea);
    row.removeFromLeft (gap);
    genreComponent->setBounds (row.removeFromLeft (pct (W, 5.8f)));
    row.removeFromLeft (gap);
    presetController->setBounds (row.removeFromLeft (pct (W, 32.5f)));

    // The icons use the middle 60 percent of the row's height. Undo and redo are taken from the
    // left and the other three from the right, so spare width collects between the groups.
    auto icons = row.withTrimmedTop (pct (rh, 20.0f)).withTrimmedBottom (pct (rh, 20.0f));
    const int iw = pct (W, 2.4f);
    icons.removeFromLeft (gap);
    undoButton.setBounds (icons.removeFromLeft (iw));
    icons.removeFromLeft (gap);
    redoButton.setBounds (icons.removeFromLeft (iw));
    icons.removeFromRight (gap);
    infoButton.setBounds (icons.removeFromRight (iw));
    icons.removeFromRight (gap);
    settingsButton.setBounds (icons.removeFromRight (iw));
    icons.removeFromRight (gap);
    midiLearnButton.setBounds (icons.removeFromRight (iw));

    const int F = pct (H, 21.8097f);
    // Read after the preset bar has been placed, since the warning is positioned from it. The
    // square is the bar's height less F above and below, or nothing when the bar is too low.
    const auto bar = presetController->getBounds();
    const int side = juce::jmax (0, bar.getHeight() - 2 * F);
    lockMidiWarning.setBounds (F + pct (W, 55.4516f), bar.getY() + F, side, side);
    // The warning overlaps the preset bar and has to be in front of it to be seen; false keeps it
    // from taking the keyboard focus.
    lockMidiWarning.toFront (false);

    const int J = pct (H, 90.0f);
    logoButton.setBounds (pct (W, 0.9f), (H - J) / 2 + pct (H, 12.0f), pct (W, 15.5f), J);
    logoButton.setEdgeIndent (pct (H, 6.0f));

    hintLabel.setBounds (getLocalBounds().reduced (pct (W, 22.0f), pct (H, 19.0f)));
}
