// The track's element of the instance state: writing it, reading it back and
// applying it under a loading mode.

#include "model/BWTrack.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_FieldTable.h"
#include "foundation/zib_NotificationBatch.h"
#include "model/BWTrackContext.h"
#include "sound/BWStateText.h"
#include "foundation/BWUserNotifier.h"

#include <algorithm>
#include <cmath>

using namespace zib::literals;

namespace ids = BWStateIds::track;
namespace stepIds = BWStateIds::step;

//==============================================================================
namespace
{
// The two parts a loading mode picks from.
constexpr uint8_t soundPart = 1;
// Each field in the table below names one of these two parts, and the reads and applies run once
// per part, so a sound-only load leaves every main field of the track untouched.
constexpr uint8_t mainPart = 2;

// A missing file leaves the sample's range, fades and direction alone.
bool holdsSample (const BWTrack::StoredState& s) { return s.samplePath.isNotEmpty(); }
} // namespace

// The fields in the order they are written; the pattern and the dice follow as elements
// of their own. Values from a file are brought into these ranges. A load applies the
// sound part in its steps, then the dice, then the main part in its steps.
const zib::FieldTable<BWTrack::StoredState, BWTrack>& BWTrack::storedFields()
{
    using S = StoredState;
    using T = BWTrack;
    using zib::field;
    using zib::OutOfRange;
    using zib::Stored;
    // The number after each field's id is its step when applied, which is separate from its place
    // in the written order: transpose is written second but applied in step 7, after the sample
    // file in step 1 and the lock in step 3.
    constexpr auto sound = soundPart;
    constexpr auto main = mainPart;
    // Colour indices count from zero, so the highest valid one is one less than the number of
    // colours.
    constexpr double lastColour = (double) (numTrackColours - 1);
    static const zib::FieldTable<S, T> fields {
        // The file first: the range and fades below are clamped against it.
        { field<Stored::string, &S::samplePath> (ids::sample, sound), 1,
          [] (T& t, const S& s) { t.applySampleFile (s); } },
        // Refused by the setter while the sample's parameters are locked: after the lock.
        { field<Stored::int32, &S::tune, -96.0, 96.0> (ids::transpose, sound), 7,
          [] (T& t, const S& s) { t.setTune (s.tune); } },
        { field<Stored::boolean, &S::filterActive> (ids::filterActive, sound), 5,
          [] (T& t, const S& s) { t.setFilterActive (s.filterActive, true, false); } },
        { field<Stored::float32, &S::filterFrequency, 20.0, 20000.0> (ids::filterFrequency, sound), 4,
          [] (T& t, const S& s) { t.setFilterFrequency (s.filterFrequency, true, false); } },
        { field<Stored::float32, &S::filterResonance, (double) 0.1f, 15.0> (ids::filterResonance, sound), 4,
          [] (T& t, const S& s) { t.setFilterResonance (s.filterResonance, true, false); } },
        { field<Stored::enumeration, &S::filterType, 0.0, 2.0, OutOfRange::fallBack> (ids::filterType, sound), 6,
          [] (T& t, const S& s) { t.setFilterType (s.filterType, true); } },
        { field<Stored::string, &S::effectsText> (ids::effects, sound), 8,
          [] (T& t, const S& s) {
              // A track may have no effects chain; its stored text is then ignored.
              if (t.effects == nullptr)
                  return;
              // Normally prepareApply has already turned the text into a prepared chain, so only
              // the swap is left to do here. A state that never went through it has its text
              // parsed on the spot.
              if (s.preparedEffects != nullptr)
                  t.effects->applyLoad (*s.preparedEffects);
              else
                  BWStateText::applyChainText (*t.effects, s.effectsText);
          } },
        { field<Stored::boolean, &S::lockSampleParams> (ids::lockSampleParams, sound), 3,
          [] (T& t, const S& s) { t.sample.setLockParams (s.lockSampleParams); } },
        { field<Stored::float64, &S::startPosition, 0.0, 1.0> (ids::startPosition, sound), 2,
          [] (T& t, const S& s) {
              if (! holdsSample (s))
                  return;
              // Both ends go to the sample in one call, which is why endPosition has no action of
              // its own and is marked as applied with startPosition.
              t.sample.setStartAndEndPosition (s.startPosition, s.endPosition);
          } },
        { field<Stored::float64, &S::endPosition, 0.0, 1.0> (ids::endPosition, sound), 2,
          zib::AppliedWith { ids::startPosition } },
        { field<Stored::float64, &S::fadeIn, 0.0, 1.0> (ids::fadeIn, sound), 2,
          [] (T& t, const S& s) {
              if (holdsSample (s))
                  t.sample.setFadeIn (s.fadeIn);
          } },
        { field<Stored::float64, &S::fadeOut, 0.0, 1.0> (ids::fadeOut, sound), 2,
          [] (T& t, const S& s) {
              if (holdsSample (s))
                  t.sample.setFadeOut (s.fadeOut);
          } },
        { field<Stored::boolean, &S::reverse> (ids::reverse, sound), 2,
          [] (T& t, const S& s) {
              if (holdsSample (s))
                  t.sample.setReverse (s.reverse);
          } },

        { field<Stored::boolean, &S::mute> (ids::mute, main), 20, [] (T& t, const S& s) { t.setMute (s.mute); } },
        { field<Stored::boolean, &S::solo> (ids::solo, main), 20, [] (T& t, const S& s) { t.setSolo (s.solo); } },
        { field<Stored::boolean, &S::lockTrack> (ids::lockTrack, main), 20,
          [] (T& t, const S& s) { t.setLockTrack (s.lockTrack); } },
        { field<Stored::enumeration, &S::quantization, 0.0, numNoteLengths - 1.0, OutOfRange::fallBack> (
              ids::quantization, main),
          20, [] (T& t, const S& s) { withLockLifted (t, [&] { t.setQuantization (s.quantization); }); } },
        { field<Stored::float64, &S::shuffle, -100.0, 100.0> (ids::shuffle, main), 20,
          [] (T& t, const S& s) { withLockLifted (t, [&] { t.setShuffle (s.shuffle); }); } },
        { field<Stored::float32, &S::volume, 0.0, 1.0> (ids::volume, main), 20,
          [] (T& t, const S& s) { withLockLifted (t, [&] { t.setVolume (s.volume); }); } },
        { field<Stored::int8, &S::pan, -50.0, 50.0> (ids::pan, main), 20,
          [] (T& t, const S& s) { withLockLifted (t, [&] { t.setPan (s.pan); }); } },
        { field<Stored::boolean, &S::linearGroup> (ids::linearGroup, main), 20,
          [] (T& t, const S& s) { withLockLifted (t, [&] { t.setLinearGroupActive (s.linearGroup); }); } },
        { field<Stored::int32, &S::delay, -250.0, 250.0> (ids::delay, main), 20,
          [] (T& t, const S& s) { withLockLifted (t, [&] { t.setDelay ((double) s.delay); }); } },
        { field<Stored::uint8, &S::chokeGroup, 0.0, 8.0> (ids::chokeGroup, main), 20,
          [] (T& t, const S& s) { t.setChokeGroup (s.chokeGroup); } },
        // Switching infinity on restarts its cycle count (inside the setter).
        { field<Stored::boolean, &S::infinity> (ids::infinity, main), 20,
          [] (T& t, const S& s) { t.setInfinity (s.infinity); } },
        { field<Stored::uint8, &S::infinityTimes, 1.0, 32.0> (ids::infinityTimes, main), 20,
          [] (T& t, const S& s) { t.setInfinityTimes (s.infinityTimes); } },
        { field<Stored::boolean, &S::bypassDensity> (ids::bypassDensity, main), 20,
          [] (T& t, const S& s) { t.setBypass (BWSequencerMode_Density, s.bypassDensity); } },
        { field<Stored::boolean, &S::bypassPan> (ids::bypassPan, main), 20,
          [] (T& t, const S& s) { t.setBypass (BWSequencerMode_Pan, s.bypassPan); } },
        { field<Stored::string, &S::iconName> (ids::iconName, main), 20,
          [] (T& t, const S& s) { t.setIconName (s.iconName); } },
        { field<Stored::uint8, &S::colourIndex, 0.0, lastColour, OutOfRange::fallBack> (ids::colour, main), 20,
          [] (T& t, const S& s) { t.setColourIndex (s.colourIndex); } },
        // The range after the divisions, which set the grid it lies on.
        { field<Stored::uint8, &S::rangeStart, 0.0, 31.0> (ids::start, main), 22,
          [] (T& t, const S& s) {
              // Start and end are set as one range. readStoredState has already ordered them, so a
              // stored 20 and 5 arrive here as 5 and 20.
              t.setRange ({ s.rangeStart, s.rangeEnd });
          } },
        { field<Stored::uint8, &S::rangeEnd, 0.0, 31.0> (ids::end, main), 22, zib::AppliedWith { ids::start } },
        { field<Stored::trivial, &S::divisions> (ids::beatDivisions, main), 21,
          [] (T& t, const S& s) {
              // Each beat k owns two entries: k for the straight grid and 8 + k for the triplet
              // grid. Beat 2, for example, uses entries 2 and 10.
              for (uint8_t k = 0; k < 8; ++k)
              {
                  {
                      // The lock covers just the two writes, so code holding it sees both entries
                      // of a beat change together. It is released before applyBeatDivision runs.
                      const juce::ScopedLock sl (t.lock);
                      t.beatDivisions[k] = s.divisions[k];
                      t.beatDivisions[8 + k] = s.divisions[8 + k];
                  }
                  t.applyBeatDivision (k, false);
              }
          } },
    };
    // The table is a function-local static: it is built on the first call and then shared by all
    // tracks. Its actions therefore capture no track and work on the one passed in.
    return fields;
}

// Copies the track's values into a StoredState, then writes the table's fields, the pattern
// element and the dice element. readStoredState looks up the same ids, so the two must change
// together.
void BWTrack::saveState (zib::Writer& writer)
{
    // Held until the function returns, so the fields, the pattern and the dice are written without
    // a change by other code that takes this lock in between.
    const juce::ScopedLock sl (lock);

    // The values written, gathered under the track's lock.
    StoredState st;
    // A sample that is missing or could not be read is still this track's sample.
    const auto file = sample.getReferencedFile().file;
    // With no file referenced the path stays empty, and loading an empty path clears the sample in
    // applySampleFile.
    if (file != juce::File())
        st.samplePath = context.storedSamplePath (file);
    st.startPosition = sample.startPosition;
    st.endPosition = sample.endPosition;
    st.fadeIn = sample.fadeIn;
    st.fadeOut = sample.fadeOut;
    st.reverse = sample.reverse;
    st.lockSampleParams = sample.lockParams;
    st.filterFrequency = filter.frequency;
    st.filterResonance = filter.resonance;
    st.filterActive = filter.active;
    st.filterType = filter.type;
    st.tune = tune;
    // The chain is stored as one text value; prepareApply or the effects field's action turns it
    // back into a chain on load.
    st.effectsText = BWStateText::chainToText (effects.get());
    st.mute = mute;
    st.solo = solo;
    st.lockTrack = lockTrack;
    st.quantization = (BWNoteLength) quantization.load();
    st.shuffle = shuffle;
    st.volume = volume;
    st.pan = pan;
    st.linearGroup = linearGroupActive;
    st.delay = delay;
    st.chokeGroup = chokeGroup;
    st.infinity = infinity;
    st.infinityTimes = infinityTimes;
    st.bypassDensity = bypassDensity;
    st.bypassPan = bypassPan;
    st.iconName = iconName;
    st.colourIndex = colourIndex;
    st.rangeStart = range.start;
    st.rangeEnd = range.end;
    // All sixteen divisions are copied, the eight straight ones and the eight triplet ones,
    // whichever grid the current quantization uses.
    std::copy (std::begin (beatDivisions), std::end (beatDivisions), std::begin (st.divisions));
    st.pattern = steps;
    zib::writeFields (writer, storedFields(), st);
    {
        auto p = writer.beginElement (ids::pattern);
        writeSteps (p, st.pattern);
        p.endElement();
    }
    {
        auto d = writer.beginElement (ids::dice);
        dice.saveState (d);
        d.endElement();
    }
}

//==============================================================================
void BWTrack::writeSteps (zib::Writer& writer, const Pattern& pattern)
{
    // A step's index is not written: its position in the array is its number, so records must stay
    // in step order.
    writer.writeRecordArray (stepIds::steps, numSteps, [&pattern] (uint64_t i, zib::Writer::RecordWriter& r) {
        const auto& s = pattern[(size_t) i];
        r.writeBool (stepIds::active, s.active != 0);
        r.writeUInt8 (stepIds::density, s.density);
        r.writeUInt8 (stepIds::pitch, s.pitch);
        r.writeUInt8 (stepIds::flam, s.flam);
        r.writeUInt8 (stepIds::volume, s.volume);
        r.writeInt8 (stepIds::pan, s.pan);
        r.writeBool (stepIds::lock, s.lock != 0);
        r.writeUInt8 (stepIds::joinStart, s.joinStart);
        r.writeUInt8 (stepIds::joinEnd, s.joinEnd);
    });
}

// Overwrites only the steps the array holds. The caller fills the pattern with defaults first, so
// a short array leaves the remaining steps at their defaults.
void BWTrack::readSteps (zib::Reader& reader, Pattern& pattern)
{
    reader.readRecordArray (stepIds::steps, [&pattern] (uint64_t i, const zib::Reader::RecordFields& f) {
        // Surplus records are skipped, as they would index past the end of the pattern.
        if (i >= (uint64_t) numSteps)
            return;
        // A field missing from a record falls back to the default of that same step, not to a
        // value shared by all steps.
        const auto def = Step::defaultFor ((int) i);
        auto& s = pattern[(size_t) i];
        s.active = f.readByteOfAnyKind (stepIds::active, def.active);
        s.density = f.readByteOfAnyKind (stepIds::density, def.density);
        s.pitch = f.readByteOfAnyKind (stepIds::pitch, def.pitch);
        s.flam = f.readByteOfAnyKind (stepIds::flam, def.flam);
        s.volume = f.readByteOfAnyKind (stepIds::volume, def.volume);
        // The pan is signed but read as a raw byte, so the default is cast to unsigned and the
        // result back: -50 travels as 206 and becomes -50 again.
        s.pan = (int8_t) f.readByteOfAnyKind (stepIds::pan, (uint8_t) def.pan);
        s.lock = f.readByteOfAnyKind (stepIds::lock, def.lock);
        s.joinStart = f.readByteOfAnyKind (stepIds::joinStart, def.joinStart);
        s.joinEnd = f.readByteOfAnyKind (stepIds::joinEnd, def.joinEnd);
    });
}

//==============================================================================
// Values from a file are outside input: each field is brought into the range the
// renderer and the views index with, and groups that do not describe a valid
// partition of the steps are rebuilt from the beat divisions.

void BWTrack::sanitizeDivisions (uint8_t (&divisions)[16])
{
    // Straight beats accept 1 to 4. Anything else, such as 0 or 7, becomes 4, the value for which
    // rebuildJoins joins no steps.
    for (int k = 0; k < 8; ++k)
        if (divisions[k] < 1 || divisions[k] > 4)
            divisions[k] = 4;
    // Triplet beats know just 1, one joined group, and 3, single steps. A stored 2 becomes 3.
    for (int k = 8; k < 16; ++k)
        if (divisions[k] != 1 && divisions[k] != 3)
            divisions[k] = 3;
}

// Tells whether the groups split the pattern without gaps or overlaps. It does not compare them
// with the beat divisions, so a valid split that differs from the divisions is kept.
bool BWTrack::joinsAreConsistent (const Pattern& p)
{
    for (int i = 0; i < numSteps; ++i)
    {
        const int a = p[(size_t) i].joinStart, b = p[(size_t) i].joinEnd;
        // A step must lie inside its own group, and the group must end within the pattern. Testing
        // this first also keeps the inner loop's index in bounds.
        if (a > i || b < i || b >= numSteps)
            return false;
        // Every member has to name the same two ends. If step 4 claims 4 to 7 but step 5 claims 5
        // to 5, the check fails at step 5.
        for (int j = a; j <= b; ++j)
            if (p[(size_t) j].joinStart != a || p[(size_t) j].joinEnd != b)
                return false;
    }
    return true;
}

void BWTrack::rebuildJoins (Pattern& p, const uint8_t (&divisions)[16], bool triplet)
{
    // Every step starts as a group of its own, so steps that no beat joins below, including those
    // past the eight triplet beats, still form a valid partition.
    for (int i = 0; i < numSteps; ++i)
        p[(size_t) i].joinStart = p[(size_t) i].joinEnd = (uint8_t) i;

    const auto join = [&p] (int a, int b) {
        for (int i = a; i <= b; ++i)
        {
            // Joined steps lose their lock; steps that stay single keep theirs.
            p[(size_t) i].lock = 0;
            p[(size_t) i].joinStart = (uint8_t) a;
            p[(size_t) i].joinEnd = (uint8_t) b;
        }
    };

    for (int k = 0; k < 8; ++k)
    {
        if (! triplet)
        {
            // A straight beat spans four steps. Beat 3 starts at step 12: division 1 or 3 joins 12
            // to 15, division 2 joins 12 with 13 and 14 with 15, and division 4 leaves all four
            // single.
            const int s = 4 * k;
            const int d = divisions[k];
            if (d == 1 || d == 3)
                join (s, s + 3);
            else if (d == 2)
            {
                join (s, s + 1);
                join (s + 2, s + 3);
            }
        }
        else if (divisions[8 + k] == 1)
        {
            // A triplet beat spans three steps, so beat 2 with division 1 joins steps 6 to 8.
            join (3 * k, 3 * k + 2);
        }
    }
}

// Needs divisions that sanitizeDivisions has already corrected, because a rebuild of the groups
// relies on them.
void BWTrack::sanitizePattern (Pattern& p, const uint8_t (&divisions)[16], bool triplet)
{
    for (auto& s : p)
    {
        // Any non-zero byte counts as on and is reduced to 1, so a stored 200 becomes 1.
        s.active = s.active != 0 ? 1 : 0;
        s.density = (uint8_t) std::min<int> (s.density, maxDensity);
        s.pitch = (uint8_t) std::min<int> (s.pitch, 127);
        s.flam = (uint8_t) std::min<int> (s.flam, maxFlam);
        s.volume = (uint8_t) std::min<int> (s.volume, 127);
        s.pan = (int8_t) std::clamp<int> (s.pan, -50, 50);
        s.lock = s.lock != 0 ? 1 : 0;
    }
    // Group ends are not clamped one by one, since they only make sense together: a single bad
    // group has the groups of the whole pattern rebuilt.
    if (! joinsAreConsistent (p))
        rebuildJoins (p, divisions, triplet);
}

//==============================================================================
BWTrack::StoredState BWTrack::readStoredState (zib::Reader& reader, LoadingMode mode, uint8_t stateVersion) const
{
    StoredState st;
    st.stateVersion = stateVersion;
    // Defaults that depend on the track are set before reading. The icons repeat after eight
    // tracks, so index 9 starts from icon 1.
    st.iconName = defaultTrackIcons[(size_t) (index & 7)];
    st.colourIndex = (uint8_t) ((index + 2) % numTrackColours);

    if (mode != LoadingMode_AllButSound)
        zib::readFields (reader, storedFields(), st, soundPart);

    if (mode == LoadingMode_All || mode == LoadingMode_Preview)
    {
        auto diceReader = reader.getChild (ids::dice); // required; raises when missing or not nested
        // A change of the MIDI output lock between this read and the apply is taken
        // as made after the load.
        st.diceNotesLocked = context.midiOutputNotesLocked();
        st.dice = dice.readStoredState (diceReader, st.diceNotesLocked);
    }

    if (mode != LoadingMode_SoundOnly)
    {
        // The main fields come before the pattern because its check needs the divisions and the
        // quantization read here.
        zib::readFields (reader, storedFields(), st, mainPart);
        sanitizeDivisions (st.divisions);

        auto patternReader = reader.getChild (ids::pattern);
        st.pattern = defaultPattern();
        readSteps (patternReader, st.pattern);
        sanitizePattern (st.pattern, st.divisions, isTripletLength (st.quantization));

        // Swapped ends are put in order.
        if (st.rangeStart > st.rangeEnd)
            std::swap (st.rangeStart, st.rangeEnd);
    }
    return st;
}

//==============================================================================
void BWTrack::loadState (zib::Reader& reader, LoadingMode mode, uint8_t stateVersion)
{
    // A mode value above the last known one is treated as a full load.
    if ((int) mode > (int) LoadingMode_Preview)
        mode = LoadingMode_All;

    // Everything is read and checked before the first value is applied, so a damaged
    // element leaves the track as it was.
    auto st = readStoredState (reader, mode, stateVersion);
    // The effects text and the sample file are looked up between reading and applying, while the
    // track is still unchanged.
    prepareApply (st, mode);
    applyStoredState (st, mode);
}

// Changes only the stored state, not the track. Without this call applyStoredState still works,
// but does the same lookups while it applies.
void BWTrack::prepareApply (StoredState& st, LoadingMode mode) const
{
    if (mode == LoadingMode_AllButSound)
        return;
    if (effects != nullptr)
        st.preparedEffects = BWStateText::prepareChainText (*effects, st.effectsText);
    st.sampleFile = findSampleFile (st);
}

void BWTrack::applyStoredState (const StoredState& st, LoadingMode mode)
{
    // Repeated from loadState because a state can also be applied without going through it.
    if ((int) mode > (int) LoadingMode_Preview)
        mode = LoadingMode_All;

    if (mode != LoadingMode_AllButSound)
        zib::applyFields (storedFields(), *this, st, soundPart);

    if (mode == LoadingMode_SoundOnly)
        return;

    // The dice are read only for a full load or a preview; in the all-but-sound mode st.dice was
    // never filled from the file and must not be applied.
    if (mode != LoadingMode_AllButSound)
        dice.applyStoredState (st.dice, st.diceNotesLocked);

    zib::applyFields (storedFields(), *this, st, mainPart);
    // Loaded last, when the quantization and the divisions that define its grid are in place.
    loadPattern (st.pattern, true);
}

BWTrack::StoredState::SampleFile BWTrack::findSampleFile (const StoredState& st) const
{
    StoredState::SampleFile found;
    // Set even when the search finds nothing, so that applySampleFile does not search again.
    found.prepared = true;
    if (st.samplePath.isEmpty())
        return found;

    // A path beyond the system's limit or outside its root names no file.
    zib::File file;
    if (samplePathResolver && zib::fitsPathLimit (st.samplePath))
        file = samplePathResolver (st.samplePath, st.stateVersion);
    // The limit is checked again because resolving can turn a short stored path into a longer full
    // one.
    if (file.file != juce::File() && zib::fitsPathLimit (file.file.getFullPathName()))
    {
        found.named = true;
        // A missing file is still named, just not openable, and so remains the track's sample.
        // This test must come before the move below, which empties the local file.
        found.openable = zib::isRegularFile (file.file);
        found.file = std::move (file);
    }
    return found;
}

void BWTrack::applySampleFile (const StoredState& st)
{
    if (st.samplePath.isEmpty())
    {
        sample.clearFile();
        return;
    }

    // Found here when the state was not prepared.
    StoredState::SampleFile foundHere;
    // foundHere is declared outside the expression so the reference stays valid for the rest of
    // the function.
    const auto& found = st.sampleFile.prepared ? st.sampleFile : (foundHere = findSampleFile (st));

    // A refused path is reported; any other path stays the track's, found or not.
    if (found.named)
    {
        sample.setFile (found.file, false, true, found.openable);
        return;
    }
    sample.clearFile();
    // The path is captured by value because a batch may run the report after the stored state is
    // gone.
    const auto report = [&notifier = context.userNotifier(), path = st.samplePath] {
        notifier.addPopupMessage (BWPopupType::missingSamples, path);
    };
    // While a batch is collecting, it takes over the report; otherwise the report is shown at
    // once.
    if (! zib::NotificationBatch::deferIfCollecting (report))
        report();
}

void BWTrack::setIndex (uint8_t newIndex)
{
    const juce::ScopedLock sl (lock);
    // The dice and the sample are told the index as well, so all three are updated under one lock.
    // The current icon and colour stay as they are; the index only picks their defaults on a later
    // load.
    index = newIndex;
    dice.setTrackIndex (newIndex);
    sample.setTrackIndex (newIndex);
}
