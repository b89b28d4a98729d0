/*
 * Exports loops as audio and sequences as MIDI, by dragging a button out to another program or
 * through a save dialog. Index 0 stands for the whole set and 1 to 8 for single tracks, in the
 * buttons as in the calls to the manager. An audio button starts rendering on the press and hands
 * over the finished file as a drag; a MIDI button writes its file when the pointer leaves it. The
 * dialogs run asynchronously and end in exportAudioTo or exportMidiTo. Audio exports share one
 * offline renderer, so both audio paths first check that it is idle.
 */
#include "ui/performance/BWExportPanel.h"

#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "manager/BWOfflineProcessor.h"
#include "model/BWPlayhead.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

#include <algorithm>

namespace
{

// Button indices count tracks from 1 while getTrack counts from 0, hence the minus one. Index 0
// has no track and gets the grey; a track that is not there takes colour 0 of the table.
juce::Colour trackColourOf (BWManager& manager, uint8_t buttonIndex, const TrackColourTable& table)
{
    if (buttonIndex == 0)
        return uiColour::masterGrey;
    auto* track = manager.getTrack (buttonIndex - 1);
    return trackColourAt (table, track != nullptr ? track->getColourIndex() : 0);
}

// Returns an empty File when there is no sample manager.
juce::File exportedLoops (BWManager& manager)
{
    if (manager.getSampleManager() == nullptr)
        return {};
    return manager.getSampleManager()->getExportedLoopsFolder();
}

// A chosen file without the export's extension gets it: a name that is a folder
// becomes a file beside it, never the folder itself.
juce::File withExtension (const juce::File& f, const char* extension)
{
    // The extension is appended, not swapped: for ".wav", "take" becomes "take.wav" and "take.mid"
    // becomes "take.mid.wav". The test ignores case, so "take.WAV" stays as it is.
    return f.hasFileExtension (extension) ? f : f.getSiblingFile (f.getFileName() + extension);
}

// The pill of a drag button and what the two kinds draw alike: the fill around it,
// the outline when active, the badge and its arrow, the track number.
struct DragButtonLook
{
    // Measures are percentages of the button's size. At 200 by 50 the pill loses 10.8 at each side
    // and 3.35 at top and bottom, which leaves 178.4 by 43.3 with a corner radius of 21.65, so its
    // ends are half circles.
    DragButtonLook (juce::Button& b) : W ((float) b.getWidth()), H ((float) b.getHeight())
    {
        pill = juce::Rectangle<float> (0.0f, 0.0f, W, H)
                   .withTrimmedLeft (W * 5.4f / 100.0f)
                   .withTrimmedRight (W * 5.4f / 100.0f)
                   .withTrimmedTop (H * 6.7f / 100.0f)
                   .withTrimmedBottom (H * 6.7f / 100.0f);
        pill.setSize (std::max (0.0f, pill.getWidth()), std::max (0.0f, pill.getHeight()));
        corner = pill.getHeight() / 2.0f;
    }

    void background (juce::Graphics& g) const
    {
        g.fillAll (uiColourPalette::fieldDark);
        g.setColour (uiColour::pillDark);
        g.fillRoundedRectangle (pill, corner);
    }

    void outlineAndBadge (juce::Graphics& g, bool active, juce::Colour icon) const
    {
        if (active)
        {
            g.setColour (uiColour::text);
            g.drawRoundedRectangle (pill, corner, H * 2.6f / 100.0f);
        }
        // The badge size is cut to a whole number: H = 50 gives 16.
        const float s = (float) std::max (0, (int) (H * 32.0f / 100.0f));
        const float bx = (float) (int) (W * 89.0f / 100.0f);
        // The disc has the colour of the background, so it looks like a notch in the pill, and the
        // arrow is drawn over it. It must come after the pill and the outline to cover them.
        g.setColour (uiColourPalette::fieldDark);
        g.fillEllipse (bx, (float) (int) (H * 10.0f / 100.0f) + H / 100.0f, s, s - H * 2.0f / 100.0f);
        if (auto* arrow = BWResources::getInstance().getDrawable ("redoOn"))
            BWResources::fillDrawable (g, *arrow, { bx + s / 2.0f, H * 3.0f / 100.0f, s, s }, icon);
    }

    // Finds the square at the left end of the pill where the track number goes. With W = 300 and H
    // = 100 the square is 86.6, and an inset of 14.7 on each side leaves 57.2. Capping the inset
    // at half the side keeps a tiny button from giving a negative size.
    juce::Rectangle<int> numberArea() const
    {
        const float side = std::min (pill.getWidth(), pill.getHeight());
        auto square = juce::Rectangle<float> (pill.getX(), pill.getY(), side, pill.getHeight());
        const float inset = H * 14.7f / 100.0f;
        square =
            square.reduced (std::min (inset, square.getWidth() / 2.0f), std::min (inset, square.getHeight() / 2.0f));
        square = square.translated (square.getWidth() * 3.0f / 100.0f, square.getHeight() * 3.6f / 100.0f);
        return square.toNearestIntEdges();
    }

    float W, H;
    juce::Rectangle<float> pill;
    float corner;
};
} // namespace

//==============================================================================
BWExternalFileDrag::Perform& BWExternalFileDrag::hook()
{
    // The drag goes through a replaceable function, returned by reference, so a caller can put
    // another one in its place. The default starts the system's file drag; the false tells JUCE
    // that the receiver may not move the files.
    static Perform perform = [] (const juce::StringArray& files, std::function<void()> onEnded) {
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, nullptr, std::move (onEnded));
    };
    return perform;
}

// With an empty hook nothing is started and onEnded is not called.
void BWExternalFileDrag::start (const juce::StringArray& files, std::function<void()> onEnded)
{
    if (auto& perform = hook())
        perform (files, std::move (onEnded));
}

//==============================================================================
BWAudioExportButton::BWAudioExportButton (BWManager& m, uint8_t i)
    : juce::Button ({}), index (i), renderer (*m.getOfflineProcessor()), manager (m), playhead (m.transport())
{
    setOpaque (true);
}

// Starts the render at the press, so that the file can be ready while the mouse is still held.
// From here the render either completes and renderFinished begins the drag, or mouseUp cancels it.
void BWAudioExportButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
    // One render at a time: a press while another runs is ignored, and that render goes on.
    if (renderer.isRendering())
        return;

    destination = exportedLoops (manager).getChildFile (
        "Tamborix_Loop_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S") + ".wav");
    juce::Component::SafePointer<BWAudioExportButton> safe (this);
    // The callback may come after the button is gone, hence the SafePointer. A render that did not
    // complete just gets a repaint and starts no drag.
    manager.exportAudio (index, destination, [safe] (bool completed) {
        if (safe == nullptr)
            return;
        if (completed)
            safe->renderFinished();
        else
            safe->repaint();
    });
    // Must be read after exportAudio: if no render is running by then, the button owns none and
    // mouseUp has nothing to cancel.
    ownsRender = renderer.isRendering();
    // The number tells this render from a later one. If render 5 was started here and render 6 is
    // running at the release, the numbers differ and 6 goes on.
    ownRender = renderer.getRenderNumber();

    if (index == 0)
    {
        // The whole-set button fills with the dark colours of the eight tracks, placed at 0, 0.125
        // and so on up to 0.875. They are collected anew at each press, so a colour changed since
        // the last one is picked up.
        gradient.clearColours();
        for (int t = 0; t < 8; ++t)
            gradient.addColour (t / 8.0, trackColourOf (manager, (uint8_t) (t + 1), trackColoursDark));
    }
    renderShown = true;
    // A tick every 20 ms keeps the progress bar moving.
    startTimer (20);
    repaint();
}

// Polls the playhead's rendering flag. The tick that finds it cleared still repaints, which
// removes the bar, and the tick after that stops the timer.
void BWAudioExportButton::timerCallback()
{
    if (renderShown)
    {
        renderShown = playhead.rendering.load();
        repaint();
        return;
    }
    stopTimer();
}

void BWAudioExportButton::renderFinished()
{
    // Set before the drag starts, because the end callback clears it; set afterwards, it could
    // overwrite an end that was already reported and leave the button lit.
    dragging = true;
    juce::Component::SafePointer<BWAudioExportButton> safe (this);
    BWExternalFileDrag::start ({ destination.getFullPathName() }, [safe] {
        if (safe == nullptr)
            return;
        safe->dragging = false;
        safe->repaint();
    });
    repaint();
}

void BWAudioExportButton::mouseUp (const juce::MouseEvent& e)
{
    // Released before its end: this button's render is cancelled and its partial file
    // goes; a render started elsewhere is not touched.
    if (ownsRender && renderer.isRendering() && renderer.getRenderNumber() == ownRender)
        renderer.cleanUp();
    ownsRender = false;
    renderShown = false;
    stopTimer();
    juce::Button::mouseUp (e);
}

void BWAudioExportButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const DragButtonLook look (*this);
    const auto base = trackColourOf (manager, index, trackColours);
    // The button stays lit through the press, the render and the drag that follows, even though
    // these overlap or hand over to one another.
    const bool active = down || dragging || renderShown;
    look.background (g);

    if (renderShown)
    {
        const auto length = renderer.getRenderLength();
        // A length of 0 counts as no progress, which avoids a division by zero, and the clamp
        // keeps the bar within the pill. Position 22050 of 88200 gives 0.25, so a quarter of the
        // pill is filled.
        const double progress =
            length > 0 ? std::clamp ((double) playhead.renderPosition.load() / (double) length, 0.0, 1.0) : 0.0;
        // The bar is a plain rectangle, so it is clipped to the pill to get the rounded ends. The
        // saved state ends with this block and lifts the clip before the badge is drawn, which
        // lies partly outside the pill.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (look.pill, look.corner);
        g.reduceClipRegion (outline);
        if (index == 0)
        {
            // The end points depend on the current size, so they are set on a copy at paint time.
            // They span the whole pill and not the bar, so growing progress uncovers further
            // colours instead of stretching them.
            auto fill = gradient;
            fill.point1 = look.pill.getTopLeft();
            fill.point2 = look.pill.getTopRight();
            fill.isRadial = false;
            g.setGradientFill (fill);
        }
        else
        {
            g.setColour (trackColourOf (manager, index, trackColoursDark));
        }
        g.fillRect (look.pill.withWidth (std::max (0.0f, (float) progress * look.pill.getWidth())));
    }

    const auto icon = active ? uiColour::text : base;
    look.outlineAndBadge (g, active, icon);
    if (auto* drawable = BWResources::getInstance().getDrawable ("dragaudioactive"))
        BWResources::fillDrawable (g, *drawable,
                                   juce::Rectangle<float> (look.W * 60.0f / 100.0f, look.H * 60.0f / 100.0f)
                                       .withCentre (look.pill.getCentre()),
                                   icon);
    // Index 0 stands for the whole set and shows no number.
    if (index > 0)
    {
        g.setColour (icon);
        g.setFont (BWFonts::getSansFont (look.H * 30.0f / 100.0f, 0.1f));
        g.drawText (juce::String (index), look.numberArea(), juce::Justification::centred, true);
    }
}

//==============================================================================
BWMidiExportButton::BWMidiExportButton (BWManager& m, uint8_t i) : juce::Button ({}), manager (m), index (i)
{
    setOpaque (true);
}

void BWMidiExportButton::mouseDown (const juce::MouseEvent& e)
{
    // A new press opens a new gesture and allows one more file to be written.
    writtenThisGesture = false;
    juce::Button::mouseDown (e);
}

void BWMidiExportButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::Button::mouseDrag (e);
    // The position is relative to the button, so the test asks whether the pointer is still
    // inside. A drag that stays within the bounds writes nothing.
    const auto p = e.getPosition();
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        return;
    // Once per gesture: the file is written at the first drag event outside.
    if (writtenThisGesture)
        return;
    // Set before the export, so that a failed one is not tried again at every further drag event
    // of the same gesture.
    writtenThisGesture = true;
    // The drag starts only if the manager reports that the file was written. No end callback is
    // passed, since this button keeps no drag state.
    lastFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("seq_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M") + ".mid");
    // The file stays: the program it is dropped on may read it later.
    if (manager.exportMidiFile (lastFile, index))
        BWExternalFileDrag::start ({ lastFile.getFullPathName() }, nullptr);
}

void BWMidiExportButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const DragButtonLook look (*this);
    const auto base = trackColourOf (manager, index, trackColours);
    look.background (g);
    // Lit just while pressed; unlike the audio button, it has no render or drag state to show.
    const auto icon = down ? uiColour::text : base;
    look.outlineAndBadge (g, down, icon);
    if (auto* drawable = BWResources::getInstance().getDrawable ("DRAGMIDI_default"))
        BWResources::fillDrawable (g, *drawable,
                                   look.pill.withTrimmedLeft (look.W * 32.0f / 100.0f)
                                       .withTrimmedRight (look.W * 32.0f / 100.0f)
                                       .withTrimmedTop (look.H * 10.0f / 100.0f)
                                       .withTrimmedBottom (look.H * 10.0f / 100.0f),
                                   icon);
    if (index > 0)
    {
        g.setColour (icon);
        g.setFont (BWFonts::getSansFont (look.H * 30.0f / 100.0f, 0.1f));
        g.drawFittedText (juce::String (index), look.numberArea(), juce::Justification::centred, 1);
    }
}

//==============================================================================
BWExportPanel::BWExportPanel (BWManager& m) : manager (m)
{
    setOpaque (true);
    textLook.labelOffColour = uiColour::text;

    // Button n belongs to track n but is stored at n - 1, so array positions match the zero-based
    // track indices used by colourIndexChanged.
    for (uint8_t n = 1; n <= 8; ++n)
    {
        audioButtons[(size_t) n - 1] = std::make_unique<BWAudioExportButton> (manager, n);
        addAndMakeVisible (*audioButtons[(size_t) n - 1]);
        midiButtons[(size_t) n - 1] = std::make_unique<BWMidiExportButton> (manager, n);
        addAndMakeVisible (*midiButtons[(size_t) n - 1]);
    }

    keepTails = std::make_unique<BWDrawableButton>();
    setImagesByName (*keepTails, "taboff", "tabon", true);
    keepTails->setClickingTogglesState (true);
    // Takes the manager's setting without a notification, so that building the panel does not
    // write the same value back.
    keepTails->setToggleState (manager.getKeepTails(), juce::dontSendNotification);
    keepTails->setCaption ("Keep tails when exporting");
    keepTails->captionColour = uiColour::captionText;
    keepTails->captionOnColour = uiColour::captionText;
    keepTails->captionOuterMarginPercent = 5.0f;
    // A click flips the toggle state first, so the handler reads the new value.
    keepTails->onClick = [this] { onKeepTailsToggled(); };
    addAndMakeVisible (*keepTails);

    allAudio = std::make_unique<BWAudioExportButton> (manager, (uint8_t) 0);
    addAndMakeVisible (*allAudio);
    allMidi = std::make_unique<BWMidiExportButton> (manager, (uint8_t) 0);
    addAndMakeVisible (*allMidi);

    exportAudioButton = std::make_unique<juce::TextButton> ("Export as Audio file..");
    exportAudioButton->onClick = [this] { chooseAudioExportFile(); };
    exportMidiButton = std::make_unique<juce::TextButton> ("Export as MIDI file..");
    exportMidiButton->onClick = [this] { chooseMidiExportFile(); };
    for (auto* b : { exportAudioButton.get(), exportMidiButton.get() })
    {
        b->setLookAndFeel (&textLook);
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }

    // Track colour changes arrive through this listener. The destructor walks the same eight
    // tracks to remove it, and both loops skip tracks that are not there.
    for (int t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
            track->addListener (this);

    lastFolder = exportedLoopsFolder();
    // Never a child of the panel: only the editor listens to it. Its visible flag lets
    // a press on it count.
    closeButton.setVisible (true);
}

// Undoes what the constructor tied to outside objects, closes an open file dialog, and takes
// textLook off the two text buttons before that member is destroyed.
BWExportPanel::~BWExportPanel()
{
    for (int t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
            track->removeListener (this);
    chooser.reset();
    exportAudioButton->setLookAndFeel (nullptr);
    exportMidiButton->setLookAndFeel (nullptr);
}

juce::File BWExportPanel::exportedLoopsFolder() const { return exportedLoops (manager); }

// Prefers the folder of the last export. If it is empty or has since been deleted, the exported
// loops folder is used.
juce::File BWExportPanel::startFolder() const
{
    return lastFolder != juce::File() && lastFolder.isDirectory() ? lastFolder : exportedLoopsFolder();
}

//==============================================================================
void BWExportPanel::launchChooser (const juce::String& title, const juce::String& initialName,
                                   const juce::String& pattern,
                                   void (BWExportPanel::*chosen) (const juce::FileChooser&))
{
    // The time stamp in the proposed name goes down to the minute and helps keep successive
    // exports apart. It has no extension; withExtension adds one after the choice.
    const auto initial =
        startFolder().getChildFile (initialName + juce::Time::getCurrentTime().formatted ("(%Y.%m.%d-%H.%M)"));
    // The chooser is a member because the dialog runs asynchronously and the object must live
    // until it has answered. A further request replaces the earlier one. The true asks for the
    // system's own dialog.
    chooser = std::make_unique<juce::FileChooser> (title, initial, pattern, true);
    juce::Component::SafePointer<BWExportPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting
                              | juce::FileBrowserComponent::doNotClearFileNameOnRootChange,
                          [safe, chosen] (const juce::FileChooser& fc) {
                              // The handler comes in as a member function pointer, so audio and
                              // MIDI share this code. It is called only if the panel still exists.
                              if (auto* panel = safe.getComponent())
                                  (panel->*chosen) (fc);
                          });
}

void BWExportPanel::chooseAudioExportFile()
{
    launchChooser ("Export loop as audio file..", "Tamborix Loop ", "*.wav", &BWExportPanel::audioExportFileChosen);
}

void BWExportPanel::chooseMidiExportFile()
{
    launchChooser ("Export sequence as MIDI file..", "Tamborix Sequence ", "*.mid",
                   &BWExportPanel::midiExportFileChosen);
}

void BWExportPanel::audioExportFileChosen (const juce::FileChooser& fc) { exportAudioTo (fc.getURLResult()); }
void BWExportPanel::midiExportFileChosen (const juce::FileChooser& fc) { exportMidiTo (fc.getURLResult()); }

// Accepts local files only. A cancelled dialog yields an empty URL, which turns into an empty File
// here: nothing is exported, and lastFolder is emptied so that the next dialog opens in the
// exported loops folder.
void BWExportPanel::exportAudioTo (const juce::URL& result)
{
    const auto file = result.isLocalFile() ? result.getLocalFile() : juce::File();
    // A render already running goes on; this request is ignored.
    if (file != juce::File() && ! manager.getOfflineProcessor()->isRendering())
        manager.exportAudio (0, withExtension (file, ".wav"), nullptr);
    lastFolder = file != juce::File() ? file.getParentDirectory() : juce::File();
}

// Works like exportAudioTo, including the reset of lastFolder, but does not ask whether a render
// is running.
void BWExportPanel::exportMidiTo (const juce::URL& result)
{
    const auto file = result.isLocalFile() ? result.getLocalFile() : juce::File();
    if (file != juce::File())
        manager.exportMidiFile (withExtension (file, ".mid"), 0);
    lastFolder = file != juce::File() ? file.getParentDirectory() : juce::File();
}

void BWExportPanel::onKeepTailsToggled() { manager.setKeepTails (keepTails->getToggleState()); }

// The index counts from 0. A repaint is enough, because the buttons look their colour up each time
// they paint. The range check guards the two arrays of eight.
void BWExportPanel::colourIndexChanged (uint8_t trackIndex, uint8_t, uint8_t)
{
    if (trackIndex < 8)
    {
        audioButtons[trackIndex]->repaint();
        midiButtons[trackIndex]->repaint();
    }
}

// A double click on the panel's free area acts as a press of the close button, so the editor
// handles both in one place.
void BWExportPanel::mouseDoubleClick (const juce::MouseEvent&) { closeButton.triggerClick(); }

//==============================================================================
void BWExportPanel::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (uiColour::background);
    g.setColour (uiColourPalette::fieldDark);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), W * 0.4f / 100.0f);

    g.setColour (uiColour::dividerBlue);
    g.fillRoundedRectangle (
        juce::Rectangle<float> (W * 0.11f / 100.0f, H * 80.0f / 100.0f).withCentre ({ W / 2.0f, H / 2.0f }),
        W * 0.01f / 100.0f);

    g.setColour (uiColour::text);
    g.setFont (BWFonts::getSansFont (H * 2.0f / 100.0f, 0.1f));
    // Each caption uses its button's rectangle moved up by 9% of the height, with the text at the
    // bottom. As a row is 7% high, a gap of 2% stays between text and button: 20 at a height of
    // 1000.
    const int up = pct (getHeight(), 9.0f);
    const std::pair<juce::Component*, const char*> captions[] = {
        { audioButtons[0].get(), "Stems" },
        { midiButtons[0].get(), "Pitch" },
        { allAudio.get(), "All Stems" },
        { allMidi.get(), "All Tracks" },
    };
    for (const auto& [button, text] : captions)
        g.drawText (text, button->getBounds().translated (0, -up), juce::Justification::centredBottom, true);
}

void BWExportPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The columns are centred in the two halves and then moved 6% towards the middle. With W =
    // 1000 a button is 200 wide, xa = 150 + 60 = 210 and xm = 500 + 150 - 60 = 590, which leaves
    // 210 free at both outer edges.
    const int bw = pct (W, 20.0f), rh = pct (H, 7.0f);
    const int half = std::min (W, pct (W, 50.0f));
    const int xa = (half - bw) / 2 + pct (W, 6.0f);
    const int xm = half + (W - half - bw) / 2 - pct (W, 6.0f);

    // The rows share a band of 80% of the height, centred vertically. Eight rows of 7% take 56%,
    // so they fit; left holds the remainder, and the limits keep a height from going below 0 or
    // past it.
    const int budget = pct (H, 80.0f);
    int left = budget, top = (H - budget) / 2;
    for (size_t i = 0; i < 8; ++i)
    {
        const int height = std::max (0, std::min (rh, left));
        // The small offset moves a row down but is not added to top, so it does not build up: rows
        // follow one another directly, and the visible gap comes from the margin around the pill.
        const int y = top + pct (H, 0.88f);
        audioButtons[i]->setBounds (xa, y, bw, height);
        midiButtons[i]->setBounds (xm, y, bw, height);
        top += height;
        left -= height;
    }

    // The whole-set buttons copy the size and column of the first row, so this must run after the
    // loop.
    const auto first = audioButtons[0]->getBounds();
    allAudio->setBounds (first.withY (pct (H, 75.0f)));
    allMidi->setBounds (midiButtons[0]->getBounds().withY (pct (H, 75.0f)));

    // Takes dx and dy off both sides, which keeps the centre in place, and stops at a size of 0.
    // At 1000 by 1000 a text button of 200 by 70 shrinks by 10 and 8 a side to 180 by 54.
    auto shrink = [] (juce::Rectangle<int> r, int dx, int dy) {
        return juce::Rectangle<int> (r.getX() + dx, r.getY() + dy, std::max (0, r.getWidth() - 2 * dx),
                                     std::max (0, r.getHeight() - 2 * dy));
    };
    const int textY = pct (H, 82.5f);
    exportAudioButton->setBounds (shrink ({ xa, textY, first.getWidth(), first.getHeight() }, W / 100, pct (H, 0.8f)));
    exportMidiButton->setBounds (shrink ({ xm, textY, first.getWidth(), first.getHeight() }, W / 100, pct (H, 0.8f)));
    keepTails->setBounds (
        shrink ({ xa - pct (W, 2.45f), pct (H, 90.0f), first.getWidth(), first.getHeight() }, W / 100, pct (H, 1.5f)));
}
