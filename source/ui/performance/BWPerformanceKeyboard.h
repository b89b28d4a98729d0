#pragma once

#include <JuceHeader.h>

#include "manager/BWActionManager.h"
#include "manager/BWManager.h"
#include "manager/BWPerformanceFlags.h"
#include "manager/BWPerformanceManager.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"

#include <array>
#include <cstdint>
#include <vector>

class BWMidiManager;
class BWProcessor;
namespace zib
{
class Animator;
}

namespace bwPerformanceKeyboardDetail
{
// The state the toolkit's keyboard presses keys on, made before that keyboard: every
// press and release goes on to the engine's state, on the message thread.
struct OwnKeys : private juce::MidiKeyboardState::Listener
{
    explicit OwnKeys (juce::MidiKeyboardState& engine);
    ~OwnKeys() override;

    juce::MidiKeyboardState ownKeys;
    juce::MidiKeyboardState& engineKeys;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
};
} // namespace bwPerformanceKeyboardDetail

// The 48 keys of performance mode: cue keys (0..7), solo keys (12..20) and the 24
// snapshot keys (24..47). It plays the performance engine's keyboard state, which
// the MIDI zones feed too, and draws every key from the model, not from its own
// pressed state. Store, move, lock and clear of snapshots act on the slots directly.
//
// The toolkit's keyboard listens to a state of the view's own, and its presses are
// passed on to the engine's state on the message thread: the MIDI zones call the
// engine's state's listeners on the audio thread, and a listener list that the
// message thread changed (an editor opening or closing) while the audio thread goes
// through it, or a listener freed while it is being called, is a crash.
class BWPerformanceKeyboard
    : private bwPerformanceKeyboardDetail::OwnKeys
    , public juce::MidiKeyboardComponent
    , public juce::DragAndDropContainer
    , public juce::DragAndDropTarget
    , public BWPlayhead::Listener
    , public BWProcessorListener
    , public BWManager::Listener
    , public BWTrack::Listener
    , public BWPerformanceManager::Listener
    , public BWActionManager::Listener
{
public:
    static constexpr uint8_t noSlot = 255;

    BWPerformanceKeyboard (BWManager&, zib::Animator&);
    ~BWPerformanceKeyboard() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    bool mouseDownOnKey (int note, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int note, const juce::MouseEvent&) override;
    juce::String getWhiteNoteText (int note) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // Where the owner's buttons start over each zone's caption band (x in this component),
    // so that a zone's caption gives way in size before it runs into them; negative: none.
    void setCaptionLimits (std::array<float, 3> limits);

    // Flashes the key of a slot (only while the keyboard shows on screen).
    void blink (uint8_t slot);
    // One animation step of the flashes; true while one is still visible.
    bool fadeBlinks();

    // The colour a key is filled with now, as paint draws it (over: under the mouse).
    juce::Colour keyColour (int note, bool isOver) const;
    // Where paint puts a key below the caption band (black keys inside their frame).
    juce::Rectangle<float> keyArea (int note) const;
    int getHeaderHeight() const noexcept { return headerHeight; }
    uint8_t getPressedSlot() const noexcept { return pressedSlot; }
    juce::Colour getBlinkColour (uint8_t slot) const { return blinkColours[slot]; }

    // Listener callbacks.
    void soundKeyStateChanged (uint8_t key, bool) override;
    void sequencerKeyStateChanged (uint8_t index, bool) override;
    void playingChanged (bool) override;
    void tracksSwapped (uint8_t, uint8_t) override { repaint(); }
    void colourIndexChanged (uint8_t, uint8_t, uint8_t) override { repaint(); }
    void snapshotCleared() override { repaint(); }
    void keysChanged() override { repaint(); }
    void snapshotChanged (uint8_t slot) override { blink (slot); }
    void currentSnapshotChanged() override;

private:
    std::array<float, 3> captionLimits { -1.0f, -1.0f, -1.0f };
    // What one paint reads of the model once, not once per key.
    struct PaintState
    {
        std::vector<BWPerformanceManager::PendingKeyEvent> pending;
        uint8_t currentSnapshot = BWActionManager::noSnapshot;
    };

    juce::Colour keyColourFor (int note, bool isOver, const PaintState& seen) const;
    PaintState readPaintState() const;
    void repaintKey (int note);
    void repaintNoteUnion (int a, int b);
    int groupOctave (int note) const;
    void startSnapshotDrag (int note, const juce::MouseEvent&);
    void drawKeyLabels (juce::Graphics&, int note, juce::Rectangle<float> key, float stripTop, bool locked);

    BWManager& manager;
    BWPlayhead& playhead;
    BWPerformanceFlags& flags;
    BWActionManager& actions;
    BWPerformanceManager& performance;
    BWMidiManager& midi;
    zib::Animator& animator;

    uint8_t pressedSlot = noSlot;
    std::array<juce::Colour, 24> blinkColours {};
    int headerHeight = 0;
    // Set only while paint runs.
    const PaintState* painting = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BWPerformanceKeyboard)
};
