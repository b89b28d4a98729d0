/*
 * Builds the strip of controls that steer pattern generation, playback mode and the editor panels,
 * and keeps it in step with the manager. Clicks go out through onClick lambdas or buttonClicked to
 * the manager, its controls manager or the transport. Changes come back through listener
 * callbacks, which set the buttons without notification so that nothing is sent out again. The
 * widgets must exist before the panel registers as a listener, because the callbacks use them
 * unchecked. Layout and painting share the areas computed in resized, along with some percentages
 * that are written out in both.
 */
#include "ui/sequencer/BWControlPanel.h"

#include "foundation/BWMusicalTables.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWTargetTracks.h"

namespace
{
// Shared by the ALL, PATTERN and SOUNDS buttons.
const char* const generationTip = "With these controls you can choose what Tamborix will generate for you next . A new "
                                  "pattern, a new set of sounds, or a pattern + sounds.This can be combined with our "
                                  "A.I.mode.";

// Images by name: the second is shown while on (a toggle) or while held down.
void setImages (juce::DrawableButton& b, const char* normal, const char* other, bool otherIsOn)
{
    auto& res = BWResources::getInstance();
    // The position of the argument decides when a picture shows: the third is the held-down image,
    // the fifth the normal image of the on state. DrawableButton makes its own copies, so the
    // pictures stay with the resources.
    if (otherIsOn)
        b.setImages (res.getDrawable (normal), nullptr, nullptr, nullptr, res.getDrawable (other));
    else
        b.setImages (res.getDrawable (normal), nullptr, res.getDrawable (other));
}

// The caller receives ownership and still has to add the button to the panel, set its behaviour
// and make it visible. The inset goes to imageMarginPercent, so it is a percentage and not pixels.
std::unique_ptr<BWControlPanelButton> panelButton (bool drawsBackground, const juce::String& caption,
                                                   const char* normal, const char* other, bool otherIsOn, float inset)
{
    auto b = std::make_unique<BWControlPanelButton> (drawsBackground);
    b->setCaption (caption);
    setImages (*b, normal, other, otherIsOn);
    b->imageMarginPercent = inset;
    return b;
}

// The counterpart of panelButton without a caption, on a transparent background.
std::unique_ptr<BWDrawableButton> plainButton (const char* normal, const char* other, bool otherIsOn, float inset)
{
    auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
    setImages (*b, normal, other, otherIsOn);
    b->imageMarginPercent = inset;
    return b;
}
} // namespace

// The order matters: build creates every widget, then the values are filled in and the listeners
// added. A callback arriving before build would reach an empty pointer.
BWControlPanel::BWControlPanel (BWManager& m, zib::Animator& a, juce::ColourGradient& gradient)
    : manager (m), controlsManager (&m.getControlsManager()), animator (a), backgroundGradient (gradient)
{
    setOpaque (true);
    build();

    // The notification lets the slider's own listener write the label. That listener finds the
    // value equal to the manager's and stores nothing. With a stored value of 0 the slider does
    // not change and no notification comes, but the label already reads 0%.
    complexitySlider->slider->setValue (manager.complexityPercentage(), juce::sendNotificationAsync);

    manager.addListener (this);
    manager.transport().addListener (this);
    for (auto i : trackIndexList)
        manager.getTrack (i)->addListener (this);
    // The preset manager may be null, so each use in this panel checks it first.
    if (manager.getPresetManager() != nullptr)
        manager.getPresetManager()->addListener (this);
    // The listeners report only later changes, so the SMART button and the dice tooltip take their
    // first state here.
    smartPresetsUpdated();
    showDiceTarget (manager.getSelectedTrack());
}

// Registrations are undone first, so no callback can reach a widget that is already gone. The
// widgets then go in the reverse of the order in which build made them.
BWControlPanel::~BWControlPanel()
{
    if (manager.getPresetManager() != nullptr)
        manager.getPresetManager()->removeListener (this);
    for (auto i : trackIndexList)
        manager.getTrack (i)->removeListener (this);
    manager.transport().removeListener (this);
    manager.removeListener (this);
    instantButton->removeMouseListener (this);
    // Just the buttons that were given this panel as a Button::Listener are listed; the others use
    // onClick, which goes with the button.
    for (auto* b : std::initializer_list<juce::Button*> { globalDiceButton.get(), instantButton.get(),
                                                          resetAllDiceButton.get(), mixerButton.get() })
        b->removeListener (this);
    // The button must let go of diceLook before that look is destroyed.
    globalDiceButton->setLookAndFeel (nullptr);

    infinityComponent.reset();
    lockStepsButton.reset();
    resetLocksButton.reset();
    complexitySlider.reset();
    soundsButton.reset();
    patternButton.reset();
    allButton.reset();
    exportButton.reset();
    effectsButton.reset();
    mixerButton.reset();
    modeSwitch.reset();
    resetAllDiceButton.reset();
    playbackButton.reset();
    performanceButton.reset();
    instantButton.reset();
    smartButton.reset();
    randomButton.reset();
    remixButton.reset();
    globalDiceButton.reset();
    globalDiceShadow.reset();
}

void BWControlPanel::build()
{
    // Added before the dice button so that it lies behind it: children are painted in the order
    // they were added.
    globalDiceShadow = std::make_unique<BWShadow> (uiColour::transparent);
    addAndMakeVisible (*globalDiceShadow);

    globalDiceButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    globalDiceButton->setLookAndFeel (&diceLook);
    globalDiceButton->setComponentID ("Global Dice");
    globalDiceButton->setTooltip ("Randomize all steps");
    globalDiceButton->addListener (this);
    addAndMakeVisible (*globalDiceButton);

    // Dice modes: radio group 18, set back from diceModeChanged. A button turned off by
    // its group also reports a click, so only the one that is on acts.
    auto modeButton = [this] (std::unique_ptr<BWControlPanelButton>& b, BWDiceMode mode) {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (18);
        // The lambda keeps the raw button pointer, which stays valid because the button owns the
        // lambda.
        b->onClick = [this, raw = b.get(), mode] {
            if (raw->getToggleState())
                manager.setDiceMode (mode);
        };
        addAndMakeVisible (*b);
    };
    remixButton = panelButton (true, "REMIX", "remixinactive", "remixactive", true, 27.0f);
    remixButton->setComponentID ("Dice Remix Mode");
    remixButton->setTooltip (
        "Remix mode. This will create a new variation of the currently loaded pattern each time you "
        "click on the main randomization button");
    modeButton (remixButton, BWDiceMode_Remix);
    randomButton = panelButton (true, "RANDOM", "dicebright", "dicered", true, 30.0f);
    randomButton->setComponentID ("Dice Random Mode");
    randomButton->setTooltip (
        "Full Random mode. This will generate a completely new pattern each time you click on the "
        "main randomization button");
    modeButton (randomButton, BWDiceMode_Random);
    smartButton = panelButton (true, "SMART", "smartbuttoninactive", "smartbuttonactive", true, 24.0f);
    smartButton->setTooltip (
        "SMART mode. This will create a new pattern based on your other presets that you have marked "
        "as SMART each time you click on the main randomization button");
    modeButton (smartButton, BWDiceMode_Smart);

    instantButton = panelButton (true, "INSTANT", "momentary_off", "momentary_on", false, 25.0f);
    instantButton->setComponentID ("Temporarily Random");
    instantButton->setTooltip (
        "This will create a new pattern for as long as the button is pressed, then return to the "
        "previous state.This can be combined with the Full Random mode or the Remix mode.");
    instantButton->addListener (this);
    // A click is reported only on release, so the press and the release are followed as mouse
    // events in mouseDown and mouseUp. The false leaves out events from the button's children.
    instantButton->addMouseListener (this, false);
    addAndMakeVisible (*instantButton);

    auto transportMode = [this] (std::unique_ptr<BWDrawableButton>& b, bool performance) {
        b->setClickingTogglesState (true);
        // JUCE matches radio groups among siblings, and all these buttons are children of this
        // panel. The dice modes, the transport modes and the generation choices therefore need
        // different ids, or choosing in one group would switch off another.
        b->setRadioGroupId (21);
        b->setComponentID ("Change performance mode");
        b->onClick = [this, raw = b.get(), performance] {
            if (raw->getToggleState())
                changePerformanceMode (performance);
        };
        addAndMakeVisible (*b);
    };
    performanceButton = plainButton ("mode_performance_off", "mode_performance_on", true, 30.0f);
    performanceButton->setTooltip (
        "These controls let you choose whether Tamborix will start and stop automatically along "
        "with your DAW or triggered manually from MIDI or your MIDI keyboard(Sequencers "
        "section on the bottom keyboard). You can trigger the whole engine or each sequencer "
        "individually.");
    transportMode (performanceButton, true);
    playbackButton = plainButton ("mode_playback_off", "mode_playback_on", true, 30.0f);
    transportMode (playbackButton, false);

    resetAllDiceButton = plainButton ("resetdice", "resetdicedown", false, 33.0f);
    resetAllDiceButton->setComponentID ("Reset All");
    resetAllDiceButton->setTooltip ("This resets to default all setting for all tabs.");
    resetAllDiceButton->addListener (this);
    addAndMakeVisible (*resetAllDiceButton);

    modeSwitch = std::make_unique<BWModeSwitch> (manager, animator);
    // A mode change closes what is open by clicking its button, so the close runs through the same
    // handling as a user's click. The toggle states are checked first, since a click on a button
    // that is off could open its panel.
    modeSwitch->onModeChange = [this] (const juce::MouseEvent&) {
        if (mixerButton->getToggleState())
            mixerButton->triggerClick();
        if (exportButton->getToggleState())
            exportButton->triggerClick();
    };
    addAndMakeVisible (*modeSwitch);

    mixerButton = panelButton (false, {}, "mixInactive", "mixActive", true, 30.0f);
    mixerButton->imageOffsetXPercent = 10.0f;
    mixerButton->setComponentID ("Mixer");
    mixerButton->addListener (this);
    addAndMakeVisible (*mixerButton);

    effectsButton = panelButton (false, {}, "effectsPanelOFF", "effectsPanelON", true, 22.0f);
    effectsButton->imageOffsetXPercent = -4.0f;
    effectsButton->setClickingTogglesState (true);
    effectsButton->setComponentID ("FX Panel Button");
    addAndMakeVisible (*effectsButton);

    exportButton = panelButton (true, "EXPORT", "export_diag_inactive", "export_diag_active", true, 20.0f);
    exportButton->drawShape = false;
    addAndMakeVisible (*exportButton);

    // Same pattern as the dice modes: the click that switches a button off is ignored, and
    // setGenerationSelection is called once, for the button that came on.
    auto selectionButton = [this] (std::unique_ptr<BWControlPanelButton>& b, BWGenerationSelection selection) {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (20);
        b->setTooltip (generationTip);
        b->onClick = [this, raw = b.get(), selection] {
            if (raw->getToggleState())
                manager.setGenerationSelection (selection);
        };
        addAndMakeVisible (*b);
    };
    allButton = panelButton (true, "ALL", "alloff", "allon", true, 20.0f);
    selectionButton (allButton, BWGenerationSelection_All);
    patternButton = panelButton (true, "PATTERN", "patternoff", "patternon", true, 20.0f);
    selectionButton (patternButton, BWGenerationSelection_Pattern);
    soundsButton = panelButton (true, "SOUNDS", "soundsoff", "soundson", true, 20.0f);
    selectionButton (soundsButton, BWGenerationSelection_Sounds);

    complexitySlider = std::make_unique<BWComplexitySlider> (manager);
    addAndMakeVisible (*complexitySlider);

    resetLocksButton = std::make_unique<BWTextButton> (uiColour::transparent);
    resetLocksButton->setButtonText ("RST.");
    resetLocksButton->textColour = uiColour::caption;
    resetLocksButton->textOnColour = uiColour::accent;
    resetLocksButton->fontHeightPercent = 35.0f;
    resetLocksButton->setComponentID ("Reset Lock");
    resetLocksButton->onClick = [this] { manager.getControlsManager().resetStepLocks(); };
    addAndMakeVisible (*resetLocksButton);

    lockStepsButton = plainButton ("lockinactive", "lockactive", true, 30.0f);
    lockStepsButton->setClickingTogglesState (true);
    lockStepsButton->setComponentID ("Lock");
    lockStepsButton->setTooltip (
        "Engaging the lock icon will allow you to select the steps that will be locked when a new "
        "pattern is generated.Reset will clear all locked steps.");
    // The button toggles itself before onClick runs, so the state read here is the new one.
    lockStepsButton->onClick = [this] { manager.setLockStepsModeActive (lockStepsButton->getToggleState()); };
    addAndMakeVisible (*lockStepsButton);

    infinityComponent = std::make_unique<BWInfinityComponent> (manager);
    addAndMakeVisible (*infinityComponent);

    // Comes last because it sets buttons from several of the groups above.
    setModesFromModel();
}

// Reuses the listener callbacks, so the first state and later changes are shown by the same code.
// The panel has one lock button, which takes its first state from the track at index 0.
void BWControlPanel::setModesFromModel()
{
    diceModeChanged (manager.getDiceMode());
    generationSelectionChanged (manager.getGenerationSelection());
    performanceModeChanged (manager.transport().performanceMode);
    lockStepsButton->setToggleState (manager.getTrack (0)->isLockStepsModeActive(), juce::dontSendNotification);
}

void BWControlPanel::changePerformanceMode (bool on)
{
    // Held keys are released while the old mode is still set, before the transport changes over.
    manager.getPerformanceManager().releaseHeldKeys();
    manager.transport().setPerformanceMode (on);
}

//==============================================================================
void BWControlPanel::buttonClicked (juce::Button* b)
{
    if (b == globalDiceButton.get())
    {
        // The selected track is read at the moment of the click, so the dice follows the current
        // selection; 0 means that no single track is selected.
        controlsManager->randomize (manager.getSelectedTrack(), manager.isAiActive(), std::nullopt, std::nullopt, true);
    }
    else if (b == resetAllDiceButton.get())
    {
        manager.getControlsManager().resetDice();
    }
    else if (b == mixerButton.get())
    {
        // The toggle state is taken as it was before the click: on means the mixer is showing, so
        // the click closes it, and off opens it. In both cases an effects button that is on is
        // then clicked off.
        manager.setCurrentEditorPanel (mixerButton->getToggleState() ? BWEditorPanel_None : BWEditorPanel_Mixer);
        if (effectsButton->getToggleState())
            effectsButton->triggerClick();
    }
}

void BWControlPanel::mouseDown (const juce::MouseEvent& e)
{
    // The panel receives its own mouse events here too, so the source has to be checked.
    if (e.eventComponent == instantButton.get())
        controlsManager->setTemporarilyRandomForTrack (true, -1, false, false);
}

// Ends what mouseDown began. JUCE sends the release to the component that was pressed, even when
// the pointer has left it by then, so dragging off the button does not leave the temporary pattern
// on.
void BWControlPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == instantButton.get())
        controlsManager->setTemporarilyRandomForTrack (false, -1, false, false);
}

void BWControlPanel::showInstantPressed (bool pressed)
{
    // Changes only how the button looks; no click is reported, so showing the state does not start
    // anything.
    instantButton->setState (pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
}

//==============================================================================
void BWControlPanel::generationSelectionChanged (BWGenerationSelection sel)
{
    // Set without notification, so onClick does not run and the choice is not sent back to the
    // manager.
    allButton->setToggleState (sel == BWGenerationSelection_All, juce::dontSendNotification);
    patternButton->setToggleState (sel == BWGenerationSelection_Pattern, juce::dontSendNotification);
    soundsButton->setToggleState (sel == BWGenerationSelection_Sounds, juce::dontSendNotification);
}

// A null preset manager counts as having no smart presets.
void BWControlPanel::smartPresetsUpdated()
{
    // SMART draws only from presets marked Smart: without one it looks disabled (and
    // still switches the mode), and its tooltip says why.
    const bool any = manager.getPresetManager() != nullptr && manager.getPresetManager()->hasSmartPresets();
    smartButton->setAlpha (any ? 1.0f : 0.4f);
}

// Track numbers start at 1 here: 3 gives "Randomize all steps of track 3", while 0 or anything
// above 8 gives the general text.
void BWControlPanel::showDiceTarget (uint8_t t)
{
    // With a track selected the dice changes that track only, whatever ALL says.
    globalDiceButton->setTooltip (t >= 1 && t <= 8 ? "Randomize all steps of track " + juce::String (t)
                                                   : juce::String ("Randomize all steps"));
}

void BWControlPanel::selectedTrackChanged (uint8_t t)
{
    showDiceTarget (t);
    // The selection counts from 1 and getTrack from 0, so 5 becomes index 4. With nothing
    // selected, 0 falls back to the first track, and 9 or more is held at index 7.
    const int index = t <= 1 ? 0 : juce::jmin (7, t - 1);
    showInstantPressed (manager.getTrack (index)->isTemporarilyRandom());
}

// Also called from setModesFromModel. Setting all three buttons silently keeps setDiceMode from
// being called again for a mode the manager already has.
void BWControlPanel::diceModeChanged (BWDiceMode mode)
{
    randomButton->setToggleState (mode == BWDiceMode_Random, juce::dontSendNotification);
    smartButton->setToggleState (mode == BWDiceMode_Smart, juce::dontSendNotification);
    remixButton->setToggleState (mode == BWDiceMode_Remix, juce::dontSendNotification);
}

void BWControlPanel::globalComplexityPercentageChanged (uint8_t v)
{
    // Notifies so that the percentage label follows; the slider's listener then sees that the
    // value is already stored. An unchanged value causes no notification.
    complexitySlider->slider->setValue (v, juce::sendNotificationAsync);
}

// The track number is ignored: a change reported by any track sets the one lock button.
void BWControlPanel::lockStepsModeChanged (uint8_t, bool on)
{
    lockStepsButton->setToggleState (on, juce::dontSendNotification);
}

void BWControlPanel::temporarilyRandomChanged (uint8_t trackNumber, bool on)
{
    // With track 3 selected, a report from track 5 is dropped. With 0 selected, reports from all
    // tracks are shown, and the last one decides how the button looks.
    if (manager.getSelectedTrack() != 0 && trackNumber != manager.getSelectedTrack())
        return;
    showInstantPressed (on);
}

// The two buttons are always opposites, so one flag sets both.
void BWControlPanel::performanceModeChanged (bool on)
{
    performanceButton->setToggleState (on, juce::dontSendNotification);
    playbackButton->setToggleState (! on, juce::dontSendNotification);
}

//==============================================================================
void BWControlPanel::resized()
{
    // Splits the height into three rows with a one-pixel gap between them. At H 1000 the top takes
    // about 586, the middle 225 and the bottom the remaining 186 or so. The limits keep the rows
    // from going negative when the panel is very small, for instance before its first real layout.
    const int W = getWidth(), H = getHeight();
    const int T = juce::jmin (H, pct (H, 58.6f));
    const int M = juce::jmin (juce::jmax (0, H - T - 1), pct (H, 22.5f));
    const int B = juce::jmax (0, H - T - M - 3);
    topArea = { 0, 0, W, T };
    middleArea = { 0, T + 1, W, M };
    bottomArea = { 0, T + M + 2, W, B };

    // Top row.
    const int d = pct (T, 15.16f);
    // A square as high as the top row, centred across the width and then cut in by d on each side.
    const auto dice = juce::Rectangle<int> ((W - T) / 2, 0, T, T).reduced (d);
    globalDiceButton->setBounds (dice);
    {
        const auto shadowBounds = dice.expanded (pct (W, 0.65f), pct (H, 5.0f));
        globalDiceShadow->setBounds (shadowBounds);
        // The shadow component is larger than the dice so that the blur has room, and its path is
        // in its own coordinates. The dice bounds are therefore shifted by the shadow's origin
        // before the pill is cut from them.
        const auto local = dice.toFloat().translated ((float) -shadowBounds.getX(), (float) -shadowBounds.getY());
        const auto pill = local.reduced ((float) dice.getHeight() * 7.5f / 100.0f, (float) H * 2.0f / 100.0f);
        globalDiceShadow->shadowPath.clear();
        globalDiceShadow->shadowPath.addRoundedRectangle (pill, pill.getHeight() * 0.5f);
        globalDiceShadow->repaint();
    }

    // C is the height of a strip in the middle of the top row, and D the height of the mode
    // buttons centred in it. With T 100, b is about 40, C about 20 and D about 18, so the buttons
    // start near 41.
    const int b = pct (T, 40.19f);
    const int C = T - 2 * b;
    const float w = (float) W * 7.18f / 100.0f, g = (float) W * 0.781f / 100.0f;
    const int D = pct (T, 18.3f);
    const int y = (C - D) / 2 + b;
    // The mode buttons are placed outwards from the dice: REMIX then RANDOM to the left, SMART
    // then INSTANT to the right, each one gap g from its neighbour.
    const auto remix = juce::Rectangle<int> ((int) ((float) dice.getX() - g - w), y, (int) w, D);
    remixButton->setBounds (remix);
    randomButton->setBounds (remix.withX (remix.getX() - (int) (w + g)));
    const auto smart = remix.withX ((int) ((float) dice.getRight() + g));
    smartButton->setBounds (smart);
    instantButton->setBounds (smart.withX ((int) ((float) smart.getRight() + g)));

    const int m = pct (W, 3.13f);
    const int lift = pct (H, 1.5f);
    const int pw = juce::jmin (W - 2 * m, pct (W, 3.0f));
    // The two transport buttons reach past the strip by lift above and below, and stand side by
    // side without a gap.
    playbackButton->setBounds (m, b - lift, pw, C + 2 * lift);
    performanceButton->setBounds (playbackButton->getRight(), b - lift,
                                  juce::jmin (W - playbackButton->getRight(), pct (W, 3.0f)), C + 2 * lift);
    const int ew = juce::jmin (W - m, pct (W, 8.18f));
    exportButton->setBounds (W - m - ew, b, ew, C);

    // Middle row.
    const int k = pct (M, 27.0f);
    const int y0 = T + 1 + k, Mb = M - 2 * k;
    const int q = pct (W, 0.49f);
    // L and R are equal blocks at the left and right edges; the complexity slider gets what lies
    // between them.
    const int L = juce::jmin (W, pct (W, 26.56f));
    const int R = juce::jmin (L, W - L);
    {
        int x = 0;
        for (auto* button : { patternButton.get(), soundsButton.get(), allButton.get() })
        {
            // Three gaps of 0.49 % and three widths of 8.2 % make 26.07 % of the width, just
            // inside the block's 26.56 %. The limit to L - x stops rounding from pushing the last
            // button out of the block.
            x += q;
            const int bw = juce::jmax (0, juce::jmin (L - x, pct (W, 8.2f)));
            button->setBounds (x, y0, bw, Mb);
            x += bw;
        }
    }
    {
        // x runs from left to right through the right block, and each width is limited to what is
        // left of the panel.
        int x = W - R + juce::jmin (R, q / 2);
        const int mw = juce::jmin (W - x, pct (W, 4.0f));
        mixerButton->setBounds (x, y0, mw, Mb);
        x += mw;
        const int fw = juce::jmin (W - x, pct (W, 4.0f));
        effectsButton->setBounds (x, y0, fw, Mb);
        x += fw;
        x += juce::jmin (W - x, q);
        const int Z = juce::jmin (W - x, pct (W, 7.73f));
        // The lock takes half of the group and the reset button a quarter, so the last quarter
        // stays empty. At W 1000 the group is about 77 wide, the lock 38 and the reset button 19.
        const int lw = juce::jmin (Z, Z / 2);
        lockStepsButton->setBounds (x, y0, lw, Mb);
        resetLocksButton->setBounds (x + lw, y0, juce::jmin (Z - lw, (int) (0.25f * (float) W * 7.73f / 100.0f)), Mb);
        const int ix = x + Z + juce::jmin (juce::jmax (0, W - x - Z), q);
        const int left = juce::jmax (0, W - ix);
        // Taller than its neighbours by 15 % of the row at each end. They start 27 % in, so it
        // still stays inside the row.
        const int e = pct (M, 15.0f);
        infinityComponent->setBounds (ix, y0 - e, left - juce::jmin (left, 2 * q), Mb + 2 * e);
    }
    // Starts 4 q after the left block and ends one q before the right block: L + 4q plus W - L - R
    // - 5q is W - R - q. In a narrow panel the width stops at 0.
    complexitySlider->setBounds (L + 4 * q, y0, juce::jmax (0, juce::jmax (0, W - L - 2 * q - R) - 3 * q), Mb);

    // Bottom row.
    const int t = (int) ((float) (W - pct (W, 2.642f)) / 5.0f);
    const int tabs = juce::jmin (W, 5 * t);
    modeSwitch->setBounds (0, bottomArea.getY(), tabs, B);
    resetAllDiceButton->setBounds (tabs, bottomArea.getY(), W - tabs, B);
}

void BWControlPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    // The panel is declared opaque, so it has to cover its whole area itself; this fill is also
    // what shows in the gaps between the rows.
    g.fillAll (uiColour::background);
    g.setColour (uiColour::diceWell);
    g.fillEllipse (globalDiceButton->getBounds().toFloat());

    // A local copy, because its points are in the parent's coordinates and have to be moved into
    // the panel's. The gradient then stays aligned with the parent instead of starting afresh at
    // the panel's corner.
    auto gradient = backgroundGradient;
    if (auto* parent = getParentComponent())
    {
        gradient.point1 = getLocalPoint (parent, gradient.point1);
        gradient.point2 = getLocalPoint (parent, gradient.point2);
    }
    g.setGradientFill (gradient);
    const float r = (float) W * 0.4f / 100.0f;
    {
        const auto top = topArea.toFloat();
        juce::Path p;
        // The flags round only the two bottom corners; the top edge stays square.
        p.addRoundedRectangle (top.getX(), top.getY(), top.getWidth(), top.getHeight(), r, r, false, false, true, true);
        g.fillPath (p);
    }
    g.fillRoundedRectangle (middleArea.toFloat(), r);
    // In the bottom row only the reset button gets a background here; the rest of that row is
    // covered by the mode switch's bounds.
    g.fillRoundedRectangle (resetAllDiceButton->getBounds().toFloat(), r);

    g.setColour (uiColour::background);
    const int M = middleArea.getHeight(), y0m = middleArea.getY();
    const float yTop = (float) (y0m + pct (M, 25.0f)), yBottom = (float) (y0m + M - pct (M, 25.0f));
    // These percentages repeat those of the blocks in resized and must change with them, or the
    // dividers will run through the buttons. The last divider falls in the empty quarter after the
    // reset button.
    const int right = W - pct (W, 26.56f), group = pct (W, 7.73f);
    for (float x : { (float) W * 26.56f / 100.0f, (float) right, (float) (right + group + pct (W, 0.75f)),
                     (float) (right + 2 * group) })
        g.drawLine (x, yTop, x, yBottom, 0.4f);
}
