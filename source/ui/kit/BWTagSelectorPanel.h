#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWButtons.h"
#include "ui/kit/BWDrawingUtilities.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The overlay on which genre tags are picked, one per editor, shared by the
// library's genre filter (up to three tags, every change reported at once) and the
// preset tag slots (one tag, reported on release). A click that reaches the
// selector itself, outside a tag, closes it.
class BWTagSelectorPanel : public juce::Button
{
public:
    using Tags = std::array<uint8_t, 3>;

    BWTagSelectorPanel();

    void showForTags (Tags tags, std::function<void (Tags)> callback, const juce::String& name);
    void showForTagSlot (uint8_t slot, Tags tags, std::function<void (uint8_t)> callback);
    void setSelectedTags (Tags tags);
    void toggleTag (uint8_t tag);
    void onDone (uint8_t tag);

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void resized() override;

    BWTextButton& getTagButton (int tag) { return *tagButtons[(size_t) tag]; }
    juce::String getTitle() const;
    juce::Path getOutline() const;

    Tags selectedTags {};
    Tags shownTags {};
    bool singleTagMode = false;
    std::function<void (uint8_t)> onTagChosen;
    std::function<void (Tags)> onTagsChanged;
    juce::String presetName;
    juce::Rectangle<int> boxArea;
    juce::Rectangle<int> gridArea;
    int titleRowHeight = 0;
    std::array<std::unique_ptr<BWTextButton>, 68> tagButtons;
    uint8_t replaceSlot = 0;
    BWCachedShadow shadow;

private:
    void setTagToggle (uint8_t tag, bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWTagSelectorPanel)
};
