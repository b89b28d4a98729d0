#pragma once

// The control bar's and genre panel's tests: a real instrument over a preset library
// that the test writes, and counters of the model's notifications.

#include "SequencerTestSupport.h"
#include "support/TrackScenes.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"

#include <array>

namespace ctltest
{
// An instrument whose preset library starts empty.
struct LibraryFixture : ::testing::Test
{
    struct Clean
    {
        Clean() { appDataFolder.getChildFile ("Presets").deleteRecursively(); }
    } clean;
    seqtest::Instrument instrument;

    BWManager& manager() { return instrument.manager(); }
    BWTrack& track (int i) { return instrument.track (i); }
    BWPresetManager& presets() { return *manager().getPresetManager(); }

    // Saves a user preset whose pattern differs from the cleared tracks (a pattern
    // with no step is not indexed for generation); p tells the presets apart.
    void writePreset (const juce::String& id, int p, BWPresetManager::Tags tags = {})
    {
        const auto saved = snapshot();
        for (int t = 0; t < 8; ++t)
            writePresetPattern (track (t), t, p);
        ASSERT_TRUE (presets().savePreset (id, tags, true));
        restore (saved);
    }

    // Saves count user presets "Upreset<p>".
    void writePresets (int count)
    {
        for (int p = 0; p < count; ++p)
            writePreset ("Upreset" + juce::String (p), p);
    }

    using Patterns = std::array<BWTrack::Pattern, 8>;
    Patterns snapshot()
    {
        Patterns p;
        for (int t = 0; t < 8; ++t)
            p[(size_t) t] = track (t).getPattern();
        return p;
    }
    void restore (const Patterns& p)
    {
        for (int t = 0; t < 8; ++t)
            track (t).loadPattern (p[(size_t) t], false);
    }
    int changedTracks (const Patterns& before)
    {
        int n = 0;
        for (int t = 0; t < 8; ++t)
            n += track (t).getPattern() != before[(size_t) t] ? 1 : 0;
        return n;
    }
};

// Counts what the manager tells its listeners.
struct ManagerCounter : BWManager::Listener
{
    explicit ManagerCounter (BWManager& m) : manager (m) { m.addListener (this); }
    ~ManagerCounter() override { manager.removeListener (this); }
    void generationSelectionChanged (BWGenerationSelection) override { ++selection; }
    void sequencerModeChanged (BWSequencerMode) override { ++lane; }
    void diceModeChanged (BWDiceMode) override { ++mode; }
    void aiActiveChanged (bool) override { ++ai; }
    void globalComplexityPercentageChanged (uint8_t) override { ++complexity; }
    void currentEditorPanelChanged (BWEditorPanel) override { ++panel; }
    void flamViewActiveChanged (bool) override { ++flam; }
    int total() const { return selection + lane + mode + ai + complexity + panel + flam; }
    BWManager& manager;
    int selection = 0, lane = 0, mode = 0, ai = 0, complexity = 0, panel = 0, flam = 0;
};

// Presses, moves and releases the mouse through the window's peer, as the system
// would: the component under the pointer and its mouse listeners get the events.
struct PeerMouse
{
    explicit PeerMouse (juce::Component& w) : window (w) {}
    void send (juce::Point<int> inWindow, bool down)
    {
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow.toFloat(), mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    }
    void press (juce::Point<int> p)
    {
        send (p, false);
        send (p, true);
    }
    void drag (juce::Point<int> p) { send (p, true); }
    void release (juce::Point<int> p) { send (p, false); }
    juce::Component& window;
};

// The centre of a child in the coordinates of the window that holds it.
inline juce::Point<int> centreIn (juce::Component& window, juce::Component& c)
{
    return window.getLocalPoint (&c, c.getLocalBounds().getCentre());
}
} // namespace ctltest
