// The export panel on a real instrument: press-and-hold audio drags with their
// progress, early releases, one render at a time, MIDI drags written once per
// gesture, the save dialogs' results, the keep-tails switch, layout and pictures.
// The files are read back with a WAV reader and a standard MIDI file reader.

#include "../sequencer/SequencerTestSupport.h"

#include "library/BWSampleManager.h"
#include "manager/BWOfflineProcessor.h"
#include "support/Popups.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWUiColours.h"
#include "ui/performance/BWExportPanel.h"

using tamborix::test::flushMessages;
using tamborix::test::pumpUntil;
using tamborix::test::readWav;
using tamborix::test::TempDir;
using tamborix::test::writeGalleryImage;

namespace
{
// Records the files dragged out of the window instead of starting a real drag.
struct DragRecorder
{
    DragRecorder()
    {
        old = BWExternalFileDrag::hook();
        BWExternalFileDrag::hook() = [this] (const juce::StringArray& files, std::function<void()> onEnded) {
            onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
            drags.push_back (files);
            ended = std::move (onEnded);
        };
    }
    ~DragRecorder() { BWExternalFileDrag::hook() = old; }
    BWExternalFileDrag::Perform old;
    std::vector<juce::StringArray> drags;
    std::vector<bool> onMessageThread;
    std::function<void()> ended;
};

// Where the level rises from silence: the hits of a flat sample.
std::vector<int> onsets (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> found;
    bool sounding = false;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const bool now = std::abs (audio.getSample (0, i)) > 0.01f;
        if (now && ! sounding)
            found.push_back (i);
        sounding = now;
    }
    return found;
}

struct MidiNotes
{
    int ticksPerQuarter = 0;
    double tempo = 0.0;
    std::vector<std::pair<int, int>> notes; // (tick, channel)
};

MidiNotes readMidi (const juce::File& file)
{
    MidiNotes r;
    juce::MidiFile midi;
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! midi.readFrom (in))
        return r;
    r.ticksPerQuarter = midi.getTimeFormat();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto* e : *midi.getTrack (t))
        {
            if (e->message.isTempoMetaEvent())
                r.tempo = 60.0 / e->message.getTempoSecondsPerQuarterNote();
            if (e->message.isNoteOn())
                r.notes.emplace_back ((int) e->message.getTimeStamp(), e->message.getChannel());
        }
    return r;
}

struct Export : seqtest::Fixture
{
    static constexpr int width = 1022, height = 486;
    static constexpr double stepSamples = 44100.0 * 0.125; // a sixteenth at 120 BPM

    Export()
    {
        instrument.processor->prepareToPlay (44100.0, 512);
        manager().transport().setSyncToHost (false);
        manager().transport().setTempo (120.0);
        sampleFile = temp / "flat.wav";
        std::vector<float> flat (2000, 0.5f);
        tamborix::test::writeWav (sampleFile, { flat, flat }, 44100.0);
        panel = std::make_unique<BWExportPanel> (manager());
        panel->setBounds (0, 0, width, height);
    }
    ~Export() override
    {
        panel.reset();
        manager().getOfflineProcessor()->cleanUp();
        flushMessages();
    }

    void loadSample (int t, std::initializer_list<int> steps)
    {
        track (t).sample.setFile (zib::File (sampleFile), false, false);
        ASSERT_TRUE (pumpUntil ([&] { return track (t).sample.isLoaded(); }));
        for (int s : steps)
            track (t).setStepActive ((uint8_t) s, true);
    }

    juce::File exportedLoops() const
    {
        return instrument.processor->manager.getSampleManager()->getLibraryRoot().getChildFile ("Exported Loops");
    }
    void setLength (BWNoteLength length)
    {
        for (int t = 0; t < 8; ++t)
            track (t).setQuantization (length);
    }
    juce::Array<juce::File> loops() const { return exportedLoops().findChildFiles (juce::File::findFiles, false); }

    static void press (juce::Component& c) { c.mouseDown (seqtest::mouse (c, { 5.0f, 5.0f })); }
    static void release (juce::Component& c) { c.mouseUp (seqtest::mouse (c, { 5.0f, 5.0f })); }

    bool rendering() { return manager().getOfflineProcessor()->isRendering(); }
    bool waitForRenderEnd()
    {
        return pumpUntil ([&] { return ! rendering(); }, 20000);
    }

    TempDir temp;
    juce::File sampleFile;
    DragRecorder recorder;
    std::unique_ptr<BWExportPanel> panel;
};

// Holds a render on its own thread once it has passed a fraction of its length, until
// the test lets it go or cancels it.
struct RenderHold
{
    RenderHold (BWOfflineProcessor& p, double fraction) : processor (p)
    {
        processor.beforeBlock = [this, fraction] (int64_t position, int64_t length) {
            if (position < (int64_t) ((double) length * fraction) || held.exchange (true))
                return;
            reached.signal();
            while (! resume.wait (5) && ! juce::Thread::currentThreadShouldExit())
            {
            }
        };
    }
    ~RenderHold()
    {
        resume.signal();
        processor.cleanUp();
        processor.beforeBlock = nullptr;
    }
    BWOfflineProcessor& processor;
    std::atomic<bool> held { false };
    juce::WaitableEvent reached { true }, resume { true };
};
} // namespace

// Press and hold: the render runs with its progress shown, then the file is dragged
// from the message thread; it is a 24-bit stereo WAV with the hits where the steps are.
TEST_F (Export, HoldingAnAudioButtonRendersThenDragsTheFile)
{
    loadSample (0, { 0, 8 });
    loadSample (2, { 4 });
    track (2).setMute (true);
    auto& all = panel->getAudioButton (0);
    press (all);
    EXPECT_TRUE (all.isRenderShown());
    EXPECT_TRUE (rendering());
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.drags.empty(); }, 20000));
    EXPECT_TRUE (all.isDragging());
    EXPECT_EQ (recorder.onMessageThread, std::vector<bool> { true });
    ASSERT_EQ (recorder.drags[0].size(), 1);
    const juce::File file (recorder.drags[0][0]);
    EXPECT_EQ (file.getParentDirectory(), exportedLoops());
    EXPECT_TRUE (file.getFileName().matchesWildcard (
        juce::String ("Tamborix_Loop_####-##-##_##-##-##.wav").replaceCharacter ('#', '?'), false))
        << file.getFileName();
    pumpUntil ([&] { return ! all.isRenderShown(); }, 1000);
    EXPECT_FALSE (all.isRenderShown()) << "the timer shows the end";
    release (all);
    EXPECT_TRUE (file.existsAsFile()) << "a release after the end cancels nothing";
    recorder.ended();
    EXPECT_FALSE (all.isDragging());

    const auto wav = readWav (file);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_GE (wav.audio.getNumSamples(), (int) (32 * stepSamples) - 1);
    EXPECT_EQ (wav.metadata.getValue ("bwav description", {}), "Sample created with Brindlewood Tamborix 4");
    const auto hits = onsets (wav.audio);
    ASSERT_EQ (hits.size(), 2u) << "the muted track is left out of the mix";
    EXPECT_NEAR (hits[0], 0, 1);
    EXPECT_NEAR (hits[1], 8 * stepSamples, 1);

    // A track button renders its track whatever its mute state.
    recorder.drags.clear();
    press (panel->getAudioButton (3));
    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.drags.empty(); }, 20000));
    release (panel->getAudioButton (3));
    const auto own = onsets (readWav (juce::File (recorder.drags[0][0])).audio);
    ASSERT_EQ (own.size(), 1u);
    EXPECT_NEAR (own[0], 4 * stepSamples, 1);
}

TEST_F (Export, AnEarlyReleaseCancelsOnlyItsOwnRender)
{
    loadSample (0, { 0 });
    track (0).setQuantization (BWNoteLength_1_1); // a long loop: the release comes first
    const auto before = loops().size(); // the program's tests share one home folder
    auto& button = panel->getAudioButton (1);
    press (button);
    ASSERT_TRUE (rendering());
    release (button);
    EXPECT_FALSE (rendering());
    EXPECT_FALSE (button.isRenderShown());
    flushMessages();
    EXPECT_TRUE (recorder.drags.empty());
    EXPECT_EQ (loops().size(), before) << "the partial file is gone";

    // While a dialog's render runs, a press is ignored and its release cancels nothing.
    track (0).setQuantization (BWNoteLength_1_16);
    const auto mine = temp / "mine.wav";
    manager().exportAudio (0, mine, nullptr);
    ASSERT_TRUE (rendering());
    press (panel->getAudioButton (0));
    EXPECT_FALSE (panel->getAudioButton (0).isRenderShown());
    release (panel->getAudioButton (0));
    EXPECT_TRUE (rendering());
    panel->exportAudioTo (juce::URL (temp / "second.wav")); // a dialog's export is ignored too
    ASSERT_TRUE (waitForRenderEnd());
    EXPECT_TRUE (mine.existsAsFile());
    EXPECT_FALSE ((temp / "second.wav").exists());
    EXPECT_TRUE (recorder.drags.empty());
}

TEST_F (Export, ARenderThatCannotStartIsToldAndDragsNothing)
{
    auto& button = panel->getAudioButton (4); // no sample on track 4
    press (button);
    EXPECT_FALSE (rendering());
    ASSERT_TRUE (pumpUntil ([&] { return ! button.isRenderShown(); }, 1000));
    release (button);
    flushMessages();
    EXPECT_TRUE (recorder.drags.empty());
    const auto types = popupTypesOf (manager());
    EXPECT_EQ (std::count (types.begin(), types.end(), BWPopupType::exportFailed), 1);
}

// The progress fill grows from the pill's left edge in the track's dark colour and
// ends where the render is.
TEST_F (Export, ProgressShowsInTheButtonMidRender)
{
    loadSample (0, { 0, 16 });
    auto& all = panel->getAudioButton (0);
    auto& one = panel->getAudioButton (1);
    {
        // An eighth in: the fill's end is left of the icon.
        RenderHold hold (*manager().getOfflineProcessor(), 0.125);
        press (one);
        ASSERT_TRUE (hold.reached.wait (20000));
        const auto image = kittest::render (one);
        const auto picture = kittest::render (*panel);
        const float progress = (float) manager().transport().renderPosition.load()
            / (float) manager().getOfflineProcessor()->getRenderLength();
        ASSERT_GT (progress, 0.1f);
        ASSERT_LT (progress, 0.2f);
        release (one); // cancels the held render
        EXPECT_FALSE (rendering());
        writeGalleryImage ("export_panel_rendering", picture);

        const int W = one.getWidth(), H = one.getHeight();
        const int pillLeft = (int) std::ceil (W * 5.4f / 100.0f), pillWidth = W - 2 * pillLeft;
        const auto dark = trackColourAt (trackColoursDark, track (0).getColourIndex());
        // A row below the track number, inside the pill's rounded ends.
        const int y = H * 78 / 100;
        int x = pillLeft + pillWidth / 20; // past the outline
        ASSERT_TRUE (kittest::near (image.getPixelAt (x, y), dark, 8));
        while (x < W && kittest::near (image.getPixelAt (x, y), dark, 8))
            ++x;
        EXPECT_NEAR (x, pillLeft + progress * (float) pillWidth, 2.0f) << "the fill ends at the progress";
        EXPECT_TRUE (kittest::near (image.getPixelAt (x + 2, y), uiColour::pillDark, 8));
        EXPECT_TRUE (
            kittest::near (image.getPixelAt (pillLeft + (int) (pillWidth * 0.97f) - H / 2, y), uiColour::pillDark, 8));
    }

    // The all-tracks button's fill takes the eight tracks' dark colours, left to right.
    press (all);
    release (all);
    const auto& gradient = all.getProgressGradient();
    ASSERT_EQ (gradient.getNumColours(), 8);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_DOUBLE_EQ (gradient.getColourPosition (t), t / 8.0);
        EXPECT_EQ (gradient.getColour (t), trackColourAt (trackColoursDark, track (t).getColourIndex()));
    }
}

// Dragged outside the button, the sequence is written once per gesture to the
// temporary folder and that file is dragged; inside the button nothing happens.
TEST_F (Export, MidiDragsWriteTheSequenceOncePerGesture)
{
    for (int t : { 0, 1, 5 })
        for (int s : { t, 8 + t })
            track (t).setStepActive ((uint8_t) s, true);
    track (1).setMute (true);
    track (5).setSolo (true); // ignored by the MIDI export

    auto& all = panel->getMidiButton (0);
    const juce::Point<float> inside (5.0f, 5.0f), outside ((float) all.getWidth() + 20.0f, 5.0f);
    all.mouseDown (seqtest::mouse (all, inside, inside));
    all.mouseDrag (seqtest::mouse (all, { 8.0f, 6.0f }, inside));
    EXPECT_TRUE (recorder.drags.empty());
    all.mouseDrag (seqtest::mouse (all, outside, inside));
    all.mouseDrag (seqtest::mouse (all, outside + juce::Point<float> (30.0f, 0.0f), inside));
    all.mouseDrag (seqtest::mouse (all, inside, inside)); // back inside: nothing
    static_cast<juce::Component&> (all).mouseUp (seqtest::mouse (all, inside, inside));
    ASSERT_EQ (recorder.drags.size(), 1u);
    const juce::File file (recorder.drags[0][0]);
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (file.getFileName().matchesWildcard (
        juce::String ("seq_####-##-##_##-##.mid").replaceCharacter ('#', '?'), false))
        << file.getFileName();
    EXPECT_EQ (recorder.ended, nullptr);

    const auto midi = readMidi (file);
    EXPECT_EQ (midi.ticksPerQuarter, 960);
    EXPECT_NEAR (midi.tempo, 120.0, 0.01);
    const std::vector<std::pair<int, int>> expected { { 0, 1 }, { 5 * 240, 6 }, { 8 * 240, 1 }, { 13 * 240, 6 } };
    EXPECT_EQ (midi.notes, expected) << "the muted track is left out, solo is ignored";

    // One track: that track, muted or not.
    auto& second = panel->getMidiButton (2);
    second.mouseDown (seqtest::mouse (second, inside, inside));
    second.mouseDrag (seqtest::mouse (second, outside, inside));
    static_cast<juce::Component&> (second).mouseUp (seqtest::mouse (second, outside, inside));
    ASSERT_EQ (recorder.drags.size(), 2u);
    const auto one = readMidi (juce::File (recorder.drags[1][0]));
    EXPECT_EQ (one.notes, (std::vector<std::pair<int, int>> { { 1 * 240, 2 }, { 9 * 240, 2 } }));
    // The temporary files stay for the program they were dropped on.
    EXPECT_TRUE (juce::File (recorder.drags[1][0]).existsAsFile());
}

// The save dialogs' results: the extension is added, a folder is never replaced,
// and the next dialog starts where the last one chose.
TEST_F (Export, DialogResultsExportWithTheirExtensionAndKeepFolders)
{
    loadSample (0, { 0 });
    EXPECT_EQ (panel->getLastExportFolder(), exportedLoops());

    panel->exportMidiTo (juce::URL (temp / "groove"));
    EXPECT_EQ (readMidi (temp / "groove.mid").ticksPerQuarter, 960);
    EXPECT_EQ (panel->getLastExportFolder(), temp.dir);

    panel->exportAudioTo (juce::URL (temp / "loop"));
    ASSERT_TRUE (rendering());
    ASSERT_TRUE (waitForRenderEnd());
    EXPECT_EQ (readWav (temp / "loop.wav").bits, 24);

    // A name that is a folder: the folder and what it holds stay.
    const auto folder = temp / "Drums";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("keep.txt").replaceWithText ("mine"));
    panel->exportAudioTo (juce::URL (folder));
    ASSERT_TRUE (waitForRenderEnd());
    EXPECT_EQ (folder.getChildFile ("keep.txt").loadFileAsString(), "mine");
    EXPECT_TRUE ((temp / "Drums.wav").existsAsFile());
    panel->exportMidiTo (juce::URL (folder));
    EXPECT_EQ (folder.getChildFile ("keep.txt").loadFileAsString(), "mine");

    // A folder named like an export: refused and told.
    closeAllPopups (manager());
    const auto trap = temp / "trap.mid";
    trap.createDirectory();
    panel->exportMidiTo (juce::URL (trap));
    flushMessages();
    EXPECT_TRUE (trap.isDirectory());
    EXPECT_EQ (popupTypesOf (manager()), std::vector<BWPopupType> { BWPopupType::exportFailed });

    // Cancelled: nothing exported, and the next dialog opens in "Exported Loops".
    const auto before = temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    panel->exportAudioTo (juce::URL());
    EXPECT_EQ (panel->getLastExportFolder(), juce::File());
    EXPECT_FALSE (rendering());
    EXPECT_EQ (temp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), before);
}

TEST_F (Export, KeepTailsSwitchWritesTheManagersFlag)
{
    auto& toggle = panel->getKeepTailsButton();
    EXPECT_FALSE (toggle.getToggleState());
    toggle.triggerClick();
    flushMessages();
    EXPECT_TRUE (manager().getKeepTails());
    toggle.triggerClick();
    flushMessages();
    EXPECT_FALSE (manager().getKeepTails());

    manager().setKeepTails (true);
    BWExportPanel another (manager());
    EXPECT_TRUE (another.getKeepTailsButton().getToggleState());
}

TEST_F (Export, DoubleClickOnThePanelClicksTheCloseButton)
{
    int clicks = 0;
    panel->getCloseButton().onClick = [&] { ++clicks; };
    panel->mouseDoubleClick (seqtest::mouse (*panel, { 3.0f, 3.0f }, 2));
    flushMessages();
    EXPECT_EQ (clicks, 1);
}

// The buttons at the default overlay size and one other, and the idle picture.
TEST_F (Export, LayoutAtTwoSizesAndIdlePicture)
{
    track (3).setColourIndex (1);
    for (const auto size : { juce::Point<int> (width, height), juce::Point<int> (1534, 730) })
    {
        panel->setBounds (0, 0, size.x, size.y);
        const int W = size.x, H = size.y;
        const int bw = (int) (W * 0.2f), rh = (int) (H * 0.07f);
        auto& a1 = panel->getAudioButton (1);
        auto& m1 = panel->getMidiButton (1);
        EXPECT_EQ (a1.getWidth(), bw);
        EXPECT_EQ (a1.getHeight(), rh);
        EXPECT_LT (a1.getRight(), W / 2);
        EXPECT_GT (m1.getX(), W / 2);
        for (int n = 2; n <= 8; ++n)
            EXPECT_EQ (panel->getAudioButton (n).getY(), panel->getAudioButton (n - 1).getBottom()) << n;
        EXPECT_EQ (panel->getAudioButton (0).getY(), (int) (H * 0.75f));
        EXPECT_GT (panel->getAudioButton (0).getY(), panel->getAudioButton (8).getBottom());
        EXPECT_EQ (panel->getExportAudioButton().getY(), (int) (H * 0.825f) + (int) (H * 0.008f));
        EXPECT_GT (panel->getKeepTailsButton().getY(), panel->getExportAudioButton().getBottom());

        const auto image = kittest::render (*panel);
        // The track button's icon in its track colour; the recoloured track's in the accent.
        const auto icon = panel->getAudioButton (1).getBounds();
        EXPECT_GT (kittest::countColour (image, trackColourAt (trackColours, track (0).getColourIndex()), icon, 6), 10);
        EXPECT_GT (kittest::countColour (image, trackColours[1], panel->getMidiButton (4).getBounds(), 6), 10);
        // The divider is about a pixel wide: blended, but not the panel's fill.
        EXPECT_EQ (kittest::countColour (image, uiColourPalette::fieldDark, { W / 2, H / 3, 1, H / 3 }, 2), 0);
        writeGalleryImage ("export_panel_" + juce::String (W), image);
    }
}
