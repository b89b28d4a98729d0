#pragma once

// A real instrument over a preset library that the test writes into its own
// folder (factory, user and pack presets), and the preset list shown on the
// desktop inside a drag-and-drop container, as the editor holds it.

#include "../sequencer/SequencerTestSupport.h"
#include "support/Popups.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/library/BWPresetList.h"

#include <memory>

namespace presetlibtest
{
using Tags = BWPresetManager::Tags;

// The window the list lives in: drags start through it and are recorded.
struct DragWindow
    : public juce::Component
    , public juce::DragAndDropContainer
{
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        ++drags;
        lastDescription = details.description;
    }
    int drags = 0;
    juce::var lastDescription;
};

struct LibraryFixture : ::testing::Test
{
    struct Clean
    {
        Clean() { appDataFolder.getChildFile ("Presets").deleteRecursively(); }
    } clean;
    seqtest::Instrument instrument;
    BWTagSelectorPanel tagSelector;
    DragWindow window;
    std::unique_ptr<BWPresetList> list;

    ~LibraryFixture() override
    {
        list.reset();
        window.removeFromDesktop();
        popupsOf (manager()).closePopup (BWPopupType::deletePreset, 0);
        tamborix::test::flushMessages();
    }

    BWManager& manager() { return instrument.manager(); }
    BWPresetManager& presets() { return *manager().getPresetManager(); }
    BWPopupController& popups() { return popupsOf (manager()); }

    // Writes a preset of the current state with these tags; track 1's volume
    // tells the presets apart once loaded.
    void writePreset (const juce::String& id, Tags tags = {}, float volume = 0.5f)
    {
        instrument.track (0).setVolume (volume);
        if (id.startsWithChar ('I'))
            presets()
                .getImportedFolder()
                .getChildFile (id.substring (1).upToFirstOccurrenceOf ("/", false, false))
                .createDirectory();
        ASSERT_TRUE (presets().savePreset (id, tags, true)) << id;
    }

    // A pack record holding the given ids ("I" + pack + "/" + name presets are written first).
    void addPack (const juce::String& name, std::initializer_list<juce::String> ids)
    {
        auto pack = std::make_unique<BWPresetManager::Pack>();
        pack->name = name;
        pack->storedName = name; // the folder its presets are saved in
        for (const auto& id : ids)
        {
            if (id.startsWithChar ('I'))
                writePreset (id);
            pack->presets.insert (id);
        }
        pendingPacks.push_back (std::move (pack));
    }
    std::vector<std::unique_ptr<BWPresetManager::Pack>> pendingPacks;

    // Rescans the folders, forgets the current preset and builds the list.
    BWPresetList& showList (int width = 420, int height = 600)
    {
        presets().updateContent();
        for (auto& p : pendingPacks)
            EXPECT_TRUE (presets().addPack (std::move (p)));
        pendingPacks.clear();
        presets().restoreCurrentPreset ({}, {});
        list = std::make_unique<BWPresetList> (manager(), &tagSelector);
        list->rowHeightBase = height;
        list->setBounds (0, 0, width, height);
        window.setBounds (0, 0, width + 10, height + 10);
        window.addAndMakeVisible (*list);
        window.addChildComponent (tagSelector);
        window.addToDesktop (0);
        window.setVisible (true);
        list->refresh (false);
        settle();
        return *list;
    }

    std::vector<juce::String> shownIds() const
    {
        std::vector<juce::String> ids;
        for (int i = 0; i < list->getNumPresetItems(); ++i)
            ids.push_back (list->getPresetItem (i)->id);
        return ids;
    }

    BWPresetRow& row (const juce::String& id)
    {
        settle();
        auto* r = list->findRow (id);
        EXPECT_NE (r, nullptr) << id;
        return *r;
    }

    // Lets the tree place its rows and the posted calls run.
    static void settle() { tamborix::test::flushMessages(); }
};

// Presses and releases a button as the mouse would.
inline void press (juce::Component& c) { kittest::pressAndRelease (c, kittest::mouseAtCentre (c)); }
} // namespace presetlibtest
