#pragma once

#include <JuceHeader.h>

#include "library/BWPresetManager.h"
#include "ui/kit/BWProgressBar.h"

#include "ui/kit/BWButtons.h"

#include <memory>

class BWLibraryPanel;

// The first-run offer to download and install the factory soundset. It covers the
// editor's content while the preset manager wants the download, shows the
// download's progress and goes away once the content is installed or skipped.
class BWFactoryPanel
    : public juce::Component
    , private BWPresetManager::Listener
{
public:
    BWFactoryPanel (BWPresetManager&, BWLibraryPanel*, juce::ColourGradient& editorGradient);
    ~BWFactoryPanel() override;

    void startDownload();
    void downloadFinished (bool success);
    void skip();
    void showProgress();

    // The sentence that names the size of the soundset the download installs.
    static juce::String soundsetSizeLine();

    void paint (juce::Graphics&) override;
    void resized() override;

    BWPresetManager& presetManager;
    juce::Component::SafePointer<BWLibraryPanel> libraryPanel;
    std::unique_ptr<BWTextButton> downloadButton;
    std::unique_ptr<BWTextButton> skipButton;
    std::unique_ptr<BWProgressBar> progressBar;

private:
    void factoryImportFinished (bool installed) override { downloadFinished (installed); }

    // The bar's value while the preset manager has no progress of its own to show.
    double progress = 0.0;
    juce::ColourGradient gradient;
    juce::ColourGradient& editorGradient;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BWFactoryPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWFactoryPanel)
};
