#pragma once

#include <JuceHeader.h>

#include "sound/BWEffectType.h"
#include "ui/fx/BWEffectSliders.h"
#include "ui/fx/BWMeters.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWViewRefresh.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BWManager;
class BWAudioProcessorGraph;

// The parameter page of one effect chain: the controls of the effect in the chain's
// selected slot. It builds the controls of all eleven types once and shows those of
// one type; every control writes into the selected slot through the model. The
// strip tells it what to show; it follows nothing by itself.
class BWEffectParameters
    : public juce::Component
    , public BWSharedTimer
{
public:
    // The FILTER effect's type: "LP", "BP", "HP".
    class BWFilterTypeSelector : public juce::Component
    {
    public:
        BWFilterTypeSelector();
        void paint (juce::Graphics&) override;
        void resized() override;

        std::array<std::unique_ptr<BWTextButton>, 3> buttons;
    };

    // The NOISE effect's noise type: "NOISE <n>" between two arrows.
    class BWNoiseTypeSelector : public juce::Component
    {
    public:
        BWNoiseTypeSelector();
        void paint (juce::Graphics&) override;
        void resized() override;

        std::unique_ptr<BWDrawableButton> leftButton, rightButton;
        juce::Label label;
        std::function<void (int)> onNoiseTypeChanged;
        int noiseType = 0;

    private:
        void step (int delta);
    };

    BWEffectParameters (BWManager&, uint8_t owner);
    ~BWEffectParameters() override;

    void setEffectType (BWEffectType type);
    void setSlotBypassed (bool bypassed);
    // Shows the values of a stored slot element without writing anything back.
    void loadValues (const juce::XmlElement* slotElement);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The controls of a type, the delay's tempo controls included (shown or not).
    std::vector<juce::Component*> controlsOf (int type) const;

    // The chain this page edits, found anew each time: a swap of two tracks moves
    // their chains. Null while it does not exist.
    BWAudioProcessorGraph* chain() const;

    BWManager& manager;
    const uint8_t owner;
    const juce::String idSuffix;
    BWEffectType currentType = BWEffectEmpty;
    // The standalone program runs the delay on free times only.
    bool standalone;

    BWHorizontalSliderLAF plainLook, gainLook;
    BWHorizontalWithCentredThumbSliderLAF frequencyLook, wetLook;

    std::array<std::unique_ptr<BWDrawableButton>, 4> roomButtons;
    std::unique_ptr<BWSlider> reverbWet;
    std::unique_ptr<BWSlider> delayWet, timeLeft, rateLeft, timeRight, rateRight, delayFeedback, spread;
    std::unique_ptr<BWTextButton> syncToggle;
    std::unique_ptr<BWSlider> filterFrequency, resonance;
    std::unique_ptr<BWFilterTypeSelector> filterTypeSelector;
    std::unique_ptr<BWSlider> drive, distortionWet;
    std::unique_ptr<BWSlider> chorusRate, chorusDepth, chorusWet;
    std::unique_ptr<BWSlider> phaserRate, phaserDepth, phaserFrequency, phaserFeedback, phaserWet;
    std::unique_ptr<BWSlider> lofiNoise, bit, lofiWet;
    std::unique_ptr<BWSlider> threshold, ratio, attack, compressorRelease;
    std::unique_ptr<BWMeter> meter;
    std::unique_ptr<BWSlider> compressorWet;
    std::unique_ptr<BWSlider> limiterThreshold, limiterRelease;
    std::unique_ptr<BWTextButton> compensateGain;
    std::unique_ptr<BWSlider> limiterWet;
    std::unique_ptr<BWSlider> frequency1, highGain, frequency2, midGain, frequency3, lowGain;
    std::unique_ptr<BWNoiseTypeSelector> noiseTypeSelector;
    std::unique_ptr<BWSlider> volume, tune, noiseAttack, decay, sustain, noiseRelease;

private:
    // A slider, the parameter it writes and the value it shows when the stored slot
    // has none.
    struct Binding
    {
        int type;
        BWSlider* slider;
        juce::String identifier;
        double loadDefault;
    };

    void eq();
    void reverb();
    void delay();
    void filter();
    void distortion();
    void chorus();
    void phaser();
    void lofi();
    void compressor();
    void limiter();
    void noise();

    BWSlider& addSlider (std::unique_ptr<BWSlider>& slot, const juce::String& title, bool horizontal);
    BWSlider& addDryWetSlider (const juce::String& effectName, std::unique_ptr<BWSlider>& slot);
    BWTextButton& addToggleButton (std::unique_ptr<BWTextButton>& slot, const juce::String& caption);
    // Connects a slider to its parameter and sets it up from the table's columns.
    BWSlider& bind (int type, BWSlider&, const juce::String& identifier, const juce::String& idBase,
                    double loadDefault);
    void write (const juce::String& identifier, double value);
    void updateDelaySync();
    void setNoiseType (int type);
    bool delaySyncShown() const;
    void layoutMasterPage();
    void layoutTrackPage();
    void layoutRooms (juce::Rectangle<int> area, bool master);

    std::vector<Binding> bindings;
};
