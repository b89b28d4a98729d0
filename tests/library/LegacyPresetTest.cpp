/*
 * Builds old XML presets in memory, converts them with the manager's convertLegacyPreset and loads
 * the result through the preset manager, so that file format and loaded state are checked
 * together. Version 1 keeps its steps as attributes, version 2 as Base64 records, and both must
 * end up as the same kind of track. A file written to the user folder as Old.bwp is loaded under
 * the id "UOld", so conversion has to come before loading. The last test covers documents and
 * destinations that must be refused.
 */
#include "PresetInstanceFixture.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Reader.h"
#include "library/BWPresetManager.h"

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
// A version-1 preset: steps as attributes, 16 steps per track.
std::unique_ptr<juce::XmlElement> versionOnePreset()
{
    // Mixes valid values with ones out of range, so that a single conversion shows both what is
    // carried over and what is replaced.
    auto root = std::make_unique<juce::XmlElement> (packConstants::legacyPresetTag);
    root->setAttribute ("v", 1);
    // The three tags hold a duplicate and a value out of range: 5, 5, 70 is expected to come out
    // as 5, 0, 0.
    root->setAttribute ("t0", 5);
    root->setAttribute ("t1", 5);
    root->setAttribute ("t2", 70);
    root->setAttribute ("s0", "Old/kick.wav");
    root->setAttribute ("master-Volume", 0.5);
    auto* tracks = root->createNewChildElement ("Tracks");
    for (int t = 0; t < 3; ++t)
    {
        auto* track = tracks->createNewChildElement ("T");
        track->setAttribute ("mute", t == 1 ? "true" : "false");
        track->setAttribute ("volume", 0.7);
        track->setAttribute ("quantization", 99); // out of range
        if (t == 2)
            continue; // no range: no pattern
        auto* range = track->createNewChildElement ("Range");
        range->setAttribute ("start", 0);
        // The range covers 32 steps while only 16 follow, so the conversion has to fill the second
        // half itself.
        range->setAttribute ("end", 31);
        auto* steps = track->createNewChildElement ("Steps");
        for (int s = 0; s < 16; ++s)
        {
            auto* step = steps->createNewChildElement ("S");
            // Every fourth step is active, shifted by the track: 0, 4, 8, 12 on track 0 and 1, 5,
            // 9, 13 on track 1.
            step->setAttribute ("active", s % 4 == t ? "1" : "0");
            // The pitches run from 50 to 65, except for step 3, whose 200 lies outside the range
            // of pitches.
            step->setAttribute ("pitch", s == 3 ? 200 : 50 + s);
            step->setAttribute ("volume", 90);
        }
        auto* dice = track->createNewChildElement ("Dice");
        dice->setAttribute ("lock-pitch", "true");
        dice->setAttribute ("fixedRangeStepperPitch", 64);
    }
    return root;
}

using LegacyTest = PresetInstanceTest;
} // namespace

TEST_F (LegacyTest, VersionOnePresetsConvertIntoPresetsThatLoad)
{
    const auto target = presets().getUserFolder().getChildFile ("Old.bwp");
    // The start values differ from anything expected below, so the checks prove that the
    // conversion filled in both results.
    std::array<uint8_t, 3> tags { 9, 9, 9 };
    uint8_t complexity = 99;
    ASSERT_TRUE (manager->convertLegacyPreset (*versionOnePreset(), target, tags, complexity));
    EXPECT_EQ (tags, (std::array<uint8_t, 3> { 5, 0, 0 }));
    EXPECT_GE (complexity, 1);
    EXPECT_LE (complexity, 5);

    {
        // Reads the raw file before it is loaded, since loading could hide a wrong header. The
        // fields are read one after another from a stream, so their order here follows the file.
        juce::MemoryBlock data;
        ASSERT_TRUE (target.loadFileAsData (data));
        juce::MemoryInputStream in (data, false);
        zib::Reader reader (in);
        EXPECT_EQ (reader.readUInt8 ("stateVersion"_id), 1);
        EXPECT_EQ (reader.readUInt8 ("complexity"_id), complexity);
        EXPECT_EQ (reader.readString ("plugin"_id), "Tamborix 4");
        EXPECT_EQ (reader.readInt ("pluginVersion"_id), 262658);
    }

    presets().loadPreset ("UOld", LoadingMode_All);
    EXPECT_EQ (presets().getCurrentPresetId(), "UOld");
    EXPECT_FLOAT_EQ (manager->getMasterVolume(), 0.5f);
    EXPECT_TRUE (track (1).isMuted());
    EXPECT_EQ (track (0).getQuantization(), BWNoteLength_1_16);
    EXPECT_TRUE (track (0).dice.isLaneLocked (BWSequencerMode_Pitch));

    // Sixteen legacy steps: the second half repeats the first; each step its own group.
    for (int s = 0; s < 32; ++s)
    {
        // Step 19 repeats step 3 and so has the replacement pitch 60; step 20 repeats step 4,
        // active with pitch 54.
        const auto& step = track (0).getStep (s);
        EXPECT_EQ (step.active != 0, s % 4 == 0) << s;
        EXPECT_EQ (step.pitch, (s % 16) == 3 ? 60 : 50 + s % 16) << s; // 200 is no pitch
        EXPECT_EQ (step.joinStart, s);
        EXPECT_EQ (step.joinEnd, s);
    }
    // Tracks without a range or without a legacy element load with default steps.
    for (int t : { 2, 5 })
        for (int s = 0; s < 32; ++s)
            EXPECT_EQ (track (t).getStep (s).active, 0);
}

TEST_F (LegacyTest, VersionTwoPatternsComeFromBase64Records)
{
    auto root = std::make_unique<juce::XmlElement> (packConstants::legacyPresetTag);
    root->setAttribute ("v", 2);
    root->setAttribute ("sequence-length", 32);
    auto* trackXml = root->createNewChildElement ("Tracks")->createNewChildElement ("T");
    // Gives only the end of the range; the start is left to its default.
    trackXml->createNewChildElement ("Range")->setAttribute ("end", 31);

    juce::MemoryBlock records;
    for (uint8_t s = 0; s < 32; ++s)
    {
        // Seven bytes a step, 224 for the pattern. The checks below pin down byte 0 as active, 2
        // as pitch, 5 as pan and 6 as lock. Pan is signed: 0xEC is 236, or -20.
        const uint8_t r[7] { (uint8_t) (s % 2), 1, (uint8_t) (40 + s), 0, 100, (uint8_t) (s == 5 ? 0xEC : 0),
                             (uint8_t) (s == 9) };
        records.append (r, 7);
    }
    trackXml->createNewChildElement ("Pattern")->addTextElement (
        juce::Base64::toBase64 (records.getData(), records.getSize()));

    // All zeros except for the three bytes set below, so every other dice setting is off or 0.
    juce::MemoryBlock dice (86, true);
    dice[2] = 1; // pitch lane locked
    dice[58] = 1; // fixed pitch active
    dice[70] = 72; // fixed pitch value
    trackXml->createNewChildElement ("Dice")->addTextElement (juce::Base64::toBase64 (dice.getData(), dice.getSize()));

    const auto target = presets().getUserFolder().getChildFile ("Two.bwp");
    std::array<uint8_t, 3> tags {};
    uint8_t complexity = 0;
    ASSERT_TRUE (manager->convertLegacyPreset (*root, target, tags, complexity));
    presets().loadPreset ("UTwo", LoadingMode_All);
    for (int s = 0; s < 32; ++s)
    {
        EXPECT_EQ (track (0).getStep (s).active, s % 2) << s;
        EXPECT_EQ (track (0).getStep (s).pitch, 40 + s) << s;
    }
    EXPECT_EQ (track (0).getStep (5).pan, -20);
    EXPECT_EQ (track (0).getStep (9).lock, 1);
    EXPECT_TRUE (track (0).dice.isLaneLocked (BWSequencerMode_Pitch));
}

TEST_F (LegacyTest, RefusedDocumentsLeaveNoFile)
{
    const auto target = presets().getUserFolder().getChildFile ("Bad.bwp");
    std::array<uint8_t, 3> tags {};
    uint8_t complexity = 0;

    // Right version and a track list, so the tag alone is the reason for refusing it. The two
    // documents below likewise have one defect each.
    juce::XmlElement wrongTag ("Something_Preset");
    wrongTag.setAttribute ("v", 1);
    wrongTag.createNewChildElement ("Tracks");
    auto wrongVersion = versionOnePreset();
    wrongVersion->setAttribute ("v", 4);
    auto noTracks = versionOnePreset();
    noTracks->deleteAllChildElementsWithTagName ("Tracks");

    for (const auto* doc : { &wrongTag, wrongVersion.get(), noTracks.get() })
    {
        EXPECT_FALSE (manager->convertLegacyPreset (*doc, target, tags, complexity));
        // Checked after each document, so a file left by one cannot be blamed on the next.
        EXPECT_FALSE (target.exists());
    }

    // A destination that cannot be written fails without touching what is there.
    const auto blocked = presets().getUserFolder().getChildFile ("Blocked.bwp");
    // Puts a folder where the file should go, with a file inside so that it cannot be removed as
    // an empty one.
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    EXPECT_FALSE (manager->convertLegacyPreset (*versionOnePreset(), blocked, tags, complexity));
    EXPECT_TRUE (blocked.isDirectory());
}
