#pragma once

#include "foundation/BWMusicalTables.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"

#include <cstdint>

// The tools of the sequencer act on the selected track, or on all eight when none
// is selected (through the controls manager's operations); they show the selected
// track, or the first one when none is selected.
// Read once: a host's state load changes the selection on its thread, and a second
// read could see 0 after a first that saw a track.
inline uint8_t shownTrackIndex (const BWManager& m)
{
    const auto selected = m.getSelectedTrack();
    return (uint8_t) (selected >= 1 && selected <= 8 ? selected - 1 : 0);
}
