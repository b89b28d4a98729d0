#pragma once

#include "model/BWTrack.h"

#include <vector>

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

inline std::vector<int> beatDivisionsOf (const BWTrack& t)
{
    uint8_t divisions[16];
    t.copyBeatDivisions (divisions);
    return std::vector<int> (std::begin (divisions), std::end (divisions));
}
}
