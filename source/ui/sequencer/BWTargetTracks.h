#pragma once

#include "foundation/BWMusicalTables.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <cstdint>

// The tools of the sequencer act on the selected track, or on all eight when none
// is selected (through the controls manager's operations); they show the selected
// track, or the first one when none is selected.
inline uint8_t shownTrackIndex (const BWManager& m)
{
    return (uint8_t) (m.getSelectedTrack() >= 1 && m.getSelectedTrack() <= 8 ? m.getSelectedTrack() - 1 : 0);
}
