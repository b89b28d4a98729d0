/*
 * Walks the playable range group by group and writes the pattern as note-on and note-off events,
 * timed in ticks at 960 per quarter note. One running time carries shuffle, delay, density repeats
 * and flams, and silent groups move it on too. The track lock is held throughout; without a
 * playhead nothing is written.
 */
#include "model/BWTrack.h"

#include <algorithm>
#include <cmath>

void BWTrack::exportMidiSequence (juce::MidiMessageSequence& sequence)
{
    const juce::ScopedLock sl (lock);
    if (playhead == nullptr)
        return;

    const int q = clampNoteLength (quantization);
    const double pairTicks = noteLengthInBars[(size_t) q] * 8.0 * 960.0;
    const double pairSamples = playhead->stepPairLengths[q];
    const int channel = midiChannelIndex();
    const double split = std::clamp (shuffleSplit, 0.25, 0.75);
    const auto r = playableRange();

    // The delay in milliseconds becomes ticks: 20 at 120 bpm gives 38.4.
    double t = (double) delay * playhead->bpm / 60000.0 * 960.0;

    int i = r.start;
    while (i <= r.end)
    {
        const auto& step = steps[(size_t) i];
        // A join that ends before this step or past the pattern counts as the step alone,
        // so the walk always moves forward.
        const int joinEnd = (step.joinEnd >= i && step.joinEnd < numSteps) ? step.joinEnd : i;
        const int g = joinEnd - i + 1;

        double groupLength = std::floor (g / 2.0) * pairTicks;
        if (g % 2 != 0)
        {
            // A step left over is long or short by where the group ends in its pair: with
            // pairTicks 480 and split 0.6, an even offset adds 288 ticks and an odd one 192.
            const double p = ((joinEnd - r.start) % 2 != 0) ? 1.0 : 0.0;
            groupLength += std::abs (p - split) * pairTicks;
        }

        if (step.active != 0)
        {
            const int hits = hitsForDensity (step.density);
            const double sub = groupLength / hits;
            // Flam milliseconds become samples, then a share of the step pair, then ticks: 10 ms
            // at 48000 Hz with 12000-sample pairs of 480 ticks is 19.2, times the group's step
            // count.
            const double flamTicks =
                pairSamples > 0.0 ? g * pairTicks * step.flam * 0.001 * playhead->sampleRate / pairSamples : 0.0;
            const int note = step.pitch & 0x7F;
            const int fullVelocity = std::min<int> (step.volume, 127);
            const int velocity = std::min<int> (flamTicks > 0.0 ? (step.volume >> 1) : step.volume, 127);
            // The renderer only plays a flam that comes before the next hit of the group.
            const bool flamSounds = flamTicks > 0.0 && flamTicks < sub;

            for (int h = 0; h < hits; ++h)
            {
                const double onTime = t;
                sequence.addEvent (juce::MidiMessage (0x90 | channel, note, velocity), onTime);
                double lastOn = onTime;
                if (flamSounds)
                {
                    sequence.addEvent (juce::MidiMessage (0x80 | channel, note, 0),
                                       std::max (onTime, onTime + flamTicks - 1.0));
                    lastOn = onTime + flamTicks;
                    sequence.addEvent (juce::MidiMessage (0x90 | channel, note, fullVelocity), lastOn);
                }
                t += sub;
                // Ending one tick early keeps this note-off ahead of the next hit; the max stops
                // it from preceding its own note-on.
                sequence.addEvent (juce::MidiMessage (0x80 | channel, note, 0), std::max (lastOn, t - 1.0));
            }
        }
        else
        {
            t += groupLength;
        }
        i += g;
    }
}
