#pragma once

#include <JuceHeader.h>

#include "manager/BWManager.h"
#include "ui/editor/BWOverlaySwitch.h"
#include "ui/kit/BWLookAndFeels.h"
#include "ui/kit/BWPopupController.h"
#include "ui/kit/zib_Animator.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class BWProcessor;
class BWHeaderPanel;
class BWControlPanel;
class BWSequencerPanel;
class BWKeyboardPanel;
class BWSampleEditorPanel;
class BWVolumeMixerPanel;
class BWGenrePanel;
class BWTagSelectorPanel;
class BWSettingsPanel;
class BWInfoPanel;
class BWExportPanel;
class BWMidiMappingPanel;
class BWLibraryPanel;
class BWScalePopup;
class BWTrackIconPopup;
class BWFactoryPanel;
class BWLayerEffectsComponent;
class BWMasterEffectsComponent;

// The window of one instance. Builds every panel and overlay, hands each the
// manager, shows and hides the overlays as its overlay switch says (at most one
// open), runs the effects view toggle and the window size (4:3, limits from the
// display, kept in the manager's state). Message thread only.
class BWEditor
    : public juce::AudioProcessorEditor
    , public juce::DragAndDropContainer
    , public juce::Button::Listener
    , public BWManager::Listener
    , public juce::ComponentListener
    , public juce::ChangeListener
    , public juce::Timer
    , private BWOverlaySwitch::Host
{
public:
    using Overlay = BWOverlaySwitch::Overlay;

    // Dims the panels behind the export overlay; a click on it closes the overlay.
    class BWMask : public juce::Button
    {
    public:
        BWMask() : juce::Button ("mask") {}
        void paintButton (juce::Graphics&, bool, bool) override;
    };

    // Backdrop of the effects view.
    class BWFxBackgroundPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    explicit BWEditor (BWProcessor&);
    ~BWEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void currentEditorPanelChanged (BWEditorPanel) override;
    void toggleDefaultSize() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;
    // The desktop animator ended a slide: closed overlays are hidden once out.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void onScalePopupClosed();

    // Recomputes the size limits from the display that holds the editor.
    void updateSizeLimits();

    // Where the display's user area is found; tests replace it. Empty when there is
    // no display information at all (a start without a screen).
    using UserAreaSource = std::function<std::optional<juce::Rectangle<int>> (const juce::Component&)>;
    static UserAreaSource& userAreaSource();

    Overlay getCurrentOverlay() const noexcept { return overlaySwitch.current(); }
    bool isFxViewVisible() const noexcept { return fxViewVisible; }
    int getMaximumWidth() const noexcept { return maximumWidth; }
    int getMaximumHeight() const noexcept { return maximumHeight; }
    const juce::ColourGradient& getBackgroundGradient() const noexcept { return backgroundGradient; }

    juce::Rectangle<int> getSettingsRectangle() const noexcept { return settingsRect; }
    juce::Rectangle<int> getGenreRectangle() const noexcept { return genreRect; }
    juce::Rectangle<int> getInfoRectangle() const noexcept { return infoRect; }
    juce::Rectangle<int> getLibraryRectangle() const noexcept { return libraryRect; }
    juce::Rectangle<int> getExportRectangle() const noexcept { return exportRect; }

    BWProcessor& processor;
    BWManager& manager;

private:
    // Ends the slides of this editor's overlays where they stand and brings back
    // the overlays a slide had hidden, each at its place for the open overlay.
    void cancelOverlaySlides();
    void slideOut (juce::Component&, juce::Rectangle<int> destination);
    // A sliding overlay at its place: open, visible at its rectangle; closed,
    // hidden at its parked place outside the window, so that nothing in it keeps
    // working (timers, repaints) while it cannot be seen.
    void placeOverlay (juce::Component&, bool open, juce::Rectangle<int> shown, juce::Rectangle<int> parked);
    void hideClosedOverlays();
    // BWOverlaySwitch::Host
    void closeOverlay (Overlay open) override;
    void openOverlay (Overlay, bool showSamples) override;
    void openLibraryToSave() override;
    void toggleSavePanel() override;
    void closePressed() override;
    // The press a button makes, if it is one of the overlays'.
    std::optional<BWOverlaySwitch::Press> overlayPressOf (juce::Button*);
    void setToggle (juce::Button&, bool on);
    bool isRowSampleButton (juce::Button*) const;
    juce::Button& scaleButton();
    std::optional<juce::Rectangle<int>> findUserArea() const;
    int countFactoryFiles() const;

public:
    // The children, in the order the editor builds them; later work reaches them here.
    zib::Animator animator;
    BWDefaultLAF lookAndFeel;
    std::unique_ptr<BWHeaderPanel> header;
    std::unique_ptr<BWControlPanel> controlPanel;
    std::unique_ptr<BWSequencerPanel> sequencer;
    std::unique_ptr<BWKeyboardPanel> keyboard;
    std::unique_ptr<BWSampleEditorPanel> sampleEditor;
    std::unique_ptr<BWVolumeMixerPanel> mixer;
    std::unique_ptr<BWGenrePanel> genrePanel;
    std::unique_ptr<BWTagSelectorPanel> tagSelector;
    std::unique_ptr<BWMask> mask;
    std::unique_ptr<BWSettingsPanel> settingsPanel;
    std::unique_ptr<BWInfoPanel> infoPanel;
    std::unique_ptr<BWExportPanel> exportPanel;
    std::unique_ptr<BWMidiMappingPanel> midiMappingPanel;
    BWPopupController* popupController = nullptr;
    std::unique_ptr<BWLibraryPanel> libraryPanel;
    std::unique_ptr<BWScalePopup> scalePopup;
    std::unique_ptr<BWTrackIconPopup> trackIconPopup;

    // The tooltip window while the pointer is over the editor, else none.
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltips.window.get(); }

private:
    int32_t maximumWidth = 0, maximumHeight = 0;

public:
    std::unique_ptr<BWFactoryPanel> factoryPanel;

private:
    BWOverlaySwitch overlaySwitch { *this };
    juce::Rectangle<int> settingsRect, genreRect, infoRect, libraryRect, exportRect;
    juce::ColourGradient backgroundGradient;
    // The tooltip window exists only while the pointer is over the editor: the
    // toolkit's polls the pointer, on its own timer and the desktop's, for as long
    // as it exists.
    struct TooltipsWhileOver : juce::MouseListener
    {
        explicit TooltipsWhileOver (BWEditor&);
        ~TooltipsWhileOver() override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        BWEditor& editor;
        std::unique_ptr<juce::TooltipWindow> window;
    };
    TooltipsWhileOver tooltips { *this };
    // Wakes the views' sleeping timers when the audio wakes from rest.
    struct RestWaker;
    std::unique_ptr<RestWaker> restWaker;

public:
    std::unique_ptr<BWFxBackgroundPanel> fxBackground;
    std::unique_ptr<juce::Component> fxContainer;
    std::array<std::unique_ptr<BWLayerEffectsComponent>, 8> layerEffects;
    std::unique_ptr<BWMasterEffectsComponent> masterEffects;

private:
    bool fxViewVisible = false;
    bool ownsDefaultLookAndFeel = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWEditor)
};
