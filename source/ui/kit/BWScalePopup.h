#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"

#include <functional>
#include <memory>
#include <vector>

// Draws a scrollbar over a rounded track that lightens under the mouse.
struct ViewPortLAF : public juce::LookAndFeel_V4
{
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
};

// Lays "SELECT" and "CLOSE" into the last two of six equal columns of the row.
void layoutPopupButtonRow (juce::Component& select, juce::Component& close, juce::Rectangle<int> row, int gap,
                           bool withSpacer);

// Fades a component in over 150 ms (nothing for a visible, fully opaque one).
void fadeInComponent (juce::Component*);

// A text button that clicks only when the mouse did not travel (a drag scrolls
// the view instead) and reports double-clicks.
class ScaleButton : public juce::TextButton
{
public:
    ScaleButton() : juce::TextButton (juce::String()) {}
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    std::function<void()> onDoubleClick;
};

// The grid of the 67 scales, six to a row.
class ScaleGrid
    : public juce::Component
    , public juce::LookAndFeel_V4
{
public:
    ScaleGrid (BWManager&, std::function<void (uint16_t)> onClicked, std::function<void (uint16_t)> onDoubleClicked);
    ~ScaleGrid() override;

    void resized() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    // Grid position (0-based) of scale entry i.
    static int cellOf (int entry);

    BWManager& manager;
    std::function<void (uint16_t)> onScaleClicked;
    std::function<void (uint16_t)> onScaleDoubleClicked;
    std::vector<std::unique_ptr<ScaleButton>> scaleButtons;
};

// The frame the grid popups share: a drop shadow, the grid in a scrolling viewport, and
// SELECT and CLOSE, which apply or cancel and then close the popup.
void setUpGridPopupFrame (juce::Component& popup, juce::DropShadowEffect& shadow, juce::Viewport& viewport,
                          juce::Component& grid, juce::LookAndFeel& viewportLook, juce::Colour thumb,
                          juce::Button& selectButton, juce::Button& closeButton, std::function<void()> apply,
                          std::function<void()> cancel, std::function<void()> onClose);
void tearDownGridPopupFrame (juce::Component& popup, juce::Viewport& viewport);

// Chooses the scale of the selected track's dice: a click previews the scale on
// that track, "SELECT" keeps it (and gives it to all eight tracks when none is
// selected), "CLOSE" puts the previous scale back. While shown it follows the
// selected track.
class BWScalePopup
    : public juce::Component
    , public juce::LookAndFeel_V4
    , public BWManager::Listener
{
public:
    BWScalePopup (BWManager&, std::function<void()> onClose);
    ~BWScalePopup() override;

    void syncWithTrack();
    void previewScale (uint16_t id);
    void applyScale();
    void cancel();
    // The track whose dice the popup previews on.
    int getTargetTrack() const;

    void selectedTrackChanged (uint8_t trackNumber) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;

    BWManager& manager;
    uint16_t savedScaleId = 1;
    uint16_t pickedScaleId = 1;
    std::unique_ptr<ScaleGrid> grid;
    juce::Viewport viewport;
    juce::TextButton selectButton { "SELECT" };
    juce::TextButton closeButton { "CLOSE" };
    juce::DropShadowEffect shadow;
    ViewPortLAF viewportLAF;

private:
    // The track the last synchronisation read; a change of selection previews on another.
    int syncedTrack = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWScalePopup)
};
