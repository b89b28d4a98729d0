#pragma once

// A real instrument for the sequencer views' tests: a processor prepared by
// hand (no audio device), its manager, tracks and undo history, with every
// track cleared so that each test starts from a known pattern.

#include "../KitTestSupport.h"
#include "support/TestSupport.h"

#include "engine/BWProcessor.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

#include <memory>

namespace seqtest
{
struct Instrument
{
    Instrument()
    {
        processor = std::make_unique<BWProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        tamborix::test::flushMessages();
        for (int t = 0; t < 8; ++t)
        {
            auto& tr = track (t);
            tr.setLockTrack (false);
            tr.setTripletMode (false);
            tr.reset();
            tr.setRange ({ 0, 31 });
        }
        tamborix::test::flushMessages();
    }

    ~Instrument()
    {
        tamborix::test::flushMessages();
        processor->releaseResources();
    }

    BWManager& manager() { return processor->manager; }
    BWTrack& track (int i) { return *processor->manager.getTrack (i); }
    BWActionManager& undo() { return processor->manager.getActionManager(); }

    // Undo actions closed so far (the history's head moves once per action).
    int head() { return undo().getHead(); }
    int actionsSince (int before)
    {
        return (head() - before + BWActionManager::historySize) % BWActionManager::historySize;
    }

    std::unique_ptr<BWProcessor> processor;
};

struct Fixture : ::testing::Test
{
    Instrument instrument;
    BWManager& manager() { return instrument.manager(); }
    BWTrack& track (int i) { return instrument.track (i); }
};

// Puts a component in a window on the desktop, so that it is showing as in the editor.
struct ShownOnDesktop
{
    explicit ShownOnDesktop (juce::Component& c, int width = 400, int height = 100)
    {
        window.setSize (juce::jmax (width, c.getRight() + 10), juce::jmax (height, c.getBottom() + 10));
        window.addAndMakeVisible (c);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~ShownOnDesktop() { window.removeFromDesktop(); }
    juce::Component window;
};

// A mouse event at pos on c, pressed at down.
inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, int clicks = 1,
                               juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, clicks, pos != down);
}

inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> pos, int clicks = 1)
{
    return mouse (c, pos, pos, clicks);
}

// Press at a, drag through the points, release at the last one.
inline void gesture (juce::Component& c, std::initializer_list<juce::Point<float>> points, int clicks = 1)
{
    const auto first = *points.begin();
    c.mouseDown (mouse (c, first, first, clicks));
    juce::Point<float> last = first;
    for (auto p : points)
    {
        if (p == first)
            continue;
        c.mouseDrag (mouse (c, p, first, clicks));
        last = p;
    }
    c.mouseUp (mouse (c, last, first, clicks));
}

inline void click (juce::Component& c, juce::Point<float> p, int clicks = 1) { gesture (c, { p }, clicks); }
} // namespace seqtest
