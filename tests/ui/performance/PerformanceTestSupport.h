#pragma once

// The performance views on a real instrument: a processor prepared by hand, the
// keyboard panel at the editor's default size, and mouse gestures on its keys.

#include "../sequencer/SequencerTestSupport.h"

#include "ui/kit/zib_Animator.h"
#include "ui/performance/BWKeyboardPanel.h"

namespace perftest
{
using tamborix::test::flushMessages;

inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> pos, juce::Point<float> down,
                               juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, pos != down);
}

// A point on a key's body that no other key covers, in the keyboard's coordinates:
// white keys below the black ones.
inline juce::Point<float> keyCentre (BWPerformanceKeyboard& keyboard, int note)
{
    const auto area = keyboard.keyArea (note);
    if (juce::MidiMessage::isMidiNoteBlack (note))
        return area.getCentre();
    return { area.getCentreX(), (keyboard.getBlackNoteLength() + area.getBottom()) / 2.0f };
}

struct KeyboardFixture : seqtest::Fixture
{
    // The strip as the editor lays it at its default size.
    static constexpr int width = 1022, height = 102;

    KeyboardFixture()
    {
        panel = std::make_unique<BWKeyboardPanel> (manager(), animator);
        panel->setBounds (0, 0, width, height);
        // The keyboard finds the key under a press only in a hierarchy on the desktop.
        shown = std::make_unique<seqtest::ShownOnDesktop> (*panel, width, height);
        flushMessages();
    }
    ~KeyboardFixture() override
    {
        auto& p = manager().getPerformanceManager();
        p.releaseHeldKeys();
        shown.reset();
        panel.reset();
        flushMessages();
    }

    BWPerformanceKeyboard& keyboard() { return panel->getKeyboard(); }
    BWActionManager& actions() { return manager().getActionManager(); }
    BWPerformanceManager& performance() { return manager().getPerformanceManager(); }

    juce::Point<float> keyCentre (int note) { return perftest::keyCentre (keyboard(), note); }

    void press (int note, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto p = keyCentre (note);
        keyboard().mouseDown (mouse (keyboard(), p, p, mods));
        pressedAt = p;
    }
    void dragTo (int note) { keyboard().mouseDrag (mouse (keyboard(), keyCentre (note), pressedAt)); }
    void release() { keyboard().mouseUp (mouse (keyboard(), pressedAt, pressedAt)); }
    void click (int note, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        press (note, mods);
        release();
    }

    // The key's colour once the flashes of earlier slot changes have faded.
    juce::Colour colourOf (int note)
    {
        while (keyboard().fadeBlinks())
        {
        }
        return keyboard().keyColour (note, false);
    }

    zib::Animator animator;
    std::unique_ptr<BWKeyboardPanel> panel;
    std::unique_ptr<seqtest::ShownOnDesktop> shown;
    juce::Point<float> pressedAt;
};
} // namespace perftest
