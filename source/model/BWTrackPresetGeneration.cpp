// Generation from presets: a track takes the matching track of a stored preset
// (its pattern, its sample or both) and fits it to its own grid and locks.

#include "model/BWTrack.h"

#include "foundation/zib_Reader.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "model/BWDiceGenerators.h"

using namespace zib::literals;

namespace
{
// Template steps on the 24-step triplet grid, by row (track 0 or 1) and variant.
const std::array<std::array<std::vector<uint8_t>, 4>, 2> tripletTemplates { {
    { { { 0, 6, 12, 18 }, { 0, 12 }, { 0, 6, 12, 18 }, { 0, 12 } } },
    { { { 9, 21 }, { 9, 21 }, { 3, 9, 15, 21 }, { 3, 9, 15 } } },
} };

// A larger file is refused, because the preset is read into memory whole.
constexpr int64_t maxPresetBytes = 64 * 1024 * 1024;

// What generation needs of one track of a preset, read whole before anything changes.
struct PresetTrack
{
    bool triplet = false;
    // Same layout as the track's beatDivisions: eight four-step beats, then eight three-step ones.
    uint8_t divisions[16] { 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 };
    BWTrackBase::Pattern steps = BWTrackBase::defaultPattern();
    juce::String samplePath;
};
} // namespace

// Clears the pattern to default steps at this track's default pitch, then switches on one of four
// random templates. Rows above 1 use row 1: with variant 0 that turns on steps 9 and 21.
void BWTrack::generateTripletPattern (Pattern& pattern, uint8_t row)
{
    for (uint8_t i = 0; i < numSteps; ++i)
    {
        auto& s = pattern[i];
        s = Step {};
        s.pitch = BWDice::defaultPitches[(size_t) (index & 7)];
        s.joinStart = s.joinEnd = i;
    }

    const auto variant = (size_t) manager.withRandom ([] (juce::Random& r) { return r.nextInt (4); });
    for (auto step : tripletTemplates[(size_t) std::min<int> (row, 1)][variant])
        pattern[step].active = 1;
}

// Picks a random playable file directly inside the folder, without subfolders, and gives it to the
// sample. Returns false when the folder, the sample manager or a usable file is missing, so
// generateFromPreset can try another folder.
bool BWTrack::loadRandomSampleFromFolder (const juce::File& folder)
{
    if (! folder.isDirectory() || manager.sampleManager == nullptr)
        return false;

    juce::Array<juce::File> files;
    const auto patterns = juce::StringArray::fromTokens (manager.formatManager.getWildcardForAllFormats(), ";", "");
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        for (const auto& p : patterns)
            if (name.matchesWildcard (p.trim(), true))
            {
                files.add (entry.getFile());
                // One match is enough; going on could list the file twice.
                break;
            }
    }
    if (files.isEmpty())
        return false;

    // Directory order differs between systems; sorting makes the drawn index depend on the file
    // names alone.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0; });

    // A listed file may have gone by now, so up to three draws are made.
    for (int tries = 0; tries < 3; ++tries)
    {
        const auto k = manager.withRandom ([n = files.size()] (juce::Random& r) { return r.nextInt (n); });
        if (files[k].existsAsFile())
        {
            sample.setFile (zib::File (files[k]), false, false);
            return true;
        }
    }
    return false;
}

// Writes the merged result to `pattern` and may also replace beatDivisions and the sample. The
// preset is read first, then fitted to the track's grid, then merged beat by beat with what is
// locked; the sample comes last.
void BWTrack::generateFromPreset (Pattern& pattern, BWGenerationSelection selection, BWDiceMode mode,
                                  const std::vector<bool>& mask)
{
    if (lockTrack)
        return;

    auto* presets = manager.presetManager.get();
    if (presets == nullptr)
        return;

    // Which preset this track takes; a locked track takes none, so queued ids
    // stay for the next track.
    const auto presetId = mode == BWDiceMode_Smart ? presets->getRandomSmartPreset()
                                                   : presets->takeNextQueuedPreset();
    if (presetId.isEmpty())
        return;

    const bool takePattern = selection != BWGenerationSelection_Sounds;
    const bool takeSample = selection != BWGenerationSelection_Pattern && ! lockSample;

    // Everything is read into a temporary first: a preset that fails leaves the
    // track exactly as it was.
    PresetTrack preset;
    try
    {
        const auto file = presets->getPresetFile (presetId);
        juce::MemoryBlock data;
        // Throwing here sends an unreadable file down the same path as damaged content: a message
        // with the preset's name, then return.
        if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxPresetBytes || ! file.loadFileAsData (data))
            throw zib::SerializationFormatError();

        juce::MemoryInputStream in (data, false);
        zib::Reader reader (in);
        auto trackReader = reader.getChild (zib::fnv1a32 ("track-" + std::to_string (index)));

        if (takePattern)
        {
            const auto q = trackReader.readEnumValue ("quantization"_id, BWNoteLength_1_16);
            // The value from the file is range-checked before isTripletLength gets it.
            preset.triplet = q < numNoteLengths && isTripletLength (q);
            trackReader.tryReadTrivial (beatDivisionsElementId, preset.divisions);
            // The divisions are repaired first, because sanitizePattern works from them.
            sanitizeDivisions (preset.divisions);
            auto patternReader = trackReader.getChild ("pattern"_id);
            readSteps (patternReader, preset.steps);
            sanitizePattern (preset.steps, preset.divisions, preset.triplet);
        }
        if (takeSample)
            preset.samplePath = trackReader.readString ("sample"_id, juce::String());
    }
    catch (const std::exception&)
    {
        manager.popupController.addPopupMessage (6, BWPresetManager::getPresetNameFromId (presetId));
        return;
    }

    if (takePattern)
    {
        // At complexity level 0 the preset's steps are dropped in favour of the default pattern.
        if (BWDiceGenerators::complexityLevel (manager.globalComplexityPercentage) == 0)
        {
            reset();
        }
        else
        {
            const auto old = pattern;
            uint8_t oldDivisions[16];
            std::copy (std::begin (beatDivisions), std::end (beatDivisions), std::begin (oldDivisions));
            std::copy (std::begin (preset.divisions), std::end (preset.divisions), std::begin (beatDivisions));

            Pattern fresh = preset.steps;
            // A straight preset on triplet track 0 or 1 gets a template in four of five cases. The
            // draw comes last in the condition, so where the rest fails no random number is used
            // up.
            const bool useTemplate = tripletMode && ! preset.triplet && index <= 1
                                  && manager.withRandom ([] (juce::Random& r) { return r.nextInt (5); }) != 0;
            // Without a template, a preset from the other grid has its joins rebuilt for this
            // track's grid.
            if (useTemplate)
                generateTripletPattern (fresh, index);
            else if (tripletMode != preset.triplet)
                rebuildJoins (fresh, beatDivisions, tripletMode);

            const bool pitchLocked = dice.lockPitch || manager.lockMidiOutputNotes;
            const int n = tripletMode ? 3 : 4;
            const int half = tripletMode ? 8 : 0;
            for (int b = 0; b < 8; ++b)
            {
                const int first = b * n;
                bool beatHasLock = false;
                for (int j = first; j < first + n; ++j)
                    beatHasLock = beatHasLock || old[(size_t) j].lock != 0;

                // A locked step can't keep its place in a beat grouped differently, so the whole
                // old beat stays, division included: if beat 1 goes from 2 to 4 and step 5 is
                // locked, steps 4 to 7 remain.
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
                    // Locks stored in the preset don't carry over.
                    s.lock = 0;
                    // With a linear group active, a false mask entry marks the step as taken, and
                    // its old on or off state is kept. Steps past the mask's end count as free.
                    const bool takenByGroup = linearGroupActive && (size_t) j < mask.size() && ! mask[(size_t) j];
                    if (dice.lockSteps || takenByGroup)
                        s.active = o.active;
                    if (dice.lockDensity)
                        s.density = o.density;
                    if (pitchLocked)
                        s.pitch = o.pitch;
                    if (dice.lockVolume)
                        s.volume = o.volume;
                    if (dice.lockPan)
                        s.pan = o.pan;
                }
            }
            // Assigned once, when complete, so `pattern` never holds a half-merged state.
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
            // When the file is missing, a random sample from its folder stands in, or else one
            // from the library's Factory Samples; if that fails too, the sample stays as it is.
            const auto parent = file.file.getParentDirectory();
            if (! (file.file != juce::File() && parent.isDirectory() && loadRandomSampleFromFolder (parent))
                && manager.sampleManager != nullptr)
                loadRandomSampleFromFolder (manager.sampleManager->getLibraryRoot().getChildFile ("Factory Samples"));
        }
    }
}
