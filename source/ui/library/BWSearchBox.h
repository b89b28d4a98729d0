#pragma once

#include <JuceHeader.h>

#include "library/BWPresetManager.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWDrawingUtilities.h"

#include <functional>
#include <memory>
#include <vector>

class BWManager;
class BWTagSelectorPanel;

// The rounded one-line search field with the hint "Search.." and a clear button.
class BWSearchBox : public juce::Component
{
public:
    BWSearchBox();

    // Called with the whole text after every change.
    std::function<void (const juce::String&)> onTextChange;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor& getEditor() noexcept { return *editor; }
    BWDrawableButton& getClearButton() noexcept { return *clearButton; }

private:
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<BWDrawableButton> clearButton;
};

// One chip per non-zero filter tag of the preset manager; a chip's close button
// drops its tag from the filter.
class BWGenreFilterTags
    : public juce::Component
    , public BWPresetManager::Listener
{
public:
    class TagComponent : public juce::Component
    {
    public:
        explicit TagComponent (uint8_t genre);
        void paint (juce::Graphics&) override;
        void resized() override;

        const uint8_t genre;
        std::unique_ptr<BWDrawableButton> closeButton;
    };

    explicit BWGenreFilterTags (BWPresetManager&);
    ~BWGenreFilterTags() override;

    void resized() override;
    void presetFilterChanged() override;

    const std::vector<std::unique_ptr<TagComponent>>& getChips() const noexcept { return chips; }

private:
    void addTagComponent (uint8_t genre);
    void rebuild();

    BWPresetManager& presetManager;
    const BWPresetManager::Tags* filter;
    std::vector<std::unique_ptr<TagComponent>> chips;
};

// The "Genre/Style" button: opens the shared tag selector on the filter tags.
class BWFilterBox : public juce::Button
{
public:
    BWFilterBox (BWManager&, BWTagSelectorPanel*);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    using juce::Button::clicked;
    void clicked() override;

private:
    BWManager& manager;
    BWPresetManager& presetManager;
    const BWPresetManager::Tags* filter;
    BWTagSelectorPanel* tagSelector;
};

// The look of genre tag buttons (save-preset panel, preset rows).
class BWPresetTagComboLAF : public juce::LookAndFeel_V4
{
public:
    BWPresetTagComboLAF() = default;

    bool drawBackground = true;
    bool showArrow = true;
    float fontHeightPercent = 60.0f;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
