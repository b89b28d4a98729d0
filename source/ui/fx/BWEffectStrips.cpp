/*
 * Builds and runs the panels that edit an effect chain: one for a track and one for the master,
 * both on a common strip of switch, swap button, two slots and a parameter page. User edits go
 * through the controls manager, while the chain's callbacks write the model's state back into the
 * controls without notification, so a refresh does not count as an edit. The slot combos, once
 * filled by showChain, decide which slot is lit and which one updateSlots puts on the page. A
 * derived constructor adds the shared children, attaches the chain and refreshes last; the base
 * destructor detaches the chain.
 */
#include "ui/fx/BWEffectStrips.h"

#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWShades.h"
#include "ui/kit/BWUiColours.h"

namespace
{

// Item ids are the effect type plus one. Id 1 is type 0 and id 0 is JUCE's "nothing selected", and
// neither counts as an effect.
bool showsEffect (const juce::ComboBox& combo) { return combo.getSelectedId() > 1; }

// The separator between two track strips: the off fill darkened by a third.
juce::Colour separatorColour() { return shadeDarker (uiColour::buttonOff, 2, 3); }
} // namespace

//==============================================================================
BWSwitchButton::BWSwitchButton()
    : juce::Button ({}), ledOnColour (uiColour::text), ledOffColour (uiColour::textDim), textOnColour (uiColour::text),
      textOffColour (uiColour::textDim), numberOnColour (uiColour::text), numberOffColour (uiColour::textDim)
{
    // The button flips its state before onClick runs, so a click handler reads the new state from
    // getToggleState.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BWSwitchButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const bool on = getToggleState();
    const float e = W * ledPercent / 100.0f;
    // The LED is centred vertically and moved left of the middle by 8.39% of the width: with
    // ledPercent 10.5 a button 200 wide has a 21 wide LED starting at 72.72.
    const juce::Rectangle<float> led ((W - e) / 2.0f - W * 8.39f / 100.0f, (H - e) / 2.0f, e, e);
    g.setColour (uiColour::fxDeepWell);
    g.fillEllipse (led);
    g.setColour (on ? ledOnColour : ledOffColour);
    const float inset = W * ledInsetPercent / 100.0f;
    // The uncovered rim of the dark well stays visible around the light. The cap at half the
    // diameter keeps a large inset from turning the ellipse inside out.
    g.fillEllipse (led.reduced (juce::jmin (inset, e / 2.0f)));

    const auto font = BWFonts::getBoldFont (H * fontHeightPercent / 100.0f, 0.1f);
    g.setFont (font);
    const auto textColour = on ? textOnColour : textOffColour;
    if (caption.isNotEmpty())
    {
        g.setColour (textColour);
        // The caption gives way in size before it is cut ("CH." keeps its dot at every
        // font size, "MASTER" stays clear of the state text).
        const float captionWidth = juce::jmin (W, W * captionPercent / 100.0f, juce::jmax (0.0f, led.getX() - H * 0.15f));
        // In a 200 by 40 button with captionPercent 40 and ledPercent 8.5 the caption's own share
        // is 80, but the LED starts at 74.72 and the gap takes 6, so the box is 68.72 wide.
        const juce::Rectangle<float> captionBox (0.0f, 0.0f, captionWidth, H);
        g.setFont (BWFonts::fittedToWidth (font, caption, captionBox.getWidth()));
        g.drawText (caption, captionBox, juce::Justification::left, false);
        // Back to the unshrunk font: the number is drawn with it, and the state text below starts
        // its own fitting from the current font.
        g.setFont (font);
        if (showNumber)
        {
            g.setColour (on ? numberOnColour : numberOffColour);
            g.drawText (juce::String (number), juce::Rectangle<float> (W * 20.0f / 100.0f, 0.0f, W * 10.0f / 100.0f, H),
                        juce::Justification::left, true);
        }
        g.setColour (textColour);
        // "FX OFF" is wider than "FX ON": the font gives way before the word is cut.
        const auto& state = on ? onText : offText;
        const juce::Rectangle<float> stateBox (W * stateXPercent / 100.0f, 0.0f, W * 31.0f / 100.0f, H);
        g.setFont (BWFonts::fittedToWidth (g.getCurrentFont(), state, stateBox.getWidth()));
        g.drawText (state, stateBox, juce::Justification::right, true);
        return;
    }
    // Without a caption both words are shown at once, at opposite edges, and the state changes
    // just their common colour.
    g.setColour (textColour);
    g.drawText (onText, getLocalBounds().toFloat(), juce::Justification::right, true);
    g.drawText (offText, getLocalBounds().toFloat(), juce::Justification::left, true);
}

BWSoloFXButton::BWSoloFXButton() : juce::Button ({}), onColour (uiColour::text), offColour (uiColour::textDim)
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void BWSoloFXButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const bool on = getToggleState();
    g.setFont (BWFonts::getBoldFont (H * fontHeightPercent / 100.0f, 0.1f));
    const juce::Rectangle<float> captionBox (W * captionXPercent / 100.0f, 0.0f, W / 2.0f, H);
    const juce::Rectangle<float> stateBox (W * stateXPercent / 100.0f, 0.0f, W / 2.0f, H);
    if (caption.isNotEmpty())
    {
        g.setColour (on ? onColour : offColour);
        g.drawText (caption, captionBox, juce::Justification::centredLeft, true);
        g.drawText (on ? onText : offText, stateBox, juce::Justification::centredRight, true);
        return;
    }
    // Without a caption both words stand side by side and the colours trade places: the word for
    // the current state is lit and the other one is dim.
    g.setColour (on ? onColour : offColour);
    g.drawText (onText, stateBox, juce::Justification::centredLeft, true);
    g.setColour (on ? offColour : onColour);
    g.drawText (offText, captionBox, juce::Justification::centredRight, true);
}

//==============================================================================
BWEffectsStrip::BWEffectsStrip (BWManager& m, uint8_t o) : manager (m), owner (o)
{
    // Of the shared controls only the switch is added as a child here. The derived constructors
    // add the others, because the order of adding decides which one lies on top and takes the
    // click.
    fxSwitch = std::make_unique<BWSwitchButton>();
    fxSwitch->offText = "FX OFF";
    fxSwitch->onText = "FX ON";
    // With a transparent light the off state shows nothing but the dark well.
    fxSwitch->ledOffColour = uiColour::transparent;
    fxSwitch->onClick = [this] {
        manager.getControlsManager().setStackEffectActive (owner, fxSwitch->getToggleState());
    };
    addAndMakeVisible (*fxSwitch);

    swapButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    swapButton->setImages (BWResources::getInstance().getDrawable ("upAndDownArrows"));
    swapButton->imageInsetPercent = 27.0f;
    swapButton->onClick = [this] { manager.getControlsManager().swapSlots (owner); };

    slotStack = std::make_unique<BWAnimatedStack> (manager, owner);
    for (uint8_t i = 0; i < 2; ++i)
    {
        auto& s = *slotStack->selectors[i];
        // s is captured by reference, which holds because the callback lives in a control that the
        // selector itself owns.
        s.typeComboBox->onChange = [this, i, &s] {
            // With nothing selected the id is 0, and without the lower bound -1 would wrap to type
            // 255.
            manager.getControlsManager().setSlotEffectType (
                owner, i, (uint8_t) juce::jmax (0, s.typeComboBox->getSelectedId() - 1));
            // This has to be set before the call below, which updates the other combo and the page
            // only when the slot passed in is the selected one.
            selectedSlot = i;
            refreshSlotColours (i);
        };
        s.activeToggle->onClick = [this, i, &s] {
            // The toggle shows "on" where the model stores "bypassed", hence the inversion here
            // and in showChain.
            manager.getControlsManager().setSlotBypassed (owner, i, ! s.activeToggle->getToggleState());
        };
        s.slotButton->onClick = [this, i] { manager.getControlsManager().selectSlot (owner, i); };
    }
    parameterPage = std::make_unique<BWEffectParameters> (manager, owner);
}

// The chain holds a plain pointer to this strip as its listener, so it must be removed before the
// strip goes away.
BWEffectsStrip::~BWEffectsStrip() { detachChain(); }

void BWEffectsStrip::attachChain()
{
    // The old pointer is overwritten without removing the listener from it, so a strip that is
    // already attached must call detachChain first. A missing chain is allowed and leaves the
    // pointer null.
    chain = manager.getControlsManager().getEffectChain (owner);
    if (chain != nullptr)
        chain->addListener (this);
}

void BWEffectsStrip::detachChain()
{
    if (chain != nullptr)
        chain->removeListener (this);
    // Clearing the pointer makes a second detach do nothing and lets showChain and updateSlots see
    // that there is no chain.
    chain = nullptr;
}

void BWEffectsStrip::showChain()
{
    if (chain == nullptr)
        return;
    const bool active = chain->isStackEffectActive();
    // Undo, a snapshot or a preset may have switched the chain: show what it is now.
    fxSwitch->setToggleState (active, juce::dontSendNotification);
    for (uint8_t i = 0; i < 2; ++i)
    {
        auto& s = *slotStack->selectors[i];
        const auto type = chain->getSlotType (i);
        const bool bypassed = chain->isSlotBypassed (i);
        // Changing the combo with a notification would run onChange and write the type back as if
        // the user had picked it.
        s.typeComboBox->setSelectedId (type + 1, juce::dontSendNotification);
        const bool filled = type != BWEffectEmpty;
        s.activeToggle->setEnabled (filled && active);
        // An empty slot shows as off even when its bypass flag is clear. With the whole chain off
        // the toggle keeps its own state and is merely disabled.
        s.activeToggle->setToggleState (filled && ! bypassed, juce::dontSendNotification);
        // While the chain is off the cursors stay as they were last set.
        if (active)
        {
            const auto slotCursor = filled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
            s.activeToggle->setMouseCursor (slotCursor);
            s.slotButton->setMouseCursor (slotCursor);
        }
    }
}

void BWEffectsStrip::effectChainChanged (BWAudioProcessorGraph* c)
{
    if (c == nullptr || c != chain)
        return;
    // The combos must be brought up to date first, since the highlight below and updateSlots both
    // judge a slot by its combo.
    showChain();
    const auto& combo0 = *slotStack->selectors[0]->typeComboBox;
    const auto& combo1 = *slotStack->selectors[1]->typeComboBox;
    // The mask keeps the slot within the two selectors whatever the chain reports.
    const int s = chain->getSelectedSlot() & 1;
    const auto& selectedCombo = s == 0 ? combo0 : combo1;
    const auto& otherCombo = s == 0 ? combo1 : combo0;
    // The selected slot is lit if it holds an effect, otherwise the other one if it does. With
    // slot 0 selected but empty and an effect in slot 1, slot 1 is lit; with both empty, -1
    // matches neither and both stay dim.
    int highlighted = -1;
    if (showsEffect (selectedCombo))
        highlighted = s;
    else if (showsEffect (otherCombo))
        highlighted = 1 - s;
    for (int i = 0; i < 2; ++i)
    {
        slotStack->selectors[i]->typeComboBox->setColour (juce::ComboBox::textColourId,
                                                          i == highlighted ? uiColour::text : uiColour::textDim);
        slotStack->selectors[i]->repaint();
    }
    updateSlots();
}

void BWEffectsStrip::selectedSlotChanged (BWAudioProcessorGraph* c, uint8_t slot)
{
    // Slots above 1 are refused because slot and 1 - slot both index the two selectors below.
    if (c == nullptr || c != chain || slot > 1)
        return;
    // An empty slot cannot take the highlight, so choosing one leaves colours and page alone.
    if (! showsEffect (*slotStack->selectors[slot]->typeComboBox))
        return;
    selectedSlot = slot;
    slotStack->selectors[slot]->typeComboBox->setColour (juce::ComboBox::textColourId, uiColour::text);
    slotStack->selectors[1 - slot]->typeComboBox->setColour (juce::ComboBox::textColourId, uiColour::textDim);
    updateSlots();
}

void BWEffectsStrip::refreshSlotColours (uint8_t i)
{
    auto& combo = *slotStack->selectors[i & 1]->typeComboBox;
    auto& other = *slotStack->selectors[1 - (i & 1)]->typeComboBox;
    combo.setColour (juce::ComboBox::textColourId, showsEffect (combo) ? uiColour::text : uiColour::textDim);
    // Emptying slot 0 while slot 1 holds an effect dims combo 0, lights combo 1 and brings slot
    // 1's parameters onto the page. A change to a slot that is not selected recolours just its own
    // combo.
    if (i == selectedSlot)
    {
        other.setColour (juce::ComboBox::textColourId,
                         ! showsEffect (combo) && showsEffect (other) ? uiColour::text : uiColour::textDim);
        updateSlots();
    }
}

void BWEffectsStrip::updateSlots()
{
    if (chain == nullptr || ! chain->isStackEffectActive())
    {
        parameterPage->setVisible (false);
        return;
    }
    // The page follows the chain's selected slot, falls back to the other one when that is empty,
    // and is hidden when both are.
    uint8_t s = chain->getSelectedSlot() & 1;
    if (! showsEffect (*slotStack->selectors[s]->typeComboBox))
    {
        if (! showsEffect (*slotStack->selectors[1 - s]->typeComboBox))
        {
            parameterPage->setVisible (false);
            return;
        }
        s = (uint8_t) (1 - s);
    }
    // A view refresh, not an edit: no undo step.
    chain->setSelectedSlot (s);
    parameterPage->setSlotBypassed (chain->isSlotBypassed (s));
    parameterPage->setEffectType ((BWEffectType) chain->getSlotType (s));
    parameterPage->setVisible (true);
    // This reads the selected slot from the chain again, so it relies on s having been stored
    // there above. The values come last, once the page has been given the type they belong to.
    loadSelectedSlotSettings();
}

void BWEffectsStrip::loadSelectedSlotSettings()
{
    if (chain == nullptr || ! chain->isStackEffectActive())
        return;
    // The element is a copy held by e for this statement only, so loadValues has to take what it
    // needs before it returns.
    if (const auto e = chain->copySlotElement (chain->getSelectedSlot()))
        parameterPage->loadValues (e.get());
}

//==============================================================================
BWLayerEffectsComponent::BWLayerEffectsComponent (BWManager& m, uint8_t t) : BWEffectsStrip (m, t), trackIndex (t)
{
    setName ("layerEffects" + juce::String (t + 1));
    setComponentID (getName());
    track = manager.getTrack (t);
    // Without a track the strip takes a colour from its position instead: strip 0 uses index 2,
    // strip 1 index 3.
    const auto colour = trackColourAt (trackColours, track != nullptr ? track->getColourIndex() : 2 + t);

    fxSwitch->caption = "CH.";
    fxSwitch->number = t + 1;
    fxSwitch->showNumber = true;
    // The parts share the width without touching: caption up to 15%, number from 20% to 30%, LED
    // from about 36.4% to 46.9%, state text from 53% to 84%.
    fxSwitch->captionPercent = 15.0f;
    fxSwitch->ledPercent = 10.5f;
    fxSwitch->ledInsetPercent = 2.6f;
    fxSwitch->stateXPercent = 53.0f;
    fxSwitch->fontHeightPercent = 19.6719f;
    fxSwitch->ledOnColour = colour;
    // Texts and number keep their colours in both states, so here the LED and the wording alone
    // tell on from off.
    fxSwitch->textOnColour = fxSwitch->textOffColour = uiColour::text;
    fxSwitch->numberOnColour = fxSwitch->numberOffColour = colour;

    iconButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    iconButton->imageInsetPercent = 27.0f;
    iconButton->onClick = [this] { toggleStackActive(); };
    addAndMakeVisible (*iconButton);

    levelMeter = std::make_unique<BWHorizontalLevelMeter> (manager, t);
    levelMeter->barColour = colour;
    addAndMakeVisible (*levelMeter);

    soloButton = std::make_unique<BWSoloFXButton>();
    soloButton->caption = "SOLO";
    // With both state texts empty, the colour of the caption is what shows whether solo is on.
    soloButton->onText = soloButton->offText = {};
    soloButton->captionXPercent = 3.52f;
    soloButton->onClick = [this] { manager.getControlsManager().setSolo (trackIndex, soloButton->getToggleState()); };
    addAndMakeVisible (*soloButton);

    // The swap button covers the right end of the solo button's area, so it must be added after it
    // to lie on top and get the clicks there.
    addAndMakeVisible (*swapButton);
    addAndMakeVisible (*slotStack);
    // Added without being made visible: updateSlots shows the page once a slot has something to
    // edit.
    addChildComponent (*parameterPage);

    attachChain();
    attachTrack();
    manager.addListener (this);
    // The refresh reads both chain and track and writes to the controls, so it needs everything
    // above to be in place.
    refreshFromModel();
}

BWLayerEffectsComponent::~BWLayerEffectsComponent()
{
    // The manager and the track are released here, the chain afterwards by the base destructor.
    manager.removeListener (this);
    detachTrack();
}

void BWLayerEffectsComponent::attachTrack()
{
    track = manager.getTrack (trackIndex);
    if (track != nullptr)
        track->addListener (this);
}

void BWLayerEffectsComponent::detachTrack()
{
    if (track != nullptr)
        track->removeListener (this);
    track = nullptr;
}

void BWLayerEffectsComponent::refreshFromModel()
{
    updateTrackIcon();
    if (track != nullptr)
        soloButton->setToggleState (track->isSoloed(), juce::dontSendNotification);
    // Passing the strip's own chain gets past the handler's check for foreign chains. A null chain
    // makes it return at once, which is why the page is hidden separately below.
    effectChainChanged (chain);
    if (chain == nullptr)
        parameterPage->setVisible (false);
}

void BWLayerEffectsComponent::updateTrackIcon()
{
    if (track == nullptr)
        return;
    const auto colour = trackColourAt (trackColours, track->getColourIndex());
    const auto dark = trackColourAt (trackColoursDark, track->getColourIndex());
    // An icon name the set lacks (an older or damaged preset) shows the track's default.
    if (auto* icon = BWResources::getInstance().findTrackIcon (track->getIconName(), trackIndex))
    {
        // The icon belongs to the shared resources, so the recolouring works on a copy; otherwise
        // other users of the same icon would change too.
        auto copy = icon->createCopy();
        copy->replaceColour (trackColours[0], colour);
        copy->replaceColour (dark, colour);
        iconButton->setImages (copy.get());
    }
    else
    {
        // An empty drawing replaces the previous image, so a track without a usable icon does not
        // keep the old one.
        juce::DrawableComposite none;
        iconButton->setImages (&none);
    }
    iconButton->repaint();
}

void BWLayerEffectsComponent::toggleStackActive()
{
    // The notification is wanted here, unlike in showChain: it runs the switch's onClick, so a
    // click on the icon reaches the manager by the same path as a click on the switch.
    fxSwitch->setToggleState (! fxSwitch->getToggleState(), juce::sendNotificationSync);
}

void BWLayerEffectsComponent::colourIndexChanged (uint8_t index, uint8_t, uint8_t)
{
    if (index == trackIndex)
        updateTrackIcon();
}

void BWLayerEffectsComponent::iconNameChanged (uint8_t index, juce::String)
{
    if (index == trackIndex)
        updateTrackIcon();
}

void BWLayerEffectsComponent::soloChanged (uint8_t index, bool solo)
{
    // The state comes from the model, so it is shown without running onClick, which would send it
    // back through setSolo.
    if (index == trackIndex)
        soloButton->setToggleState (solo, juce::dontSendNotification);
}

void BWLayerEffectsComponent::tracksSwapped (uint8_t a, uint8_t b)
{
    if (a != trackIndex && b != trackIndex)
        return;
    // A strip belongs to a position, not to a track object: after a swap of 2 and 5 those two
    // strips look up their track and chain again. Detaching comes first because attaching
    // overwrites the pointers, and the old objects would go on calling this strip.
    detachTrack();
    detachChain();
    attachTrack();
    attachChain();
    refreshFromModel();
}

void BWLayerEffectsComponent::paint (juce::Graphics& g)
{
    // The strip with index 7 draws no separator on its right edge.
    if (trackIndex == 7)
        return;
    g.setColour (separatorColour());
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

void BWLayerEffectsComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // The rows are cut off the height from top to bottom, each limited to what is left so none
    // runs past the end. At a height of 2000 the header, meter, solo and slot rows take about 200,
    // 30, 123 and 314, and the page gets the rest less a 1% margin.
    const int d = juce::jmin (H, pct (H, 10.0f));
    const int iconWidth = W - pct (W, 70.0f);
    iconButton->setBounds (0, 0, iconWidth, d);
    fxSwitch->setBounds (iconWidth + pct (W, 2.0f), 0, juce::jmax (0, W - iconWidth - 2 * pct (W, 2.0f)), d);

    const int h1 = juce::jmin (H - d, pct (H, 1.5f));
    levelMeter->setBounds (pct (W, 7.22f), d + pct (H, 0.5f), juce::jmax (0, W - 2 * pct (W, 7.22f)),
                           juce::jmax (0, h1 - 2 * pct (H, 0.5f)));

    const int y1 = d + h1;
    const int h2 = juce::jmin (H - d - h1, pct (H, 6.15f));
    soloButton->setBounds (pct (W, 5.7f), y1 + pct (H, 0.5f), juce::jmax (0, W - 2 * pct (W, 5.7f)),
                           juce::jmax (0, h2 - 2 * pct (H, 0.5f)));
    const int u = juce::jmin (W, pct (W, 30.0f));
    swapButton->setBounds (W - u, y1, u, h2);

    const int rest = H - d - h1 - h2;
    const int h3 = juce::jmin (rest, pct (H, 15.7f));
    // One pixel is left free on each side; the right one keeps the separator drawn by paint
    // uncovered.
    slotStack->setBounds (1, y1 + h2, juce::jmax (0, W - 2), h3);
    parameterPage->setBounds (1, y1 + h2 + h3, juce::jmax (0, W - 2), juce::jmax (0, rest - h3 - pct (H, 1.0f)));
}

//==============================================================================
BWMasterEffectsComponent::BWMasterEffectsComponent (BWManager& m)
    : BWEffectsStrip (m, BWAudioProcessorGraph::masterIndex)
{
    setName ("masterEffects");
    setComponentID (getName());
    fxSwitch->caption = "MASTER";
    fxSwitch->showNumber = false;
    fxSwitch->ledPercent = 8.5f;
    fxSwitch->ledInsetPercent = 2.2f;
    fxSwitch->captionPercent = 40.0f;
    fxSwitch->stateXPercent = 44.58f;
    fxSwitch->fontHeightPercent = 14.5f;
    fxSwitch->ledOnColour = uiColour::text;

    levelMeter = std::make_unique<BWMasterLevelMeter> (manager);
    levelMeter->barColour = uiColour::text;
    addAndMakeVisible (*levelMeter);
    addAndMakeVisible (*swapButton);
    addAndMakeVisible (*slotStack);
    addChildComponent (*parameterPage);

    // The master has no track, icon or solo to follow, so the chain is the only thing it listens
    // to and the base destructor does all the detaching.
    attachChain();
    refreshFromModel();
}

BWMasterEffectsComponent::~BWMasterEffectsComponent() = default;

void BWMasterEffectsComponent::refreshFromModel()
{
    effectChainChanged (chain);
    // effectChainChanged ignores a null chain, so without this a page shown earlier would stay up.
    if (chain == nullptr)
        parameterPage->setVisible (false);
}

void BWMasterEffectsComponent::paint (juce::Graphics& g)
{
    g.setColour (uiColour::field);
    // The corner radius follows the height: 14 pixels at a height of 400.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 3.5f / 100.0f);
}

void BWMasterEffectsComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // The upper band holds the switch, the swap button and the meter. Below it the slots take a
    // left column of 16.84% of the width and the page takes the rest.
    const int f = juce::jmin (H, pct (H, 36.59f));
    fxSwitch->setBounds (pct (W, 3.3f), pct (H, 2.5f), pct (W, 10.2f), f);
    const int k = pct (W, 1.5f);
    // At a width of 1000 the switch runs from 33 to 135 and the swap button from about 98 to 170.
    // Where they overlap the swap button wins, as it was added later.
    swapButton->setBounds (pct (W, 3.3f) + pct (W, 5.0f) + k, pct (H, 2.5f) + k, juce::jmax (0, pct (W, 10.2f) - 2 * k),
                           juce::jmax (0, f - 2 * k));
    const int m = juce::jmin (f, pct (H, 1.5f));
    // Placed from the bottom of the band upwards, so the meter ends 3.7% of the height above it.
    levelMeter->setBounds (pct (W, 3.3f), f - pct (H, 3.7f) - m, pct (W, 9.5f), m);

    const int C = juce::jmin (W, pct (W, 16.84f));
    // The vertical terms add up to 3.86% of the height below the band: at a height of 1000 the
    // stack starts near 404 and is about 405 high. The small amounts added to the size widen it
    // evenly past the column's margins.
    slotStack->setBounds (pct (W, 2.5f) + pct (W, 0.1f) - pct (W, 0.2f),
                          f - pct (H, 7.6f) - pct (H, 1.0f) + pct (H, 12.46f),
                          juce::jmax (0, (C - 2 * pct (W, 2.5f)) + 2 * pct (W, 0.2f)),
                          juce::jmax (0, (H - f - 2 * pct (H, 12.46f)) + 2 * pct (H, 1.0f)));
    parameterPage->setBounds (C + pct (W, 1.0f), f + pct (H, 1.0f), juce::jmax (0, W - C - 2 * pct (W, 1.0f)),
                              juce::jmax (0, H - f - 2 * pct (H, 1.0f)));
}
