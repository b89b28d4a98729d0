#pragma once

#include "foundation/BWMusicalTables.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <cstdint>

// The tools of the sequencer act on the selected track, or on all eight in
// ascending order when none is selected; they show the selected track, or the
// first one when none is selected.
template <typename F>
void forTargetTracks (BWManager& m, F&& f)
{
    const int selected = m.selectedTrack;
    for (auto i : trackIndexList)
        if (selected == 0 || selected == i + 1)
            if (auto* t = m.getTrack (i))
                f (*t);
}

inline uint8_t shownTrackIndex (const BWManager& m)
{
    return (uint8_t) (m.selectedTrack >= 1 && m.selectedTrack <= 8 ? m.selectedTrack - 1 : 0);
}
