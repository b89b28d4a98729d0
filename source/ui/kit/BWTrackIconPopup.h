#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWScalePopup.h"

#include <functional>
#include <memory>
#include <vector>

// One icon of the grid: grey, or in the track's colour while marked.
class TrackIconButton : public BWDrawableButton
{
public:
    explicit TrackIconButton (const juce::String& name);
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::function<void()> onDoubleClick;
    juce::String iconName;
};

// Every track icon, fourteen to a row.
class TrackIconGrid
    : public juce::Component
    , public juce::LookAndFeel_V4
{
public:
    TrackIconGrid (BWManager&, std::function<void (juce::String)> onToggled,
                   std::function<void (juce::String)> onDoubleClicked);
    ~TrackIconGrid() override;

    void resized() override;
    // After a click (or a switch with notification) of an icon: its colours, then the report.
    void iconToggled (TrackIconButton&);
    // The colour index of the shown track, kept inside the colour tables.
    int getColourIndex() const;

    BWManager& manager;
    std::function<void (juce::String)> onIconToggled;
    std::function<void (juce::String)> onIconDoubleClicked;
    std::vector<std::unique_ptr<TrackIconButton>> iconButtons;
    uint8_t trackIndex = 0;
};

// Chooses the icon of one track: a click marks an icon, "SELECT" gives it to the
// track, "CLOSE" leaves the track as it was. While shown it follows the selected track.
class BWTrackIconPopup
    : public juce::Component
    , public juce::LookAndFeel_V4
    , public BWManager::Listener
{
public:
    BWTrackIconPopup (BWManager&, std::function<void()> onClose);
    ~BWTrackIconPopup() override;

    void setTrack (uint8_t trackIndex);
    void selectedTrackChanged (uint8_t trackNumber) override;
    void previewIcon (const juce::String& name);
    void applyIcon();
    void cancel();
    // The icon button that is on, or null.
    TrackIconButton* getMarkedIcon() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    BWManager& manager;
    juce::String pickedIconName;
    std::unique_ptr<TrackIconGrid> grid;
    juce::Viewport viewport;
    juce::TextButton selectButton { "SELECT" };
    juce::TextButton closeButton { "CLOSE" };
    juce::DropShadowEffect shadow;
    ViewPortLAF viewportLAF;

private:
    void unmarkIcon();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWTrackIconPopup)
};
