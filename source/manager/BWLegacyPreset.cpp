// Presets of the previous major version (XML) turned into preset files of the
// current binary form, so that imported old packs load and index like new ones.

#include "manager/BWManager.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_Writer.h"
#include "model/BWPatternComplexity.h"
#include "model/BWTrack.h"

#include <cmath>

namespace trackIds = BWStateIds::track;
namespace diceIds = BWStateIds::dice;
namespace rootIds = BWStateIds::instance;

namespace
{
using Pattern = BWTrackBase::Pattern;

// The leading decimal digits of an attribute, as the old format stored them.
int legacyInt (const juce::XmlElement& e, const char* name, int fallback)
{
    // The fallback stands in for a missing attribute only. Text without leading digits reads as 0,
    // and "12abc" reads as 12.
    return e.hasAttribute (name) ? e.getStringAttribute (name).getIntValue() : fallback;
}

double legacyDouble (const juce::XmlElement& e, const char* name, double fallback)
{
    // A NaN would pass through std::clamp unchanged, since its comparisons are all false, so
    // values that are not finite are replaced here before the callers clamp them.
    const auto v = e.hasAttribute (name) ? e.getStringAttribute (name).getDoubleValue() : fallback;
    return std::isfinite (v) ? v : fallback;
}

bool legacyBool (const juce::XmlElement& e, const char* name) { return e.getBoolAttribute (name, false); }

// Every step starts unfilled and stands alone as its own group.
Pattern blankLegacyPattern()
{
    Pattern p;
    for (uint8_t i = 0; i < numSteps; ++i)
    {
        p[i] = BWTrackBase::Step {};
        p[i].joinStart = p[i].joinEnd = i;
    }
    return p;
}

void repeatFirstHalf (Pattern& p, int sequenceLength)
{
    // Only a length of 32 keeps its own second half; any other length, 16 included, has steps 0 to
    // 15 played again as 16 to 31.
    if (sequenceLength == 32)
        return;
    for (uint8_t i = 16; i < 32; ++i)
    {
        p[i] = p[(size_t) (i - 16)];
        // The copied step still carries the group bounds of its source. Step 20 is a copy of step
        // 4 and must name 20, not 4, as its group.
        p[i].joinStart = p[i].joinEnd = i;
    }
}

// Step values from the old format are brought into the ranges the track takes.
BWTrackBase::Step checkedStep (int active, int density, int pitch, int flam, int volume, int pan, int lock, uint8_t i)
{
    BWTrackBase::Step s;
    // Each argument is cut to its low byte first, so XML attributes and raw pattern bytes are
    // treated alike: a density of -1 becomes 255 and then maxDensity.
    s.active = (active & 0xff) != 0 ? 1 : 0;
    s.density = (uint8_t) std::clamp (density & 0xff, 0, maxDensity);
    const int p = pitch & 0xff;
    // A pitch out of range falls back to 60 and is not clamped: 126 stays, while 127 and 255
    // become 60.
    s.pitch = (uint8_t) (p > 126 ? 60 : p);
    s.flam = (uint8_t) std::clamp (flam & 0xff, 0, maxFlam);
    s.volume = (uint8_t) std::clamp (volume & 0xff, 0, 127);
    // The byte is read as signed before it is clamped: 236 becomes -20 and stays, 200 becomes -56
    // and ends at -50.
    s.pan = (int8_t) std::clamp ((int) (int8_t) (pan & 0xff), -50, 50);
    s.lock = (lock & 0xff) != 0 ? 1 : 0;
    s.joinStart = s.joinEnd = i;
    return s;
}

// A child's position is its step number, whatever its tag. Children past numSteps are ignored, and
// steps without a child keep the blank value the caller put there.
void readLegacySteps (const juce::XmlElement& stepsElement, Pattern& steps, int sequenceLength)
{
    uint8_t i = 0;
    for (auto* e : stepsElement.getChildIterator())
    {
        if (i >= numSteps)
            break;
        steps[i] = checkedStep (legacyBool (*e, "active") ? 1 : 0, legacyInt (*e, "density", 0),
                                legacyInt (*e, "pitch", 60), legacyInt (*e, "flam", 0), legacyInt (*e, "volume", 100),
                                legacyInt (*e, "pan", 0), legacyBool (*e, "lock") ? 1 : 0, i);
        ++i;
    }
    // Runs after the loop, so for any length but 32 it overwrites what children 16 and up have
    // stored.
    repeatFirstHalf (steps, sequenceLength);
}

void readLegacyPattern (const juce::XmlElement& patternElement, Pattern& steps, int sequenceLength)
{
    juce::MemoryOutputStream decoded;
    // Text that does not decode leaves the steps as the caller passed them, which is the blank
    // pattern.
    if (! juce::Base64::convertFromBase64 (decoded, patternElement.getAllSubText().trim()))
        return;

    if (sequenceLength != 0)
    {
        const auto* bytes = static_cast<const uint8_t*> (decoded.getData());
        const auto size = decoded.getDataSize();
        const auto limit = (size_t) std::clamp (sequenceLength, 0, numSteps);
        // Each step takes seven bytes in the order of checkedStep's arguments. The length limits
        // how many steps are read, even if more bytes follow, and it is itself held to numSteps so
        // that the index stays inside the pattern.
        for (size_t i = 0; i < limit && i * 7 < size; ++i)
        {
            // Defaults for a record cut short. With 10 decoded bytes, step 1 takes its first three
            // fields from bytes 7 to 9 and keeps flam 0, volume 100, pan 0 and no lock.
            int field[7] { 0, 0, 60, 0, 100, 0, 0 };
            for (size_t f = 0; f < 7 && i * 7 + f < size; ++f)
                field[f] = bytes[i * 7 + f];
            steps[i] = checkedStep (field[0], field[1], field[2], field[3], field[4], field[5], field[6], (uint8_t) i);
        }
    }
    repeatFirstHalf (steps, sequenceLength);
}

// The version 1 form, with one attribute per value. A missing flag is written as false and a
// missing number as the default given here, so the same fields are written whatever the XML holds.
void convertLegacyDiceAttributes (const juce::XmlElement& dice, zib::Writer& w)
{
    w.writeBool (diceIds::lockSteps, legacyBool (dice, "lock-steps"));
    w.writeBool (diceIds::lockDensity, legacyBool (dice, "lock-density"));
    w.writeBool (diceIds::lockPitch, legacyBool (dice, "lock-pitch"));
    w.writeBool (diceIds::lockVolume, legacyBool (dice, "lock-volume"));
    w.writeBool (diceIds::lockPan, legacyBool (dice, "lock-pan"));
    w.writeInt (diceIds::fixedValueSteps, legacyInt (dice, "fixedRangeStepperSteps", 3));
    w.writeInt (diceIds::fixedValueDensity, legacyInt (dice, "fixedRangeStepperDensity", 2));
    w.writeInt (diceIds::fixedValuePitch, legacyInt (dice, "fixedRangeStepperPitch", 60));
    w.writeInt (diceIds::fixedValueVolume, legacyInt (dice, "fixedRangeStepperVolume", 100));
    w.writeInt (diceIds::fixedValuePan, legacyInt (dice, "fixedRangeStepperPan", 0));
    w.writeBool (diceIds::fixedValueStepsActive, legacyBool (dice, "fixedRangeActiveSteps"));
    w.writeBool (diceIds::fixedValueDensityActive, legacyBool (dice, "fixedRangeActiveDensity"));
    w.writeBool (diceIds::fixedValuePitchActive, legacyBool (dice, "fixedRangeActivePitch"));
}

// The form of versions 2 and 3: one Base64 block with fields at fixed offsets. A block that is
// short or does not decode writes nothing, and the dice element the caller opened stays empty.
void convertLegacyDiceBlock (const juce::XmlElement& dice, zib::Writer& w)
{
    juce::MemoryOutputStream decoded;
    // The last field starts at byte 82 and is four bytes long, so 86 bytes cover every read below.
    if (! juce::Base64::convertFromBase64 (decoded, dice.getAllSubText().trim()) || decoded.getDataSize() < 86)
        return;

    const auto* b = static_cast<const uint8_t*> (decoded.getData());
    // Puts a little-endian value together byte by byte, because offsets such as 62 are not aligned
    // for a direct read. Bytes 60, 0, 0, 0 give 60, and four bytes of 255 give -1.
    const auto int32At = [b] (size_t offset) {
        return (int32_t) ((uint32_t) b[offset] | ((uint32_t) b[offset + 1] << 8) | ((uint32_t) b[offset + 2] << 16)
                          | ((uint32_t) b[offset + 3] << 24));
    };

    w.writeBool (diceIds::lockSteps, b[0] != 0);
    w.writeBool (diceIds::lockDensity, b[1] != 0);
    w.writeBool (diceIds::lockPitch, b[2] != 0);
    // Byte 3 is passed over, as are byte 59 and the value at 74: each lies between the pitch and
    // volume entries of its run and has no field written here.
    w.writeBool (diceIds::lockVolume, b[4] != 0);
    w.writeBool (diceIds::lockPan, b[5] != 0);
    w.writeBool (diceIds::fixedValueStepsActive, b[56] != 0);
    w.writeBool (diceIds::fixedValueDensityActive, b[57] != 0);
    w.writeBool (diceIds::fixedValuePitchActive, b[58] != 0);
    w.writeBool (diceIds::fixedValueVolumeActive, b[60] != 0);
    w.writeBool (diceIds::fixedValuePanActive, b[61] != 0);
    w.writeInt (diceIds::fixedValueSteps, int32At (62));
    w.writeInt (diceIds::fixedValueDensity, int32At (66));
    w.writeInt (diceIds::fixedValuePitch, int32At (70));
    w.writeInt (diceIds::fixedValueVolume, int32At (78));
    w.writeInt (diceIds::fixedValuePan, int32At (82));
}

} // namespace

// Fills the track element that the caller has opened and will end, and returns the track's
// complexity score. The score is 0 when there is no track or it has no Range.
uint8_t BWManager::convertLegacyTrack (zib::Writer& w, const juce::XmlElement* track, int index, int version,
                                       const juce::String& samplePath, int sequenceLength)
{
    w.writeString (trackIds::sample, samplePath);

    auto steps = blankLegacyPattern();
    // Captures the steps by reference and must run after they have been read, or the blank pattern
    // would be stored. Each way out of the function calls it once.
    const auto writeRest = [&] (const juce::XmlElement* dice) {
        // Every converted track carries its pattern and dice, so that the preset
        // loads: the track loader requires both.
        {
            auto p = w.beginElement (trackIds::pattern);
            BWTrack::writeSteps (p, steps);
            p.endElement();
        }
        auto d = w.beginElement (trackIds::dice);
        if (dice != nullptr)
        {
            if (version == 1)
                convertLegacyDiceAttributes (*dice, d);
            else
                convertLegacyDiceBlock (*dice, d);
        }
        d.endElement();
    };

    if (track == nullptr)
    {
        writeRest (nullptr);
        return 0;
    }

    w.writeBool (trackIds::mute, legacyBool (*track, "mute"));
    w.writeBool (trackIds::solo, legacyBool (*track, "solo"));
    w.writeBool (trackIds::lockTrack, legacyBool (*track, "lockTrack"));
    const auto q = legacyInt (*track, "quantization", BWNoteLength_1_16);
    // An unknown note length becomes 1/16 and is not clamped, since the nearest valid number would
    // be an unrelated length.
    w.writeEnum (trackIds::quantization, (uint8_t) (q >= 0 && q < numNoteLengths ? q : BWNoteLength_1_16));
    w.writeDouble (trackIds::shuffle, std::clamp (legacyDouble (*track, "shuffle", 0.0), -100.0, 100.0));
    w.writeFloat (trackIds::volume, (float) std::clamp (legacyDouble (*track, "volume", 0.9), 0.0, 1.0));
    w.writeBool (trackIds::linearGroup, legacyBool (*track, "linearGroup"));
    w.writeInt (trackIds::delay, std::clamp (legacyInt (*track, "delay", 0), -250, 250));
    w.writeInt (trackIds::transpose, std::clamp (legacyInt (*track, "transpose", 0), -96, 96));
    // Clamped while still an int: 300 becomes 8, where narrowing first would have wrapped it to
    // 44.
    w.writeUInt8 (trackIds::chokeGroup, (uint8_t) std::clamp (legacyInt (*track, "chokeGroup", 0), 0, 8));
    w.writeBool (trackIds::lockSampleParams, legacyBool (*track, "lockSampleParams"));
    w.writeBool (trackIds::infinity, legacyBool (*track, "infinity"));
    // At least one repeat is stored, so a 0 in the old file becomes 1.
    w.writeUInt8 (trackIds::infinityTimes, (uint8_t) std::clamp (legacyInt (*track, "infinity-times", 1), 1, 32));
    w.writeBool (trackIds::bypassDensity, false);
    w.writeBool (trackIds::bypassPan, false);
    // The mask keeps the lookup within the first eight icons for any index.
    w.writeString (trackIds::iconName, defaultTrackIcons[(size_t) (index & 7)]);

    // Without this child none of the sample's position, fade and reverse fields are written.
    if (const auto* s = track->getChildByName ("s"))
    {
        w.writeDouble (trackIds::startPosition, std::clamp (legacyDouble (*s, "start-position", 0.0), 0.0, 1.0));
        w.writeDouble (trackIds::endPosition, std::clamp (legacyDouble (*s, "end-position", 1.0), 0.0, 1.0));
        w.writeDouble (trackIds::fadeIn, std::clamp (legacyDouble (*s, "fadeIn", 0.0), 0.0, 1.0));
        w.writeDouble (trackIds::fadeOut, std::clamp (legacyDouble (*s, "fadeOut", 0.0), 0.0, 1.0));
        w.writeBool (trackIds::reverse, false);
    }

    uint8_t score = 0;
    const auto* range = track->getChildByName ("Range");
    // The Range child decides whether the pattern and dice are read at all. A track without it
    // keeps blank steps, an empty dice element and score 0.
    if (range != nullptr)
    {
        BWTrackRange r { (uint8_t) std::clamp (legacyInt (*range, "start", 0), 0, 31),
                         (uint8_t) std::clamp (legacyInt (*range, "end", 31), 0, 31) };
        // Bounds stored the wrong way round are exchanged, so 20 to 4 becomes 4 to 20, and start
        // never exceeds end in the file or in the score.
        if (r.start > r.end)
            std::swap (r.start, r.end);
        w.writeUInt8 (trackIds::start, r.start);
        w.writeUInt8 (trackIds::end, r.end);

        // Version 1 keeps an element per step; versions 2 and 3 keep all steps in one encoded
        // text.
        if (version == 1)
        {
            if (const auto* e = track->getChildByName ("Steps"))
                readLegacySteps (*e, steps, sequenceLength);
        }
        else if (const auto* e = track->getChildByName ("Pattern"))
        {
            readLegacyPattern (*e, steps, sequenceLength);
        }
        score = computePatternComplexity (steps.data(), r);
    }

    writeRest (range != nullptr ? track->getChildByName ("Dice") : nullptr);
    return score;
}

// The two output arguments are set only on success. After false the caller still has the values it
// passed in.
bool BWManager::convertLegacyPreset (const juce::XmlElement& legacy, const juce::File& destination,
                                     std::array<uint8_t, 3>& genreTags, uint8_t& complexity)
{
    // A missing version reads as 0 and is refused along with anything above 3, before the
    // destination is touched.
    const int version = legacyInt (legacy, "v", 0);
    if (! legacy.hasTagName (packConstants::legacyPresetTag) || version < 1 || version > 3)
        return false;

    const auto* tracksElement = legacy.getChildByName ("Tracks");
    if (tracksElement == nullptr)
        return false;

    std::array<uint8_t, 3> tags {};
    for (int i = 0; i < 3; ++i)
    {
        auto t = (uint8_t) (legacyInt (legacy, ("t" + juce::String (i)).toRawUTF8(), 0) & 0xff);
        if (t >= numGenres)
            t = 0;
        // A tag that repeats an earlier one is cleared to 0 in its place: with valid genres, 5, 5,
        // 7 becomes 5, 0, 7.
        for (int k = 0; k < i; ++k)
            if (tags[(size_t) k] == t)
                t = 0;
        tags[(size_t) i] = t;
    }

    const int sequenceLength = legacyInt (legacy, "sequence-length", 16);
    std::array<uint8_t, 8> scores {};

    // Written beside the destination and moved over it only when complete.
    const auto result = zib::writeStreamToFile (destination, [&] (zib::Writer& root) {
        root.writeTrivial (rootIds::genreTags, tags);
        for (int t = 0; t < 8; ++t)
        {
            auto w = root.beginElement (BWStateIds::trackElement (t));
            // A missing child gives a null track, which is still written as a blank one, so the
            // file has eight track elements. The sample paths come from the root's attributes s0
            // to s7, not from the tracks.
            scores[(size_t) t] =
                convertLegacyTrack (w, tracksElement->getChildElement (t), t, version,
                                    legacy.getStringAttribute ("s" + juce::String (t)), sequenceLength);
            w.endElement();
        }
        // Has to follow the loop, which fills in all eight scores.
        root.writeUInt8 (rootIds::presetComplexity, computePresetComplexity (scores));
        root.writeFloat (rootIds::masterVolume,
                         (float) std::clamp (legacyDouble (legacy, "master-Volume", 0.9), 0.0, 1.0));
        root.writeString (rootIds::plugin, packConstants::productName);
        root.writeUInt8 (rootIds::stateVersion, 1);
        root.writeInt (rootIds::pluginVersion, pluginVersion);
    });
    if (result.failed())
        return false;

    genreTags = tags;
    // Computed from the same scores as the number in the file, so the caller's value and the
    // stored one agree.
    complexity = computePresetComplexity (scores);
    return true;
}
