/*
 * Drives MIDI learn from the outside: messages go through the audio processor's block callback,
 * and the tests compare the model, the view state, the host parameters and the undo history with
 * expected text. The bulk is a table built by rows(); a parameterised test gives every row a fresh
 * plug-in, runs its setup, binds one command to one controller or key, sends the values and reads
 * the state after each. The separate tests below cover what a table can't: which commands act in
 * the block and which wait for the message thread, what a queued command remembers, and how a
 * double mapping resolves. Flushing the messages is the dividing line throughout, since posted
 * work is invisible before it.
 */
#include "EngineTestSupport.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWMidiCommands.h"
#include "library/BWPresetManager.h"
#include "manager/BWControlsManager.h"
#include "manager/BWMidiLearnManager.h"
#include "model/BWTrack.h"
#include "support/TrackScenes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace tamborix::test;

namespace
{
// Instance::send() uses this number for its controller messages, so a test that writes a mapping
// by hand and then calls send() has to use the same 20.
constexpr int learnedController = 20;
// Above the performance zones' octaves, so the key reaches MIDI learn.
constexpr int learnedKey = 100;

// The order matters: rows() casts t % 3 to this type to spread the three kinds of input over the
// eight tracks.
enum class Input
{
    controller,
    toggleKey, // a key entry in "TOGGLE" mode
    buttonKey, // a key entry in "BUTTON" mode
};

// One plug-in with its own mapping table and history. The references are initialised from the
// members above them, so host must stay first and m before learn.
struct Instance
{
    Host host;
    BWManager& m = host->manager;
    BWMidiLearnManager& learn = m.getMidiLearnManager();
    // The history position from which undoSteps() counts. A test sets it after its setup has been
    // flushed, so that edits made by the setup are not counted.
    int startHead = 0;

    Instance()
    {
        host.prepare (48000.0, 256);
        // Start from a cleared table, so that a message can reach only what the test maps. Several
        // tests then write nothing but cc and rely on a cleared entry listening for controllers.
        learn.removeAllMappings();
        flushMessages();
    }

    BWTrack& track (int i) { return *m.getTrack (i); }
    // The history is a ring, so the head can be lower than the start. Adding the size before the
    // modulo keeps the result positive: in a ring of 50, from 48 to 1 is (1 - 48 + 50) % 50 = 3
    // steps. A full turn would read as 0.
    int undoSteps() const
    {
        return (m.getActionManager().getHead() - startHead + BWActionManager::historySize)
            % BWActionManager::historySize;
    }
    // The parameter's value as the host sees it, 0 to 1. Rows print it beside the model's value to
    // show that a change made by MIDI reaches the host too, not just the track.
    float hostValue (int index) { return m.getControlsManager().getParameter (index)->getHostValue(); }

    // Writes the entry straight into the table instead of going through learning. It touches just
    // the number that belongs to the input, cc or note, and leaves the other as the clearing left
    // it.
    void bind (BWMidiCommandId id, Input input)
    {
        const int index = midiCommandIndexOf (id);
        ASSERT_GE (index, 0) << (int) id;
        auto& entry = learn.mappings[(size_t) index];
        entry.useCC = input == Input::controller;
        // True is toggle mode and false is button mode. Controllers get true as well, though their
        // rows expect the value to decide the state.
        entry.mode = input != Input::buttonKey;
        if (input == Input::controller)
            entry.cc = learnedController;
        else
            entry.note = learnedKey;
    }

    // One block with the message at its start, as the host's audio callback runs it.
    void processBlockWith (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        // 64 samples, well within the 256 the host was prepared for, with as many channels as the
        // processor has outputs.
        juce::AudioBuffer<float> buffer (host->getTotalNumOutputChannels(), 64);
        const juce::ScopedLock sl (host->getCallbackLock());
        host->processBlock (buffer, midi);
    }

    // A controller value, or for keys 1 press and 0 release; then the message thread
    // catches up with what the block handed it.
    void send (Input input, int value)
    {
        // For keys the value just tells press from release; the velocity is fixed at 100.
        if (input == Input::controller)
            processBlockWith (juce::MidiMessage::controllerEvent (1, learnedController, value));
        else if (value != 0)
            processBlockWith (juce::MidiMessage::noteOn (1, learnedKey, (uint8_t) 100));
        else
            processBlockWith (juce::MidiMessage::noteOff (1, learnedKey));
        // Without this, commands that are posted to the message thread would not have run when the
        // caller looks at the model.
        flushMessages();
    }

    // One character per track.
    template <typename F>
    juce::String perTrack (F&& f)
    {
        // A result above 9 takes two characters and makes the string longer. The rows expect
        // single digits, so such a result still shows up as a mismatch.
        juce::String s;
        for (int i = 0; i < 8; ++i)
            s << juce::String (f (track (i)));
        return s;
    }

    // Fills the 32 steps with values that depend on the seed alone. Density runs from 1 to 3,
    // pitch from 40 to 54 and volume from 40 to 71, so none of them ever equals the default that
    // nonDefault() compares with, and a reset lane can be told from an untouched one. Every third
    // step is active: with seed 0 steps 0, 3, 6 and so on, with seed 1 steps 1, 4, 7.
    void fill (int t, int seed)
    {
        editPattern (track (t), [seed] (BWTrackBase::Pattern& p) {
            for (int i = 0; i < 32; ++i)
            {
                auto& s = p[(size_t) i];
                s.active = (uint8_t) ((i * 5 + seed) % 3 == 0);
                s.density = (uint8_t) (1 + (i + seed) % 3);
                s.pitch = (uint8_t) (40 + (i + seed) % 15);
                s.volume = (uint8_t) (40 + i);
                // Step 16 would land on 0, the default pan, so it gets 5 instead; the others run
                // from -16 to 15.
                s.pan = (int8_t) (i - 16 == 0 ? 5 : i - 16);
            }
        });
    }
};

// Two decimals hide the rounding of controller values: 64 / 127 = 0.5039 compares as "0.50" and 70
// / 127 = 0.5512 as "0.55".
juce::String f2 (double x) { return juce::String (x, 2); }

// The steps of a lane that do not hold a default step's value.
int nonDefault (const BWTrack& t, int lane)
{
    int n = 0;
    for (const auto& s : t.getPattern())
    {
        // The lane numbers are those of BWSequencerMode, which callers pass directly: density is
        // 1, pitch 2, volume 3. Other numbers count as pan.
        switch (lane)
        {
            case 0: n += s.active != 0; break;
            case 1: n += s.density != 0; break;
            case 2: n += s.pitch != 60; break;
            case 3: n += s.volume != 100; break;
            default: n += s.pan != 0; break;
        }
    }
    return n;
}

// The indices of the active steps joined by commas, such as "0,3,6". A pattern without active
// steps gives an empty string, which the erase checks depend on.
juce::String activeSteps (const BWTrack& t)
{
    juce::StringArray a;
    for (int i = 0; i < 32; ++i)
        if (t.getStep (i).active != 0)
            a.add (juce::String (i));
    return a.joinIntoString (",");
}

// A command bound to an input, the messages sent through it, and what the model
// shows after each message.
struct Row
{
    juce::String name;
    BWMidiCommandId id;
    Input input;
    // Runs before the history position is taken and before the command is bound, so it may edit
    // freely without disturbing the undo count.
    std::function<void (Instance&)> setup;
    // Sent one after the other to the same instance, so later values start from the state the
    // earlier ones left. Must be as long as expected.
    std::vector<int> values;
    // Turns the state of interest into text, so that one comparison covers several properties and
    // a failure prints them together.
    std::function<juce::String (Instance&)> observe;
    std::vector<juce::String> expected;
};

// GoogleTest picks this up to print the parameter of a failing test; otherwise it would dump the
// raw bytes of the struct.
std::ostream& operator<< (std::ostream& os, const Row& r) { return os << r.name; }

// Becomes part of the test name, where GoogleTest accepts only letters, digits and underscores.
const char* inputName (Input i)
{
    return i == Input::controller ? "CC" : i == Input::toggleKey ? "ToggleKey" : "ButtonKey";
}

// Builds the table. The stored functions run long after this one has returned, so they must
// capture by value; add() may hold a reference to r because it is used in here alone.
std::vector<Row> rows()
{
    using I = Instance;
    const auto nothing = [] (I&) {};
    std::vector<Row> r;
    using Id = BWMidiCommandId;
    // Appends one row and adds the kind of input to its name, so the same command can appear with
    // a controller and with keys under distinct names.
    const auto add = [&r] (juce::String name, BWMidiCommandId id, Input input, std::function<void (I&)> setup,
                           std::vector<int> values, std::function<juce::String (I&)> observe,
                           std::vector<juce::String> expected) {
        r.push_back ({ name + "_" + inputName (input), id, input, std::move (setup), std::move (values),
                       std::move (observe), std::move (expected) });
    };

    // For commands whose result is random: the row checks that exactly one undoable edit was made,
    // not what the pattern became.
    const auto undoSteps = [] (I& x) { return juce::String (x.undoSteps()); };

    // Global dice: pressed only, one randomisation as one undo step.
    add ("GlobalDice", Id::globalDice, Input::controller,
         [] (I& x) {
             x.m.setDiceMode (BWDiceMode_Remix);
             for (int t = 0; t < 8; ++t)
                 x.fill (t, t);
         },
         { 0, 1 }, undoSteps, { "0", "1" });

    // Infinity: the negation of the reference track's state goes to every target.
    const auto infinity = [] (I& x) { return x.perTrack ([] (BWTrack& t) { return (int) t.isInfinityOn(); }); };
    // With nothing selected the command acts on all eight tracks. A controller sets the state by
    // its value: 100 is on, and 64 is still off.
    add ("Infinity", Id::infinityOnOff, Input::controller, nothing, { 100, 64 }, infinity, { "11111111", "00000000" });
    // Track 1 starts on, but the reference is track 0, which is off, so the press turns everything
    // on instead of flipping track 1. The release changes nothing, and the second press finds the
    // reference on and turns everything off.
    add ("Infinity", Id::infinityOnOff, Input::toggleKey, [] (I& x) { x.track (1).setInfinity (true); }, { 1, 0, 1 },
         infinity, { "11111111", "11111111", "00000000" });
    // Selections count from 1, with 0 for no selection, while track() counts from 0. Selecting 3
    // therefore targets index 2, the third character. The rows below mix both countings in the
    // same way.
    add ("InfinitySelected", Id::infinityOnOff, Input::controller, [] (I& x) { x.m.setSelectedTrack (3); }, { 127 },
         infinity, { "00100000" });
    // In button mode the press gives the upper end, 32, and the release the lower end, 1. A
    // controller moves between the two: 64 gives 16.
    add ("InfinityStep", Id::infinityStep, Input::buttonKey, nothing, { 1, 0 },
         [] (I& x) { return juce::String (x.track (0).getInfinityTimes()); }, { "32", "1" });
    add ("InfinityStep", Id::infinityStep, Input::controller, nothing, { 64 },
         [] (I& x) { return juce::String (x.track (7).getInfinityTimes()); }, { "16" });

    // The three digits are: the target track's pattern is the default, its fixed value is on, and
    // the unselected track 0 has the default pattern. "010" turns into "100", so the reset clears
    // both the pattern and the fixed value of index 1 and leaves track 0 as it was filled.
    add (
        "ResetAll", Id::resetAll, Input::controller,
        [] (I& x) {
            x.m.setSelectedTrack (2);
            x.fill (0, 1);
            x.fill (1, 2);
            x.track (1).dice.setFixedValueActive (BWSequencerMode_Steps, true, false, false);
        },
        { 0, 1 },
        [] (I& x) {
            const auto plain = BWTrackBase::defaultPattern();
            return juce::String ((int) (x.track (1).getPattern() == plain))
                + juce::String ((int) x.track (1).dice.isFixedValueActive (BWSequencerMode_Steps))
                + juce::String ((int) (x.track (0).getPattern() == plain));
        },
        { "010", "100" });

    const auto diceState = [] (I& x) {
        return juce::String ((int) x.m.getDiceMode()) + " " + juce::String ((int) x.m.getGenerationSelection()) + " "
            + juce::String ((int) x.m.isAiActive());
    };
    // The text holds the dice mode, the generation selection and the AI flag. Choosing a dice mode
    // has to switch the AI off as well, so the row starts with it on; the value 0 must leave that
    // state alone.
    add ("DiceRemixMode", Id::diceRemixMode, Input::controller, [] (I& x) { x.m.setAiActive (true); }, { 0, 1 },
         diceState, { "0 0 1", "1 1 0" });
    add ("DiceRandomMode", Id::diceRandomMode, Input::controller, [] (I& x) { x.m.setDiceMode (BWDiceMode_Remix); },
         { 0, 127 }, diceState, { "1 1 0", "0 1 0" });

    // Panel numbers as they appear in the expected text: 0 is the sequencer, 1 the mixer and 2 the
    // sample editor.
    const auto panel = [] (I& x) { return juce::String ((int) x.m.getCurrentEditorPanel()); };
    add ("Mixer", Id::mixer, Input::controller, nothing, { 100, 10 }, panel, { "1", "0" });
    add ("Mixer", Id::mixer, Input::toggleKey, nothing, { 1, 0, 1 }, panel, { "1", "1", "0" });

    // Lasts as long as the key is down. The second digit is track 0, which is not selected and
    // must stay out of it.
    add (
        "TemporarilyRandom", Id::temporarilyRandom, Input::buttonKey,
        [] (I& x) {
            x.m.setDiceMode (BWDiceMode_Remix);
            x.m.setSelectedTrack (2);
            x.fill (1, 4);
        },
        { 1, 0 },
        [] (I& x) {
            return juce::String ((int) x.track (1).isTemporarilyRandom())
                + juce::String ((int) x.track (0).isTemporarilyRandom());
        },
        { "10", "00" });

    add ("PerformanceMode", Id::changePerformanceMode, Input::toggleKey, nothing, { 1, 0, 1 },
         [] (I& x) { return juce::String ((int) x.m.transport().performanceMode); }, { "1", "1", "0" });

    // The manager's own flag and those of the eight tracks have to change together, so both are
    // printed.
    add ("Lock", Id::lockSteps, Input::controller, nothing, { 127, 0 },
         [] (I& x) {
             return juce::String ((int) x.m.isLockStepsModeActive()) + " "
                 + x.perTrack ([] (BWTrack& t) { return (int) t.isLockStepsModeActive(); });
         },
         { "1 11111111", "0 00000000" });

    // Counts the locked steps per track. One lock on track 0 and one on track 4 give "10001000",
    // and the command clears them on both without a selection.
    add (
        "ResetLock", Id::resetLocks, Input::controller,
        [] (I& x) {
            x.track (0).setStepLock (3, true);
            x.track (4).setStepLock (7, true);
        },
        { 0, 5 },
        [] (I& x) {
            return x.perTrack ([] (BWTrack& t) {
                int n = 0;
                for (const auto& s : t.getPattern())
                    n += s.lock;
                return n;
            });
        },
        { "10001000", "00000000" });

    // 64 / 127 is 50.39 percent, which the integer cast turns into 50, while the host value shows
    // as 0.50.
    add ("Complexity", Id::complexity, Input::controller, nothing, { 127, 64 },
         [] (I& x) { return juce::String ((int) x.m.complexityPercentage()) + " " + f2 (x.hostValue (83)); },
         { "100 1.00", "50 0.50" });

    // Lane views: flam view off, the lane, the sequencer panel.
    const auto view = [] (I& x) {
        return juce::String ((int) x.m.getSequencerMode()) + " " + juce::String ((int) x.m.isFlamViewActive()) + " "
            + juce::String ((int) x.m.getCurrentEditorPanel());
    };
    // Starts from the volume lane with the flam view on and the mixer open, so a lane command has
    // the flam view and the panel to change, and for lanes other than volume the lane too. The
    // first expected text, "3 1 1", is this state untouched by the value 0.
    const auto busyView = [] (I& x) {
        x.m.setSequencerMode (BWSequencerMode_Volume);
        x.m.setFlamViewActive (true);
        x.m.setCurrentEditorPanel (BWEditorPanel_Mixer);
    };
    const BWMidiCommandId laneViews[] = { Id::stepsEditor, Id::densityEditor, Id::pitchEditor, Id::volumeEditor,
                                          Id::panEditor };
    for (int lane = 0; lane < 5; ++lane)
    {
        add ("LaneView" + juce::String (lane), laneViews[lane], Input::controller, busyView, { 0, 1 }, view,
             { "3 1 1", juce::String (lane) + " 0 0" });
    }
    // Unlike the lane views, this one leaves the lane and the panel as they are: the mixer is
    // still open afterwards and only the middle digit changes.
    add ("FlamEditor", Id::flamEditor, Input::controller,
         [] (I& x) {
             x.m.setSequencerMode (BWSequencerMode_Pitch);
             x.m.setCurrentEditorPanel (BWEditorPanel_Mixer);
         },
         { 0, 1 }, view, { "2 0 1", "2 1 1" });

    for (int lane = 0; lane < 5; ++lane)
    {
        const auto l = (BWSequencerMode) lane;
        const auto ln = juce::String (lane);
        // Dice: not while the reference track has the lane's fixed value on.
        add ("LaneDice" + ln, laneCommand (lane, BWLaneCommand::dice), Input::controller, nothing, { 0, 127 },
             undoSteps, { "0", "1" });
        // Nothing is selected, so track 0 is the reference. Its fixed value blocks the dice for
        // all targets and no undo step appears.
        add ("LaneDiceFixed" + ln, laneCommand (lane, BWLaneCommand::dice), Input::controller,
             [l] (I& x) { x.track (0).dice.setFixedValueActive (l, true, false, false); }, { 127 }, undoSteps, { "0" });
        // Track 0 has the same fixed value, but with track 5 selected the reference is index 4,
        // which has none, so the dice runs. The release must not add a second step.
        add ("LaneDiceFixedElsewhere" + ln, laneCommand (lane, BWLaneCommand::dice), Input::toggleKey,
             [l] (I& x) {
                 x.track (0).dice.setFixedValueActive (l, true, false, false);
                 x.m.setSelectedTrack (5);
             },
             { 1, 0 }, undoSteps, { "1", "1" });

        const auto locks = [l] (I& x) {
            return x.perTrack ([l] (BWTrack& t) { return (int) t.dice.isLaneLocked (l); });
        };
        add ("LaneActive" + ln, laneCommand (lane, BWLaneCommand::active), Input::controller, nothing, { 100, 0 },
             locks, { "11111111", "00000000" });
        // Here every target flips its own state, in contrast to Infinity: track 2 starts locked
        // and ends unlocked while the other seven become locked, hence "11011111". The release
        // leaves that as it is.
        add ("LaneActive" + ln, laneCommand (lane, BWLaneCommand::active), Input::toggleKey,
             [l] (I& x) { x.track (2).dice.setLaneLock (l, true); }, { 1, 0 }, locks, { "11011111", "11011111" });

        add (
            "LaneReset" + ln, laneCommand (lane, BWLaneCommand::reset), Input::controller,
            [lane] (I& x) {
                // Start on a different lane than the one being reset, so that the row also proves
                // that the command switches the view to its lane.
                x.m.setSequencerMode (lane == 0 ? BWSequencerMode_Pan : BWSequencerMode_Steps);
                for (int t = 0; t < 8; ++t)
                    x.fill (t, t);
            },
            { 1 },
            [lane] (I& x) {
                // The lane shown, the number of non-default steps per track and the undo steps.
                // Eight reset tracks must still make one single undo step.
                return juce::String ((int) x.m.getSequencerMode()) + " "
                    + x.perTrack ([lane] (BWTrack& t) { return nonDefault (t, lane); }) + " "
                    + juce::String (x.undoSteps());
            },
            { ln + " 00000000 1" });
    }

    add (
        "SelectAllTracks", Id::selectAllTracks, Input::controller, [] (I& x) { x.m.setSelectedTrack (3); }, { 0, 1 },
        [] (I& x) { return juce::String (x.m.getSelectedTrack()); }, { "3", "0" });

    // Without a selected track there is no sample to show, so the panel stays on the sequencer.
    add ("SampleEditorNoTrack", Id::sampleEditor, Input::controller, nothing, { 100 }, panel, { "0" });
    add ("SampleEditor", Id::sampleEditor, Input::controller, [] (I& x) { x.m.setSelectedTrack (2); }, { 100, 0 },
         panel, { "2", "0" });
    add ("SampleEditor", Id::sampleEditor, Input::toggleKey, [] (I& x) { x.m.setSelectedTrack (2); }, { 1, 0, 1 },
         panel, { "2", "2", "0" });

    const auto quantisation = [] (I& x) {
        juce::StringArray a;
        for (int t = 0; t < 8; ++t)
            a.add (juce::String (x.track (t).getQuantization()) + (x.track (t).isTripletMode() ? "T" : ""));
        return a.joinIntoString (",") + " " + f2 (x.hostValue (17));
    };
    // Track 2 is locked and keeps its 7 through both messages while the others follow. A "T" marks
    // triplet mode, so 70 gives quantisation 6 as a triplet, with a host value of 70 / 127 = 0.55.
    add ("Quantization", Id::quantization, Input::controller, [] (I& x) { x.track (2).setLockTrack (true); },
         { 127, 70 }, quantisation, { "11,11,7,11,11,11,11,11 1.00", "6T,6T,7,6T,6T,6T,6T,6T 0.55" });

    // Both tracks get the same single step, but only the selected one, index 0, may move. Shifting
    // left from step 0 wraps around to 31.
    const auto oneStep = [] (I& x) {
        x.m.setSelectedTrack (1);
        x.track (0).setStepActive (0, true);
        x.track (1).setStepActive (0, true);
    };
    const auto shifted = [] (I& x) { return activeSteps (x.track (0)) + " " + activeSteps (x.track (1)); };
    add ("ShiftLeft", Id::shiftLeft, Input::controller, oneStep, { 0, 1 }, shifted, { "0 0", "31 0" });
    add ("ShiftRight", Id::shiftRight, Input::controller, oneStep, { 1 }, shifted, { "1 0" });

    // Full travel is 250 ms, which at the 48000 Hz the host was prepared with makes 0.25 * 48000 =
    // 12000 samples. The locked track 2 keeps a delay of 0.
    add (
        "TrackDelay", Id::trackDelay, Input::controller, [] (I& x) { x.track (2).setLockTrack (true); }, { 127 },
        [] (I& x) {
            return juce::String (x.track (0).getDelay()) + " " + juce::String (x.track (0).getDelaySamples()) + " "
                + juce::String (x.track (2).getDelay());
        },
        { "250 12000 0" });
    add ("Shuffle", Id::shuffle, Input::controller, nothing, { 127 },
         [] (I& x) { return juce::String ((int) x.track (5).getShuffle()) + " " + f2 (x.track (5).getShuffleSplit()); },
         { "100 0.75" });

    // Covers both ends of the pitch range. Step 4 sits at the edge, 0 or 127, and has to stay
    // there; step 3 is locked and track 1 has its steps locked, so they keep 60. The free steps of
    // tracks 0 and 2 move by one semitone, to 59 or 61.
    for (auto id : { Id::transposeDown, Id::transposeUp })
    {
        const int edge = id == Id::transposeDown ? 0 : 127;
        add (
            id == Id::transposeDown ? "TransposeDown" : "TransposeUp", id, Input::controller,
            [edge] (I& x) {
                x.track (0).setStepPitch (4, (uint8_t) edge);
                x.track (0).setStepLock (3, true);
                x.track (1).dice.setLockSteps (true);
            },
            { 0, 1 },
            [] (I& x) {
                const auto& s = x.track (0).getPattern();
                return juce::String (s[0].pitch) + " " + juce::String (s[3].pitch) + " " + juce::String (s[4].pitch)
                    + " " + juce::String (x.track (1).getStep (0).pitch) + " " + juce::String (x.track (2).getStep (0).pitch);
            },
            { "60 60 " + juce::String (edge) + " 60 60",
              id == Id::transposeDown ? "59 60 0 60 59" : "61 60 127 60 61" });
    }

    // Moving one end of the range leaves the other in place. Half travel, 64, lands on step 16 of
    // 0 to 31.
    const auto range = [] (I& x) {
        return juce::String (x.track (0).getRange().start) + "-" + juce::String (x.track (0).getRange().end);
    };
    add ("FirstStep", Id::firstStep, Input::controller, nothing, { 64 }, range, { "16-31" });
    add ("LastStep", Id::lastStep, Input::controller, nothing, { 64, 127 }, range, { "0-16", "0-31" });

    for (int t = 0; t < 8; ++t)
    {
        const auto tn = juce::String (t + 1);
        add ("SelectTrack" + tn, trackCommand (Id::selectTrack, t), Input::controller, nothing, { 0, 1 },
             [] (I& x) { return juce::String (x.m.getSelectedTrack()); }, { "0", tn });

        // Solo, mute and lock: a controller sets on above 64; a key toggles or holds.
        const auto input = (Input) (t % 3);
        const std::vector<int> values =
            input == Input::controller ? std::vector<int> { 65, 64 } : std::vector<int> { 1, 0, 1 };
        // A toggle key ignores the release, so press, release, press gives 1, 1, 0. A button key
        // follows the key and gives 1, 0, 1.
        const std::vector<juce::String> switched = input == Input::controller ? std::vector<juce::String> { "1", "0" }
            : input == Input::toggleKey ? std::vector<juce::String> { "1", "1", "0" }
                                        : std::vector<juce::String> { "1", "0", "1" };
        add (
            "Solo" + tn, trackCommand (Id::trackSolo, t), input, nothing, values,
            [t] (I& x) { return juce::String ((int) x.track (t).isSoloed()); }, switched);
        add (
            "LockTrack" + tn, trackCommand (Id::lockTrack, t), input, nothing, values,
            [t] (I& x) { return juce::String ((int) x.track (t).isTrackLocked()); }, switched);
        // Extends the plain on and off to the text of the mute row: muted, soloed, host value. "1"
        // becomes "1 0 1.00". The solo digit is 0 throughout, because the track starts soloed and
        // the first mute message ends that for good.
        auto muted = switched;
        for (auto& s : muted)
            s = s + " 0 " + (s == "1" ? "1.00" : "0.00");
        add (
            "Mute" + tn, trackCommand (Id::trackMute, t), input, [t] (I& x) { x.track (t).setSolo (true); }, values,
            [t] (I& x) {
                return juce::String ((int) x.track (t).isMuted()) + " " + juce::String ((int) x.track (t).isSoloed())
                    + " " + f2 (x.hostValue (41 + t));
            },
            muted);

        // Erasing works on a locked track and removes its lock too. The next track is filled as a
        // witness that it stays untouched; the modulo makes track 0 the neighbour of track 7.
        add (
            "EraseTrack" + tn, trackCommand (Id::eraseTrack, t), Input::controller,
            [t] (I& x) {
                x.fill (t, 1);
                x.track (t).setStepLock (0, true);
                x.track (t).setLockTrack (true);
                x.fill ((t + 1) % 8, 2);
            },
            { 0, 1 },
            [t] (I& x) {
                return juce::String ((int) x.track (t).isTrackLocked()) + " "
                    + juce::String (activeSteps (x.track (t)).isEmpty() ? "empty" : "full") + " "
                    + juce::String (activeSteps (x.track ((t + 1) % 8)).isEmpty() ? "empty" : "full") + " "
                    + juce::String (x.undoSteps());
            },
            { "1 full full 0", "0 empty full 1" });

        // 64 is not the exact middle of 0 to 127, yet it must give a true centre: 64 / 127 * 100 -
        // 50 = 0.39, which becomes 0.
        add ("Pan" + tn, trackCommand (Id::trackPan, t), Input::controller, nothing, { 0, 127, 64 },
             [t] (I& x) { return juce::String (x.track (t).getPan()) + " " + f2 (x.hostValue (9 + t)); },
             { "-50 0.00", "50 1.00", "0 0.50" });
        add ("Volume" + tn, trackCommand (Id::trackVolume, t), Input::controller, nothing, { 127, 0 },
             [t] (I& x) { return f2 (x.track (t).getVolume()) + " " + f2 (x.hostValue (1 + t)); },
             { "1.00 1.00", "0.00 0.00" });
    }

    add ("MasterVolume", Id::masterVolume, Input::controller, nothing, { 0, 127 },
         [] (I& x) { return f2 (x.m.getMasterVolume()) + " " + f2 (x.hostValue (0)); }, { "0.00 0.00", "1.00 1.00" });
    // The defaults of the mixer are a volume of 0.90 for tracks and master and a centred pan, so
    // the setup moves all three away from them first.
    add (
        "ResetMixer", Id::resetMixer, Input::controller,
        [] (I& x) {
            x.track (4).setVolume (0.2f);
            x.track (4).setPan (10);
            x.m.setMasterVolume (0.5f, false);
        },
        { 0, 1 },
        [] (I& x) {
            return f2 (x.track (4).getVolume()) + " " + juce::String (x.track (4).getPan()) + " " + f2 (x.m.getMasterVolume());
        },
        { "0.20 10 0.50", "0.90 0 0.90" });

    const auto positions = [] (I& x) {
        return juce::String (x.track (1).sample.startPosition, 3) + " "
            + juce::String (x.track (1).sample.endPosition, 3);
    };
    add ("StartSampleNoTrack", Id::sampleStart, Input::controller, nothing, { 64 }, positions, { "0.000 1.000" });
    // The start may not pass the end: 64 gives 64 / 127 = 0.504, but 127 would give 1.0 and is
    // held at the end position, 0.700.
    add ("StartSample", Id::sampleStart, Input::controller,
         [] (I& x) {
             x.m.setSelectedTrack (2);
             x.track (1).sample.setEndPosition (0.7);
         },
         { 64, 127 }, positions, { "0.504 0.700", "0.700 0.700" });
    add ("EndSampleNoTrack", Id::sampleEnd, Input::controller, nothing, { 0 }, positions, { "0.000 1.000" });
    // The mirror case: the end may not go below the start, so 0 stops at 0.500.
    add ("EndSample", Id::sampleEnd, Input::controller,
         [] (I& x) {
             x.m.setSelectedTrack (2);
             x.track (1).sample.setStartPosition (0.5);
         },
         { 0, 127 }, positions, { "0.500 0.500", "0.500 1.000" });

    const auto filters = [] (I& x) {
        return x.perTrack ([] (BWTrack& t) { return (int) t.isFilterActive(); }) + " " + f2 (x.hostValue (75));
    };
    // Each track flips its own filter, so track 0, which starts on, goes off while the rest go on.
    // The host value printed is that of track 0, hence 0.00.
    add ("FilterActive", Id::filterActive, Input::toggleKey, [] (I& x) { x.track (0).setFilterActive (true); },
         { 1, 0 }, filters, { "01111111 0.00", "01111111 0.00" });
    add ("FilterActive", Id::filterActive, Input::buttonKey, nothing, { 1, 0 }, filters,
         { "11111111 1.00", "00000000 0.00" });
    add ("FilterActive", Id::filterActive, Input::controller, [] (I& x) { x.m.setSelectedTrack (1); }, { 65 }, filters,
         { "10000000 1.00" });
    add ("FilterFrequency", Id::filterFrequency, Input::controller, nothing, { 127, 0 },
         [] (I& x) { return juce::String (x.track (3).getFilterFrequency(), 1) + " " + f2 (x.hostValue (28)); },
         { "20000.0 1.00", "20.0 0.00" });
    add ("FilterResonance", Id::filterResonance, Input::controller, nothing, { 127, 0 },
         [] (I& x) { return f2 (x.track (3).getFilterResonance()) + " " + f2 (x.hostValue (36)); },
         { "15.00 1.00", "1.00 0.00" });
    // The three filter commands are addressed by adding to the first, so their ids must stay
    // consecutive and in the order of BWFilterType. The tracks start on the next type, (type + 1)
    // % 3, which makes the change visible; 64 is just too low to trigger it and 65 is enough.
    for (int type = 0; type < 3; ++type)
        add (
            "FilterType" + juce::String (type), (BWMidiCommandId) ((int) Id::filterLowPass + type), Input::controller,
            [type] (I& x) {
                for (int t = 0; t < 8; ++t)
                    x.track (t).setFilterType ((BWFilterType) ((type + 1) % 3));
            },
            { 64, 65 }, [] (I& x) { return x.perTrack ([] (BWTrack& t) { return (int) t.getFilterType(); }); },
            { juce::String::repeatedString (juce::String ((type + 1) % 3), 8),
              juce::String::repeatedString (juce::String (type), 8) });

    const std::pair<BWMidiCommandId, std::function<bool (BWPerformanceManager&)>> holds[] = {
        { Id::cueHold, [] (BWPerformanceManager& p) { return p.getHoldCue(); } },
        { Id::soloHold, [] (BWPerformanceManager& p) { return p.getHoldSolo(); } },
        { Id::snapshotHold, [] (BWPerformanceManager& p) { return p.getHoldSnapshot(); } },
    };
    for (const auto& [id, get] : holds)
    {
        // Copies the getter into the lambda, as the array it comes from is gone by the time the
        // tests run.
        const auto observe = [get = get] (I& x) { return juce::String ((int) get (x.m.getPerformanceManager())); };
        add ("Hold" + juce::String ((int) id), id, Input::toggleKey, nothing, { 1, 0, 1 }, observe, { "1", "1", "0" });
        add ("Hold" + juce::String ((int) id), id, Input::controller, nothing, { 100, 0 }, observe, { "1", "0" });
    }

    const auto slots = [] (I& x) {
        juce::String s;
        for (uint8_t slot = 0; slot < 24; ++slot)
            s << (int) x.m.getActionManager().isSnapshotFilled (slot);
        return s;
    };
    // Fills the 24 slots in one go but skips a locked one: slot 3 stays empty, which gives "1110"
    // followed by twenty ones.
    add ("SnapshotGenerate", Id::snapshotGenerate, Input::controller,
         [] (I& x) { x.m.getActionManager().setSnapshotLocked (3, true); }, { 0, 1 }, slots,
         { juce::String::repeatedString ("0", 24), "1110" + juce::String::repeatedString ("1", 20) });
    add ("SnapshotClearAll", Id::snapshotClearAll, Input::controller,
         [] (I& x) {
             x.m.getActionManager().saveSnapshot (0);
             x.m.getActionManager().saveSnapshot (5);
         },
         { 0, 1 }, slots,
         { "100001" + juce::String::repeatedString ("0", 18), juce::String::repeatedString ("0", 24) });

    // Learnable, saved, and nothing more.
    add ("PerformanceQuantization", Id::performanceQuantization, Input::controller, nothing, { 127 },
         [] (I& x) {
             return juce::String (x.undoSteps()) + " "
                 + juce::String ((int) x.m.getPerformanceManager().getQuantMode());
         },
         { "0 0" });

    return r;
}

struct MidiLearnCommand : ::testing::TestWithParam<Row>
{};

// The order of the steps is what makes the undo counts right: setup, flush, take the history
// position, bind, and only then send.
TEST_P (MidiLearnCommand, DoesWhatItsRowSays)
{
    const auto& row = GetParam();
    // The loop below indexes expected with the positions of values, so unequal lengths must stop
    // the test here.
    ASSERT_EQ (row.values.size(), row.expected.size());
    Instance x;
    row.setup (x);
    // Lets work that the setup posted finish before the history position is read.
    flushMessages();
    x.startHead = x.m.getActionManager().getHead();
    x.bind (row.id, row.input);
    for (size_t i = 0; i < row.values.size(); ++i)
    {
        x.send (row.input, row.values[i]);
        EXPECT_EQ (row.observe (x), row.expected[i]) << "after message " << i << " (value " << row.values[i] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Table, MidiLearnCommand, ::testing::ValuesIn (rows()),
                          [] (const ::testing::TestParamInfo<Row>& p) {
                              // The row's index makes the name unique, which GoogleTest demands,
                              // even if two rows share a command and an input.
                              return (p.param.name + "_" + juce::String (p.index)).toStdString();
                          });

// One block with these messages, from a thread that is not the message thread, as a
// host's audio thread sends them.
void processOnAudioThread (Instance& x, const std::vector<juce::MidiMessage>& messages)
{
    // The join at once lets the lambda capture by reference and guarantees that the block has
    // ended when the function returns. The message queue is not pumped here, so posted commands
    // are still pending then.
    std::thread ([&] {
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent (message, 0);
        juce::AudioBuffer<float> buffer (x.host->getTotalNumOutputChannels(), 64);
        const juce::ScopedLock sl (x.host->getCallbackLock());
        x.host->processBlock (buffer, midi);
    }).join();
}

// Commands that read files, capture undo images or allocate wait for the message
// thread; light edits are made in the block itself.
TEST (MidiLearnCommands, HeavyCommandsRunOnTheMessageThreadAfterTheBlockLightOnesInIt)
{
    Instance x;
    x.m.setDiceMode (BWDiceMode_Remix);
    for (int t = 0; t < 8; ++t)
        x.fill (t, t);
    flushMessages();
    x.startHead = x.m.getActionManager().getHead();

    // Each command on a controller of its own, all sent in one block from a thread
    // that is not the message thread, as a host's audio thread sends them.
    using Id = BWMidiCommandId;
    const BWMidiCommandId heavy[] = { Id::globalDice, laneCommand (0, BWLaneCommand::dice),
                                      laneCommand (2, BWLaneCommand::reset), trackCommand (Id::eraseTrack, 2),
                                      Id::snapshotGenerate };
    const BWMidiCommandId light[] = { trackCommand (Id::trackMute, 2), trackCommand (Id::trackVolume, 2),
                                      Id::complexity };
    // Controllers 30 to 34 go to the heavy commands and 35 to 37 to the light ones, in the order
    // of the two lists, which is also the order of the messages in the block.
    int number = 30;
    std::vector<juce::MidiMessage> messages;
    for (auto id : heavy)
    {
        x.learn.mappings[(size_t) midiCommandIndexOf (id)].cc = (uint16_t) number;
        messages.push_back (juce::MidiMessage::controllerEvent (1, number++, 127));
    }
    for (auto id : light)
    {
        x.learn.mappings[(size_t) midiCommandIndexOf (id)].cc = (uint16_t) number;
        messages.push_back (juce::MidiMessage::controllerEvent (1, number++, 127));
    }
    // A copy of the pattern as it was, to show after the block that neither the dice nor the erase
    // has touched it.
    const auto erased = x.track (2).getPattern();
    processOnAudioThread (x, messages);

    // In the block: mute, volume and complexity.
    EXPECT_TRUE (x.track (2).isMuted());
    EXPECT_EQ (x.track (2).getVolume(), 1.0f);
    EXPECT_EQ (x.m.complexityPercentage(), 100);
    // Not yet: the dice, the lane dice, the pitch reset, the erase and the snapshots.
    EXPECT_EQ (x.undoSteps(), 0);
    EXPECT_EQ (x.track (2).getPattern(), erased);
    EXPECT_FALSE (x.m.getActionManager().isSnapshotFilled (0));
    // The view switches on the message thread too: its listeners are the views.
    EXPECT_NE (x.m.getSequencerMode(), BWSequencerMode_Pitch);

    flushMessages();
    // Five heavy commands ran but four undo steps follow, because filling the snapshots adds none.
    EXPECT_EQ (x.m.getSequencerMode(), BWSequencerMode_Pitch);
    // Global dice, lane dice, pitch reset and erase: one undo step each, in order.
    EXPECT_EQ (x.undoSteps(), 4);
    // Track 2 was diced twice and then erased; an empty pattern shows that the erase came last, in
    // the order of the messages.
    EXPECT_EQ (activeSteps (x.track (2)), "");
    EXPECT_EQ (nonDefault (x.track (5), BWSequencerMode_Pitch), 0);
    // Checks the first and the last of the 24 slots.
    EXPECT_TRUE (x.m.getActionManager().isSnapshotFilled (0));
    EXPECT_TRUE (x.m.getActionManager().isSnapshotFilled (23));
}

// "Snapshot Clear All" from the audio thread waits for the message thread, which
// takes the history lock: a block never waits on a busy history.
TEST (MidiLearnCommands, ClearingAllSnapshotsFromABlockWaitsForTheMessageThread)
{
    Instance x;
    x.m.getActionManager().saveSnapshot (0);
    x.m.getActionManager().saveSnapshot (5);
    flushMessages();
    x.learn.mappings[(size_t) midiCommandIndexOf (BWMidiCommandId::snapshotClearAll)].cc = 44;

    // Written by the audio thread and polled by this one, so it has to be atomic.
    std::atomic<bool> blockDone { false };
    // Declared outside the locked scope, so that it is joined after the lock is released. A join
    // inside would hang if the block did wait for the history.
    std::thread audio;
    {
        // The history stays busy until the block has ended or clearly never will.
        const juce::ScopedLock busy (x.m.getActionManager().getLock());
        audio = std::thread ([&] {
            processOnAudioThread (x, { juce::MidiMessage::controllerEvent (1, 44, 127) });
            blockDone = true;
        });
        // Polls for at most 400 * 5 ms = 2 seconds, so a blocked audio thread leads to a failure
        // message instead of a hang.
        for (int i = 0; i < 400 && ! blockDone; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // An EXPECT, because an ASSERT would return here with the thread still joinable, and its
        // destructor would then end the whole program.
        EXPECT_TRUE (blockDone.load()) << "the block waited for the history lock";
    }
    audio.join();
    // The block is over but nothing has been flushed yet, so both snapshots must still be there.
    EXPECT_TRUE (x.m.getActionManager().isSnapshotFilled (0));
    EXPECT_TRUE (x.m.getActionManager().isSnapshotFilled (5));

    flushMessages();
    EXPECT_FALSE (x.m.getActionManager().isSnapshotFilled (0));
    EXPECT_FALSE (x.m.getActionManager().isSnapshotFilled (5));
}

// The lane a reset and a lane dice act on, and the tracks, are the ones of the moment
// the message came, whatever the message thread finds when it runs them.
TEST (MidiLearnCommands, PostedLaneCommandsKeepTheTrackAndLaneOfTheirMessage)
{
    Instance x;
    for (int t = 0; t < 8; ++t)
        x.fill (t, t);
    // Selects index 3. The block below resets the volume lane first and then changes both the
    // selection and the lane, so by the time the reset runs the views may already be elsewhere.
    x.m.setSelectedTrack (4);
    flushMessages();
    x.learn.mappings[(size_t) midiCommandIndexOf (laneCommand (3, BWLaneCommand::reset))].cc = 40; // "Volume Reset"
    x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::selectTrack, 0))].cc =
        41; // "Select Track 1"
    x.learn.mappings[(size_t) midiCommandIndexOf (BWMidiCommandId::densityEditor)].cc = 42; // "Density Editor"
    juce::MidiBuffer midi;
    // Events added at the same sample position keep the order in which they were added, so the
    // reset comes first.
    for (int n : { 40, 41, 42 })
        midi.addEvent (juce::MidiMessage::controllerEvent (1, n, 127), 0);
    juce::AudioBuffer<float> buffer (x.host->getTotalNumOutputChannels(), 64);
    {
        const juce::ScopedLock sl (x.host->getCallbackLock());
        x.host->processBlock (buffer, midi);
    }
    flushMessages();
    EXPECT_EQ (x.m.getSelectedTrack(), 1);
    EXPECT_EQ (x.m.getSequencerMode(), BWSequencerMode_Density);
    // The reset hit the volume lane of index 3, the track selected when its message came. The next
    // two checks rule out the alternatives: the newly selected track 0 keeps its volumes and track
    // 3 keeps its densities.
    EXPECT_EQ (nonDefault (x.track (3), BWSequencerMode_Volume), 0);
    EXPECT_GT (nonDefault (x.track (0), BWSequencerMode_Volume), 0);
    EXPECT_GT (nonDefault (x.track (3), BWSequencerMode_Density), 0);
}

// A selection from MIDI reaches the manager on the message thread, but the messages after
// it in the same block already act on the new track; once it is in, the manager's own
// selection counts again.
TEST (MidiLearnCommands, LaterMessagesActOnAQueuedSelection)
{
    Instance x;
    for (int t = 0; t < 8; ++t)
        x.fill (t, t);
    x.m.setSelectedTrack (5);
    flushMessages();
    x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::selectTrack, 2))].cc =
        41; // "Select Track 3"
    x.learn.mappings[(size_t) midiCommandIndexOf (laneCommand (3, BWLaneCommand::reset))].cc = 40; // "Volume Reset"
    auto sendFromAudioThread = [&x] (std::initializer_list<int> numbers) {
        std::vector<juce::MidiMessage> messages;
        for (int n : numbers)
            messages.push_back (juce::MidiMessage::controllerEvent (1, n, 127));
        processOnAudioThread (x, messages);
    };

    // Select first, reset second: the reset has to use index 2 although the manager still reports
    // track 5 until the flush.
    sendFromAudioThread ({ 41, 40 });
    EXPECT_EQ (x.m.getSelectedTrack(), 5); // not yet: the views hear it on the message thread
    flushMessages();
    EXPECT_EQ (x.m.getSelectedTrack(), 3);
    EXPECT_EQ (nonDefault (x.track (2), BWSequencerMode_Volume), 0);
    EXPECT_GT (nonDefault (x.track (4), BWSequencerMode_Volume), 0);

    // Selected directly on the manager, not through MIDI. The next reset must follow it to index 6
    // and not stick to the earlier queued selection.
    x.m.setSelectedTrack (7);
    sendFromAudioThread ({ 40 });
    flushMessages();
    EXPECT_EQ (nonDefault (x.track (6), BWSequencerMode_Volume), 0);
    EXPECT_GT (nonDefault (x.track (4), BWSequencerMode_Volume), 0);
}

// A table with one controller on two entries (a file edited by hand): the lower index
// runs, the other never does.
TEST (MidiLearnCommands, OneMessageRunsOnlyTheFirstMatchingEntry)
{
    // Two mutes share controller 20, entered here in reverse order to show that the position in
    // the table decides. The solo listens to key 20, so a controller with the same number must not
    // reach it.
    Instance x;
    x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackMute, 1))].cc =
        20; // "Track Mute 2"
    x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackMute, 0))].cc =
        20; // "Track Mute 1"
    x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackSolo, 0))].useCC =
        false; // "Track Solo 1" on key 20
    x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackSolo, 0))].note = 20;
    x.send (Input::controller, 127);
    EXPECT_EQ (x.perTrack ([] (BWTrack& t) { return (int) t.isMuted(); }), "10000000");
    EXPECT_EQ (x.perTrack ([] (BWTrack& t) { return (int) t.isSoloed(); }), "00000000");

    // While learning, the message is learned and runs nothing.
    x.learn.setActive (true);
    // The next message is assigned to this entry. Even the value 0, which would switch a mute off,
    // counts as a message to learn.
    x.learn.learnTarget = (uint8_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackMute, 2));
    x.send (Input::controller, 0);
    EXPECT_EQ (x.perTrack ([] (BWTrack& t) { return (int) t.isMuted(); }), "10000000");
    EXPECT_EQ (x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackMute, 2))].cc, 20);
    // Learning takes the number away from the entry that had it; 255 lies outside the controller
    // range of 0 to 127 and marks it as unassigned.
    EXPECT_EQ (x.learn.mappings[(size_t) midiCommandIndexOf (trackCommand (BWMidiCommandId::trackMute, 0))].cc, 255);
    x.learn.learnModeActive = false; // leaves the user's mapping file alone
}

TEST (MidiLearnCommands, RandomSampleLoadsAnotherFileOfTheSameFolderOnTheTargetTracks)
{
    Instance x;
    TempDir dir;
    // Three files, so that there is another one to choose besides the loaded one. Track 4 gets its
    // own sample but is not selected and must keep it.
    for (int i = 0; i < 3; ++i)
        writeToneSample (dir.dir, "hit" + juce::String (i), 900, 0.5f, i + 1);
    ASSERT_TRUE (loadSample (*x.host, 2, dir.dir.getChildFile ("hit0.wav")));
    ASSERT_TRUE (loadSample (*x.host, 4, dir.dir.getChildFile ("hit1.wav")));
    x.m.setSelectedTrack (3);
    flushMessages();
    x.bind (BWMidiCommandId::randomSample, Input::toggleKey);
    const auto nameOf = [&x] (int t) { return x.track (t).sample.getReferencedFile().file.getFileName(); };

    // The release comes first and must not trigger anything, as this command acts on a press.
    x.send (Input::toggleKey, 0);
    EXPECT_EQ (nameOf (2), "hit0.wav");
    x.send (Input::toggleKey, 1);
    // The load does not finish within the message flush, so the test waits for the file name to
    // change and then for the sample itself.
    EXPECT_TRUE (pumpUntil ([&] { return nameOf (2) != "hit0.wav"; }));
    EXPECT_TRUE (waitForSample (*x.host, 2));
    EXPECT_EQ (nameOf (4), "hit1.wav"); // not a target
}

TEST (MidiLearnCommands, NextAndPreviousPresetLoadTheNeighboursAsOneUndoStepEach)
{
    // Before the plug-in is created, so that presets left by an earlier test are not in the list
    // it browses.
    appDataFolder.getChildFile ("Presets").deleteRecursively();
    Instance x;
    auto& presets = *x.m.getPresetManager();
    for (int p = 0; p < 3; ++p)
    {
        // Gives the presets volumes of 0.1, 0.2 and 0.3, so the volume shows that the content was
        // loaded and not just the name changed.
        x.track (0).setVolume (0.1f * (float) (p + 1));
        ASSERT_TRUE (presets.savePreset ("Unb" + juce::String (p), {}, true));
    }
    presets.loadPreset ("Unb0", LoadingMode_All);
    flushMessages();
    x.startHead = x.m.getActionManager().getHead();
    x.bind (BWMidiCommandId::nextPreset, Input::controller);
    x.learn.mappings[(size_t) midiCommandIndexOf (BWMidiCommandId::previousPreset)].cc = 21;

    x.send (Input::controller, 0);
    EXPECT_EQ (presets.getCurrentPresetId(), "Unb0");
    x.send (Input::controller, 1);
    EXPECT_EQ (presets.getCurrentPresetId(), "Unb1");
    EXPECT_FLOAT_EQ (x.track (0).getVolume(), 0.2f);
    EXPECT_EQ (x.undoSteps(), 1);

    // Two blocks before a single flush: the two requests must not merge into one, so two steps
    // back and two more undo steps are expected.
    x.processBlockWith (juce::MidiMessage::controllerEvent (1, 21, 127));
    x.processBlockWith (juce::MidiMessage::controllerEvent (1, 21, 127));
    flushMessages();
    // Two back from the second, around the end of the browser's list.
    const auto list = presets.getFilteredPresets();
    // If the preset is not in the list, find() returns the end and this becomes the list's size,
    // which the check below catches before it is used as an index.
    const auto at = (size_t) (std::find (list.begin(), list.end(), "Unb1") - list.begin());
    ASSERT_LT (at, list.size());
    // Adding the size first keeps the unsigned sum from going below zero: at position 1 of 3 this
    // is (1 + 3 - 2) % 3 = 2, the last entry.
    EXPECT_EQ (presets.getCurrentPresetId(), list[(at + list.size() - 2) % list.size()]);
    EXPECT_EQ (x.undoSteps(), 3);
}
} // namespace
