/*
 * Edits the sample and filter of the selected track through a waveform, buttons, fades, tuning,
 * filter sliders and a zoom bar. Data runs in a circle: a control writes to the controls manager
 * or the sample, the model announces the change, and the matching callback sets the control
 * without notification, so the circle ends there. The selected track number counts from 1, with 0
 * for none, while track indices count from 0; with nothing selected, the filter controls show
 * track 0. Slider drags are bracketed by dragStep so that their changes form one undo step. The
 * callbacks also serve to fill the controls when another track is shown.
 */
#include "ui/fx/BWSampleEditorPanel.h"

#include "foundation/BWUiTexts.h"
#include "manager/BWControlsManager.h"
#include "ui/fx/BWThumbnailView.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWUiColours.h"
#include "ui/kit/BWViewRefresh.h"
#include "ui/kit/BWStepper.h"

#include <cmath>

namespace
{

// Links the three filter type buttons so that one switching on turns the others off. JUCE applies
// a group to siblings with the same id, so no other group directly inside the panel may use this
// number.
constexpr int filterTypeRadioGroup = 18;
} // namespace

//==============================================================================
void BWFilterSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float sliderPos, float,
                                          float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float w = (float) width, h = (float) height;
    // The bar keeps the middle 33% of the height, as 33.5% is taken off above and below: a slider
    // 30 high gets a bar 9.9 high.
    const auto bar = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (w * 0.5f / 100.0f, h * 33.5f / 100.0f);
    const float radius = juce::jmin (bar.getHeight() * 49.0f / 100.0f, bar.getHeight() / 2.0f, bar.getWidth() / 2.0f);
    juce::Path shape;
    shape.addRoundedRectangle (bar, radius);
    const juce::Graphics::ScopedSaveState state (g);
    // Clipping to the rounded outline keeps the fill inside the bar's ends even when it is
    // narrower than the corners are round. The saved state lifts the clip again on return.
    g.reduceClipRegion (shape);
    g.setColour (uiColour::background);
    g.fillRect (bar);
    if (slider.getValue() > slider.getMinimum())
    {
        g.setColour (uiColour::lightGrey);
        g.fillRoundedRectangle (bar.withWidth (juce::jlimit (0.0f, bar.getWidth(), sliderPos)), radius);
    }
}

//==============================================================================
BWTuneComponent::BWTuneComponent()
{
    setBufferedToImage (true);
    sliderLAF.valueTextColour = uiColour::accent;
    slider = std::make_unique<juce::Slider> (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    slider->setColour (juce::Slider::textBoxTextColourId, uiColour::accent);
    slider->setRange (-24.0, 24.0, 1.0);
    slider->setValue (2.0, juce::dontSendNotification);
    // A press does not jump to the value under the pointer; the drag moves on from the current
    // one.
    slider->setSliderSnapsToMousePosition (false);
    slider->setLookAndFeel (&sliderLAF);
    addAndMakeVisible (*slider);

    auto arrow = [this] (const juce::String& normal, const juce::String& held, int direction) {
        auto b = makeImageButton (normal, held, false, 35.0f);
        b->setColour (juce::DrawableButton::backgroundOnColourId, uiColour::transparent);
        b->onClick = [this, direction] { step (direction); };
        addAndMakeVisible (*b);
        return b;
    };
    upButton = arrow ("arrowdullright", "arrowwhiteright", 1);
    downButton = arrow ("arrowdullleft", "arrowwhiteleft", -1);
}

// The look and feel is a member too, so the slider lets go of it before either is destroyed.
BWTuneComponent::~BWTuneComponent() { slider->setLookAndFeel (nullptr); }

void BWTuneComponent::step (int direction)
{
    const int v = (int) slider->getValue();
    // At a limit nothing may happen: setting an unchanged value sends no callback, and
    // changedByArrow, which sliderValueChanged clears, would stay set.
    if ((direction > 0 && v >= 24) || (direction < 0 && v <= -24))
        return;
    changedByArrow = true;
    slider->setValue ((double) (v + direction), juce::sendNotificationAsync);
}

void BWTuneComponent::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    g.setColour (uiColour::buttonOff);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 15.0f / 100.0f);
    g.setColour (uiColour::captionText);
    g.setFont (BWFonts::getSansFont (h * 35.0f / 100.0f, 0.1f));
    // The caption is centred between the left edge and a point 4% of the width past the left edge
    // of the down arrow, so it depends on the bounds that resized gives the arrow.
    const int right = downButton->getX() + pct (getWidth(), 4.0f);
    g.drawText ("TUNE", juce::Rectangle<int> (0, 0, juce::jmax (0, right), getHeight()), juce::Justification::centred);
}

void BWTuneComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The three parts are squares as wide as the component is high. The slider and the up arrow
    // start 15.9% of the width apart, so they overlap once the height exceeds that.
    downButton->setBounds (pct (w, 43.8f), 0, h, h);
    slider->setBounds (pct (w, 61.3f), 0, h, h);
    upButton->setBounds (pct (w, 77.2f), 0, h, h);
}

//==============================================================================
BWSampleEditorPanel::BWSampleEditorPanel (BWManager& m) : manager (m)
{
    thumbnailView = std::make_unique<BWThumbnailView> (manager);
    addAndMakeVisible (*thumbnailView);

    previewButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    setImagesByName (*previewButton, "preview_off", "preview_on", false);
    previewButton->backgroundEnabled = true;
    previewButton->cornerSizePercent = 15.0f;
    previewButton->offColour = uiColour::buttonOff;
    previewButton->onColour = uiColour::pressedPlum;
    previewButton->setCaption ("PREVIEW");
    previewButton->captionLeftOfImage = true;
    previewButton->captionHeightPercent = 39.0f;
    previewButton->captionOuterMarginPercent = 10.0f;
    previewButton->captionColour = uiColour::captionText;
    previewButton->captionOnColour = uiColour::accent;
    previewButton->imageInsetPercent = 36.5f;
    previewButton->imageOffsetXPercent = 10.0f;
    // Sounds while held: stops on release or when the pointer leaves, again when it returns.
    previewButton->onStateChange = [this] {
        const bool down = previewButton->getState() == juce::Button::buttonDown;
        // The button also reports hovering as a state change. Comparing with previewDown lets
        // through only the moments when the press begins or ends, so a held sound is not started
        // again.
        if (down == previewDown)
            return;
        previewDown = down;
        // Starting needs a loaded sample, but the release is passed on regardless, so that a
        // sample unloaded while the button is held does not keep the preview switched on.
        if (auto* t = selectedTrack(); t != nullptr && (t->sample.isLoaded() || ! down))
            t->setPreviewed (down, 60, 1.0f);
    };
    addAndMakeVisible (*previewButton);

    auto textButton = [this] (const juce::String& text, bool toggles) {
        auto b = std::make_unique<BWTextButton> (uiColour::transparent);
        b->setButtonText (text);
        b->setClickingTogglesState (toggles);
        b->backgroundEnabled = true;
        b->cornerSizePercent = 15.0f;
        b->offColour = uiColour::buttonOff;
        b->onColour = uiColour::pressedPlum;
        b->fontHeightPercent = 39.0f;
        b->textColour = uiColour::captionText;
        b->textOnColour = uiColour::accent;
        addAndMakeVisible (*b);
        return b;
    };
    reverseButton = textButton ("REVERSE", true);
    resetButton = textButton ("RESET", false);
    lockButton = textButton ("LOCK", true);
    // A toggling button has already flipped when onClick runs, so its state is the new one and can
    // go straight to the sample.
    reverseButton->onClick = [this] {
        if (auto* t = selectedTrack())
            t->sample.setReverse (reverseButton->getToggleState());
    };
    lockButton->onClick = [this] {
        if (auto* t = selectedTrack())
            t->sample.setLockParams (lockButton->getToggleState());
    };
    resetButton->onClick = [this] { resetSample(); };

    fadeInComponent = std::make_unique<BWFadeComponent> (manager, "FADE IN", juce::Range<int> (0, 100));
    fadeOutComponent = std::make_unique<BWFadeComponent> (manager, "FADE OUT", juce::Range<int> (0, 100));
    // The stepper counts whole percent and the model takes a fraction: 35 becomes 0.35. The check
    // for 0 comes first because 0 - 1 would turn into track 255 in the cast.
    fadeInComponent->stepper->onValueChange = [this] (int p) {
        if (manager.getSelectedTrack() != 0)
            manager.getControlsManager().setFadeIn ((uint8_t) (manager.getSelectedTrack() - 1), p / 100.0);
    };
    fadeOutComponent->stepper->onValueChange = [this] (int p) {
        if (manager.getSelectedTrack() != 0)
            manager.getControlsManager().setFadeOut ((uint8_t) (manager.getSelectedTrack() - 1), p / 100.0);
    };
    addAndMakeVisible (*fadeInComponent);
    addAndMakeVisible (*fadeOutComponent);
    for (auto* t : manager.getTracks())
        if (t != nullptr)
            t->sample.addListener (this);

    // The MIDI mapping overlay's places for the two markers, which are no components.
    startSampleAnchor = std::make_unique<juce::Component>();
    startSampleAnchor->setComponentID (uiTexts::startSample);
    endSampleAnchor = std::make_unique<juce::Component>();
    endSampleAnchor->setComponentID (uiTexts::endSample);
    for (auto* anchor : { startSampleAnchor.get(), endSampleAnchor.get() })
    {
        // The anchors lie over the lower part of the waveform, so they must let clicks through to
        // it. They are added hidden, and learnModeChanged shows them.
        anchor->setInterceptsMouseClicks (false, false);
        addChildComponent (*anchor);
    }

    tuneComponent = std::make_unique<BWTuneComponent>();
    addAndMakeVisible (*tuneComponent);
    tuneComponent->slider->addListener (this);

    zoomBar = std::make_unique<BWZoomRangeBar> (manager);
    addAndMakeVisible (*zoomBar);
    zoomBar->rangeBar->addListener (this);

    auto filterSlider = [this] (const juce::String& id, double min, double max, double reset) {
        auto s = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        // The look and feel is shared by both filter sliders and set by pointer, so the destructor
        // has to take it off each of them.
        s->setLookAndFeel (&filterSliderLAF);
        // A bar slider without a text box outlines itself in this colour.
        s->setColour (juce::Slider::textBoxOutlineColourId, uiColour::transparent);
        s->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        s->setRange (min, max, 0.001);
        s->setDoubleClickReturnValue (true, reset);
        s->setComponentID (id);
        addAndMakeVisible (*s);
        return s;
    };
    auto label = [this] (const juce::String& text) {
        auto l = std::make_unique<juce::Label> (text, text);
        l->setJustificationType (juce::Justification::centred);
        l->setColour (juce::Label::textColourId, uiColour::captionText);
        addAndMakeVisible (*l);
        return l;
    };
    filterFrequencySlider = filterSlider (uiTexts::filterFrequency, 20.0, 20000.0, 150.0);
    // 3500 Hz at the middle of the travel.
    filterFrequencySlider->setSkewFactor (std::log (0.5) / std::log ((3500.0 - 20.0) / (20000.0 - 20.0)));
    filterLabel = label ("FILTER");
    filterResonanceSlider = filterSlider (uiTexts::filterResonance, 1.0, 15.0, 1.0);
    resonanceLabel = label ("RES");
    filterFrequencySlider->addListener (this);
    filterResonanceSlider->addListener (this);

    filterActiveButton = makeImageButton ("ONOFF_off", "ONOFF_on", true, 10.0f);
    filterActiveButton->setClickingTogglesState (true);
    filterActiveButton->setComponentID (uiTexts::filterActive);
    filterActiveButton->onClick = [this] { toggleFilterActive(); };
    addAndMakeVisible (*filterActiveButton);
    auto typeButton = [this] (const juce::String& name, const juce::String& id, BWFilterType type,
                              const juce::String& tooltip) {
        auto b = makeImageButton (name + "_off", name + "_on", true, 26.0f);
        b->setTooltip (tooltip);
        b->setClickingTogglesState (true);
        b->setRadioGroupId (filterTypeRadioGroup);
        b->setComponentID (id);
        // The group's other buttons report their switching off as clicks too.
        auto* raw = b.get();
        // The lambda needs a plain pointer because b is handed over to the caller on return. The
        // button owns the lambda, so the pointer is valid whenever it runs.
        b->onClick = [this, raw, type] {
            if (raw->getToggleState())
                setFilterType (type);
        };
        addAndMakeVisible (*b);
        return b;
    };
    lowPassButton = typeButton ("LP", uiTexts::filterTypeLP, BWFilterType_LowPass, "Low pass");
    bandPassButton = typeButton ("BP", uiTexts::filterTypeBP, BWFilterType_BandPass, "Band pass");
    highPassButton = typeButton ("HP", uiTexts::filterTypeHP, BWFilterType_HighPass, "High pass");

    if (auto* t = selectedTrack())
    {
        reverseButton->setToggleState (t->sample.isReversed(), juce::dontSendNotification);
        lockButton->setToggleState (t->sample.getLockParams(), juce::dontSendNotification);
    }
    // Unlike the two toggles above, the filter is filled in even with nothing selected, from track
    // 0, the same choice that showsFilterOf makes.
    if (auto* t = manager.getTrack (manager.getSelectedTrack() != 0 ? manager.getSelectedTrack() - 1 : 0))
        showFilterOf (*t);

    // Runs only once all controls exist, since it may touch any of them. The zoom listeners are
    // added afterwards, so a correction that showZoomOf writes during this first fill does not
    // call back here.
    selectedTrackChanged (manager.getSelectedTrack());

    manager.getMidiLearnManager().addListener (this);
    for (auto* t : manager.getTracks())
        if (t != nullptr)
        {
            t->addListener (this);
            t->sample.getZoom().addListener (this);
        }
    manager.addListener (this);
}

BWSampleEditorPanel::~BWSampleEditorPanel()
{
    // Undoes every registration the constructor made with the manager, its MIDI learn manager, the
    // tracks, their samples and zooms. They may outlive the panel and would otherwise call a
    // destroyed object. A listener added in the constructor needs its counterpart here.
    manager.getMidiLearnManager().removeListener (this);
    manager.removeListener (this);
    for (auto* t : manager.getTracks())
        if (t != nullptr)
        {
            t->sample.getZoom().removeListener (this);
            t->sample.removeListener (this);
            t->removeListener (this);
        }
    filterFrequencySlider->setLookAndFeel (nullptr);
    filterResonanceSlider->setLookAndFeel (nullptr);
}

BWTrack* BWSampleEditorPanel::selectedTrack() const
{
    const int s = manager.getSelectedTrack();
    // Maps 1..8 to track indices 0..7. For 0 or anything above 8 there is no track, so callers
    // have to check for null.
    return s >= 1 && s <= 8 ? manager.getTrack (s - 1) : nullptr;
}

bool BWSampleEditorPanel::showsFilterOf (uint8_t track) const
{
    // The sum is computed as int, so an index of 255 gives 256 and does not wrap round to 0.
    return manager.getSelectedTrack() == 0 ? track == 0 : track + 1 == manager.getSelectedTrack();
}

bool BWSampleEditorPanel::ownsSample (const BWSample* s) const
{
    auto* t = selectedTrack();
    // A sample is a member of its track, so comparing addresses is enough to tell whose it is.
    return t != nullptr && &t->sample == s;
}

void BWSampleEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::background);
    g.setColour (uiColour::field);
    // Leaves one pixel row of the background colour at the top and at the bottom as border lines.
    g.fillRect (0, 1, getWidth(), juce::jmax (0, getHeight() - 2));
}

void BWSampleEditorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int tw = pct (W, 66.0f), th = pct (H, 63.695f);
    const int tx = (W - tw) / 2;
    // Centred, then moved down by 8% of the height to make room for the two rows above: in a panel
    // of 1000 by 500 it is about 660 by 318 at x 170, y 131.
    thumbnailView->setBounds (tx, (H - th) / 2 + pct (H, 8.0f), tw, th);

    // Filter row, left to right within the waveform's width.
    const int y1 = pct (H, 7.0f), h1 = juce::jmax (0, pct (H, 4.0f)), d = pct (H, 2.7f);
    int x = tx;
    const int rowEnd = tx + tw;
    // Cuts the next piece off the left of the row and advances x, so the order of the calls is the
    // order on screen, and a call whose result is dropped is a gap. The pieces add up to 65.71% of
    // the panel's width, just inside the 66% of the waveform; whatever would pass rowEnd is cut
    // short.
    auto take = [&] (float percentOfW) {
        const int width = juce::jmax (0, juce::jmin (pct (W, percentOfW), rowEnd - x));
        const int at = x;
        x += width;
        return juce::Rectangle<int> (at, y1, width, h1);
    };
    filterActiveButton->setBounds (take (3.6f));
    take (1.3f);
    filterLabel->setBounds (take (4.05f));
    filterFrequencySlider->setBounds (take (15.73f));
    take (3.1f);
    resonanceLabel->setBounds (take (2.79f));
    filterResonanceSlider->setBounds (take (15.73f));
    take (4.05f);
    // The type buttons reach 2.7% of the height beyond the row both above and below, which makes
    // them about 9.4% high instead of 4%.
    highPassButton->setBounds (take (2.12f).expanded (0, d));
    take (4.5f);
    bandPassButton->setBounds (take (2.12f).expanded (0, d));
    take (4.5f);
    lowPassButton->setBounds (take (2.12f).expanded (0, d));
    const auto labelFont = BWFonts::getSansFont ((float) H * 2.2f / 100.0f, 0.1f);
    filterLabel->setFont (labelFont);
    resonanceLabel->setFont (labelFont);

    // Button row: PREVIEW at the left, the rest from the right end leftwards, TUNE between.
    const int y2 = pct (H, 16.14f), h2 = juce::jmax (0, pct (H, 21.81f) - pct (H, 16.14f));
    const int gap = pct (tw, 0.9f);
    const int previewWidth = juce::jmin (pct (tw, 12.42f), tw);
    previewButton->setBounds (tx, y2, previewWidth, h2);
    int right = rowEnd;
    const int leftLimit = tx + previewWidth;
    // Places a component against the right border and moves that border left by its width and a
    // gap. In a narrow panel the border stops at leftLimit, so later components shrink to nothing
    // instead of covering PREVIEW.
    auto fromRight = [&] (juce::Component& c, float percentOfTw) {
        const int width = juce::jmax (0, juce::jmin (pct (tw, percentOfTw), right - leftLimit));
        right -= width;
        c.setBounds (right, y2, width, h2);
        right = juce::jmax (leftLimit, right - gap);
    };
    fromRight (*resetButton, 12.42f);
    fromRight (*lockButton, 12.42f);
    fromRight (*fadeOutComponent, 14.11f);
    fromRight (*fadeInComponent, 14.11f);
    fromRight (*reverseButton, 11.6f);
    // TUNE takes what remains, about 17.5% of the waveform's width. The limit on x keeps it from
    // starting beyond the right border when nothing is left.
    const int tuneX = juce::jmin (leftLimit + gap, right);
    tuneComponent->setBounds (tuneX, y2, juce::jmax (0, right - tuneX), h2);

    const int e = pct (W, 2.5f);
    // The zoom bar reaches 2.5% of the panel's width beyond the waveform on either side.
    zoomBar->setBounds (tx - e, pct (H, 89.96f), tw + 2 * e, pct (H, 2.8f));

    const int aw = pct (W, 13.0f), ah = pct (H, 8.9f), ay = pct (H, 77.0f);
    startSampleAnchor->setBounds (tx, ay, aw, ah);
    endSampleAnchor->setBounds (tx + tw - aw, ay, aw, ah);
}

//==============================================================================
void BWSampleEditorPanel::resetSample()
{
    // Passes 255 in place of a track index when no track is selected.
    manager.getControlsManager().resetSample (
        manager.getSelectedTrack() != 0 ? (uint8_t) (manager.getSelectedTrack() - 1) : (uint8_t) 255);
}

void BWSampleEditorPanel::toggleFilterActive()
{
    manager.getControlsManager().setFilterActive (filterActiveButton->getToggleState());
}

void BWSampleEditorPanel::setFilterType (BWFilterType type) { manager.getControlsManager().setFilterType (type); }

void BWSampleEditorPanel::setParametersLocked (bool locked)
{
    // A disabled slider sends no end of its drag: the drag's step ends here.
    if (locked && tuneDragging)
    {
        tuneDragging = false;
        dragStep.end();
    }
    if (! BWViewRefresh::isShowing (*this))
        return;
    // Only the fades and the tuning are switched off. The filter belongs to the track and remains
    // usable without a loaded sample.
    fadeOutComponent->setEnabled (! locked);
    fadeInComponent->setEnabled (! locked);
    tuneComponent->setEnabled (! locked);
}

void BWSampleEditorPanel::sliderValueChanged (juce::Slider* s)
{
    auto& controls = manager.getControlsManager();
    if (s == tuneComponent->slider.get())
    {
        // An arrow's change is its own undo step; a drag's changes join the drag's.
        tuneComponent->changedByArrow = false;
        // Tuning is dropped without a loaded sample, whereas the filter branches below have no
        // such condition.
        if (auto* t = selectedTrack(); t != nullptr && t->sample.isLoaded())
        {
            dragStep.change();
            controls.setTune (t->getIndex(), (int) s->getValue());
        }
    }
    else if (s == filterFrequencySlider.get())
    {
        dragStep.change();
        controls.setFilterFrequency ((float) s->getValue());
    }
    else if (s == filterResonanceSlider.get())
    {
        dragStep.change();
        controls.setFilterResonance ((float) s->getValue());
    }
}

void BWSampleEditorPanel::sliderDragStarted (juce::Slider* s)
{
    tuneDragging = s == tuneComponent->slider.get();
    // These are the sliders whose changes report to dragStep, so begin here and end in
    // sliderDragEnded must name the same three.
    if (s == tuneComponent->slider.get() || s == filterFrequencySlider.get() || s == filterResonanceSlider.get())
        dragStep.begin();
}

void BWSampleEditorPanel::sliderDragEnded (juce::Slider* s)
{
    if (s == tuneComponent->slider.get())
        tuneDragging = false;
    if (s == tuneComponent->slider.get() || s == filterFrequencySlider.get() || s == filterResonanceSlider.get())
        dragStep.end();
}

//==============================================================================
void BWSampleEditorPanel::showZoomOf (BWSampleZoom& w)
{
    const auto left = w.getZoomLeft(), right = w.getZoomRight();
    auto& bar = *zoomBar->rangeBar;
    bar.setRange (left, right, false);
    // The bar keeps its cells within 0..99: the zoom takes back what the bar shows.
    if (bar.getStart() != left)
        w.setZoomLeft (bar.getStart(), bar.getEnd() == right);
    if (bar.getEnd() != right)
        w.setZoomRight (bar.getEnd());
}

void BWSampleEditorPanel::showFilterOf (BWTrack& t)
{
    // Calls the listener callbacks directly, so filling in and later changes take the same path.
    // They check showsFilterOf themselves, so a track whose filter is not on display changes
    // nothing.
    filterFrequencyChanged (t.getIndex(), t.getFilterFrequency());
    filterResonanceChanged (t.getIndex(), t.getFilterResonance());
    filterTypeChanged (t.getIndex(), t.getFilterType());
    filterActiveChanged (t.getIndex(), t.isFilterActive());
}

void BWSampleEditorPanel::showTrack (BWTrack& t)
{
    fadeInChanged (&t.sample);
    fadeOutChanged (&t.sample);
    lockParamsChanged (&t.sample);
    reverseChanged (&t.sample);
    tuneChanged (t.getIndex(), t.getTune());
    // Has to follow lockParamsChanged, which passes on the lock alone and would enable the
    // controls for an unlocked but empty sample.
    setParametersLocked (t.sample.getLockParams() || ! t.sample.isLoaded());
    showZoomOf (t.sample.getZoom());
    showFilterOf (t);
}

void BWSampleEditorPanel::selectedTrackChanged (uint8_t selected)
{
    // The track comes from the manager and not from the argument, so the manager must already hold
    // the new selection when it calls this.
    auto* t = selectedTrack();
    if (selected != 0 && t != nullptr && t->sample.isLoaded())
    {
        showTrack (*t);
        return;
    }
    if (auto* first = manager.getTrack (0); first != nullptr && selected == 0)
        showFilterOf (*first);
    // Without a loaded sample there is nothing to edit, so the panel closes, but only if it is the
    // current one; another open panel is left alone.
    if (manager.getCurrentEditorPanel() == BWEditorPanel_SampleEditor)
        manager.setCurrentEditorPanel (BWEditorPanel_None);
}

void BWSampleEditorPanel::fadeInChanged (BWSample* s)
{
    if (ownsSample (s))
        fadeInComponent->stepper->setValue (juce::roundToInt (s->getFadeIn() * 100.0), false);
}

void BWSampleEditorPanel::fadeOutChanged (BWSample* s)
{
    if (ownsSample (s))
        fadeOutComponent->stepper->setValue (juce::roundToInt (s->getFadeOut() * 100.0), false);
}

void BWSampleEditorPanel::lockParamsChanged (BWSample* s)
{
    if (! ownsSample (s))
        return;
    const bool locked = s->getLockParams();
    lockButton->setToggleState (locked, juce::dontSendNotification);
    setParametersLocked (locked);
}

void BWSampleEditorPanel::reverseChanged (BWSample* s)
{
    if (! ownsSample (s))
        return;
    reverseButton->setToggleState (s->isReversed(), juce::dontSendNotification);
    // The waveform is redrawn along with the button, also when showTrack calls this for a newly
    // selected track.
    thumbnailView->repaint();
}

void BWSampleEditorPanel::sampleChanged (BWSample* s)
{
    auto* t = selectedTrack();
    // A new sample, a preset, an undo or a host state: every shown value follows.
    if (t != nullptr && &t->sample == s && s->isLoaded())
        showTrack (*t);
    if (! BWViewRefresh::isShowing (*this) || t == nullptr)
        return;
    const bool loaded = t->sample.isLoaded();
    // Works from the selected track's sample and not from s, so a change to another track's sample
    // only sets the same state again.
    setParametersLocked (t->sample.getLockParams() || ! loaded);
    lockButton->setEnabled (loaded);
}

void BWSampleEditorPanel::tuneChanged (uint8_t track, int semitones)
{
    // With nothing selected the right side is 0, which track + 1 cannot reach, so no track
    // matches.
    if (track + 1 == manager.getSelectedTrack())
        tuneComponent->slider->setValue ((double) semitones, juce::dontSendNotification);
}

void BWSampleEditorPanel::filterFrequencyChanged (uint8_t track, float hz)
{
    if (showsFilterOf (track))
        filterFrequencySlider->setValue ((double) hz, juce::dontSendNotification);
}

void BWSampleEditorPanel::filterResonanceChanged (uint8_t track, float resonance)
{
    if (showsFilterOf (track))
        filterResonanceSlider->setValue ((double) resonance, juce::dontSendNotification);
}

void BWSampleEditorPanel::filterTypeChanged (uint8_t track, BWFilterType type)
{
    if (! showsFilterOf (track))
        return;
    // All three are set from the type, so exactly the matching one ends up on. Without
    // notification their onClick does not run, and the type is not written back to the model.
    lowPassButton->setToggleState (type == BWFilterType_LowPass, juce::dontSendNotification);
    bandPassButton->setToggleState (type == BWFilterType_BandPass, juce::dontSendNotification);
    highPassButton->setToggleState (type == BWFilterType_HighPass, juce::dontSendNotification);
}

void BWSampleEditorPanel::filterActiveChanged (uint8_t track, bool active)
{
    if (showsFilterOf (track))
        filterActiveButton->setToggleState (active, juce::dontSendNotification);
}

void BWSampleEditorPanel::learnModeChanged (bool active)
{
    startSampleAnchor->setVisible (active);
    endSampleAnchor->setVisible (active);
}

void BWSampleEditorPanel::rangeStartChanged (uint8_t value)
{
    if (auto* t = selectedTrack())
        t->sample.getZoom().setZoomLeft (value, true);
}

void BWSampleEditorPanel::rangeEndChanged (uint8_t value)
{
    if (auto* t = selectedTrack())
        t->sample.getZoom().setZoomRight (value);
}

void BWSampleEditorPanel::rangeMoved (uint8_t start, uint8_t end)
{
    if (auto* t = selectedTrack())
    {
        // The left edge is written with false because the right edge follows at once; the second
        // call completes the move.
        t->sample.getZoom().setZoomLeft (start, false);
        t->sample.getZoom().setZoomRight (end);
    }
}

void BWSampleEditorPanel::zoomChanged (uint8_t track)
{
    // Zooms of other tracks are ignored here; theirs is read by showTrack when they are selected.
    if (auto* t = selectedTrack(); t != nullptr && track == t->getIndex())
        showZoomOf (t->sample.getZoom());
}
