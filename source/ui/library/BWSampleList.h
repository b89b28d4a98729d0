#pragma once

#include <JuceHeader.h>

#include "foundation/zib_File.h"
#include "library/BWSampleManager.h"
#include "ui/kit/BWButtons.h"
#include "ui/kit/zib_ViewportDragScroller.h"

#include <cstdint>
#include <functional>
#include <memory>

class BWManager;

// The sample files of the folder chosen in the library's samples tree, narrowed
// by the search text: one flat row per file, files of sub-folders included.
// A row previews while its play button is held, marks a favourite, shows the
// file in the file manager, erases (user samples and exported loops), loads on
// a double click and drags out as "sf" + its full path. Message thread only.
class BWSampleList
    : public juce::TreeView
    , public BWSampleManager::Listener
{
public:
    class RootItem : public juce::TreeViewItem
    {
    public:
        bool mightContainSubItems() override { return true; }
    };

    class SampleItem : public juce::TreeViewItem
    {
    public:
        // One row of the list; owns nothing but what it shows.
        class SampleComponent : public juce::Button
        {
        public:
            explicit SampleComponent (SampleItem&);

            void paintButton (juce::Graphics&, bool highlighted, bool down) override;
            void resized() override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void mouseDoubleClick (const juce::MouseEvent&) override;

            void startPreview();
            void toggleFavorite();
            void locateSample();
            // Asks first in the Exported Loops view, where the file leaves the disk.
            void eraseSample (BWSampleManager::FolderId view);

            // Names of 38 characters or more show as their first 36 and "..".
            static juce::String rowName (const juce::String& name);
            static juce::String dragName (const juce::String& name);

            SampleItem& item;
            BWSampleManager& sampleManager;
            juce::String name;
            std::unique_ptr<BWDrawableButton> playButton, loveButton, locateButton, eraseButton;

        private:
            void selectRow();
            juce::Rectangle<int> textArea (int width, int height) const;
        };

        SampleItem (BWSampleList&, const zib::File&, bool selected, bool inFavoritesView, bool fileExists);

        bool mightContainSubItems() override { return false; }
        juce::String getUniqueName() const override { return {}; }
        int getItemWidth() const override;
        int getItemHeight() const override;
        bool canBeSelected() const override { return true; }
        std::unique_ptr<juce::Component> createItemComponent() override;

        BWSampleList& list;
        BWSampleManager& sampleManager;
        zib::File file;
        bool isFavorite = false;
        bool fileExists = false;
    };

    explicit BWSampleList (BWManager&);
    ~BWSampleList() override;

    // Rebuilds the rows; with keepSelection the row of the same path is selected again.
    void refresh (bool keepSelection);

    void browserFolderChanged() override;
    void userSamplesUpdated() override;
    void favoriteSamplesUpdated() override;
    void exportedSamplesUpdated() override;

    // The files a refresh lists for the browser folder, in row order.
    juce::Array<juce::File> listFiles() const;
    SampleItem* getSampleItem (int row) const;
    int getNumSampleRows() const;
    // The rows' view (fixed when the rows were built).
    BWSampleManager::FolderId shownView() const noexcept { return rowsView; }

    // Starts a row's drag from the nearest drag-and-drop container above it;
    // tests replace it (a drag needs a real pointer).
    std::function<void (const juce::var& description, juce::Component& source, const juce::Image&,
                        juce::Point<int> offset)>
        startDrag;
    // Called after a double click put a row's file on the selected track.
    std::function<void()> onSampleLoaded;
    BWManager& manager;
    BWSampleManager& sampleManager;
    juce::String filterText;
    std::unique_ptr<zib::ViewportDragScroller> dragScroller;
    uint8_t pressCount = 0;
    bool gestureTaken = false;

private:
    void postRefresh();
    juce::Array<juce::File> audioFilesIn (const juce::File& folder, bool recursive) const;

    std::unique_ptr<RootItem> root;
    BWSampleManager::FolderId rowsView = BWSampleManager::allSamples;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BWSampleList)
    JUCE_DECLARE_NON_COPYABLE (BWSampleList)
};
