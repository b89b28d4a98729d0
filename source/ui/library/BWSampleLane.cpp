// One track's lane of the library overlay.

#include "ui/library/BWLibraryPanel.h"

#include "manager/BWActionManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// Builds an icon button for the lane. downIsOn decides what the second drawing and onColour stand
// for: with it they show the toggled-on state, as the lock button needs, and without it they show
// only while the button is pressed, as for dice and clear.
std::unique_ptr<BWDrawableButton> makeLaneButton (const char* normal, const char* down, bool downIsOn,
                                                  juce::Colour onColour)
{
    auto& res = BWResources::getInstance();
    auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
    if (downIsOn)
        b->setImages (res.getDrawable (normal), nullptr, nullptr, nullptr, res.getDrawable (down));
    else
        b->setImages (res.getDrawable (normal), nullptr, res.getDrawable (down));
    b->drawShape = true;
    b->cornerSizePercent = 5.0f;
    b->offColour = uiColour::buttonOff;
    if (downIsOn)
        b->onColour = onColour;
    else
        b->backgroundDownColour = onColour;
    b->imageMarginPercent = 33.0f;
    return b;
}

// Clicking flips the toggle state by itself, so an onClick handler reads the new state with
// getToggleState() and must not invert it again.
std::unique_ptr<BWTextButton> makeToggle (const char* text, juce::Colour onColour, juce::Colour textOnColour)
{
    auto b = std::make_unique<BWTextButton> (uiColour::transparent);
    b->setButtonText (text);
    b->drawShape = true;
    b->cornerSizePercent = 5.0f;
    b->fontHeightPercent = 36.0f;
    b->offColour = uiColour::buttonOff;
    b->onColour = onColour;
    b->textColour = uiColour::textSoft;
    b->textOnColour = textOnColour;
    b->setClickingTogglesState (true);
    return b;
}

// Preset drags carry an array whose first element starts with "p", while sample drags carry a
// plain string. getArray() gives null for a string, so a sample drag falls out at the first test.
bool isPresetDrag (const juce::var& description)
{
    const auto* array = description.getArray();
    return array != nullptr && ! array->isEmpty() && array->getReference (0).toString().startsWith ("p");
}
} // namespace

BWLibraryPanel::SampleLane::SampleLane (uint8_t t, BWLibraryPanel* p)
    : track (t), panel (p), manager (&p->manager), sample (&p->manager.getTrack (t)->sample)
{
    setOpaque (true);
    setComponentID ("sLComponent");
    // The button callbacks hold this pointer instead of a raw this, so a callback that runs after
    // the lane is gone does nothing.
    juce::Component::SafePointer<SampleLane> safeThis (this);
    auto& tr = getTrack();

    // track counts from 0 and the label from 1, so track 0 reads "1".
    trackButton = std::make_unique<juce::TextButton> (juce::String (track + 1));
    trackButton->setLookAndFeel (&panel->trackButtonLookAndFeel);
    trackButton->setComponentID ("sLTrack");
    trackButton->onStateChange = [safeThis] {
        if (safeThis != nullptr)
            safeThis->previewStateChanged();
    };

    soloButton = makeToggle ("S", uiColour::laneSoloOn, uiColour::laneSoloText);
    soloButton->roundTopRight = soloButton->roundBottomRight = false;
    soloButton->setComponentID ("sLSolo");
    // dontSendNotification matters here and wherever the lane copies a track's state to a button:
    // a notification would run onClick and send the value straight back as if the user had
    // clicked.
    soloButton->setToggleState (tr.isSoloed(), juce::dontSendNotification);
    soloButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->manager->getControlsManager().setSolo (safeThis->track, safeThis->soloButton->getToggleState());
    };

    muteButton = makeToggle ("M", uiColour::laneMuteOn, uiColour::laneMuteText);
    muteButton->setComponentID ("sLMute");
    muteButton->setToggleState (tr.isMuted(), juce::dontSendNotification);
    muteButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->manager->getControlsManager().setMute (safeThis->track, safeThis->muteButton->getToggleState());
    };

    diceButton = makeLaneButton ("dicegrey", "dicebright", false, uiColour::laneButtonOn);
    diceButton->setComponentID ("sLDice");
    diceButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->manager->getSampleManager()->randomizeTrackSample (safeThis->track);
    };

    lockButton = makeLaneButton ("lockinactivelibrary", "locktrackactive", true, uiColour::lockOn);
    lockButton->setComponentID ("sLDice");
    lockButton->setClickingTogglesState (true);
    lockButton->setToggleState (tr.isSampleLocked(), juce::dontSendNotification);
    // The lock goes directly to the track, unlike solo and mute, which pass through the controls
    // manager and come back through soloChanged and muteChanged.
    lockButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->getTrack().setLockSample (safeThis->lockButton->getToggleState());
    };

    clearButton = makeLaneButton ("backspace", "backspacedown", false, uiColour::laneButtonOn);
    clearButton->roundTopLeft = clearButton->roundBottomLeft = false;
    clearButton->setComponentID ("sLClear");
    // An empty track returns early, so the sample manager is asked to clear only when a sample is
    // loaded.
    clearButton->onClick = [safeThis] {
        if (safeThis == nullptr || ! safeThis->sample->isLoaded())
            return;
        safeThis->manager->getSampleManager()->clearTrackSample (safeThis->track);
        safeThis->repaint();
    };

    sampleButton = std::make_unique<BWSampleButtonLibraryPanel> (*manager, track, panel->fileComparator, false, false);
    sampleButton->cornerPercent = 5.0f;
    sampleButton->fontHeightPercent = 35.0f;
    sampleButton->setComponentID ("sLSample");
    sampleButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->chooseAudioFile();
    };

    for (juce::Component* c : { (juce::Component*) trackButton.get(), (juce::Component*) soloButton.get(),
                                (juce::Component*) muteButton.get(), (juce::Component*) diceButton.get(),
                                (juce::Component*) lockButton.get(), (juce::Component*) clearButton.get(),
                                (juce::Component*) sampleButton.get() })
        addAndMakeVisible (c);

    // The lane registers with two objects, the track for solo and mute and its sample for
    // sampleChanged. The destructor and setTrack have to undo both.
    tr.addListener (this);
    sample->addListener (this);
}

// Listeners go first, so no track or sample event can reach a lane whose buttons are being
// destroyed.
BWLibraryPanel::SampleLane::~SampleLane()
{
    sample->removeListener (this);
    getTrack().removeListener (this);
    // The look-and-feel belongs to the panel, and JUCE expects no component to refer to one any
    // more when it is destroyed.
    trackButton->setLookAndFeel (nullptr);
    sampleButton.reset();
    clearButton.reset();
    lockButton.reset();
    muteButton.reset();
    soloButton.reset();
    diceButton.reset();
    trackButton.reset();
}

// Points the lane at another track without rebuilding it: listeners move over, the sample button
// is replaced and the other buttons take on the new track's state. Call it again after tracks swap
// places even if the number is the same, because sample is a raw pointer into the track object.
void BWLibraryPanel::SampleLane::setTrack (uint8_t newTrack)
{
    // Must come before sample is reassigned below, as this pointer is the only link to the sample
    // the lane still listens to.
    sample->removeListener (this);
    // The track objects moved with the swap: the one this lane listened to may now sit elsewhere.
    for (auto* t : manager->getTracks())
        t->removeListener (this);
    track = newTrack;
    sample = &getTrack().sample;
    getTrack().addListener (this);
    sample->addListener (this);

    // The sample button belongs to one track; a new one follows the new track.
    juce::Component::SafePointer<SampleLane> safeThis (this);
    // Taken out of the lane before the assignment destroys it. The replacement needs the same
    // size, font, ID and click handler as the one made in the constructor, so change both places
    // together.
    removeChildComponent (sampleButton.get());
    sampleButton = std::make_unique<BWSampleButtonLibraryPanel> (*manager, track, panel->fileComparator, false, false);
    sampleButton->cornerPercent = 5.0f;
    sampleButton->fontHeightPercent = 35.0f;
    sampleButton->setComponentID ("sLSample");
    sampleButton->onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->chooseAudioFile();
    };
    addAndMakeVisible (*sampleButton);

    auto& tr = getTrack();
    trackButton->setButtonText (juce::String (track + 1));
    soloButton->setToggleState (tr.isSoloed(), juce::dontSendNotification);
    muteButton->setToggleState (tr.isMuted(), juce::dontSendNotification);
    lockButton->setToggleState (tr.isSampleLocked(), juce::dontSendNotification);
    // The new sample button has no bounds until the grid is laid out again.
    resized();
    repaint();
}

// Lays the lane out as two rows of six equal columns. withArea takes row start, column start, row
// end, column end, with the ends exclusive: (1, 1, 3, 2) gives the track button both rows of
// column 1, and (2, 2, 3, 7) gives the sample button columns 2 to 6 of the lower row.
void BWLibraryPanel::SampleLane::resized()
{
    using Track = juce::Grid::TrackInfo;
    using juce::operator""_fr;
    juce::Grid grid;
    for (int i = 0; i < 6; ++i)
        grid.templateColumns.add (Track (1_fr));
    grid.templateRows = { Track (1_fr), Track (1_fr) };
    grid.columnGap = juce::Grid::Px (1.5f);
    grid.rowGap = juce::Grid::Px (2.0f);
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.items = {
        juce::GridItem (*trackButton).withArea (1, 1, 3, 2), juce::GridItem (*sampleButton).withArea (2, 2, 3, 7),
        juce::GridItem (*soloButton).withArea (1, 2),        juce::GridItem (*muteButton).withArea (1, 3),
        juce::GridItem (*diceButton).withArea (1, 4),        juce::GridItem (*lockButton).withArea (1, 5),
        juce::GridItem (*clearButton).withArea (1, 6),
    };
    // The margin is 4% of the height on all four sides, so a lane 50 pixels high gets 2 pixels.
    const int inset = (int) ((float) getHeight() * 4.0f / 100.0f);
    auto area = getLocalBounds().reduced (inset);
    grid.performLayout (area.withWidth (juce::jmax (0, area.getWidth())).withHeight (juce::jmax (0, area.getHeight())));
}

void BWLibraryPanel::SampleLane::paint (juce::Graphics& g)
{
    // The index is clamped to 0..9 before it reaches the colour tables, so an unexpected colour
    // index cannot read outside that range.
    const auto c = (size_t) juce::jlimit (0, 9, (int) getTrack().getColourIndex());
    // A drag highlight wins over the selection colour. getSelectedTrack() counts from 1, hence the
    // track + 1.
    if (dragOver)
        g.fillAll (trackColours[c]);
    else if (manager->getSelectedTrack() == track + 1)
        g.fillAll (trackColoursMuted[c]);
    else
        g.fillAll (uiColour::libraryBackground);

    if (sample->isLoaded())
    {
        const int w = getWidth(), h = getHeight();
        const int y = (int) ((float) h / 100.0f);
        // The loaded-sample bar is 0.6% of the width, rounded down: 400 pixels give a 2 pixel bar,
        // and below 167 pixels it comes to 0 and is not drawn.
        const int bw = juce::jmin (w, (int) ((float) w * 0.6f / 100.0f));
        const int bh = h - 2 * y;
        if (bw >= 1 && bh >= 1)
        {
            g.setColour (trackColours[c]);
            g.fillRect (0, y, bw, bh);
        }
    }
}

// Plays the sample while the track button is held down and stops it on a change to any other
// state, including the pointer merely moving onto the button.
void BWLibraryPanel::SampleLane::previewStateChanged()
{
    const auto state = trackButton->getState();
    // JUCE can report a state change when the button state itself is the same, for example on a
    // toggle. Comparing with the last state keeps such calls from restarting or stopping the
    // player.
    if (state == lastTrackButtonState)
        return;
    lastTrackButtonState = state;
    auto& player = manager->getSamplePlayer();
    if (state == juce::Button::buttonDown)
        player.play (zib::File (sample->getFile().file), {});
    else
        player.stop();
}

// The event names its track, so the lane ignores those of other tracks. The button is set
// silently, which ends the round trip begun by its own onClick.
void BWLibraryPanel::SampleLane::soloChanged (uint8_t t, bool on)
{
    if (t == track)
        soloButton->setToggleState (on, juce::dontSendNotification);
}

void BWLibraryPanel::SampleLane::muteChanged (uint8_t t, bool on)
{
    if (t == track)
        muteButton->setToggleState (on, juce::dontSendNotification);
}

void BWLibraryPanel::SampleLane::sampleChanged (BWSample*) { repaint(); }

// Repaints only on a real change, which matters because fileDragMove calls this for eight lanes on
// every pointer move.
void BWLibraryPanel::SampleLane::setDragOver (bool on)
{
    if (dragOver == on)
        return;
    dragOver = on;
    repaint();
}

void BWLibraryPanel::SampleLane::clearAllLanes()
{
    for (auto& lane : panel->lanes)
        lane->setDragOver (false);
}

//==============================================================================
void BWLibraryPanel::SampleLane::chooseAudioFile()
{
    // The chooser opens in the folder of the current sample if that file still exists, otherwise
    // in the last folder used. That folder is kept in the panel, so all lanes share it.
    const auto current = sample->getFile().file;
    const auto start = current.getFullPathName().isNotEmpty() && current.exists() ? current.getParentDirectory()
                                                                                  : panel->lastAudioFolder;
    juce::Component::SafePointer<SampleLane> safeThis (this);
    panel->launch ("Load audio file [Track " + juce::String (track + 1) + "]..", start,
                   manager->getSampleManager()->getAudioWildcard(), this,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [safeThis] (const juce::Array<juce::URL>& results) {
                       if (safeThis != nullptr)
                           safeThis->audioFileChosen (results);
                   });
}

void BWLibraryPanel::SampleLane::audioFileChosen (const juce::Array<juce::URL>& results)
{
    // A cancelled chooser gives an empty list. Results that are not local files are dropped too,
    // since only a local path can become a zib::File.
    if (results.isEmpty() || results.getReference (0).isEmpty() || ! results.getReference (0).isLocalFile())
        return;
    const zib::File file (results.getReference (0).getLocalFile());
    if (file.file.existsAsFile())
        panel->lastAudioFolder = file.file.getParentDirectory();
    manager->getSampleManager()->loadTrackSample (file, track, true);
}

//==============================================================================
bool BWLibraryPanel::SampleLane::isInterestedInDragSource (const SourceDetails& details)
{
    // Sample drags are strings of "sf" followed by the path, the form the sample list sends.
    return details.description.toString().startsWith ("sf") || isPresetDrag (details.description);
}

void BWLibraryPanel::SampleLane::itemDragEnter (const SourceDetails& details)
{
    if (isPresetDrag (details.description))
    {
        // A preset replaces every track.
        for (auto& lane : panel->lanes)
            lane->setDragOver (true);
        return;
    }
    // A description of just "sf" has no path after it, so it lights nothing.
    if (details.description.toString().length() > 2)
        setDragOver (true);
}

// Clears every lane and not just this one, because a preset hovering here lit them all.
void BWLibraryPanel::SampleLane::itemDragExit (const SourceDetails&) { clearAllLanes(); }

// Strips the prefix to get the path: one character for a preset, so "pA" gives "A", and two for a
// sample, so "sf/a/kick.wav" gives "/a/kick.wav". A preset load ignores which lane was hit.
void BWLibraryPanel::SampleLane::itemDropped (const SourceDetails& details)
{
    juce::Component::SafePointer<SampleLane> safeThis (this);
    if (isPresetDrag (details.description))
        manager->getPresetManager()->loadPreset (
            details.description.getArray()->getReference (0).toString().substring (1), LoadingMode_All);
    else
    {
        const zib::File file (details.description.toString().substring (2));
        manager->getSampleManager()->loadTrackSample (file, track, false);
    }
    // Loading may have removed the lane, and clearAllLanes() goes through its panel pointer, so
    // the check has to follow the load.
    if (safeThis != nullptr)
        clearAllLanes();
}

// Accepts one folder on its own, or a list of files judged by the extension of the first alone.
bool BWLibraryPanel::SampleLane::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    const juce::File first (files[0]);
    if (first.isDirectory())
        return files.size() == 1;
    return manager->getSampleManager()->getAudioWildcard().containsIgnoreCase (first.getFileExtension());
}

// Lights just this lane; the next fileDragMove works out the full set from the number of files.
void BWLibraryPanel::SampleLane::fileDragEnter (const juce::StringArray&, int, int) { setDragOver (true); }

// Lights one lane per dragged file, starting here and wrapping past the last. With track 6 and
// three files, lanes 6, 7 and 0 have distances 0, 1 and 2 and light up, while lane 1 has distance
// 3 and stays dark. The panel must hold at least eight lanes.
void BWLibraryPanel::SampleLane::fileDragMove (const juce::StringArray& files, int, int)
{
    const int n = juce::jmin (8, files.size());
    for (int i = 0; i < 8; ++i)
    {
        // Adding 8 before the remainder keeps the value from going negative: for i = 0 and track 6
        // it is 2, not -6.
        const int lane = (i - (int) track + 8) % 8; // this lane's distance from the lane at i
        panel->lanes[(size_t) i]->setDragOver (lane < n);
    }
}

void BWLibraryPanel::SampleLane::fileDragExit (const juce::StringArray&) { clearAllLanes(); }

void BWLibraryPanel::SampleLane::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    juce::Component::SafePointer<SampleLane> safeThis (this);
    const juce::File first (files[0]);
    // A folder goes to the manager as a single item, whereas files are passed on as the whole
    // list, with this lane's track in both cases.
    if (first.isDirectory())
        manager->getSampleManager()->loadBrowserSample (first, track);
    else
        manager->getSampleManager()->loadDroppedSample (files, track);
    if (safeThis != nullptr)
        clearAllLanes();
}
