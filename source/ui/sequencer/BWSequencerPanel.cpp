/*
 * Builds the sequencer view, a tool strip above eight track rows, and keeps it in step with the
 * manager. A user action goes from a widget's callback to the manager, mostly through
 * getControlsManager(); listener callbacks then write model changes back into the widgets, without
 * notification so that they do not return as new edits. Quantization, swing, delay and range in
 * the strip show one track, the one picked by shownTrackIndex. A selection of 0 means all tracks
 * and 1 to 8 a single one, while row arrays run from 0 to 7 and 255 stands for no row, column or
 * step.
 */
#include "ui/sequencer/BWSequencerPanel.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWMusicalTables.h"
#include "foundation/zib_File.h"
#include "foundation/zib_SafeFile.h"
#include "library/BWSampleManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWEditorViewState.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWShades.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWGridLayout.h"
#include "ui/sequencer/BWTargetTracks.h"

namespace
{
// The image button of the strip and the rows: "normal" with its lit or pressed image.
std::unique_ptr<BWDrawableButton> imageButton (const juce::String& normal, const juce::String& other, bool otherIsOn,
                                               float inset, juce::Colour off, juce::Colour down, juce::Colour on)
{
    auto b = makeImageButton (normal, other, otherIsOn, inset);
    b->drawShape = true;
    b->cornerSizePercent = 0.0f;
    b->offColour = off;
    b->downColour = down;
    b->onColour = on;
    return b;
}

// The track's icon with its black tinted; a name that is not embedded falls back
// to the row's default icon.
std::unique_ptr<juce::Drawable> tintedIcon (const juce::String& name, uint8_t index, juce::Colour colour)
{
    // The icon is found through a plain pointer into the shared resources, so the tint goes on a
    // copy; recolouring the original would change it for its other users. With no icon at all an
    // empty drawable is returned, which spares callers a null test.
    auto* icon = BWResources::getInstance().findTrackIcon (name, index);
    if (icon == nullptr)
        return std::make_unique<juce::DrawableComposite>();
    auto copy = icon->createCopy();
    copy->replaceColour (juce::Colours::black, colour);
    return copy;
}

// Reads the digits at the end of a string, negated if a minus sign stands before them: "ts3" gives
// 3, "x-12" gives -12, and "td" gives -1 for no number. At most the first four digits of the run
// are read, so a long run cannot overflow: "a12345" gives 1234.
int trailingNumber (const juce::String& text)
{
    int end = text.length();
    int start = end;
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;
    if (start == end)
        return -1;
    const int n = text.substring (start, juce::jmin (end, start + 4)).getIntValue();
    return start > 0 && text[start - 1] == '-' ? -n : n;
}
} // namespace

BWSequencerPanel::BWSequencerPanel (BWManager& m) : manager (m)
{
    setOpaque (true);
    // The panel itself takes no clicks but its children do, so a press on bare background passes
    // through to whatever lies behind.
    setInterceptsMouseClicks (false, true);
    rateLook.popupWidthPercent = 75.0f;
    rateLook.popupOverlapPercent = -10.0f;

    // Strip and rows must both be complete before the state calls at the end of the constructor,
    // since those use the widgets of both without null tests.
    buildStrip();
    for (uint8_t t = 0; t < 8; ++t)
        buildRow (t);

    for (auto& f : fillers)
    {
        f = std::make_unique<EmptyComponent> (uiColour::field);
        f->setOpaque (true);
        addAndMakeVisible (*f);
        f->toBack();
    }

    manager.addListener (this);
    for (auto* t : manager.getTracks())
    {
        t->addListener (this);
        t->dice.addListener (this);
    }
    manager.transport().addListener (this);
    rangeBar->addListener (this);

    // The copy columns are children from the start but stay hidden until copy mode shows them.
    // Each handler captures its own column number by value.
    for (uint8_t k = 0; k < 8; ++k)
    {
        copyColumns[k] = std::make_unique<BWColumnComponent>();
        copyColumns[k]->onMouseDown = [this, k] (const juce::MouseEvent&) { columnClicked (k); };
        addChildComponent (*copyColumns[k]);
    }

    // Registering as a listener does not report the present state, so the callbacks are run by
    // hand once. The first display thus goes through the same code as later changes, and
    // selectedTrackChanged also fills the strip and picks the visible sample button.
    sequencerModeChanged (manager.getSequencerMode());
    flamViewActiveChanged (manager.isFlamViewActive());
    selectedTrackChanged (manager.getSelectedTrack());
    currentEditorPanelChanged (manager.getCurrentEditorPanel());
    // The playing step moves only while the transport runs.
    if (manager.transport().playing)
        startTimer (20);
}

// Takes back the registrations made in the constructor and in buildRow, the listener on each
// track's sample included, before the widgets used by those callbacks are destroyed. A listener
// added in either place needs its removal here.
BWSequencerPanel::~BWSequencerPanel()
{
    stopTimer();
    rangeBar->removeListener (this);
    manager.transport().removeListener (this);
    for (auto* t : manager.getTracks())
    {
        t->removeListener (this);
        t->dice.removeListener (this);
        t->sample.removeListener (this);
    }
    manager.removeListener (this);
    for (uint8_t t = 0; t < 8; ++t)
    {
        // All rows share the same two look objects, so every button has to be detached before
        // those objects can go; the combo box and rateLook follow the same rule.
        soloButtons[t]->setLookAndFeel (nullptr);
        muteButtons[t]->setLookAndFeel (nullptr);
    }
    quantizationCombo->setLookAndFeel (nullptr);
}

// Also called while all tracks are selected, so shownTrackIndex has to name an existing track then
// too: the pointer is dereferenced without a test.
BWTrack& BWSequencerPanel::shownTrack() const { return *manager.getTrack (shownTrackIndex (manager)); }

void BWSequencerPanel::buildStrip()
{
    auto& shown = shownTrack();

    diceButton =
        imageButton ("dicewhite", "dicered", false, 38.6f, uiColour::field, uiColour::buttonDown, uiColour::field);
    diceButton->setComponentID ("Random Sample");
    diceButton->setTooltip ("This will randomize all the loaded samples.");
    diceButton->onClick = [this] { manager.getControlsManager().randomizeSamples(); };

    sampleEditButton = imageButton ("Sample_Edit_off", "Sample_Edit_on", true, 20.0f, uiColour::field,
                                    uiColour::buttonLit, uiColour::buttonLit);
    sampleEditButton->setComponentID ("Sample Editor");
    sampleEditButton->setTooltip ("This will open the audio editor for the selected sequencer");
    // The toggle state read here is the one written by currentEditorPanelChanged. A lit button
    // means that the editor is open, so the click asks for no panel; an unlit one asks for the
    // sample editor. The light changes when the manager reports the new panel.
    sampleEditButton->onClick = [this] {
        manager.setCurrentEditorPanel (sampleEditButton->getToggleState() ? BWEditorPanel_None
                                                                          : BWEditorPanel_SampleEditor);
    };

    customStepsButton = imageButton ("customstepsoff", "customstepson", true, 30.0f, uiColour::field,
                                     uiColour::buttonLit, uiColour::buttonLit);
    customStepsButton->setClickingTogglesState (true);
    customStepsButton->setToggleState (BWEditorViewState::of (manager).customStepsActive, juce::dontSendNotification);
    customStepsButton->setTooltip ("Activating this feature allows you to merge notes within a specific section. You "
                                   "can tap repeatedly to cycle through options for 1, 2, 3, or 4 notes.");
    // The flag is kept in the editor view state and not in this panel, so a newly built panel can
    // show the button as it was left.
    customStepsButton->onClick = [this] {
        BWEditorViewState::of (manager).customStepsActive = customStepsButton->getToggleState();
    };

    shiftTool = std::make_unique<BWShiftComponent> (manager);

    auto percentText = [] (int v) { return juce::String (v) + "%"; };
    delaySlider = std::make_unique<BWSequencerSlider> (manager, "Delay", juce::Range<int> (0, 100));
    delaySlider->setComponentID ("Track Delay");
    delaySlider->stepper->valueToText = percentText;
    delaySlider->stepper->setValue ((int) delayToPercent (shown), false);
    // The slider works in percent while the model's delay runs from 0 to 250: 50 sends 125 and 100
    // sends 250. Multiplying before dividing matters, as v / 100 in whole numbers would be 0 for
    // everything below 100.
    delaySlider->stepper->onValueChange = [this] (int v) { manager.getControlsManager().setDelay (v * 250 / 100); };
    swingSlider = std::make_unique<BWSequencerSlider> (manager, "Swing", juce::Range<int> (0, 100));
    swingSlider->setComponentID ("Shuffle");
    swingSlider->stepper->valueToText = percentText;
    swingSlider->stepper->setValue ((int) shown.getShuffle(), false);
    swingSlider->stepper->onValueChange = [this] (int v) { manager.getControlsManager().setShuffle (v); };

    quantizationCombo = std::make_unique<juce::ComboBox> ("quantizationCombo");
    quantizationCombo->setComponentID ("Quantization");
    // JUCE keeps the item ID 0 for "nothing selected", so each division is stored under its index
    // plus one. The change handler ignores IDs below 1 and subtracts the one again; the listener
    // callbacks add it.
    for (int i = 0; i < noteDivisionNames.size(); ++i)
        quantizationCombo->addItem (noteDivisionNames[i], i + 1);
    quantizationCombo->setLookAndFeel (&rateLook);
    quantizationCombo->setSelectedId (shown.getQuantization() + 1, juce::dontSendNotification);
    quantizationCombo->onChange = [this] {
        const int id = quantizationCombo->getSelectedId();
        if (id < 1)
            return;
        manager.getControlsManager().setQuantization ((BWNoteLength) (id - 1));
    };

    copyButton =
        imageButton ("copy_off", "copy_on", true, 35.0f, uiColour::field, uiColour::buttonLit, uiColour::buttonLit);
    copyButton->cornerSizePercent = 15.0f;
    copyButton->roundTopLeft = copyButton->roundBottomLeft = copyButton->roundBottomRight = false;
    copyButton->setClickingTogglesState (true);
    copyButton->setComponentID ("Toggle Copy Columns");
    copyButton->setTooltip ("This enables copy/paste mode, allowing you to copy any section to another within the "
                            "pattern once activated.");
    // The button has already flipped when this runs, so its state is the mode now wanted.
    copyButton->onClick = [this] {
        copyModeActive = copyButton->getToggleState();
        setCopyColumnsVisible (copyModeActive);
    };

    fixedStepsTool = std::make_unique<BWFixedStepsComponent> (manager);

    allButton = std::make_unique<BWTextButton> (uiColour::transparent);
    allButton->setButtonText ("  ALL");
    allButton->fontHeightPercent = 22.0f;
    allButton->drawShape = true;
    allButton->cornerSizePercent = 0.0f;
    allButton->offColour = uiColour::buttonOff;
    allButton->downColour = allButton->onColour = uiColour::chosenFill;
    allButton->textColour = uiColour::text;
    allButton->textOnColour = uiColour::accent;
    allButton->setComponentID ("Select All Tracks");
    // If all tracks are already selected there is no change to request, and so none to bring the
    // light back. The button is therefore lit again by hand, and a second click cannot switch it
    // off. The select buttons of the rows do the same.
    allButton->onClick = [this] {
        if (manager.getSelectedTrack() != 0)
            manager.setSelectedTrack (0);
        else
            allButton->setToggleState (true, juce::dontSendNotification);
    };

    flamButton = std::make_unique<BWTextButton> (uiColour::transparent);
    flamButton->setButtonText ("FLAM");
    flamButton->fontHeightPercent = 25.0f;
    flamButton->drawShape = true;
    flamButton->cornerSizePercent = 0.0f;
    flamButton->offColour = uiColour::field;
    flamButton->onColour = flamButton->downColour = uiColour::buttonLit;
    flamButton->setClickingTogglesState (true);
    flamButton->setComponentID ("Flam Editor");
    flamButton->setTooltip ("This activates the flam controls, allowing you to set a flam amount for each step.");
    flamButton->onClick = [this] {
        const bool on = flamButton->getToggleState();
        // The click has already flipped the button, so the manager is told only when its own state
        // differs.
        if (on != manager.isFlamViewActive())
            manager.setFlamViewActive (on);
    };

    pitchScaleTool = std::make_unique<BWPitchScaleComponent> (manager);
    pitchRangeTool = std::make_unique<BWFixedPitchRangeComponent> (manager);
    mainSampleButton = std::make_unique<BWSampleButtonMainPanel> (manager, 0, fileComparator, true);
    rangeBar = std::make_unique<BWRangeBar> (manager, false);

    for (auto* c : std::initializer_list<juce::Component*> {
             diceButton.get(), sampleEditButton.get(), customStepsButton.get(), shiftTool.get(), delaySlider.get(),
             swingSlider.get(), quantizationCombo.get(), copyButton.get(), fixedStepsTool.get(), allButton.get(),
             flamButton.get(), pitchScaleTool.get(), pitchRangeTool.get(), mainSampleButton.get(), rangeBar.get() })
        addAndMakeVisible (*c);
    // "ALL" stays out while another panel fills the lower area.
    allButton->setVisible (manager.getCurrentEditorPanel() == BWEditorPanel_None);
}

void BWSequencerPanel::buildRow (uint8_t t)
{
    auto& track = *manager.getTrack (t);
    // Names shown or looked up by number count from 1, so row 0 owns "Track Solo 1". The drag
    // handles below are given the zero-based t instead, because their number is used as a row
    // index.
    const auto n = juce::String (t + 1);

    sampleButtons[t] = std::make_unique<BWSampleButtonMainPanel> (manager, t, fileComparator, false);
    sampleButtons[t]->setComponentID ("s" + n);
    sampleButtons[t]->setName ("s" + n);
    // Added hidden, because all eight row buttons share one place in the strip with
    // mainSampleButton; selectedTrackChanged decides which of the nine is visible.
    addChildComponent (*sampleButtons[t]);

    trackViews[t] = std::make_unique<BWTrackView> (manager, track);
    addAndMakeVisible (*trackViews[t]);

    soloButtons[t] = std::make_unique<juce::TextButton> ("S");
    soloButtons[t]->setLookAndFeel (&soloLook);
    soloButtons[t]->setClickingTogglesState (true);
    soloButtons[t]->setToggleState (track.isSoloed(), juce::dontSendNotification);
    soloButtons[t]->setComponentID ("Track Solo " + n);
    soloButtons[t]->setTooltip ("Solo Track");
    // The handlers of a row capture its number and not its track. A swap exchanges the track views
    // but leaves these buttons in place, so they act on whichever track now holds the row.
    soloButtons[t]->onClick = [this, t] { manager.getControlsManager().setSolo (t, soloButtons[t]->getToggleState()); };

    muteButtons[t] = std::make_unique<juce::TextButton> ("M");
    muteButtons[t]->setLookAndFeel (&muteLook);
    muteButtons[t]->setClickingTogglesState (true);
    muteButtons[t]->setToggleState (track.isMuted(), juce::dontSendNotification);
    muteButtons[t]->setComponentID ("Track Mute " + n);
    muteButtons[t]->setTooltip ("Mute Track");
    muteButtons[t]->onClick = [this, t] { manager.getControlsManager().setMute (t, muteButtons[t]->getToggleState()); };

    clearButtons[t] = imageButton ("clear_off", "clear_on", false, 20.0f, uiColour::buttonOff, uiColour::buttonOff,
                                   uiColour::buttonOff);
    clearButtons[t]->setComponentID ("Erase Track " + n);
    clearButtons[t]->setTooltip ("Clear Track");
    clearButtons[t]->onClick = [this, t] { manager.getControlsManager().clearTrack (t); };

    // The handles take a reference to the row's view, so the view has to exist first.
    // tracksSwapped updates the stored pointer later.
    swapHandles[t] = std::make_unique<BWDragSwapButton> (*trackViews[t], t, true);
    swapHandles[t]->setTooltip ("Swap Track");
    copyHandles[t] = std::make_unique<BWDragSwapButton> (*trackViews[t], t, false);
    copyHandles[t]->setTooltip ("Copy Track");

    lockButtons[t] = imageButton ("lockinactive", "locktrackactive", true, 25.0f, uiColour::buttonOff, uiColour::lockOn,
                                  uiColour::lockOn);
    lockButtons[t]->setClickingTogglesState (true);
    lockButtons[t]->setToggleState (track.isTrackLocked(), juce::dontSendNotification);
    lockButtons[t]->setComponentID ("Lock Track " + n);
    lockButtons[t]->setTooltip ("Lock Track");
    lockButtons[t]->onClick = [this, t] {
        manager.getControlsManager().setLockTrack (t, lockButtons[t]->getToggleState());
    };

    selectButtons[t] = std::make_unique<BWDrawableButton> (uiColour::transparent);
    selectButtons[t]->drawShape = true;
    selectButtons[t]->cornerSizePercent = 0.0f;
    selectButtons[t]->offColour = uiColour::buttonOff;
    selectButtons[t]->setComponentID ("Select Track " + n);
    selectButtons[t]->onClick = [this, t] {
        if (manager.getSelectedTrack() != t + 1)
            manager.setSelectedTrack ((uint8_t) (t + 1));
        else
            selectButtons[t]->setToggleState (true, juce::dontSendNotification);
    };
    // Holding the button for half a second opens the same popup as the small triangle in its
    // corner, while a short click only selects.
    selectButtons[t]->longPressMs = 500;
    selectButtons[t]->onLongPress = [this, t] { openIconPopup (t); };
    selectButtons[t]->setLongPressEnabled();
    updateSelectButtonImage (t);

    iconSelectors[t] = std::make_unique<juce::ShapeButton> ("icon_selector_" + juce::String (t), uiColour::iconIdle,
                                                            uiColour::iconIdle, uiColour::field);
    iconSelectors[t]->onClick = [this, t] { openIconPopup (t); };

    meters[t] = std::make_unique<BWVolumeMeterView> (manager, t, false);

    for (auto* c : std::initializer_list<juce::Component*> {
             soloButtons[t].get(), muteButtons[t].get(), clearButtons[t].get(), swapHandles[t].get(),
             copyHandles[t].get(), lockButtons[t].get(), selectButtons[t].get(), meters[t].get() })
        addAndMakeVisible (*c);
    addAndMakeVisible (*iconSelectors[t]);
    // The triangle lies over a corner of the select button. Keeping it on top means that it stays
    // visible there and receives the clicks meant for it.
    iconSelectors[t]->setAlwaysOnTop (true);
    track.sample.addListener (this);
}

// Rebuilds the icon from the name and colour that the track in this row has now. It therefore
// serves a changed icon, a changed colour and a swap, after which the row holds another track.
void BWSequencerPanel::updateSelectButtonImage (uint8_t t)
{
    auto& track = *manager.getTrack (t);
    auto icon = tintedIcon (track.getIconName(), t, trackColourAt (trackColours, track.getColourIndex()));
    selectButtons[t]->setImages (icon.get());
    selectButtons[t]->onColour = trackColourAt (trackColoursMuted, track.getColourIndex());
    selectButtons[t]->repaint();
}

//==============================================================================
void BWSequencerPanel::resized()
{
    const auto fr = [] (int n) { return juce::Grid::TrackInfo (juce::Grid::Fr (n)); };
    using P = juce::GridItem::Property;

    // Strip and rows are nested grids sized by shares and not by pixels. At a height of 828 the
    // strip gets 92 and the rows 736, which is again 92 for each of the eight.
    BWGridLayout panel;
    panel.grid.templateColumns = { fr (1) };
    panel.grid.templateRows = { fr (92), fr (736) };

    auto& tools = panel.addNested();
    for (int w : { 57, 50, 232, 61, 131, 61, 139, 139, 139, 160, 59, 60 })
        tools.grid.templateColumns.add (fr (w));
    tools.grid.templateRows = { fr (2), fr (1) };
    tools.addComponent (*allButton, P (1), P (1), P (3), P (2));
    juce::Component* firstRow[] = { diceButton.get(),  mainSampleButton.get(),  sampleEditButton.get(),
                                    shiftTool.get(),   customStepsButton.get(), quantizationCombo.get(),
                                    swingSlider.get(), delaySlider.get(),       fixedStepsTool.get(),
                                    flamButton.get(),  copyButton.get() };
    for (int i = 0; i < 11; ++i)
        tools.addComponent (*firstRow[i], P (1), P (i + 2), P (2), P (i + 3));
    tools.addRectangle (fillerCell, P (1), P (13), P (3), P (14));
    tools.addRectangle (rangeStrip, P (2), P (2), P (3), P (13));

    auto& rows = panel.addNested();
    rows.grid.templateColumns = { fr (90), fr (45), fr (1780), fr (122), fr (8) };
    for (int i = 0; i < 8; ++i)
        rows.grid.templateRows.add (fr (1));
    for (uint8_t t = 0; t < 8; ++t)
    {
        const int r = t + 1;
        rows.addComponent (*selectButtons[t], P (r), P (1), P (r + 1), P (2));
        rows.addComponent (*trackViews[t], P (r), P (3), P (r + 1), P (4));
        rows.addComponent (*meters[t], P (r), P (5), P (r + 1), P (6));
    }
    // The inner grids give their items no position, so the order of adding decides. Solo comes
    // above mute in the single column; clear and lock fill the upper line of the two-column block,
    // swap and copy the lower one.
    for (uint8_t t = 0; t < 8; ++t)
    {
        const int r = t + 1;
        auto& soloMute = rows.addNested (P (r), P (2), P (r + 1), P (3));
        soloMute.grid.templateColumns = { fr (1) };
        soloMute.addComponent (*soloButtons[t]);
        soloMute.addComponent (*muteButtons[t]);
        auto& handles = rows.addNested (P (r), P (4), P (r + 1), P (5));
        handles.grid.templateColumns = { fr (1), fr (1) };
        for (auto* c : std::initializer_list<juce::Component*> { clearButtons[t].get(), lockButtons[t].get(),
                                                                 swapHandles[t].get(), copyHandles[t].get() })
            handles.addComponent (*c);
    }
    // Everything below derives from the bounds set by this call, so it has to come first.
    panel.performLayout (getLocalBounds());

    if (auto& filler = fillers[1])
        filler->setBounds (fillerCell);

    copyButton->setBounds (copyButton->getBounds().withWidth (copyButton->getWidth() + 1));

    // The two pitch tools cover the stretch from customStepsButton to fixedStepsTool, whose tools
    // are hidden in the pitch lane. A span of 700 gives 490 to the scale, 1 to the gap and 209 to
    // the range. The lower limits of 0 prevent negative widths in a very narrow panel.
    const int left = customStepsButton->getX();
    const int span = juce::jmax (0, fixedStepsTool->getRight() - left);
    const int scaleWidth = (int) (span * 70.0f / 100.0f);
    pitchScaleTool->setBounds (left, customStepsButton->getY(), scaleWidth, customStepsButton->getHeight());
    pitchRangeTool->setBounds (left + scaleWidth + 1, customStepsButton->getY(), juce::jmax (0, span - scaleWidth - 1),
                               customStepsButton->getHeight());

    // Position and width come from the first row and not from the strip's own cell, so the bar
    // lines up with the steps beneath it.
    const auto& first = *trackViews[0];
    rangeBar->setBounds (first.getX(), rangeStrip.getY(), first.getWidth(), rangeStrip.getHeight());

    const int panelWidth = getWidth();
    const int inset = (int) (panelWidth * 0.5f / 100.0f);
    for (uint8_t t = 0; t < 8; ++t)
    {
        // The triangle fills the lower right half of a box one sixth of the button in size, set in
        // from the corner by half a percent of the panel width. For a button 90 wide in a panel of
        // 2000, the box is 15 wide and starts 65 from the button's left edge.
        const auto b = selectButtons[t]->getBounds();
        const int w6 = b.getWidth() / 6, h6 = b.getHeight() / 6;
        iconSelectors[t]->setBounds (b.getX() + b.getWidth() - w6 - inset, b.getY() + b.getHeight() - inset - h6, w6,
                                     h6);
        juce::Path triangle;
        triangle.addTriangle (0.0f, (float) h6, (float) w6, 0.0f, (float) w6, (float) h6);
        iconSelectors[t]->setShape (triangle, false, false, false);
        sampleButtons[t]->setBounds (mainSampleButton->getBounds());
    }

    int top = trackViews[0]->getY(), bottom = trackViews[0]->getBottom();
    for (auto& v : trackViews)
    {
        top = juce::jmin (top, v->getY());
        bottom = juce::jmax (bottom, v->getBottom());
    }
    const int r = juce::jmin (getHeight(), bottom - top);
    rowsArea = { 0, getHeight() - r, getWidth(), r };

    // Each copy column spans four steps: k = 2 runs from the left edge of step 8 to the right edge
    // of step 11. Steps are positioned relative to their view, hence the added first.getX(). The
    // view must already have laid out its steps, which happens when the grid sets its bounds.
    for (int k = 0; k < 8; ++k)
    {
        const auto& a = *first.steps[(size_t) (4 * k)];
        const auto& b = *first.steps[(size_t) (4 * k + 3)];
        const int x0 = first.getX() + a.getX(), x1 = first.getX() + b.getRight();
        copyColumns[(size_t) k]->setBounds (x0, rowsArea.getY(), x1 - x0, rowsArea.getHeight());
    }
}

void BWSequencerPanel::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::background);
    g.setColour (uiColour::meterWell);
    for (auto& m : meters)
        g.fillRect (m->getBounds());
}

// The colour stripes, 5 percent of the button's width, have to be painted after the children;
// drawn in paint() they would be covered by the buttons.
void BWSequencerPanel::paintOverChildren (juce::Graphics& g)
{
    auto stripe = [&g] (const juce::Component& b, juce::Colour c) {
        g.setColour (c);
        g.fillRect (b.getX(), b.getY(), juce::jmax (0, (int) (b.getWidth() * 5.0f / 100.0f)), b.getHeight());
    };
    if (allButton->isVisible())
        stripe (*allButton, uiColour::accent);
    for (uint8_t t = 0; t < 8; ++t)
        stripe (*selectButtons[t], trackColourAt (trackColours, manager.getTrack (t)->getColourIndex()));
}

//==============================================================================
void BWSequencerPanel::timerCallback()
{
    const auto& playhead = manager.transport();
    for (auto& row : trackViews)
    {
        // A row reports a step only while the transport runs, its position is not negative and the
        // track has started; otherwise it gets 255. That value fails the range test, so this
        // callback moves the marker but does not clear it. Rows whose step has not changed are
        // left alone at each 20 ms tick.
        const auto& t = row->track;
        const uint8_t step =
            playhead.playing && playhead.position >= 0 && t.isStarted() ? t.getCurrentStep() : (uint8_t) 255;
        if (step < 32 && step != row->playingStep)
            row->setPlayingStep (step);
    }
}

void BWSequencerPanel::playingChanged (bool playing)
{
    if (playing)
    {
        startTimer (20);
        return;
    }
    // The marks must be cleared here, as the timer passes on only steps below 32 and no longer
    // runs.
    stopTimer();
    for (auto& row : trackViews)
        row->setPlayingStep (255);
}

//==============================================================================
void BWSequencerPanel::setCopyColumnsVisible (bool on)
{
    for (auto& c : copyColumns)
    {
        c->setVisible (on);
        c->toFront (false);
    }
    // Leaving copy mode drops the chosen source, so the next time it is entered the first click
    // picks a source again instead of pasting.
    if (! on && copySourceColumn < 8)
    {
        copyColumns[copySourceColumn]->showIcon = false;
        copySourceColumn = 255;
    }
}

void BWSequencerPanel::columnClicked (uint8_t column)
{
    if (column > 7)
        return;
    // The first click picks the source and a click on the same column releases it. A click
    // elsewhere pastes and keeps the source, so clicking 0, 3 and 5 copies beat 0 to beats 3 and
    // 5, and another click on 0 ends it.
    if (copySourceColumn == 255)
    {
        copySourceColumn = column;
        copyColumns[column]->showIcon = true;
        copyColumns[column]->repaint();
        return;
    }
    if (copySourceColumn == column)
    {
        copyColumns[column]->showIcon = false;
        copyColumns[column]->repaint();
        copySourceColumn = 255;
        return;
    }
    // One undo step for the paste; locked tracks and locked steps keep theirs.
    manager.getControlsManager().pasteBeat (copySourceColumn, column);
}

//==============================================================================
int BWSequencerPanel::rowAt (juce::Point<int> p, bool useCentreX) const
{
    // Row drags start at handles beside the track view, so for them only the height counts and x
    // is replaced by the middle of the row. File drags pass false and must really be over the row.
    // Between or outside the rows the result is 255.
    for (uint8_t t = 0; t < 8; ++t)
    {
        const auto b = trackViews[t]->getBounds();
        const juce::Point<int> q (useCentreX ? b.getCentreX() : p.x, p.y);
        if (b.contains (q))
            return t;
    }
    return 255;
}

// These are the two prefixes that BWDragSwapButton puts into its component ID; other drags are
// refused.
bool BWSequencerPanel::isInterestedInDragSource (const SourceDetails& d)
{
    const auto text = d.description.toString();
    return text.startsWith ("td") || text.startsWith ("ts");
}

void BWSequencerPanel::itemDragEnter (const SourceDetails& d)
{
    const int n = trailingNumber (d.description.toString());
    // "ts3" sets the source to 3. A missing, negative or too large number becomes 255, and
    // itemDropped then does nothing.
    dragSourceTrack = (uint8_t) (n >= 0 && n < 8 ? n : 255);
    itemDragMove (d);
}

void BWSequencerPanel::itemDragMove (const SourceDetails& d)
{
    // Called for every mouse movement, so it acts only when the row changes. The old row loses its
    // highlight even if the new target is 255.
    const auto target = (uint8_t) rowAt (d.localPosition, true);
    if (target == dragTargetTrack)
        return;
    if (dragTargetTrack < 8)
        trackViews[dragTargetTrack]->setDropHighlight (false);
    if (target < 8)
        trackViews[target]->setDropHighlight (true);
    dragTargetTrack = target;
}

void BWSequencerPanel::itemDragExit (const SourceDetails&)
{
    dragSourceTrack = 255;
    if (dragTargetTrack < 8)
        trackViews[dragTargetTrack]->setDropHighlight (false);
    dragTargetTrack = 255;
}

void BWSequencerPanel::itemDropped (const SourceDetails& d)
{
    // Source and target were gathered by the enter and move callbacks. Dropping a row on itself,
    // or with either end unknown, changes nothing but still goes through the clean-up below.
    if (dragSourceTrack < 8 && dragTargetTrack < 8 && dragSourceTrack != dragTargetTrack)
    {
        if (d.description.toString().startsWith ("td"))
            manager.getControlsManager().copyTrack (dragSourceTrack, dragTargetTrack);
        else
            manager.swapTracks (dragSourceTrack, dragTargetTrack);
    }
    itemDragExit (d);
}

//==============================================================================
void BWSequencerPanel::clearAllHighlights()
{
    for (auto& v : trackViews)
        v->setDropHighlight (false);
}

bool BWSequencerPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    // Besides answering, this sorts the drag: the two flags set here steer the enter, move and
    // drop callbacks. Audio is decided by name alone, so a file is opened only if that test fails.
    midiFileDrag = false;
    audioFileDrag = isAudioFileDrop (*manager.getSampleManager(), files[0]);
    if (audioFileDrag)
        return true;
    if (files.size() != 1 || ! juce::File::isAbsolutePath (files[0]))
        return false;
    // Read only what can be a MIDI file of ours: a regular file of reasonable size.
    const auto data = zib::readRegularFile (juce::File (files[0]), 16 * 1024 * 1024);
    if (! data)
        return false;
    // The stream reads the loaded block in place without copying, so data has to outlive it. The
    // parse only finds out whether the content is valid MIDI, hence no matching of note-offs; the
    // import itself starts from the file at the drop.
    juce::MemoryInputStream in (*data, false);
    juce::MidiFile midi;
    midiFileDrag = midi.readFrom (in, false);
    return midiFileDrag;
}

void BWSequencerPanel::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    // The count is stored in 8 bits. Without the limit 256 files would wrap to 0, which
    // filesDropped takes to mean that no drag is in progress.
    fileDragCount = (uint8_t) juce::jmin (255, files.size());
    if (midiFileDrag)
        for (auto& v : trackViews)
            v->setDropHighlight (true);
    else
        fileDragMove (files, x, y);
}

void BWSequencerPanel::fileDragMove (const juce::StringArray&, int x, int y)
{
    if (midiFileDrag)
        return;
    clearAllHighlights();
    // While the pointer is between rows the last row hit stays the target. Highlights continue
    // from there and wrap around: three files on row 6 mark rows 6, 7 and 0, and more than eight
    // files mark each row just once.
    const int row = rowAt ({ x, y }, false);
    if (row < 8)
        fileTargetTrack = (uint8_t) row;
    if (fileTargetTrack < 8)
        for (int i = 0; i < juce::jmin ((int) fileDragCount, 8); ++i)
            trackViews[(size_t) ((fileTargetTrack + i) % 8)]->setDropHighlight (true);
}

void BWSequencerPanel::fileDragExit (const juce::StringArray&)
{
    fileDragCount = 0;
    clearAllHighlights();
}

void BWSequencerPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // fileDragExit sets the count to 0, so a drag that has left the panel cannot load anything.
    if (fileDragCount != 0 && ! files.isEmpty())
    {
        // Each drop is one undo step, a whole-kit MIDI import included.
        if (midiFileDrag)
            manager.importDroppedFile (juce::File (files[0]));
        else if (audioFileDrag && fileTargetTrack < 8)
            manager.getSampleManager()->loadDroppedSample (files, fileTargetTrack);
    }
    clearAllHighlights();
    fileDragCount = 0;
    audioFileDrag = midiFileDrag = false;
}

//==============================================================================
void BWSequencerPanel::openIconPopup (uint8_t t)
{
    // Visibility is read before the selection changes, so it describes the moment of the press
    // whatever the listeners do in response. If the popup was already open, only the selection
    // moves. Both hooks are optional and are tested before the call.
    const bool visible = isIconPopupVisible ? isIconPopupVisible() : false;
    if (manager.getSelectedTrack() != t + 1)
        manager.setSelectedTrack ((uint8_t) (t + 1));
    if (visible)
        return;
    if (manager.getCurrentEditorPanel() == BWEditorPanel_SampleEditor)
        manager.setCurrentEditorPanel (BWEditorPanel_None);
    if (showIconPopup)
        showIconPopup (t);
}

//==============================================================================
void BWSequencerPanel::sequencerModeChanged (BWSequencerMode lane)
{
    for (auto& v : trackViews)
        v->setLane (lane);
    // The pitch tools and the step tools share the same space in the strip, so one set has to be
    // hidden whenever the other is shown.
    const bool pitch = lane == BWSequencerMode_Pitch;
    pitchScaleTool->setVisible (pitch);
    pitchRangeTool->setVisible (pitch);
    for (auto* c :
         std::initializer_list<juce::Component*> { delaySlider.get(), swingSlider.get(), quantizationCombo.get(),
                                                   fixedStepsTool.get(), customStepsButton.get() })
        c->setVisible (! pitch);
    // transposeMode is a plain field that switches both the caption and the effect of the arrows;
    // setting it redraws nothing, so the repaint is needed.
    shiftTool->transposeMode = pitch;
    shiftTool->repaint();
}

void BWSequencerPanel::flamViewActiveChanged (bool on)
{
    if (flamButton->getToggleState() != on)
        flamButton->setToggleState (on, juce::dontSendNotification);
    for (auto& v : trackViews)
        v->setFlamView (on);
}

void BWSequencerPanel::setStripEnabled (bool unlocked)
{
    // The range bar is blocked by ignoring the mouse, for itself and its children, while the other
    // tools are disabled in the usual way.
    rangeBar->setInterceptsMouseClicks (unlocked, unlocked);
    for (auto* c : std::initializer_list<juce::Component*> { quantizationCombo.get(), swingSlider.get(),
                                                             delaySlider.get(), shiftTool.get() })
        c->setEnabled (unlocked);
}

void BWSequencerPanel::showShownTrackSettings()
{
    auto& s = shownTrack();
    // Triplet mode has 24 steps and normal mode 32, so a stored end of 31 is shown as 23 in
    // triplets. Only the values given to the bar are limited; the track keeps its range.
    const int last = s.isTripletMode() ? 23 : 31;
    // Run by hand because a change of track or triplet mode leaves the bar's bounds as they were,
    // and JUCE calls resized() only when the size changes.
    rangeBar->resized();
    const auto range = s.getRange();
    rangeBar->setRange ((uint8_t) juce::jmin ((int) range.start, last), (uint8_t) juce::jmin ((int) range.end, last),
                        false);
    quantizationCombo->setSelectedId (s.getQuantization() + 1, juce::dontSendNotification);
    swingSlider->stepper->setValue ((int) s.getShuffle(), false);
    delaySlider->stepper->setValue ((int) delayToPercent (s), false);
}

void BWSequencerPanel::selectedTrackChanged (uint8_t n)
{
    for (uint8_t t = 0; t < 8; ++t)
    {
        auto& b = *selectButtons[t];
        auto& icon = *iconSelectors[t];
        const auto ci = manager.getTrack (t)->getColourIndex();
        // The row buttons exclude each other only while a track is selected. At 0 they leave the
        // group so that all eight can be off; the ALL button does the reverse and has a group only
        // then.
        b.setRadioGroupId (n != 0 ? 16 : 0, juce::dontSendNotification);
        // The selection counts from 1 and rows from 0, so n = 3 lights row 2, colours its triangle
        // and shows its sample button.
        b.setToggleState (n == t + 1, juce::dontSendNotification);
        if (n == t + 1)
        {
            const auto pressed = shadeDarker (trackColourAt (trackColoursDark, ci), 5, 7);
            icon.setColours (trackColourAt (trackColours, ci), trackColourAt (trackColours, ci), pressed);
        }
        else
        {
            icon.setColours (uiColour::iconIdle, uiColour::iconIdle, uiColour::field);
        }
        sampleButtons[t]->setVisible (n == t + 1);
    }

    const bool any = n != 0;
    allButton->setRadioGroupId (any ? 0 : 478, juce::dontSendNotification);
    allButton->setToggleState (! any, juce::dontSendNotification);
    showShownTrackSettings();
    if (any)
    {
        auto& s = shownTrack();
        pitchScaleTool->showTrack (s);
        setStripEnabled (! s.isTrackLocked());
        sampleEditButton->setEnabled (s.sample.isLoaded());
    }
    else
    {
        // With all tracks selected no single lock applies, so the strip is open, and there is no
        // single sample to edit, so the editor button is disabled.
        setStripEnabled (true);
        sampleEditButton->setEnabled (false);
    }
    mainSampleButton->setVisible (! any);
    repaint();
}

void BWSequencerPanel::currentEditorPanelChanged (BWEditorPanel panel)
{
    sampleEditButton->setToggleState (panel == BWEditorPanel_SampleEditor, juce::dontSendNotification);
}

void BWSequencerPanel::tracksSwapped (uint8_t a, uint8_t b)
{
    if (a > 7 || b > 7)
        return;
    // Views and sample buttons travel with their tracks, while the other row widgets stay where
    // they are. Whatever depends on the position must then be renewed: the IDs that count from 1
    // and the handles' row pointers, which would otherwise drag the picture of the wrong row. The
    // components move on screen only with resized() at the end.
    std::swap (trackViews[a], trackViews[b]);
    std::swap (sampleButtons[a], sampleButtons[b]);
    for (auto t : { a, b })
    {
        sampleButtons[t]->setComponentID ("s" + juce::String (t + 1));
        sampleButtons[t]->setName ("s" + juce::String (t + 1));
        swapHandles[t]->row = trackViews[t].get();
        copyHandles[t]->row = trackViews[t].get();
    }
    // After a drop from a to b the highlighted view has moved from b to a. itemDropped afterwards
    // clears only the view now at the target, so the mark is removed here.
    trackViews[a]->setDropHighlight (false);
    updateSelectButtonImage (a);
    updateSelectButtonImage (b);
    resized();
}

void BWSequencerPanel::rangeChanged (uint8_t t, const BWTrackRange&)
{
    // The strip shows a single track, so changes to the others are ignored here and in the similar
    // callbacks below; selecting a track reads its values afresh.
    if (t == shownTrackIndex (manager))
        showShownTrackSettings();
}

void BWSequencerPanel::quantizationChanged (uint8_t t, BWNoteLength q)
{
    if (t == shownTrackIndex (manager))
        quantizationCombo->setSelectedId (q + 1, juce::dontSendNotification);
}

void BWSequencerPanel::shuffleChanged (uint8_t t, double v)
{
    if (t == shownTrackIndex (manager))
        swingSlider->stepper->setValue ((int) v, false);
}

void BWSequencerPanel::delayChanged (uint8_t t, double d)
{
    if (t == shownTrackIndex (manager))
        delaySlider->stepper->setValue ((int) d * 100 / 250, false);
}

void BWSequencerPanel::soloChanged (uint8_t t, bool on)
{
    if (t < 8)
        soloButtons[t]->setToggleState (on, juce::dontSendNotification);
}

void BWSequencerPanel::muteChanged (uint8_t t, bool on)
{
    if (t < 8)
        muteButtons[t]->setToggleState (on, juce::dontSendNotification);
}

void BWSequencerPanel::lockTrackChanged (uint8_t t, bool on)
{
    if (t > 7)
        return;
    lockButtons[t]->setToggleState (on, juce::dontSendNotification);
    // The strip follows the lock only if this very track is selected. With all tracks selected it
    // stays enabled.
    if (manager.getSelectedTrack() == t + 1)
        setStripEnabled (! on);
}

void BWSequencerPanel::colourIndexChanged (uint8_t t, uint8_t, uint8_t)
{
    if (t > 7)
        return;
    updateSelectButtonImage (t);
    // The colour also appears in the stripe that paintOverChildren draws for the panel itself, so
    // renewing the button's image is not enough.
    repaint();
}

void BWSequencerPanel::iconNameChanged (uint8_t t, juce::String)
{
    if (t < 8)
        updateSelectButtonImage (t);
}

void BWSequencerPanel::tripletModeChanged (uint8_t t, bool)
{
    if (t == shownTrackIndex (manager))
        showShownTrackSettings();
}

void BWSequencerPanel::pitchScaleChanged (uint8_t t, ScaleDefinition scale)
{
    if (t == shownTrackIndex (manager))
        pitchScaleTool->scaleButton->setButtonText (scale.name);
}

void BWSequencerPanel::scaleRootChanged (uint8_t t, uint8_t root)
{
    if (t == shownTrackIndex (manager))
        pitchScaleTool->rootCombo->setSelectedId (root + 1, juce::dontSendNotification);
}

void BWSequencerPanel::sampleChanged (BWSample* sample)
{
    if (sample == nullptr)
        return;
    // The sample names its own row, and one with an index outside 0 to 7 has no button here. For
    // the selected track, loading or unloading also decides whether the editor can be opened.
    const int t = sample->trackIndex;
    if (t < 0 || t > 7)
        return;
    sampleButtons[(size_t) t]->setButtonText (sample->getName());
    if (manager.getSelectedTrack() == t + 1)
        sampleEditButton->setEnabled (sample->isLoaded());
}

//==============================================================================
void BWSequencerPanel::rangeStartChanged (uint8_t s) { manager.getControlsManager().setRangeStart (s); }
void BWSequencerPanel::rangeEndChanged (uint8_t e) { manager.getControlsManager().setRangeEnd (e); }

// Moving the whole range sends both ends in one call, so the controls manager is not handed a new
// start paired with the old end.
void BWSequencerPanel::rangeMoved (uint8_t s, uint8_t e) { manager.getControlsManager().setRange (s, e); }
