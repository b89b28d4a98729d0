#pragma once

// A real processor prepared by hand and its editor, for the editor shell's tests.

#include "KitTestSupport.h"
#include "engine/BWProcessor.h"
#include "library/BWPresetManager.h"
#include "support/TestSupport.h"
#include "ui/editor/BWEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace edittest
{
// Puts the display's user area at a known size for one test.
struct ScopedUserArea
{
    explicit ScopedUserArea (std::optional<juce::Rectangle<int>> area)
    {
        BWEditor::userAreaSource() = [area] (const juce::Component&) { return area; };
    }
    ~ScopedUserArea() { BWEditor::userAreaSource() = nullptr; }
};

// Presses and releases the mouse in the middle of a component.
inline void click (juce::Component& c) { kittest::pressAndRelease (c, kittest::mouseAtCentre (c)); }

inline void clickAt (juce::Component& c, juce::Point<int> p)
{
    kittest::pressAndRelease (c, kittest::mouseAt (c, p.toFloat()));
}

struct EditorFixture : ::testing::Test
{
    ScopedUserArea area { juce::Rectangle<int> (0, 0, 1920, 1140) };
    std::unique_ptr<BWProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder;

    EditorFixture()
    {
        processor = std::make_unique<BWProcessor>();
        processor->prepareToPlay (44100.0, 512);
        // No first-run offer over the panels unless a test asks for it.
        processor->manager.getPresetManager()->setShouldDownloadFactory (false);
    }

    ~EditorFixture() override
    {
        editorHolder.reset();
        tamborix::test::flushMessages();
        processor->releaseResources();
        processor.reset();
    }

    BWEditor& open()
    {
        editorHolder.reset (processor->createEditorIfNeeded());
        return editor();
    }

    void close() { editorHolder.reset(); }

    BWEditor& editor() { return *dynamic_cast<BWEditor*> (editorHolder.get()); }
    BWManager& manager() { return processor->manager; }
    BWPopupController& popups() { return dynamic_cast<BWPopupController&> (processor->manager.userNotifier()); }

    // Lets slides and posted calls finish.
    static void settle() { tamborix::test::pumpFor (300); }
};
} // namespace edittest
