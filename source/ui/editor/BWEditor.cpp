/*
 * Builds and runs the editor window over one processor and its manager: the constructor creates
 * the panels as child components, resized() places them by percentages of the window size, and the
 * destructor takes them down in a set order. A button click reaches buttonClicked, which turns it
 * into a press for overlaySwitch or handles the scale popup and the effects view itself.
 * openOverlay, openLibraryToSave and closeOverlay then show, slide or hide the panels, using the
 * rectangles that the last resized() stored. Slides run on the desktop's shared animator, whose
 * change messages lead to hideClosedOverlays. What must outlive the window, such as its size and
 * the visible effects view, is kept in the manager and read back by the next constructor.
 */
#include "ui/editor/BWEditor.h"

#include "engine/BWProcessor.h"
#include "foundation/zib_SamplePlayer.h"
#include "library/BWPresetManager.h"
#include "manager/BWMidiLearnManager.h"
#include "ui/fx/BWEffectStrips.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/editor/BWFactoryPanel.h"
#include "ui/kit/BWInfoPanel.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWScalePopup.h"
#include "ui/kit/BWShades.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWTrackIconPopup.h"
#include "ui/kit/BWUiColours.h"
#include "ui/kit/BWViewRefresh.h"
#include "ui/library/BWLibraryPanel.h"
#include "ui/performance/BWExportPanel.h"
#include "ui/performance/BWKeyboardPanel.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/performance/BWSettingsPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWGenrePanel.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWLaneValueTools.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"
#include "ui/sequencer/BWTrackView.h"

namespace
{

// The number of presets an installed factory soundset leaves in its folder.
constexpr int factoryPresetCount = 890;

// Length in milliseconds of a panel's slide, shared by slideOut and by the genre panel's opening.
constexpr int slideMs = 150;

// An application object exists when the program was started as an application of its own; a
// plug-in loaded into a host has none.
bool isStandalone() { return juce::JUCEApplicationBase::getInstance() != nullptr; }
} // namespace

// The button belongs to the sequencer's scale tool, so this may be called only while the sequencer
// exists.
juce::Button& BWEditor::scaleButton() { return *sequencer->pitchScaleTool->scaleButton; }

// Compares addresses with the eight row buttons. The main sample button is not among them, so
// overlayPressOf tests it separately.
bool BWEditor::isRowSampleButton (juce::Button* b) const
{
    for (int i = 0; i < 8; ++i)
        if (b == &(*sequencer->sampleButtons[(size_t) i]))
            return true;
    return false;
}

//==============================================================================
void BWEditor::BWMask::paintButton (juce::Graphics& g, bool, bool)
{
    // Alpha 0x4c is 76 of 255, so about 30 percent of the tint covers what lies below and the
    // panels stay readable through it.
    g.fillAll (uiColour::maskTint.withAlpha ((juce::uint8) 0x4c));
}

void BWEditor::BWFxBackgroundPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (uiColour::background);
    // The rounded field ends at 72 percent of the height because resized() gives the lowest 28
    // percent to the master effects. With a height of 500 the field is 360 high and its corners
    // have a radius of 4.5.
    const float a = juce::jmax (0.0f, h - h * 0.28f), corner = h * 0.9f / 100.0f;
    g.setColour (uiColour::field);
    g.fillRoundedRectangle (0.0f, 0.0f, w, a, corner);
    g.setColour (shadeDarker (uiColour::panel, 2, 3));
    g.drawRoundedRectangle (0.0f, 0.0f, w, a, corner, 1.0f);
}

//==============================================================================
BWEditor::UserAreaSource& BWEditor::userAreaSource()
{
    // One source for all editors of the process. While it is empty, findUserArea asks the real
    // displays.
    static UserAreaSource source;
    return source;
}

// Registers itself with the processor for exactly as long as it lives, so the processor must
// outlive it. When the processor's rest ends, the sleepers on the shared timer are woken.
struct BWEditor::RestWaker : BWProcessor::RestListener
{
    explicit RestWaker (BWProcessor& p) : processor (p) { processor.restListeners.add (this); }
    ~RestWaker() override { processor.restListeners.remove (this); }
    void restEnded() override { BWSharedTimer::wakeSleepers(); }
    BWProcessor& processor;
};

BWEditor::BWEditor (BWProcessor& p) : juce::AudioProcessorEditor (p), processor (p), manager (p.manager)
{
    // The manager's notifier is the popup layer of the views.
    popupController = dynamic_cast<BWPopupController*> (&manager.userNotifier());
    // The pointer is used without a test from here on, so the manager's notifier has to be a
    // BWPopupController. The assertion reports a wrong one in debug builds only.
    jassert (popupController != nullptr);
    setWantsKeyboardFocus (true);

    // The standalone window and its dialogs take the look from the desktop; a
    // plug-in must not change the host's, so there it stays on the editor.
    if (isStandalone() && &juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel)
    {
        // The flag records that this editor set the default, so that the destructor takes back its
        // own look and not one set by somebody else.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        ownsDefaultLookAndFeel = true;
    }
    else
    {
        // The editor has no parent yet during construction, so the top-level component is the
        // editor itself.
        getTopLevelComponent()->setLookAndFeel (&lookAndFeel);
    }

    // The order of creation matters twice: a child added later lies above the earlier ones, and
    // some panels take references to others, as the library panel does to the tag selector and the
    // header to the library's preset list.
    controlPanel = std::make_unique<BWControlPanel> (manager, animator, backgroundGradient);
    controlPanel->setWantsKeyboardFocus (false);
    controlPanel->getExportButton().addListener (this);
    controlPanel->getEffectsButton().addListener (this);
    addAndMakeVisible (*controlPanel);

    // Added hidden, like the mixer; currentEditorPanelChanged decides which of the two shows.
    sampleEditor = std::make_unique<BWSampleEditorPanel> (manager);
    addChildComponent (*sampleEditor);

    sequencer = std::make_unique<BWSequencerPanel> (manager);
    sequencer->setWantsKeyboardFocus (false);
    scaleButton().addListener (this);
    (*sequencer->mainSampleButton).addListener (this);
    for (int i = 0; i < 8; ++i)
        (*sequencer->sampleButtons[(size_t) i]).addListener (this);
    addAndMakeVisible (*sequencer);

    mixer = std::make_unique<BWVolumeMixerPanel> (manager);
    addChildComponent (*mixer);

    fxBackground = std::make_unique<BWFxBackgroundPanel>();
    fxContainer = std::make_unique<juce::Component>();
    addChildComponent (*fxBackground);
    addChildComponent (*fxContainer);
    for (int i = 0; i < 8; ++i)
    {
        // The index given to a strip is the number of the layer it edits, and also its column from
        // the left in resized().
        layerEffects[(size_t) i] = std::make_unique<BWLayerEffectsComponent> (manager, (uint8_t) i);
        fxContainer->addAndMakeVisible (*layerEffects[(size_t) i]);
    }
    masterEffects = std::make_unique<BWMasterEffectsComponent> (manager);
    fxContainer->addAndMakeVisible (*masterEffects);

    // The effects view comes back as the last editor left it. The button is set without a
    // notification, since a click would run buttonClicked and flip the view again.
    fxViewVisible = manager.isFxPanelVisible();
    fxBackground->setVisible (fxViewVisible);
    fxContainer->setVisible (fxViewVisible);
    controlPanel->getEffectsButton().setToggleState (fxViewVisible, juce::dontSendNotification);
    if (fxViewVisible)
    {
        for (auto& strip : layerEffects)
            strip->refreshFromModel();
        masterEffects->refreshFromModel();
        // Brings the strips above the panels created so far; those added below still end up in
        // front of them.
        fxContainer->toFront (false);
    }

    keyboard = std::make_unique<BWKeyboardPanel> (manager, animator);
    addAndMakeVisible (*keyboard);

    mask = std::make_unique<BWMask>();
    mask->addListener (this);
    addChildComponent (*mask);

    infoPanel = std::make_unique<BWInfoPanel> (backgroundGradient);
    infoPanel->addListener (this);
    infoPanel->setWantsKeyboardFocus (false);
    // This panel and the settings, library and genre panels are added visible, but placeOverlay,
    // called from resized(), hides each one that is not the current overlay.
    addAndMakeVisible (*infoPanel);

    settingsPanel = std::make_unique<BWSettingsPanel> (manager, backgroundGradient);
    addAndMakeVisible (*settingsPanel);

    exportPanel = std::make_unique<BWExportPanel> (manager);
    exportPanel->getCloseButton().addListener (this);
    addChildComponent (*exportPanel);

    tagSelector = std::make_unique<BWTagSelectorPanel>();
    addChildComponent (*tagSelector);

    libraryPanel = std::make_unique<BWLibraryPanel> (manager, backgroundGradient, *tagSelector);
    libraryPanel->getCloseButton().addListener (this);
    addAndMakeVisible (*libraryPanel);

    genrePanel = std::make_unique<BWGenrePanel> (manager, backgroundGradient);
    addAndMakeVisible (*genrePanel);

    midiMappingPanel = std::make_unique<BWMidiMappingPanel> (manager, *this);
    addChildComponent (*midiMappingPanel);

    header = std::make_unique<BWHeaderPanel> (manager, libraryPanel->getPresetList(), animator, backgroundGradient);
    header->setWantsKeyboardFocus (false);
    for (auto* b : { &header->getInfoButton(), &header->getPresetNameButton(), &header->getSavePresetButton(),
                     &header->getMidiLearnButton(), &header->getSettingsButton(), &header->getGenreButton() })
        b->addListener (this);
    addAndMakeVisible (*header);

    // The popups' callbacks hold a safe pointer, so one that arrives after the editor has been
    // deleted does nothing.
    juce::Component::SafePointer<BWEditor> safeThis (this);
    scalePopup = std::make_unique<BWScalePopup> (manager, [safeThis] {
        if (safeThis != nullptr)
            safeThis->onScalePopupClosed();
    });
    addChildComponent (*scalePopup);

    // The sequencer's rows open the track icon chooser; the editor holds it above the panels.
    trackIconPopup = std::make_unique<BWTrackIconPopup> (manager, [safeThis] {
        if (safeThis != nullptr)
            safeThis->trackIconPopup->setVisible (false);
    });
    addChildComponent (*trackIconPopup);
    // The sequencer knows nothing of the chooser and reaches it through these two functions. The
    // track is set before the popup shows, so the icons of the previous track never appear.
    sequencer->showIconPopup = [safeThis] (uint8_t track) {
        if (safeThis == nullptr)
            return;
        safeThis->trackIconPopup->setTrack (track);
        safeThis->trackIconPopup->setVisible (true);
        safeThis->trackIconPopup->toFront (false);
    };
    sequencer->isIconPopupVisible = [safeThis] { return safeThis != nullptr && safeThis->trackIconPopup->isVisible(); };

    // Messages raised while no editor was open show up now.
    addChildComponent (*popupController);
    popupController->updatePopupLayout();

    // The test for the preset manager has to come first, because countFactoryFiles uses it without
    // a check. With the full number of files no panel is made, so factoryPanel may stay null and
    // resized() tests it.
    if (auto* presets = manager.getPresetManager(); presets != nullptr && countFactoryFiles() != factoryPresetCount)
    {
        factoryPanel = std::make_unique<BWFactoryPanel> (*presets, libraryPanel.get(), backgroundGradient);
        addChildComponent (*factoryPanel);
        factoryPanel->setAlwaysOnTop (true);
        factoryPanel->setVisible (presets->getShouldDownloadFactory());
    }

    // Done after the factory panel was put on top, so messages appear in front of that panel too.
    popupController->setAlwaysOnTop (true);
    popupController->toFront (false);

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (4.0 / 3.0);
    // Has to run before setSize, as it fills the maximum that the stored size is cut to. Without a
    // known display area the size falls back to 1024 by 768.
    updateSizeLimits();
    if (maximumWidth > 0 && maximumHeight > 0)
        setSize (juce::jmin (manager.getEditorWidth(), (int) maximumWidth),
                 juce::jmin (manager.getEditorHeight(), (int) maximumHeight));
    else
        setSize (1024, 768);
    // Once a second timerCallback measures the display area again, so the limits follow a changed
    // resolution or a move to another screen.
    startTimer (1000);

    // Registered after setSize, so a stored size that was cut down for a small screen is not
    // written back to the manager by componentMovedOrResized.
    addComponentListener (this);
    manager.addListener (this);
    restWaker = std::make_unique<RestWaker> (processor);
    // The animator's change messages tell when a slide has ended; hideClosedOverlays then hides
    // the panel that slid out.
    juce::Desktop::getInstance().getAnimator().addChangeListener (this);
    // Brings the stacking order, the visible panel and the toggle buttons in line with the
    // manager's state, since the listener hears of later changes only.
    currentEditorPanelChanged (manager.getCurrentEditorPanel());

    backgroundGradient.addColour (0.0, uiColour::backdropTop);
    backgroundGradient.addColour (1.0, uiColour::backdropBottom);
    resized();
}

BWEditor::~BWEditor()
{
    // Whoever deletes the editor (a host's wrapper, the standalone window, a test), the
    // processor stops handing it out first.
    processor.editorBeingDeleted (this);
    stopTimer();
    // A plug-in editor can go with learn mode on: learn mode ends and what was learned is written.
    if (overlaySwitch.current() == Overlay::midiLearn)
        manager.getMidiLearnManager().setActive (false);
    // The manager keeps the popup layer for the next editor.
    removeChildComponent (popupController);

    // Slides still running would keep drawing proxies of deleted panels.
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    desktopAnimator.removeChangeListener (this);
    for (juce::Component* c :
         { (juce::Component*) this, (juce::Component*) infoPanel.get(), (juce::Component*) libraryPanel.get(),
           (juce::Component*) settingsPanel.get(), (juce::Component*) genrePanel.get() })
        desktopAnimator.cancelAnimation (c, false);
    // These are the buttons that closing the genre overlay fades in; a fade still running is
    // brought to its end here.
    if (header != nullptr)
        for (auto* b : { &header->getUndoButton(), &header->getRedoButton(), &header->getInfoButton(),
                         &header->getSettingsButton(), &header->getMidiLearnButton() })
            desktopAnimator.cancelAnimation (b, true);

    if (ownsDefaultLookAndFeel && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The editor may sit inside a window by now, so the top-level component can be another one
    // than in the constructor. The look is therefore cleared on both, and neither keeps a pointer
    // to it.
    getTopLevelComponent()->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    removeComponentListener (this);
    manager.removeListener (this);
    // Leaves the processor's listener list before the views go.
    restWaker.reset();

    // The strips are children of fxContainer and go before it.
    masterEffects.reset();
    for (auto it = layerEffects.rbegin(); it != layerEffects.rend(); ++it)
        it->reset();
    fxContainer.reset();
    fxBackground.reset();
    factoryPanel.reset();
    if (sequencer != nullptr)
    {
        // A safe pointer becomes null only in the base component's destructor, so here it still
        // yields the editor. The sequencer lives on for a while below; with these functions left
        // in place it could reach the chooser after its deletion.
        sequencer->showIconPopup = nullptr;
        sequencer->isIconPopupVisible = nullptr;
    }
    trackIconPopup.reset();
    scalePopup.reset();
    libraryPanel.reset();
    midiMappingPanel.reset();
    exportPanel.reset();
    infoPanel.reset();
    settingsPanel.reset();
    mask.reset();
    // Goes after the library panel, which holds a reference to it.
    tagSelector.reset();
    genrePanel.reset();
    mixer.reset();
    sampleEditor.reset();
    keyboard.reset();
    sequencer.reset();
    controlPanel.reset();
    header.reset();
    // A gesture the views began (a press whose release never came) ends with them, so
    // that the next edit is a step of its own.
    if (manager.getActionManager().isActionOpen())
        manager.getActionManager().endAction();
}

//==============================================================================
void BWEditor::paint (juce::Graphics& g) { g.fillAll (uiColour::background); }

void BWEditor::resized()
{
    // A size change before the panels exist has nothing to place.
    if (header == nullptr)
        return;

    const int W = getWidth(), H = getHeight();
    // The margin comes from the width of the whole window, not of the editor: 0.1 percent of 1024
    // is about one pixel.
    const int T = getTopLevelComponent()->getWidth();
    const int m = pct (T, 0.1f);
    const int x0 = m, y0 = m, cw = juce::jmax (0, W - 2 * m), ch = juce::jmax (0, H - 2 * m);

    popupController->setBounds (x0, y0, cw, ch);
    const int t = pct (H, 7.4f);
    tagSelector->setBounds (0, t, W, juce::jmax (0, H - t));

    // Each height is a share of the full height cut to what is left, so a tiny window gives zero
    // and not a negative size. At 1024 by 768 the header gets about 40 pixels, the control panel
    // 210 and the keyboard 103; the sequencer takes the remaining 413 or so.
    const int hh = juce::jmin (ch, pct (H, 5.2f));
    header->setBounds (x0, y0, cw, hh);
    if (factoryPanel != nullptr)
        factoryPanel->setBounds (x0, y0, cw, ch);

    const int ct = juce::jmin (ch - hh, pct (H, 27.4f));
    controlPanel->setBounds (x0, y0 + hh, cw, ct);
    const int y1 = y0 + hh + ct, rest = ch - hh - ct;
    const int k = juce::jmin (rest, pct (H, 13.43f));
    keyboard->setBounds (x0, y1 + rest - k, cw, juce::jmax (0, k - 1));
    sequencer->setBounds (x0, y1, cw, juce::jmax (0, rest - k));

    const int hh2 = header->getHeight();
    // The overlay rectangles are kept as members because opening and closing use them between two
    // layouts. The settings panel parks just beyond the right edge; the info, library and genre
    // panels park above the top edge.
    settingsRect = { x0, y0 + hh2, cw, juce::jmax (0, ch - hh2) };
    placeOverlay (*settingsPanel, overlaySwitch.current() == Overlay::settings, settingsRect, settingsRect.withX (W + 1));

    genreRect = { x0, hh2, cw, juce::jmax (0, y0 + ch - hh2) };
    placeOverlay (*genrePanel, overlaySwitch.current() == Overlay::genre, genreRect, genreRect.withY (-genreRect.getHeight() - 1));

    // The band's position is in the control panel's coordinates and has to be converted to the
    // editor's. The control panel must have its bounds by now, or the band would be that of the
    // previous layout.
    const int yE =
        getLocalArea (controlPanel.get(), juce::Rectangle<int> (0, controlPanel->getMiddleBandTop(), 0, 0)).getY();
    exportRect = { x0, yE, cw, juce::jmax (0, y0 + ch - yE) };
    exportPanel->setBounds (exportRect);

    infoRect = { x0, y0 + hh2, cw, juce::jmax (0, ch - hh2) };
    placeOverlay (*infoPanel, overlaySwitch.current() == Overlay::info, infoRect, infoRect.withY (-infoRect.getHeight() - 1));

    mask->setBounds (exportRect);

    const auto kb = keyboard->getBounds();
    const int yB =
        getLocalArea (controlPanel.get(), juce::Rectangle<int> (0, controlPanel->getBottomBandTop(), 0, 0)).getY();
    // The mixer reaches from the control panel's bottom band to the lower edge of the keyboard, so
    // it covers the sequencer and the keyboard while it shows.
    mixer->setBounds (kb.getX(), yB, kb.getWidth(), juce::jmax (0, kb.getBottom() - yB));

    const auto r0 = sequencer->trackViews[0]->getBounds(), r7 = sequencer->trackViews[7]->getBounds();
    const int b7 = r7.getBottom();
    // Covers exactly the eight track rows, from the top of the first to the bottom of the last.
    // The rows have their places only after the sequencer's bounds were set above.
    sampleEditor->setBounds (getLocalArea (
        sequencer.get(),
        juce::Rectangle<int> (r0.getX(), juce::jmin (r0.getY(), b7), r0.getWidth(), juce::jmax (0, b7 - r0.getY()))));

    midiMappingPanel->setBounds (x0, y0 + hh2, cw, juce::jmax (0, ch - hh2));

    const int f = pct (H, 27.45f);
    const juce::Rectangle<int> fxArea (x0, y0 + f, cw, juce::jmax (0, ch - f));
    fxBackground->setBounds (fxArea);
    fxContainer->setBounds (fxArea);
    {
        const int cW = fxArea.getWidth(), cH = fxArea.getHeight();
        const int mh = juce::jmin (cH, (int) ((float) cH * 0.28f));
        masterEffects->setBounds (0, cH - mh, cW, mh);
        // The division drops a remainder, which the eighth strip takes. With a width of 1022 seven
        // strips are 127 wide and end at 889, and the last one is 133 wide, so no gap is left at
        // the right.
        const int s = cW / 8;
        int left = cW;
        for (int i = 0; i < 7; ++i)
        {
            const int w = juce::jmin (s, left);
            layerEffects[(size_t) i]->setBounds (i * s, 0, w, cH - mh);
            left -= w;
        }
        layerEffects[7]->setBounds (7 * s, 0, cW - 7 * s, cH - mh);
    }

    const int l = pct (H, 4.5f);
    // Starts at 4.5 percent of the height while the header is 5.2 percent high, so the library
    // overlaps the header's lowest strip.
    libraryRect = { x0, y0 + l, cw, juce::jmax (0, ch - l) };
    placeOverlay (*libraryPanel, overlaySwitch.current() == Overlay::library, libraryRect,
                  libraryRect.withY (-libraryRect.getHeight() - 1));

    // The popup is wider than the editor on purpose of the layout's numbers: at a width of 1024 it
    // is 1044 wide and starts at x = -10, so its side edges lie outside the window. The last term
    // moves it below the middle.
    const int sw = pct (W, 102.0f), sh = pct (H, 61.0f);
    scalePopup->setBounds (x0 + (cw - sw) / 2, y0 + (ch - sh) / 2 + pct (H, 17.4f), sw, sh);
    trackIconPopup->setBounds (scalePopup->getBounds());

    const auto hb = header->getBounds(), cb = controlPanel->getBounds();
    // Both points share the same x, so the gradient runs straight down from the header's top to
    // the control panel's bottom. Panels that hold a reference to it see the new points.
    backgroundGradient.point1 = { (float) hb.getX(), (float) hb.getY() };
    backgroundGradient.point2 = { (float) cb.getX(), (float) cb.getBottom() };
    backgroundGradient.isRadial = false;
}

//==============================================================================
void BWEditor::setToggle (juce::Button& b, bool on) { b.setToggleState (on, juce::dontSendNotification); }

// Only starts the slide. The panel stays visible until the animator reports the end and
// hideClosedOverlays hides it.
void BWEditor::slideOut (juce::Component& c, juce::Rectangle<int> destination)
{
    juce::Desktop::getInstance().getAnimator().animateComponent (&c, destination, 1.0f, slideMs, true, 0.0, 0.0);
}

// Puts a panel at once at its shown or parked place, without a slide. While an animation runs, the
// visibility is left to the animator.
void BWEditor::placeOverlay (juce::Component& c, bool open, juce::Rectangle<int> shown, juce::Rectangle<int> parked)
{
    c.setBounds (open ? shown : parked);
    // A slide shows a picture of the panel and ends with the panel visible where it
    // stops; a closed one is hidden when the animator says the slide is over.
    if (! juce::Desktop::getInstance().getAnimator().isAnimating (&c))
        c.setVisible (open);
}

void BWEditor::hideClosedOverlays()
{
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    const std::pair<juce::Component*, Overlay> overlays[] = { { infoPanel.get(), Overlay::info },
                                                              { libraryPanel.get(), Overlay::library },
                                                              { settingsPanel.get(), Overlay::settings },
                                                              { genrePanel.get(), Overlay::genre } };
    for (auto [c, overlay] : overlays)
        if (c != nullptr && overlaySwitch.current() != overlay && ! desktopAnimator.isAnimating (c))
            c->setVisible (false);
}

// The animator serves the whole desktop, so this also runs for animations of other components; the
// test of each panel keeps one that is still sliding from being hidden early.
void BWEditor::changeListenerCallback (juce::ChangeBroadcaster*) { hideClosedOverlays(); }

void BWEditor::cancelOverlaySlides()
{
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    // The editor's own animation jumps to its final bounds, whereas the panels below are stopped
    // where they are and then placed by resized().
    desktopAnimator.cancelAnimation (this, true);
    // Only this editor's slides: another instance's window keeps its own.
    juce::Component* sliding[] = { infoPanel.get(), libraryPanel.get(), settingsPanel.get(), genrePanel.get() };
    bool cancelled = false;
    for (auto* c : sliding)
        if (desktopAnimator.isAnimating (c))
        {
            desktopAnimator.cancelAnimation (c, false);
            cancelled = true;
        }
    if (! cancelled)
        return;
    // A slide hides its panel behind a picture of it until it ends; cut short, the
    // panel would stay hidden, so every overlay goes back to its place: the open
    // one shown, the others hidden.
    resized();
}

// Gives no value for the scale and effects buttons, which open no overlay; buttonClicked handles
// them itself.
std::optional<BWOverlaySwitch::Press> BWEditor::overlayPressOf (juce::Button* b)
{
    using Press = BWOverlaySwitch::Press;
    if (b == &header->getInfoButton())
        return Press::info;
    if (b == &header->getSettingsButton())
        return Press::settings;
    if (b == &header->getPresetNameButton())
        return Press::library;
    if (b == &(*sequencer->mainSampleButton) || isRowSampleButton (b))
        return Press::librarySamples;
    if (b == &header->getSavePresetButton())
        return Press::savePreset;
    if (b == &header->getMidiLearnButton())
        return Press::midiLearn;
    if (b == &controlPanel->getExportButton())
        return Press::exporting;
    if (b == &header->getGenreButton())
        return Press::genre;
    if (b == infoPanel.get() || b == &libraryPanel->getCloseButton() || b == &exportPanel->getCloseButton()
        || b == mask.get())
        return Press::close;
    return std::nullopt;
}

void BWEditor::buttonClicked (juce::Button* b)
{
    // Whatever was clicked, the sample player falls silent and running slides are settled first,
    // so that the new press starts from panels standing in their final places.
    manager.getSamplePlayer().stop();
    cancelOverlaySlides();

    if (const auto press = overlayPressOf (b))
        overlaySwitch.press (*press);
    else if (b == &scaleButton())
    {
        // The popup takes over the track's values before it shows. It follows the button's toggle
        // state, which is why the popup's own closing goes through a click on this button in
        // onScalePopupClosed.
        scalePopup->syncWithTrack();
        scalePopup->setVisible (b->getToggleState());
        if (scalePopup->isVisible())
            scalePopup->toFront (false);
    }
    else if (b == &controlPanel->getEffectsButton())
    {
        fxViewVisible = ! fxViewVisible;
        fxBackground->setVisible (fxViewVisible);
        fxContainer->setVisible (fxViewVisible);
        setToggle (controlPanel->getEffectsButton(), fxViewVisible);
        if (fxViewVisible)
        {
            // The strips are read from the model each time the view opens, before they come to the
            // front, so edits made while it was hidden show at once.
            for (auto& strip : layerEffects)
                strip->refreshFromModel();
            masterEffects->refreshFromModel();
            fxContainer->toFront (false);
        }
        manager.setFxPanelVisible (fxViewVisible);
    }
}

void BWEditor::openOverlay (Overlay overlay, bool showSamples)
{
    switch (overlay)
    {
        case Overlay::info:
            // The parked rectangle is not used when the panel opens, so the shown one is passed
            // twice.
            placeOverlay (*infoPanel, true, infoRect, infoRect);
            setToggle (header->getInfoButton(), true);
            break;
        case Overlay::settings:
            // The lists are read again at each opening, since devices may have come or gone while
            // the panel was closed.
            settingsPanel->refreshAudioDeviceList();
            settingsPanel->refreshLists();
            setToggle (header->getSettingsButton(), true);
            placeOverlay (*settingsPanel, true, settingsRect, settingsRect);
            break;
        case Overlay::library:
            setToggle (header->getPresetNameButton(), true);
            // Filled and laid out while still hidden, then shown: a row built in a showing
            // panel asks the window system, for every child it places, whether it shows.
            libraryPanel->setBounds (libraryRect);
            libraryPanel->revealCurrentItem (showSamples ? 1 : 0);
            if (manager.getPresetManager() != nullptr)
                manager.getPresetManager()->previewPreset ({});
            // The save part may still be open from openLibraryToSave or toggleSavePanel; plain
            // browsing starts without it.
            libraryPanel->setSavePresetPanelVisible (false);
            libraryPanel->resized();
            placeOverlay (*libraryPanel, true, libraryRect, libraryRect);
            break;
        case Overlay::midiLearn:
            manager.getMidiLearnManager().setActive (true);
            midiMappingPanel->setVisible (true);
            setToggle (header->getMidiLearnButton(), true);
            break;
        case Overlay::exporting:
            setToggle (controlPanel->getExportButton(), true);
            // The dimming mask lies behind the export panel: a click beside the
            // panel lands on it and closes the overlay.
            mask->setVisible (true);
            mask->toBehind (exportPanel.get());
            exportPanel->setVisible (true);
            break;
        case Overlay::genre:
            genrePanel->clearSearch();
            genrePanel->refreshGenreButtons();
            // The genre panel is the one overlay that slides in. It was hidden when it closed, so
            // it is made visible before the animator moves it from its parked place.
            genrePanel->setVisible (true);
            juce::Desktop::getInstance().getAnimator().animateComponent (genrePanel.get(), genreRect, 1.0f, slideMs,
                                                                         true, 0.0, 0.0);
            setToggle (header->getGenreButton(), true);
            break;
        case Overlay::none: break;
    }
}

void BWEditor::openLibraryToSave()
{
    setToggle (header->getPresetNameButton(), true);
    libraryPanel->setBounds (libraryRect);
    libraryPanel->setSavePresetPanelVisible (true);
    placeOverlay (*libraryPanel, true, libraryRect, libraryRect);
    // Comes last because JUCE gives the keyboard focus only to a component that is showing.
    libraryPanel->getSavePresetPanel()->takeNameFocus();
}

void BWEditor::toggleSavePanel()
{
    libraryPanel->setSavePresetPanelVisible (! libraryPanel->isSavePresetPanelVisible());
}

void BWEditor::closePressed()
{
    for (auto& row : sequencer->trackViews)
        row->setPlayingStep (255);
}

void BWEditor::closeOverlay (Overlay open)
{
    // Stands before the return below, so the effects view is turned off even when no overlay was
    // open.
    auto& effects = controlPanel->getEffectsButton();
    if (effects.getToggleState())
    {
        // Later, through buttonClicked: that turns the effects view off.
        juce::Component::SafePointer<juce::Button> safeButton (&effects);
        juce::MessageManager::callAsync ([safeButton] {
            // The state is tested again when the message arrives: if another click has turned the
            // view off meanwhile, this click would turn it back on.
            if (safeButton != nullptr && safeButton->getToggleState())
                safeButton->triggerClick();
        });
    }
    if (open == Overlay::none)
        return;

    mask->setVisible (false);
    switch (open)
    {
        case Overlay::info:
            setToggle (header->getInfoButton(), false);
            slideOut (*infoPanel, infoRect.withY (-infoRect.getHeight() - 1));
            break;
        case Overlay::library:
            if (manager.getPresetManager() != nullptr)
                manager.getPresetManager()->previewPreset ({});
            setToggle (header->getPresetNameButton(), false);
            slideOut (*libraryPanel, libraryRect.withY (-libraryRect.getHeight() - 1));
            break;
        case Overlay::settings:
            setToggle (header->getSettingsButton(), false);
            slideOut (*settingsPanel, settingsRect.withX (getWidth() + 1));
            break;
        case Overlay::midiLearn:
            manager.getMidiLearnManager().setActive (false);
            setToggle (header->getMidiLearnButton(), false);
            midiMappingPanel->setVisible (false);
            break;
        case Overlay::exporting:
            setToggle (controlPanel->getExportButton(), false);
            exportPanel->setVisible (false);
            break;
        case Overlay::genre:
            setToggle (header->getGenreButton(), false);
            for (auto* c : { &header->getUndoButton(), &header->getRedoButton(), &header->getInfoButton(),
                             &header->getSettingsButton(), &header->getMidiLearnButton() })
                fadeInComponent (c);
            slideOut (*genrePanel, genreRect.withY (-genreRect.getHeight() - 1));
            break;
        case Overlay::none: break;
    }
}

void BWEditor::currentEditorPanelChanged (BWEditorPanel panel)
{
    // Sends the four to the back one behind the other. From front to back the order becomes mixer,
    // sample editor, sequencer, keyboard, all below the editor's other children, so the first two
    // cover the sequencer when visible.
    mixer->toBack();
    sampleEditor->toBehind (mixer.get());
    sequencer->toBehind (sampleEditor.get());
    keyboard->toBehind (sequencer.get());

    // At most one of the two shows; any other panel value hides both and leaves the sequencer in
    // view.
    mixer->setVisible (panel == BWEditorPanel_Mixer);
    setToggle (controlPanel->getMixerButton(), panel == BWEditorPanel_Mixer);
    sampleEditor->setVisible (panel == BWEditorPanel_SampleEditor);
    setToggle ((*sequencer->sampleEditButton), panel == BWEditorPanel_SampleEditor);
}

void BWEditor::toggleDefaultSize()
{
    // A running animation of the editor would go on setting bounds and undo the new size. Both
    // sizes are 4:3; from any size other than 1024 by 768, such as 900 by 675, the first press
    // leads to 1024 by 768.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, true);
    if (getWidth() == 1024 && getHeight() == 768)
        setSize (820, 615);
    else
        setSize (1024, 768);
}

void BWEditor::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Moves are ignored. A new size goes to the manager, where the next editor's constructor finds
    // it.
    if (&c == this && wasResized)
    {
        manager.setEditorSize (getWidth(), getHeight());
    }
}

void BWEditor::timerCallback() { updateSizeLimits(); }

// Listens to the nested children as well, so that entering a child counts as entering the editor.
// The tooltip window exists only while the pointer is over the editor.
BWEditor::TooltipsWhileOver::TooltipsWhileOver (BWEditor& e) : editor (e) { editor.addMouseListener (this, true); }

BWEditor::TooltipsWhileOver::~TooltipsWhileOver()
{
    editor.removeMouseListener (this);
    window.reset();
}

void BWEditor::TooltipsWhileOver::mouseEnter (const juce::MouseEvent&)
{
    // Crossing from one child to another brings an enter for each, so an existing window is kept.
    if (window != nullptr)
        return;
    window = std::make_unique<juce::TooltipWindow> (&editor, 1000);
    window->setOpaque (false);
}

void BWEditor::TooltipsWhileOver::mouseExit (const juce::MouseEvent&)
{
    // An exit between two of the editor's components comes before the next one's
    // enter: whether the pointer left is known once the event is through.
    juce::Component::SafePointer<BWEditor> safeEditor (&editor);
    juce::MessageManager::callAsync ([safeEditor] {
        if (safeEditor == nullptr)
            return;
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        // The window goes when the pointer is over nothing of this program or over a component
        // outside the editor.
        if (under != safeEditor.getComponent() && ! safeEditor->isParentOf (under))
            safeEditor->tooltips.window.reset();
    });
}

void BWEditor::onScalePopupClosed() { scaleButton().triggerClick(); }

//==============================================================================
std::optional<juce::Rectangle<int>> BWEditor::findUserArea() const
{
    // A source that is set replaces the displays entirely, even when it returns no area.
    if (auto& source = userAreaSource())
        return source (*this);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return std::nullopt;
    if (const auto* display = displays.getDisplayForRect (getScreenBounds()))
        return display->userArea;
    return std::nullopt;
}

// Derives the limits from the height of the usable area alone, with the width at 4:3. A height of
// 900 gives a width of 1200, so the maximum is 1140 by 855 and the minimum 360 by 270. Without an
// area the previous limits stay.
void BWEditor::updateSizeLimits()
{
    const auto area = findUserArea();
    if (! area.has_value() || area->getHeight() <= 0)
        return;
    const int H = area->getHeight();
    const float wf = (float) H * 4.0f / 3.0f;
    const int maxW = (int) (wf * 95.0f / 100.0f), maxH = (int) ((float) H * 95.0f / 100.0f);
    // The timer calls this every second, so unchanged limits end here without touching the
    // constrainer.
    if (maxW == maximumWidth && maxH == maximumHeight)
        return;
    maximumWidth = maxW;
    maximumHeight = maxH;
    const int minW = juce::jmax (0, (int) (wf * 30.0f / 100.0f)),
              minH = juce::jmax (0, (int) ((float) H * 30.0f / 100.0f));
    // The maximum is never passed below the minimum. This changes the limits for later resizing
    // and not the editor's present size.
    getConstrainer()->setSizeLimits (minW, minH, juce::jmax (minW, maxW), juce::jmax (minH, maxH));
}

// Needs a preset manager. A missing folder counts as zero files, which makes the constructor
// create the factory panel; files in subfolders are not counted.
int BWEditor::countFactoryFiles() const
{
    const auto& folder = manager.getPresetManager()->getFactoryFolder();
    if (! folder.isDirectory())
        return 0;
    return folder.getNumberOfChildFiles (juce::File::findFiles, "*");
}
