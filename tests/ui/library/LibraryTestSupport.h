#pragma once

// The library overlay on a real instrument over a temporary library the test
// writes: sample files in the library folder's "Factory Samples", "Imported
// Samples" and "Exported Loops", an added folder outside it, and presets.

#include "../sequencer/SequencerTestSupport.h"

#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/library/BWLibraryPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace libtest
{
using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;

// A short tone, enough for every audio format reader.
inline void writeTone (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    std::vector<float> tone (800, 0.25f);
    ASSERT_TRUE (tamborix::test::writeWav (file, { tone }));
}

struct Fixture : seqtest::Fixture
{
    Fixture()
    {
        auto& samples = sampleManager();
        // Each test starts from an empty library of its own.
        libraryRoot().deleteRecursively();
        for (const auto& f : std::vector<zib::File> (samples.getAddedFolders()))
            samples.removeDirectory (f);
        for (const auto& f : std::vector<zib::File> (samples.getUserSamples().begin(), samples.getUserSamples().end()))
            samples.removeFromUserSamples (f);
        for (const auto& f :
             std::vector<zib::File> (samples.getFavoriteSamples().begin(), samples.getFavoriteSamples().end()))
            samples.setFavorite (f, false);
        samples.setBrowserFolder (BWSampleManager::allSamples, {});
        presets().setBrowserFolder (BWPresetManager::FolderId_All, -1);
        flushMessages();
    }

    ~Fixture() override
    {
        panel.reset();
        flushMessages();
        outside.dir.deleteRecursively();
        libraryRoot().deleteRecursively();
    }

    BWPresetManager& presets() { return *manager().getPresetManager(); }
    BWSampleManager& sampleManager() { return *manager().getSampleManager(); }
    juce::File libraryRoot() { return sampleManager().getLibraryRoot(); }
    juce::File factory() { return sampleManager().getFactorySamplesFolder(); }
    juce::File imported() { return sampleManager().getImportedSamplesFolder(); }
    juce::File exported() { return sampleManager().getExportedLoopsFolder(); }

    BWLibraryPanel& build (int width = 1022, int height = 732)
    {
        panel = std::make_unique<BWLibraryPanel> (manager(), gradient, tagSelector);
        panel->setBounds (0, 0, width, height);
        // No native dialogs here: the choosers are recorded, their results given by the tests.
        panel->launchChooser = [this] (const juce::String& title, const juce::File& start, int flags) {
            chosenTitles.add (title);
            chosenStarts.add (start);
            chooserFlags.add (flags);
        };
        flushMessages();
        return *panel;
    }

    // Waits until the track's sample names the file.
    bool waitForSample (int t, const juce::String& name)
    {
        return pumpUntil ([&] { return track (t).sample.getName() == name; }, 20000);
    }

    juce::ColourGradient gradient {
        juce::Colour (0xff5a5c7c), 0.0f, 0.0f, juce::Colour (0xff4e506c), 0.0f, 700.0f, false
    };
    BWTagSelectorPanel tagSelector;
    tamborix::test::TempDir outside;
    std::unique_ptr<BWLibraryPanel> panel;
    juce::StringArray chosenTitles;
    juce::Array<juce::File> chosenStarts;
    juce::Array<int> chooserFlags;
};

// A click as the button's own: its message is delivered before this returns.
inline void press (juce::Button& b)
{
    b.triggerClick();
    flushMessages();
}

inline juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description, juce::Component& source)
{
    return { description, &source, { 5, 5 } };
}

inline juce::var presetDrag (std::initializer_list<const char*> ids)
{
    juce::Array<juce::var> items;
    for (auto* id : ids)
        items.add (juce::String ("p") + id);
    return juce::var (items);
}
} // namespace libtest
