#pragma once

#include "model/BWTrack.h"

#include <vector>

// The step engine's place as a block leaves it (started, on a step), for a view drawn
// with no blocks running; cleared the same way.
struct BWTrackPlayingStep
{
    static void place (BWTrackBase& t, bool started, uint8_t step = 0)
    {
        t.started = started;
        t.currentStep = step;
    }
};

// The levels of a rendered block as the meters read them (channel 0, channel 1).
struct BWTrackPeaks
{
    static void place (BWTrack& t, float channel0, float channel1)
    {
        t.peakLevel[0] = channel0;
        t.peakLevel[1] = channel1;
    }
};

// The passes the render has counted since the last variation.
struct BWTrackPassCount
{
    static void place (BWTrack& t, uint8_t passes) { t.infinityCounter = passes; }
};

namespace tamborix::test
{
// One beat's division set alone, stored as a snapshot recall stores divisions: no
// regrouping of the steps and no notice.
inline void storeBeatDivision (BWTrack& t, int beat, uint8_t division)
{
    uint8_t divisions[16];
    t.copyBeatDivisions (divisions);
    divisions[beat] = division;
    t.storeBeatDivisions (divisions);
}

// One step changed as a pattern load changes steps: the whole pattern under the track's
// lock and one notice of a new layout, when the edit goes at the end of the statement.
class StepEdit
{
public:
    StepEdit (BWTrack& t, size_t i) : track (t), pattern (t.getPattern()), index (i) {}
    ~StepEdit() { track.loadPattern (pattern, false); }
    BWTrackBase::Step* operator->() { return &pattern[index]; }
    BWTrackBase::Step& operator*() { return pattern[index]; }

private:
    BWTrack& track;
    BWTrackBase::Pattern pattern;
    size_t index;
};

template <typename Index>
StepEdit editStep (BWTrack& t, Index i)
{
    return StepEdit (t, (size_t) i);
}

// The whole pattern edited on a copy and loaded at once, as a pattern load does.
template <typename Edit>
void editPattern (BWTrack& t, Edit&& edit)
{
    auto pattern = t.getPattern();
    edit (pattern);
    t.loadPattern (pattern, false);
}

// Track t of the tests' generation presets: every fourth step from t active, the pitch
// telling preset p apart.
inline bool presetStepActive (int t, int s) { return s >= t && (s - t) % 4 == 0; }

inline void writePresetPattern (BWTrack& track, int t, int p)
{
    editPattern (track, [t, p] (BWTrackBase::Pattern& steps) {
        for (int s = 0; s < 32; ++s)
        {
            auto& step = steps[(size_t) s];
            step.active = (uint8_t) presetStepActive (t, s);
            step.pitch = (uint8_t) (30 + p);
            step.volume = 90;
            step.lock = 0;
        }
    });
}

inline std::vector<int> beatDivisionsOf (const BWTrack& t)
{
    uint8_t divisions[16];
    t.copyBeatDivisions (divisions);
    return std::vector<int> (std::begin (divisions), std::end (divisions));
}
}

using tamborix::test::beatDivisionsOf;
using tamborix::test::editPattern;
using tamborix::test::editStep;
using tamborix::test::presetStepActive;
using tamborix::test::writePresetPattern;
using tamborix::test::storeBeatDivision;
