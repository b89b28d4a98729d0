// The track's dice: the global dice for one track, one randomiser per lane,
// snapping pitches to the scale, the remix of a pattern, and generation from
// presets (a track takes the matching track of a stored preset: its pattern,
// its sample or both, fitted to its own grid and locks).

#include "model/BWTrack.h"

#include "foundation/BWStateIds.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_SafeFile.h"
#include "model/BWDiceGenerators.h"
#include "model/BWTrackContext.h"

namespace G = BWDiceGenerators;
using namespace zib::literals;

namespace
{
G::Row rowFor (const randomRangeTables::Table& table, int percent)
{
    return table[(size_t) G::rowIndex ((int) table.size(), G::complexityLevel (percent))];
}
} // namespace

// Returns one flag per step telling whether this track may sound there: a step is closed as soon
// as another track of the linear group has it active. If such tracks play on steps 0 and 8, those
// two flags are false and the other 30 true. Outside the group the result is empty, so code that
// indexes it must test its size or linearGroupActive first.
std::vector<bool> BWTrack::buildLinearMask() const
{
    if (! linearGroupActive)
        return {};

    std::vector<bool> mask (32, true);
    for (int t = 0; t < 8; ++t)
    {
        const auto* other = context.trackAt (t);
        if (t == index || other == nullptr || ! other->linearGroupActive)
            continue;

        for (size_t s = 0; s < 32; ++s)
            if (other->steps[s].active != 0)
                mask[s] = false;
    }
    return mask;
}

void BWTrack::remixPattern (Pattern& pattern, const std::vector<bool>& mask)
{
    if (lockTrack)
        return;

    context.withRandom ([&] (juce::Random& random) { G::remixSteps (pattern, mask, linearGroupActive, random); });
}

// Either remixes the steps in place or replaces them from a preset; selection matters in the
// second case alone. A remix with the steps lane locked returns early, so no listener hears of it.
void BWTrack::randomizeAll (BWDiceMode mode, BWGenerationSelection selection)
{
    if (lockTrack || (mode == BWDiceMode_Remix && dice.isLaneLocked (BWSequencerMode_Steps)))
        return;

    const auto mask = buildLinearMask();
    const juce::ScopedLock sl (lock);

    if (mode == BWDiceMode_Remix)
    {
        remixPattern (steps, mask);
    }
    else
    {
        // Fade the playing render.voice before its sample may change.
        if (started && selection != BWGenerationSelection_Pattern)
            render.chokeFade.start();

        // Generation may return without a change, for instance when the preset cannot be read; the
        // code after it still runs then.
        generateFromPreset (steps, selection, mode, mask);

        if (context.fewGenerationCandidates() && selection != BWGenerationSelection_Sounds)
            remixPattern (steps, mask);
    }

    // The lock is still held here. It is re-entrant, so a listener may call back into the track on
    // this thread, but one that waits for another thread needing this lock would deadlock.
    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

// The dice fill a separate buffer for the whole pattern, and the loop copies over the steps whose
// own lock is off. Once past the track lock, patternChanged goes out in either case and notify
// adds the lane's own event. The density, pitch, volume and pan dice below follow the same shape.
void BWTrack::randomizeSteps (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    std::vector<bool> flags (32, false);
    dice.generateSteps (flags, linearGroupActive);

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].active = flags[s] ? 1 : 0;

    listeners.call ([] (Listener& l) { l.patternChanged (true); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.stepsRandomized (i); });
}

void BWTrack::randomizeDensity (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    uint8_t values[32];
    dice.generateDensities (values);

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].density = (uint8_t) juce::jmin ((int) values[s], maxDensity);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.densityRandomized (i); });
}

void BWTrack::randomizePitch (bool notify)
{
    // With MIDI output notes locked the notes the tracks send stay fixed.
    if (lockTrack || context.midiOutputNotesLocked())
        return;

    const juce::ScopedLock sl (lock);
    uint8_t values[32];
    for (size_t s = 0; s < 32; ++s)
        values[s] = steps[s].pitch;

    // When no pitch is possible the buffer keeps the current pitches.
    dice.generatePitches (values);

    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].pitch = (uint8_t) juce::jmin ((int) values[s], 127);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.pitchRandomized (i); });
}

void BWTrack::randomizeVolume (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    const auto row = rowFor (randomRangeTables::volumeRanges, context.complexityPercentage());
    const bool fixed = dice.isFixedValueActive (BWSequencerMode_Volume);
    const auto fixedValue = (uint8_t) dice.getFixedValue (BWSequencerMode_Volume);

    // A value is drawn for every step, locked or not, so the sequence of draws
    // does not depend on the step locks.
    uint8_t values[32];
    // With a fixed value active the loop fills the buffer without drawing, so the generator's
    // sequence stays where it was.
    context.withRandom ([&] (juce::Random& random) {
        for (auto& v : values)
            v = fixed ? fixedValue : (uint8_t) juce::jlimit (0, 127, G::randomInRange (random, row.first, row.second));
    });

    // The fixed value skipped the limit above, so it is limited here: a fixed 200 is stored as
    // 127.
    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].volume = juce::jmin (values[s], (uint8_t) 127);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.volumeRandomized (i); });
}

void BWTrack::randomizePan (bool notify)
{
    if (lockTrack)
        return;

    const juce::ScopedLock sl (lock);
    const auto row = rowFor (randomRangeTables::panRanges, context.complexityPercentage());
    const bool fixed = dice.isFixedValueActive (BWSequencerMode_Pan);
    const auto fixedValue = (int8_t) dice.getFixedValue (BWSequencerMode_Pan);

    int8_t values[32];
    context.withRandom ([&] (juce::Random& random) {
        for (auto& v : values)
            v = fixed ? fixedValue : (int8_t) juce::jlimit (-50, 50, G::randomInRange (random, row.first, row.second));
    });

    // The second limit is for the fixed value, which reaches the buffer unlimited: 60 is stored as
    // 50.
    for (size_t s = 0; s < 32; ++s)
        if (steps[s].lock == 0)
            steps[s].pan = (int8_t) juce::jlimit (-50, 50, (int) values[s]);

    listeners.call ([] (Listener& l) { l.patternChanged (false); });
    if (notify)
        listeners.call ([i = index] (Listener& l) { l.panRandomized (i); });
}

void BWTrack::fitPitchToScale()
{
    const juce::ScopedLock sl (lock);

    for (auto& step : steps)
    {
        if (step.lock != 0)
            continue;

        // The search is bounded: a step keeps its pitch if nothing is in scale.
        const auto snapped = G::snapToScale (step.pitch, 0, 127, dice.getScale().semitones, dice.getScaleRoot());
        if (snapped >= 0)
            step.pitch = (uint8_t) snapped;
    }

    listeners.call ([] (Listener& l) { l.patternChanged (true); });
}

//==============================================================================
namespace
{
// Template steps on the 24-step triplet grid, by row (track 0 or 1) and variant.
const std::array<std::array<std::vector<uint8_t>, 4>, 2> tripletTemplates { {
    { { { 0, 6, 12, 18 }, { 0, 12 }, { 0, 6, 12, 18 }, { 0, 12 } } },
    { { { 9, 21 }, { 9, 21 }, { 3, 9, 15, 21 }, { 3, 9, 15 } } },
} };

constexpr int64_t maxPresetBytes = 64 * 1024 * 1024;

// What generation needs of one track of a preset, read whole before anything changes.
struct PresetTrack
{
    bool triplet = false;
    // Two halves of eight beats: entries 0 to 7 serve the straight grid with four steps a beat,
    // entries 8 to 15 the triplet grid with three.
    uint8_t divisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
    BWTrackBase::Pattern steps = BWTrackBase::defaultPattern();
    juce::String samplePath;
};
} // namespace

// Clears the pattern to single unjoined steps and switches on one of four templates. With three
// steps to a beat, row 1 variant 0 puts hits on steps 9 and 21, the first steps of beats 3 and 7
// counting from 0.
void BWTrack::generateTripletPattern (Pattern& pattern, uint8_t row)
{
    for (uint8_t i = 0; i < numSteps; ++i)
    {
        auto& s = pattern[i];
        s = Step {};
        s.pitch = BWDice::defaultPitches[(size_t) (index & 7)];
        s.joinStart = s.joinEnd = i;
    }

    const auto variant = (size_t) context.withRandom ([] (juce::Random& r) { return r.nextInt (4); });
    for (auto step : tripletTemplates[(size_t) std::min<int> (row, 1)][variant])
        pattern[step].active = 1;
}

// Picks a random audio file lying directly in the folder and returns whether one was handed to the
// sample. Subfolders are not searched.
bool BWTrack::loadRandomSampleFromFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    juce::Array<juce::File> files;
    const auto patterns = juce::StringArray::fromTokens (formatManager.getWildcardForAllFormats(), ";", "");
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        for (const auto& p : patterns)
            if (name.matchesWildcard (p.trim(), true))
            {
                files.add (entry.getFile());
                // Stop at the first match, or a name that fits two wildcards would be listed twice
                // and drawn twice as often.
                break;
            }
    }
    if (files.isEmpty())
        return false;

    // Directory order depends on the file system; once sorted, the same random number picks the
    // same file.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0;
    });

    // A file can vanish between the listing and the draw, so up to three draws are made. The same
    // file may be drawn again.
    for (int tries = 0; tries < 3; ++tries)
    {
        const auto k = context.withRandom ([n = files.size()] (juce::Random& r) { return r.nextInt (n); });
        if (files[k].existsAsFile())
        {
            sample.setFile (zib::File (files[k]), false, false);
            return true;
        }
    }
    return false;
}

// Works in two stages: the preset is read into locals, then the wanted parts are merged with the
// track's locks and grid. beatDivisions changes along with the pattern, so the caller must hold
// the track's lock, as randomizeAll does.
void BWTrack::generateFromPreset (Pattern& pattern, BWGenerationSelection selection, BWDiceMode mode,
                                  const std::vector<bool>& mask)
{
    if (lockTrack)
        return;

    // Which preset this track takes; a locked track takes none, so queued ids
    // stay for the next track.
    const auto presetId = context.nextGenerationPreset (mode);
    if (presetId.isEmpty())
        return;

    const bool takePattern = selection != BWGenerationSelection_Sounds;
    const bool takeSample = selection != BWGenerationSelection_Pattern && ! lockSample;

    // Everything is read into a temporary first: a preset that fails leaves the
    // track exactly as it was.
    PresetTrack preset;
    try
    {
        const auto file = context.generationPresetFile (presetId);
        const auto data = zib::readRegularFile (file, maxPresetBytes);
        // Thrown so that an unreadable file ends in the same popup as a malformed one.
        if (! data)
            throw zib::SerializationFormatError();

        // The stream reads data in place without copying it, so data must outlive the stream and
        // the reader.
        juce::MemoryInputStream in (*data, false);
        zib::Reader reader (in);
        auto trackReader = reader.getChild (BWStateIds::trackElement (index));

        if (takePattern)
        {
            // A missing value counts as sixteenth notes. A number outside the known lengths is
            // taken as a straight grid, and the range test keeps it from isTripletLength.
            const auto q = trackReader.readEnumValue (BWStateIds::track::quantization, BWNoteLength_1_16);
            preset.triplet = q < numNoteLengths && isTripletLength (q);
            trackReader.tryReadTrivial (BWStateIds::track::beatDivisions, preset.divisions);
            // The divisions are put in order first because sanitizePattern works from them.
            sanitizeDivisions (preset.divisions);
            auto patternReader = trackReader.getChild (BWStateIds::track::pattern);
            readSteps (patternReader, preset.steps);
            sanitizePattern (preset.steps, preset.divisions, preset.triplet);
        }
        if (takeSample)
            preset.samplePath = trackReader.readString (BWStateIds::track::sample, juce::String());
    }
    catch (const std::exception&)
    {
        context.userNotifier().addPopupMessage (BWPopupType::presetLoadFailed, context.generationPresetName (presetId));
        return;
    }

    if (takePattern)
    {
        if (BWDiceGenerators::complexityLevel (context.complexityPercentage()) == 0)
        {
            reset();
        }
        else
        {
            // The live pattern and divisions are kept, since the locks below are settled against
            // them after beatDivisions has been overwritten.
            const auto old = pattern;
            uint8_t oldDivisions[16];
            std::copy (std::begin (beatDivisions), std::end (beatDivisions), std::begin (oldDivisions));
            std::copy (std::begin (preset.divisions), std::end (preset.divisions), std::begin (beatDivisions));

            Pattern fresh = preset.steps;
            // The template is used in four of five draws, for the first two tracks, when the track
            // is on the triplet grid and the preset is not. The draw comes last, so it is made
            // only if the other conditions hold.
            const bool useTemplate = tripletMode && ! preset.triplet && index <= 1
                && context.withRandom ([] (juce::Random& r) { return r.nextInt (5); }) != 0;
            if (useTemplate)
                generateTripletPattern (fresh, index);
            else if (tripletMode != preset.triplet)
                rebuildJoins (fresh, beatDivisions, tripletMode);

            const bool pitchLocked = dice.isLaneLocked (BWSequencerMode_Pitch) || context.midiOutputNotesLocked();
            // Eight beats are walked: 32 steps of the straight grid or 24 of the triplet grid. On
            // the triplet grid beat 2 covers steps 6 to 8 and its division is entry 10.
            const int n = tripletMode ? 3 : 4;
            const int half = tripletMode ? 8 : 0;
            for (int b = 0; b < 8; ++b)
            {
                const int first = b * n;
                bool beatHasLock = false;
                for (int j = first; j < first + n; ++j)
                    beatHasLock = beatHasLock || old[(size_t) j].lock != 0;

                // A locked step was set under the old division, so when the division changes the
                // whole beat goes back to its old steps, including the unlocked ones.
                if (beatDivisions[half + b] != oldDivisions[half + b] && beatHasLock)
                {
                    beatDivisions[half + b] = oldDivisions[half + b];
                    for (int j = first; j < first + n; ++j)
                        fresh[(size_t) j] = old[(size_t) j];
                    continue;
                }

                for (int j = first; j < first + n; ++j)
                {
                    auto& s = fresh[(size_t) j];
                    const auto& o = old[(size_t) j];
                    if (o.lock != 0)
                    {
                        s = o;
                        continue;
                    }
                    // A lock stored in the preset is not taken over.
                    s.lock = 0;
                    // The size test comes before the access because a mask shorter than the
                    // pattern says nothing about the later steps.
                    const bool takenByGroup = linearGroupActive && (size_t) j < mask.size() && ! mask[(size_t) j];
                    if (dice.isLaneLocked (BWSequencerMode_Steps) || takenByGroup)
                        s.active = o.active;
                    if (dice.isLaneLocked (BWSequencerMode_Density))
                        s.density = o.density;
                    if (pitchLocked)
                        s.pitch = o.pitch;
                    if (dice.isLaneLocked (BWSequencerMode_Volume))
                        s.volume = o.volume;
                    if (dice.isLaneLocked (BWSequencerMode_Pan))
                        s.pan = o.pan;
                }
            }
            pattern = fresh;
        }
    }

    if (takeSample && preset.samplePath.isNotEmpty() && samplePathResolver)
    {
        const auto file = samplePathResolver (preset.samplePath, 3);
        if (file.file != juce::File() && file.file.existsAsFile())
        {
            sample.setFile (file, false, false);
        }
        else
        {
            // A missing sample is replaced in stages: a random one from the folder it should be
            // in, then one from the factory folder. If both fail the track keeps its sample.
            const auto parent = file.file.getParentDirectory();
            // Last, the library's own factory sounds (a relative path resolves into the library).
            if (! (file.file != juce::File() && parent.isDirectory() && loadRandomSampleFromFolder (parent)))
                loadRandomSampleFromFolder (samplePathResolver ("Factory Samples", 3).file);
        }
    }
}
