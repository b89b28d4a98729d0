#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "ui/fx/BWEffectParameters.h"
#include "ui/fx/BWEffectSelector.h"
#include "ui/fx/BWMeters.h"
#include "ui/kit/BWButtons.h"

#include <cstdint>
#include <memory>

// A toggle drawn as an LED, a caption with a number, and the state text.
class BWSwitchButton : public juce::Button
{
public:
    BWSwitchButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String onText { "ON" }, offText { "OFF" };
    juce::String caption;
    int number = 1;
    bool showNumber = true;
    float ledPercent = 28.1f;
    float ledInsetPercent = 2.6f;
    float captionPercent = 20.0f;
    float stateXPercent = 36.98f;
    float fontHeightPercent = 30.2f;
    juce::Colour ledOnColour, ledOffColour, textOnColour, textOffColour, numberOnColour, numberOffColour;
};

// The strip's SOLO toggle: a caption and the state text.
class BWSoloFXButton : public juce::Button
{
public:
    BWSoloFXButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String onText { "ON" }, offText { "OFF" };
    juce::String caption;
    float captionXPercent = 11.79f;
    float stateXPercent = 36.98f;
    float fontHeightPercent = 42.0f;
    juce::Colour onColour, offColour;
};

// What a track strip and the master strip share: one two-slot chain shown as a slot
// stack, the FX switch, the swap button and the parameter page of the selected
// slot. It follows the chain's announcements; every click is a model operation.
class BWEffectsStrip
    : public juce::Component
    , public BWAudioProcessorGraph::Listener
{
public:
    BWEffectsStrip (BWManager&, uint8_t owner);
    ~BWEffectsStrip() override;

    // Makes the chain's selected slot one that holds an effect, if any, and shows
    // its page, or hides the page.
    void updateSlots();

    void selectedSlotChanged (BWAudioProcessorGraph*, uint8_t slot) override;
    void effectChainChanged (BWAudioProcessorGraph*) override;

    BWAudioProcessorGraph* getChain() const noexcept { return chain; }

    BWManager& manager;
    const uint8_t owner;
    uint8_t selectedSlot = 0;

    std::unique_ptr<BWSwitchButton> fxSwitch;
    std::unique_ptr<BWDrawableButton> swapButton;
    std::unique_ptr<BWAnimatedStack> slotStack;
    std::unique_ptr<BWEffectParameters> parameterPage;

protected:
    void refreshSlotColours (uint8_t slot);
    void loadSelectedSlotSettings();
    // Follows the chain of the strip's owner (a swap of two tracks moves chains).
    void attachChain();
    void detachChain();
    // Sets the slot selectors from the chain.
    void showChain();

    BWAudioProcessorGraph* chain = nullptr;
};

// The strip of one track (0..7) in the effects view.
class BWLayerEffectsComponent
    : public BWEffectsStrip
    , public BWTrack::Listener
    , public BWManager::Listener
{
public:
    BWLayerEffectsComponent (BWManager&, uint8_t track);
    ~BWLayerEffectsComponent() override;

    // Editor contract: called when the effects view opens (icon, FX-on toggle,
    // slots and the solo-FX toggle from the model).
    void refreshFromModel();
    void updateTrackIcon();
    // The icon's click: the FX switch flipped as if clicked.
    void toggleStackActive();

    void paint (juce::Graphics&) override;
    void resized() override;

    void colourIndexChanged (uint8_t index, uint8_t colourIndex, uint8_t previous) override;
    void iconNameChanged (uint8_t index, juce::String iconName) override;
    void soloChanged (uint8_t index, bool solo) override;
    void tracksSwapped (uint8_t a, uint8_t b) override;

    const uint8_t trackIndex;
    std::unique_ptr<BWDrawableButton> iconButton;
    std::unique_ptr<BWHorizontalLevelMeter> levelMeter;
    std::unique_ptr<BWSoloFXButton> soloButton;

private:
    void attachTrack();
    void detachTrack();
    BWTrack* track = nullptr;
};

// The master chain's strip.
class BWMasterEffectsComponent : public BWEffectsStrip
{
public:
    explicit BWMasterEffectsComponent (BWManager&);
    ~BWMasterEffectsComponent() override;

    // Editor contract: called when the effects view opens (FX-on toggle and the
    // selected slot from the master chain).
    void refreshFromModel();
    void updateSelectedSlot() { updateSlots(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<BWMasterLevelMeter> levelMeter;
};
