#pragma once

#include <JuceHeader.h>

#include "model/BWTrack.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/BWLookAndFeels.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class BWManager;
class BWOfflineProcessor;
class BWPlayhead;

// Drags of files out of the window to other programs. Tests put a recorder in place
// of the toolkit's drag, which needs a real display and a program to drop on.
struct BWExternalFileDrag
{
    using Perform = std::function<void (const juce::StringArray& files, std::function<void()> onEnded)>;
    static Perform& hook();
    static void start (const juce::StringArray& files, std::function<void()> onEnded);
};

// Press and hold: the loop renders to "Exported Loops" with its progress in the
// button, and the file is dragged out under the held mouse when it is done.
// Index 0 renders the mix, 1..8 one track.
class BWAudioExportButton
    : public juce::Button
    , private juce::Timer
{
public:
    BWAudioExportButton (BWManager&, uint8_t index);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // The render's completion, on the message thread.
    void renderFinished();

    bool isRenderShown() const noexcept { return renderShown; }
    bool isDragging() const noexcept { return dragging; }
    const juce::File& getDestination() const noexcept { return destination; }
    // The fill of the progress bar: the track's dark colour, or the eight tracks' for the mix.
    const juce::ColourGradient& getProgressGradient() const noexcept { return gradient; }

private:
    void timerCallback() override;

    uint8_t index;
    BWOfflineProcessor& renderer;
    BWManager& manager;
    BWPlayhead& playhead;
    juce::ColourGradient gradient;
    bool renderShown = false;
    bool dragging = false;
    // The render this button started and may cancel (none: ownsRender false).
    bool ownsRender = false;
    uint32_t ownRender = 0;
    juce::File destination;
};

// Dragged out of the window: the sequence is written once per gesture to the
// system's temporary folder and that file is dragged. Index as above.
class BWMidiExportButton : public juce::Button
{
public:
    BWMidiExportButton (BWManager&, uint8_t index);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const juce::File& getLastFile() const noexcept { return lastFile; }

private:
    BWManager& manager;
    uint8_t index;
    bool writtenThisGesture = false;
    juce::File lastFile;
};

// The export overlay: audio and MIDI of each track and of the whole kit, by drag or
// by save dialog, and whether exports keep the tails of the last hits.
class BWExportPanel
    : public juce::Component
    , public BWTrack::Listener
{
public:
    explicit BWExportPanel (BWManager&);
    ~BWExportPanel() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourIndexChanged (uint8_t trackIndex, uint8_t newIndex, uint8_t oldIndex) override;

    void chooseAudioExportFile();
    void audioExportFileChosen (const juce::FileChooser&);
    void chooseMidiExportFile();
    void midiExportFileChosen (const juce::FileChooser&);
    // What a dialog's result does; an empty or non-local result exports nothing.
    void exportAudioTo (const juce::URL& result);
    void exportMidiTo (const juce::URL& result);
    void onKeepTailsToggled();

    // Editor contract.
    juce::Button& getCloseButton() { return closeButton; }

    BWAudioExportButton& getAudioButton (int index)
    {
        return index == 0 ? *allAudio : *audioButtons[(size_t) index - 1];
    }
    BWMidiExportButton& getMidiButton (int index) { return index == 0 ? *allMidi : *midiButtons[(size_t) index - 1]; }
    BWDrawableButton& getKeepTailsButton() { return *keepTails; }
    juce::TextButton& getExportAudioButton() { return *exportAudioButton; }
    juce::TextButton& getExportMidiButton() { return *exportMidiButton; }
    const juce::File& getLastExportFolder() const noexcept { return lastFolder; }
    juce::FileChooser* getFileChooser() const noexcept { return chooser.get(); }

private:
    juce::File exportedLoopsFolder() const;
    juce::File startFolder() const;
    // The save dialog: replaces the previous one.
    void launchChooser (const juce::String& title, const juce::String& initialName, const juce::String& pattern,
                        void (BWExportPanel::*chosen) (const juce::FileChooser&));

    BWManager& manager;
    BWExtraPanelButtonLAF textLook;
    std::array<std::unique_ptr<BWAudioExportButton>, 8> audioButtons;
    std::array<std::unique_ptr<BWMidiExportButton>, 8> midiButtons;
    std::unique_ptr<BWAudioExportButton> allAudio;
    std::unique_ptr<BWMidiExportButton> allMidi;
    std::unique_ptr<BWDrawableButton> keepTails;
    std::unique_ptr<juce::TextButton> exportAudioButton, exportMidiButton;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;
    BWDrawableButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (BWExportPanel)
};
