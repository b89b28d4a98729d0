/*
 * Loads a track's sample, pumping messages until its loaded flag, read under the lock, is set.
 */
#include "TrackTestSupport.h"

namespace tamborix::test
{
bool loadTrackSample (BWTrack& track, const juce::File& file)
{
    track.sample.setFile (zib::File (file), false, false);
    return pumpUntil ([&] {
        const juce::ScopedLock sl (track.sample.sampleLock);
        return track.sample.loaded;
    });
}
}
