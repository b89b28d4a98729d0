#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "library/BWPresetManager.h"
#include "model/BWTrack.h"
#include "support/TrackScenes.h"

using namespace tamborix::test;

// A preview plays on the instrument's own transport even when the host has
// stopped, and hands the transport back to the host when it ends.
TEST (PresetPreview, RunsTheTransportOnItsOwnWhileAPresetIsPreviewed)
{
    const PresetLibraryRemover removeLibraryAfterwards;
    Host host;
    host->playhead.setSyncToHost (true);
    auto& presets = *host->manager.getPresetManager();
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preview", "");
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (loadSample (*host, 0, writeToneSample (dir, "kick", 3000, 0.8f, 1)));
    activateSteps (*host, 0, { 0, 4, 8, 12 });
    ASSERT_TRUE (presets.savePreset ("Uloud", {}, false));
    editPattern (*host->manager.getTrack (0), [] (BWTrackBase::Pattern& steps) {
        for (auto& s : steps)
            s.active = 0;
    });

    host.prepare (48000.0, 512);
    host.playHead.playing = false;
    host.render (2048, { 512 });
    const auto stoppedAt = host->playhead.position.load();
    EXPECT_FALSE (host->presetPreviewRunning());

    presets.previewPreset ("Uloud");
    ASSERT_TRUE (host->presetPreviewRunning());
    const auto rendered = host.render (48000, { 512 });
    EXPECT_GE (host->playhead.position, stoppedAt + 48000 - 512);
    EXPECT_GT (rendered.audio.getMagnitude (0, 0, rendered.audio.getNumSamples()), 0.01f);

    presets.previewPreset ({});
    EXPECT_FALSE (host->presetPreviewRunning());
    EXPECT_FALSE (host->playhead.playing);
    // The host has the transport again: stopped, it holds its place.
    host.render (512, { 512 });
    const auto endedAt = host->playhead.position.load();
    host.render (2048, { 512 });
    EXPECT_EQ (host->playhead.position, endedAt);
    EXPECT_EQ (host->manager.getTrack (0)->getStep (0).active, 0);
    dir.deleteRecursively();
}
