/*
 * Offers the factory soundset and follows its installation. A press on the download button goes to
 * startDownload(), which starts the import in the preset manager and builds a bar on the manager's
 * own progress value. The end comes back through the manager's listener call into
 * downloadFinished(), which hides the panel or readies the button for another try. The library
 * panel can bring the offer back through a callback set in the constructor. resized() and paint()
 * divide the height separately, so a changed share in one may need a change in the other.
 */
#include "ui/editor/BWFactoryPanel.h"

#include "foundation/BWLibraryConstants.h"
#include "library/BWPresetManager.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWInfoPanel.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWUiColours.h"
#include "ui/library/BWLibraryPanel.h"

BWFactoryPanel::BWFactoryPanel (BWPresetManager& pm, BWLibraryPanel* library, juce::ColourGradient& g)
    : presetManager (pm), libraryPanel (library), editorGradient (g)
{
    downloadButton = std::make_unique<BWTextButton>();
    downloadButton->setButtonText ("DOWNLOAD");
    downloadButton->drawShape = true;
    downloadButton->drawBorder = true;
    downloadButton->offColour = uiColour::transparent;
    downloadButton->borderColour = uiColour::accent;
    downloadButton->cornerSizePercent = 50.0f;
    downloadButton->fontHeightPercent = 42.0f;
    downloadButton->textColour = uiColour::accent;
    downloadButton->textOnColour = uiColour::textBright;
    downloadButton->textDisabledColour = uiColour::accent;
    downloadButton->onClick = [this] { startDownload(); };
    addAndMakeVisible (*downloadButton);

    skipButton = std::make_unique<BWTextButton>();
    skipButton->setButtonText ("SKIP");
    skipButton->textColour = uiColour::textBright;
    skipButton->textOnColour = uiColour::accent;
    skipButton->fontHeightPercent = 40.0f;
    skipButton->onClick = [this] { skip(); };
    addAndMakeVisible (*skipButton);

    // The bar is bound to its value at construction and starts on this panel's own progress, which
    // stays at 0; startDownload() therefore replaces the bar instead of redirecting it.
    progressBar = std::make_unique<BWProgressBar> (progress);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, uiColour::progressTrack);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, uiColour::accent);
    progressBar->setPercentageDisplay (false);
    addChildComponent (*progressBar);

    presetManager.addListener (this);
    // The library panel keeps the callback below, so it captures a weak reference: a call after
    // this panel is gone finds null and does nothing.
    juce::WeakReference<BWFactoryPanel> weakThis (this);
    if (library != nullptr)
        library->onDownloadFactory = [weakThis] {
            if (auto* panel = weakThis.get())
                panel->showProgress();
        };
}

BWFactoryPanel::~BWFactoryPanel()
{
    // A late end of the download finds nothing to call.
    presetManager.removeListener (this);
    if (libraryPanel != nullptr)
        libraryPanel->onDownloadFactory = nullptr;
}

void BWFactoryPanel::startDownload()
{
    // Disabled before the import starts, so a second press cannot start another one while it runs.
    downloadButton->setEnabled (false);
    downloadButton->setButtonText ("DOWNLOADING...");
    presetManager.importFactory (&presetManager.importProgressValue());
    progressBar.reset();
    progressBar = std::make_unique<BWProgressBar> (presetManager.importProgressValue());
    progressBar->setColour (juce::ProgressBar::backgroundColourId, uiColour::progressTrack);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, uiColour::accent);
    progressBar->setPercentageDisplay (false);
    addAndMakeVisible (*progressBar);
    // The new bar has no bounds yet and the panel's size has not changed, so the layout is run by
    // hand.
    resized();
}

void BWFactoryPanel::downloadFinished (bool success)
{
    if (success)
    {
        setVisible (false);
        if (libraryPanel != nullptr)
            libraryPanel->revealCurrentItem (0);
        return;
    }
    downloadButton->setVisible (true);
    downloadButton->setEnabled (true);
    downloadButton->setButtonText ("DOWNLOAD");
    if (progressBar != nullptr)
        progressBar->setVisible (false);
}

// Also serves the same button once showProgress() has renamed it to Cancel.
void BWFactoryPanel::skip()
{
    presetManager.cancelFactoryImport (true);
    setVisible (false);
}

// Brings the panel back as an offer, with the button enabled and the bar hidden until
// startDownload() makes a new one.
void BWFactoryPanel::showProgress()
{
    downloadButton->setVisible (true);
    downloadButton->setEnabled (true);
    progressBar->setVisible (false);
    skipButton->setButtonText ("Cancel");
    setVisible (true);
}

void BWFactoryPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Bands are taken from the top, each cut to what is left so that no height turns negative. At
    // a height of 1000 the button starts near 538 and is about 41 high; the bar, 4 high, follows
    // some 72 below it.
    const int d = juce::jmin (H, pct (H, 53.786f));
    const int e = juce::jmin (H - d, pct (H, 4.112f));
    downloadButton->setBounds (pct (W, 42.78f), d, juce::jmax (0, W - 2 * pct (W, 42.78f)), juce::jmax (0, e));
    int rest = H - d - e;
    const int l = juce::jmin (rest, pct (H, 7.18f));
    const int f = juce::jmin (rest - l, pct (H, 0.4f));
    progressBar->setBounds (pct (W, 17.905f), d + e + l, juce::jmax (0, W - 2 * pct (W, 17.905f)), juce::jmax (0, f));
    rest -= l + f;
    const int o = juce::jmin (rest, pct (H, 6.22f));
    rest -= o;
    const int s = juce::jmin (rest, pct (H, 5.0f));
    // Placed from the bottom edge: at a height of 1000, with about 62 below it and 50 of its own,
    // it starts near 888.
    skipButton->setBounds (0, H - o - s, W, s);
}

juce::String BWFactoryPanel::soundsetSizeLine()
{
    // The size of the pack the download will really install, when it is a file here.
    const auto url = packConstants::getFactorySoundsetUrl();
    const auto file = url.isLocalFile() ? url.getLocalFile() : juce::File();
    if (! file.existsAsFile())
        return " which includes presets and audio samples. ";
    const auto bytes = (double) file.getSize();
    // Decimal units: 1,530,000,000 bytes read as 1.5 GB and 250,000,000 as 250.0 MB. The floor of
    // 0.1 keeps a very small file from reading as 0.0 MB.
    const auto size = bytes >= 1.0e9 ? juce::String (bytes / 1.0e9, 1) + " GB"
                                     : juce::String (juce::jmax (0.1, bytes / 1.0e6), 1) + " MB";
    return " which includes presets and audio samples (approximately " + size + "). ";
}

void BWFactoryPanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    paintOverlayBackground (g, *this, editorGradient, gradient, H * 0.5f / 100.0f);

    float top = 0.0f, left = H;
    // Takes the next strip from the top and moves the cursor, so the order of the calls below is
    // the layout; a call whose result is dropped leaves a gap.
    auto band = [&] (float share) {
        const float h = juce::jmin (left, H * share);
        juce::Rectangle<float> r (0.0f, top, W, h);
        top += h;
        left -= h;
        return r;
    };
    auto line = [&] (const juce::String& text, float share, float insetX = 0.0f) {
        g.drawText (text, band (share).reduced (insetX, 0.0f), juce::Justification::centred, true);
    };

    band (0.35704f);
    g.setColour (uiColour::accent);
    {
        const juce::String title ("Welcome to Tamborix");
        const float inset = (float) pct (getWidth(), 40.9f);
        g.setFont (BWFonts::fittedToWidth (BWFonts::getBoldFont (H * 2.3f / 100.0f, 0.1f), title, W - 2.0f * inset));
        line (title, 0.03f, inset);
    }
    band (0.04266f);
    g.setColour (juce::Colours::white);
    g.setFont (BWFonts::getBoldFont (H * 1.8f / 100.0f, 0.1f));
    line ("The application will download and install the factory soundset,", 0.02f);
    line (soundsetSizeLine(), 0.02f);
    line ("After installation, you'll have the option to change or relocate the default library location.", 0.02f);
    // Room for the button and the bar: the text above ends near 49% of the height and the next
    // line starts near 83%, while resized() puts both controls between about 54% and 65.5%.
    band (0.34f);
    g.setColour (uiColour::textSoft);
    g.setFont (BWFonts::getSemiBoldFont (H * 1.8f / 100.0f, 0.1f));
    line ("Downloading and installing the factory library is essential for the app to function properly, ", 0.02f);
    line ("as it depends on the content provided to support its AI algorithms. Skipping this step will prevent", 0.02f);
    line ("the app from operating as intended, so only bypass it if you are certain of what you're doing", 0.02f);
}
