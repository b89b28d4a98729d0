// The track's element of the instance state: writing it, reading it back and
// applying it under a loading mode.

#include "model/BWTrack.h"

#include "foundation/BWColours.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "model/BWTrackContext.h"
#include "sound/BWStateText.h"
#include "foundation/BWUserNotifier.h"

#include <algorithm>
#include <cmath>

using namespace zib::literals;

namespace ids = BWStateIds::track;
namespace stepIds = BWStateIds::step;

//==============================================================================
void BWTrack::saveState (zib::Writer& writer)
{
    const juce::ScopedLock sl (lock);

    // A sample that is missing or could not be read is still this track's sample.
    const auto file = sample.getReferencedFile().file;
    juce::String samplePath;
    if (file != juce::File())
        samplePath = context.storedSamplePath (file);

    writer.writeString (ids::sample, samplePath);
    writer.writeBool (ids::mute, mute);
    writer.writeBool (ids::solo, solo);
    writer.writeBool (ids::lockTrack, lockTrack);
    writer.writeEnum (ids::quantization, quantization);
    writer.writeDouble (ids::shuffle, shuffle);
    writer.writeFloat (ids::volume, volume);
    writer.writeInt8 (ids::pan, pan);
    writer.writeBool (ids::linearGroup, linearGroupActive);
    writer.writeInt (ids::delay, delay);
    writer.writeInt (ids::transpose, tune);
    writer.writeUInt8 (ids::chokeGroup, chokeGroup);
    writer.writeBool (ids::filterActive, filter.active);
    writer.writeFloat (ids::filterFrequency, filter.frequency);
    writer.writeFloat (ids::filterResonance, filter.resonance);
    writer.writeEnum (ids::filterType, (uint8_t) filter.type);
    writer.writeString (ids::effects, BWStateText::chainToText (effects.get()));
    writer.writeBool (ids::lockSampleParams, sample.lockParams);
    writer.writeBool (ids::infinity, infinity);
    writer.writeUInt8 (ids::infinityTimes, infinityTimes);
    writer.writeBool (ids::bypassDensity, bypassDensity);
    writer.writeBool (ids::bypassPan, bypassPan);
    writer.writeString (ids::iconName, iconName);
    writer.writeUInt8 (ids::colour, colourIndex);
    writer.writeDouble (ids::startPosition, sample.startPosition);
    writer.writeDouble (ids::endPosition, sample.endPosition);
    writer.writeDouble (ids::fadeIn, sample.fadeIn);
    writer.writeDouble (ids::fadeOut, sample.fadeOut);
    writer.writeBool (ids::reverse, sample.reverse);
    writer.writeUInt8 (ids::start, range.start);
    writer.writeUInt8 (ids::end, range.end);
    writer.writeTrivial (ids::beatDivisions, beatDivisions);
    {
        auto p = writer.beginElement (ids::pattern);
        writeSteps (p, steps);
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
    writer.writeRecordArray (stepIds::steps, numSteps, [&pattern] (uint64_t i, zib::Writer::RecordWriter& r)
    {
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

void BWTrack::readSteps (zib::Reader& reader, Pattern& pattern)
{
    reader.readRecordArray (stepIds::steps, [&pattern] (uint64_t i, const zib::Reader::RecordFields& f)
    {
        if (i >= (uint64_t) numSteps)
            return;
        const auto def = Step::defaultFor ((int) i);
        auto& s = pattern[(size_t) i];
        s.active = f.readByteOfAnyKind (stepIds::active, def.active);
        s.density = f.readByteOfAnyKind (stepIds::density, def.density);
        s.pitch = f.readByteOfAnyKind (stepIds::pitch, def.pitch);
        s.flam = f.readByteOfAnyKind (stepIds::flam, def.flam);
        s.volume = f.readByteOfAnyKind (stepIds::volume, def.volume);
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
    for (int k = 0; k < 8; ++k)
        if (divisions[k] < 1 || divisions[k] > 4)
            divisions[k] = 4;
    for (int k = 8; k < 16; ++k)
        if (divisions[k] != 1 && divisions[k] != 3)
            divisions[k] = 3;
}

bool BWTrack::joinsAreConsistent (const Pattern& p)
{
    for (int i = 0; i < numSteps; ++i)
    {
        const int a = p[(size_t) i].joinStart, b = p[(size_t) i].joinEnd;
        if (a > i || b < i || b >= numSteps)
            return false;
        for (int j = a; j <= b; ++j)
            if (p[(size_t) j].joinStart != a || p[(size_t) j].joinEnd != b)
                return false;
    }
    return true;
}

void BWTrack::rebuildJoins (Pattern& p, const uint8_t (&divisions)[16], bool triplet)
{
    for (int i = 0; i < numSteps; ++i)
        p[(size_t) i].joinStart = p[(size_t) i].joinEnd = (uint8_t) i;

    const auto join = [&p] (int a, int b)
    {
        for (int i = a; i <= b; ++i)
        {
            p[(size_t) i].lock = 0;
            p[(size_t) i].joinStart = (uint8_t) a;
            p[(size_t) i].joinEnd = (uint8_t) b;
        }
    };

    for (int k = 0; k < 8; ++k)
    {
        if (! triplet)
        {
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
            join (3 * k, 3 * k + 2);
        }
    }
}

void BWTrack::sanitizePattern (Pattern& p, const uint8_t (&divisions)[16], bool triplet)
{
    for (auto& s : p)
    {
        s.active = s.active != 0 ? 1 : 0;
        s.density = (uint8_t) std::min<int> (s.density, maxDensity);
        s.pitch = (uint8_t) std::min<int> (s.pitch, 127);
        s.flam = (uint8_t) std::min<int> (s.flam, maxFlam);
        s.volume = (uint8_t) std::min<int> (s.volume, 127);
        s.pan = (int8_t) std::clamp<int> (s.pan, -50, 50);
        s.lock = s.lock != 0 ? 1 : 0;
    }
    if (! joinsAreConsistent (p))
        rebuildJoins (p, divisions, triplet);
}

//==============================================================================
namespace
{
double finiteOr (double v, double fallback) { return std::isfinite (v) ? v : fallback; }
float finiteOr (float v, float fallback) { return std::isfinite (v) ? v : fallback; }
} // namespace

BWTrack::StoredState BWTrack::readStoredState (zib::Reader& reader, LoadingMode mode) const
{
    StoredState st;
    const bool soundPart = mode != LoadingMode_AllButSound;
    const bool mainPart = mode != LoadingMode_SoundOnly;

    if (soundPart)
    {
        st.samplePath = reader.readString (ids::sample, juce::String());
        st.startPosition = std::clamp (finiteOr (reader.readDouble (ids::startPosition, 0.0), 0.0), 0.0, 1.0);
        st.endPosition = std::clamp (finiteOr (reader.readDouble (ids::endPosition, 1.0), 1.0), 0.0, 1.0);
        st.fadeIn = std::clamp (finiteOr (reader.readDouble (ids::fadeIn, 0.0), 0.0), 0.0, 1.0);
        st.fadeOut = std::clamp (finiteOr (reader.readDouble (ids::fadeOut, 0.0), 0.0), 0.0, 1.0);
        st.reverse = reader.readBool (ids::reverse, false);
        st.lockSampleParams = reader.readBool (ids::lockSampleParams, false);
        st.filterFrequency = std::clamp (finiteOr (reader.readFloat (ids::filterFrequency, 150.0f), 150.0f), 20.0f, 20000.0f);
        st.filterResonance = std::clamp (finiteOr (reader.readFloat (ids::filterResonance, 1.0f), 1.0f), 0.1f, 15.0f);
        st.filterActive = reader.readBool (ids::filterActive, false);
        const auto type = reader.readEnumValue (ids::filterType, 0);
        st.filterType = (BWFilterType) (type <= 2 ? type : 0);
        st.tune = std::clamp<int32_t> (reader.readInt (ids::transpose, 0), -96, 96);
        st.effectsText = reader.readString (ids::effects, juce::String());
    }

    if (mode == LoadingMode_All || mode == LoadingMode_Preview)
        reader.getChild (ids::dice); // required; raises when missing or not nested

    if (mainPart)
    {
        st.mute = reader.readBool (ids::mute, false);
        st.solo = reader.readBool (ids::solo, false);
        st.lockTrack = reader.readBool (ids::lockTrack, false);
        const auto q = reader.readEnumValue (ids::quantization, BWNoteLength_1_16);
        st.quantization = (BWNoteLength) (q < numNoteLengths ? q : BWNoteLength_1_16);
        st.shuffle = std::clamp (finiteOr (reader.readDouble (ids::shuffle, 0.0), 0.0), -100.0, 100.0);
        st.volume = std::clamp (finiteOr (reader.readFloat (ids::volume, 0.9f), 0.9f), 0.0f, 1.0f);
        st.pan = (int8_t) std::clamp<int> (reader.readInt8 (ids::pan, 0), -50, 50);
        st.linearGroup = reader.readBool (ids::linearGroup, false);
        st.delay = std::clamp<int32_t> (reader.readInt (ids::delay, 0), -250, 250);
        st.chokeGroup = (uint8_t) std::min<int> (reader.readUInt8OrDefault (ids::chokeGroup, 0), 8);
        st.infinity = reader.readBool (ids::infinity, false);
        st.infinityTimes = (uint8_t) std::clamp<int> (reader.readUInt8OrDefault (ids::infinityTimes, 2), 1, 32);
        st.bypassDensity = reader.readBool (ids::bypassDensity, false);
        st.bypassPan = reader.readBool (ids::bypassPan, false);
        st.iconName = reader.readString (ids::iconName, juce::String (defaultTrackIcons[(size_t) (index & 7)]));
        const auto c = reader.readUInt8OrDefault (ids::colour, (uint8_t) (index + 2));
        st.colourIndex = c < trackColours.size() ? c : (uint8_t) ((index + 2) % trackColours.size());
        st.rangeStart = reader.readUInt8OrDefault (ids::start, 0);
        st.rangeEnd = reader.readUInt8OrDefault (ids::end, 31);
        reader.tryReadTrivial (ids::beatDivisions, st.divisions);
        sanitizeDivisions (st.divisions);

        auto patternReader = reader.getChild (ids::pattern);
        st.pattern = defaultPattern();
        readSteps (patternReader, st.pattern);
        sanitizePattern (st.pattern, st.divisions, isTripletLength (st.quantization));

        // Ends beyond the grid come down to its last step; swapped ends are put in order.
        st.rangeStart = (uint8_t) std::min<int> (st.rangeStart, 31);
        st.rangeEnd = (uint8_t) std::min<int> (st.rangeEnd, 31);
        if (st.rangeStart > st.rangeEnd)
            std::swap (st.rangeStart, st.rangeEnd);
    }
    return st;
}

//==============================================================================
void BWTrack::loadState (zib::Reader& reader, LoadingMode mode, uint8_t stateVersion)
{
    if ((int) mode > (int) LoadingMode_Preview)
        mode = LoadingMode_All;

    // Everything is read and checked before the first value is applied, so a damaged
    // element leaves the track as it was.
    const auto st = readStoredState (reader, mode);
    applyStoredState (st, reader, mode, stateVersion);
}

void BWTrack::prepareEffects (StoredState& st, LoadingMode mode) const
{
    if (mode != LoadingMode_AllButSound && effects != nullptr)
        st.preparedEffects = BWStateText::prepareChainText (*effects, st.effectsText);
}

void BWTrack::applyStoredState (const StoredState& st, zib::Reader& reader, LoadingMode mode, uint8_t stateVersion)
{
    if ((int) mode > (int) LoadingMode_Preview)
        mode = LoadingMode_All;

    if (mode != LoadingMode_AllButSound)
        applySoundPart (st, stateVersion);

    if (mode == LoadingMode_SoundOnly)
        return;

    if (mode != LoadingMode_AllButSound)
    {
        auto diceReader = reader.getChild (ids::dice);
        dice.loadState (diceReader, context.midiOutputNotesLocked());
    }

    applyMainPart (st);
}

void BWTrack::applySoundPart (const StoredState& st, uint8_t stateVersion)
{
    // 1. The file.
    if (st.samplePath.isEmpty())
    {
        sample.clearFile();
    }
    else
    {
        // A path beyond the system's limit or outside its root names no file: it is
        // refused and reported. Any other path stays the track's, found or not.
        zib::File file;
        if (samplePathResolver && zib::fitsPathLimit (st.samplePath))
            file = samplePathResolver (st.samplePath, stateVersion);
        if (file.file != juce::File() && zib::fitsPathLimit (file.file.getFullPathName()))
        {
            sample.setFile (file, false, true);
        }
        else
        {
            sample.clearFile();
            context.userNotifier().addPopupMessage (12, st.samplePath);
        }

        // 2. Range, fades and reverse of a stored sample.
        // Each end is clamped against the other; the order that keeps both stored
        // values is taken.
        if (st.startPosition > sample.endPosition)
        {
            sample.setEndPosition (st.endPosition, juce::sendNotification);
            sample.setStartPosition (st.startPosition, juce::sendNotification);
        }
        else
        {
            sample.setStartPosition (st.startPosition, juce::sendNotification);
            sample.setEndPosition (st.endPosition, juce::sendNotification);
        }
        sample.setFadeIn (st.fadeIn);
        sample.setFadeOut (st.fadeOut);
        sample.setReverse (st.reverse);
    }

    // 3. The parameter lock.
    sample.setLockParams (st.lockSampleParams);

    // 4. Filter.
    setFilterFrequency (st.filterFrequency, true, false);
    setFilterResonance (st.filterResonance, true, false);
    setFilterActive (st.filterActive, true, false);
    setFilterType (st.filterType, true);

    // 5. Tune, refused by the setter while the sample's parameters are locked.
    setTune (st.tune);

    // 6. Effects.
    if (effects != nullptr)
    {
        if (st.preparedEffects != nullptr)
            effects->applyLoad (*st.preparedEffects);
        else
            BWStateText::applyChainText (*effects, st.effectsText);
    }
}

void BWTrack::applyMainPart (const StoredState& st)
{
    setMute (st.mute);
    setSolo (st.solo);

    // The stored lock protects the stored settings from edits, not from this load:
    // the step length, shuffle and delay stored with a locked track are applied
    // after the lock itself.
    setLockTrack (st.lockTrack);
    {
        const bool wasLocked = lockTrack;
        lockTrack = false;
        setQuantization (st.quantization);
        setShuffle (st.shuffle);
        setVolume (st.volume);
        setPan (st.pan);
        setLinearGroupActive (st.linearGroup);
        setDelay ((double) st.delay);
        lockTrack = wasLocked;
    }
    setChokeGroup (st.chokeGroup);
    {
        // Switching infinity on restarts its cycle count (inside the setter).
        setInfinity (st.infinity);
    }
    setInfinityTimes (st.infinityTimes);
    setBypass (BWSequencerMode_Density, st.bypassDensity);
    setBypass (BWSequencerMode_Pan, st.bypassPan);
    setIconName (st.iconName);
    setColourIndex (st.colourIndex);

    for (uint8_t k = 0; k < 8; ++k)
    {
        {
            const juce::ScopedLock sl (lock);
            beatDivisions[k] = st.divisions[k];
            beatDivisions[8 + k] = st.divisions[8 + k];
        }
        applyBeatDivision (k, false);
    }

    setRange ({ st.rangeStart, st.rangeEnd });

    loadPattern (st.pattern, true);
}

void BWTrack::setIndex (uint8_t newIndex)
{
    const juce::ScopedLock sl (lock);
    index = newIndex;
    dice.setTrackIndex (newIndex);
    sample.setTrackIndex (newIndex);
}
