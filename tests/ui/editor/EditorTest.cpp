// The editor window: its layout, size, overlays and lifetime, on a real processor.

#include "../EditorTestSupport.h"

#include "model/BWTrack.h"

#include "ui/fx/BWEffectStrips.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/editor/BWFactoryPanel.h"
#include "ui/kit/BWInfoPanel.h"
#include "ui/kit/BWScalePopup.h"
#include "ui/kit/BWTagSelectorPanel.h"
#include "ui/kit/BWTrackIconPopup.h"
#include "ui/library/BWLibraryPanel.h"
#include "ui/performance/BWExportPanel.h"
#include "ui/performance/BWKeyboardPanel.h"
#include "ui/editor/BWMidiMappingPanel.h"
#include "ui/performance/BWSettingsPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWGenrePanel.h"
#include "ui/sequencer/BWHeaderPanel.h"
#include "ui/sequencer/BWLaneValueTools.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"
#include "ui/kit/BWSequencerWidgets.h"
#include "ui/sequencer/BWTrackView.h"

#include <algorithm>
#include <vector>

using namespace edittest;
using R = juce::Rectangle<int>;

namespace
{
// Opens the editor through the shared fixture and holds it to literal numbers: the bounds of bands
// and overlays at the default and a smaller window size, the stored size and its limits, the place
// of the popup layer, and the timers that may run while nothing plays. What has to outlive a
// window, such as the stored size and the pending popups, is reached through manager() and
// popups(), so a test can set it before open() and read it after close().
struct EditorLayout : EditorFixture
{};
} // namespace

// The four bands stack without gaps inside a one pixel margin: the header from 1 to 40, the
// control panel to 250, the sequencer to 664 and the keyboard to 766. A change to one height moves
// the bands below it.
TEST_F (EditorLayout, EveryBandAndOverlayAtTheDefaultSize)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1024);
    ASSERT_EQ (e.getHeight(), 768);

    EXPECT_EQ (e.popupController->getBounds(), R (1, 1, 1022, 766));
    EXPECT_EQ (e.tagSelector->getBounds(), R (0, 56, 1024, 712));
    EXPECT_EQ (e.header->getBounds(), R (1, 1, 1022, 39));
    EXPECT_EQ (e.controlPanel->getBounds(), R (1, 40, 1022, 210));
    EXPECT_EQ (e.keyboard->getBounds(), R (1, 664, 1022, 102));
    EXPECT_EQ (e.sequencer->getBounds(), R (1, 250, 1022, 414));
    EXPECT_EQ (e.getSettingsRectangle(), R (1, 40, 1022, 727));
    EXPECT_EQ (e.getInfoRectangle(), R (1, 40, 1022, 727));
    EXPECT_EQ (e.midiMappingPanel->getBounds(), R (1, 40, 1022, 727));
    EXPECT_EQ (e.getGenreRectangle(), R (1, 39, 1022, 728));
    EXPECT_EQ (e.getLibraryRectangle(), R (1, 35, 1022, 732));
    EXPECT_EQ (e.scalePopup->getBounds(), R (-10, 283, 1044, 468));
    EXPECT_EQ (e.fxBackground->getBounds(), R (1, 211, 1022, 556));
    EXPECT_EQ (e.fxContainer->getBounds(), R (1, 211, 1022, 556));

    // The effect strips: eight 127 wide (the last takes the rest), the master under them.
    EXPECT_EQ (e.masterEffects->getBounds(), R (0, 556 - 155, 1022, 155));
    // Strip bounds count from the container's corner. Seven strips take 7 * 127 = 889 of the 1022
    // pixels, which leaves 133 for the last, and 556 - 155 = 401 is the height left above the
    // master.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (e.layerEffects[(size_t) i]->getBounds(), R (i * 127, 0, 127, 401)) << i;
    EXPECT_EQ (e.layerEffects[7]->getBounds(), R (889, 0, 133, 401));

    // Closed overlays sit outside the window (above it, or to its right), hidden.
    EXPECT_EQ (e.infoPanel->getBounds(), R (1, -728, 1022, 727));
    // One pixel clear of the top edge: y is -(732 + 1), so the bottom lies at -1. The settings
    // panel keeps the same gap on the right, at 1024 + 1.
    EXPECT_EQ (e.libraryPanel->getBounds(), R (1, -733, 1022, 732));
    EXPECT_EQ (e.genrePanel->getBounds(), R (1, -729, 1022, 728));
    EXPECT_EQ (e.settingsPanel->getBounds(), R (1025, 40, 1022, 727));
    for (juce::Component* c : { (juce::Component*) e.infoPanel.get(), (juce::Component*) e.libraryPanel.get(),
                                (juce::Component*) e.genrePanel.get(), (juce::Component*) e.settingsPanel.get() })
        EXPECT_FALSE (c->isVisible()) << c->getName();

    // The bands the control panel and the sequencer report, in editor coordinates.
    const int middleTop = e.controlPanel->getY() + e.controlPanel->getMiddleBandTop();
    const int bottomTop = e.controlPanel->getY() + e.controlPanel->getBottomBandTop();
    EXPECT_EQ (e.getExportRectangle(), R (1, middleTop, 1022, 767 - middleTop));
    EXPECT_EQ (e.exportPanel->getBounds(), e.getExportRectangle());
    EXPECT_EQ (e.mask->getBounds(), e.getExportRectangle());
    EXPECT_EQ (e.mixer->getBounds(), R (1, bottomTop, 1022, 766 - bottomTop));
    const auto r0 = e.sequencer->trackViews[0]->getBounds(), r7 = e.sequencer->trackViews[7]->getBounds();
    // Track view bounds are relative to the sequencer, whose corner is at (1, 250), hence the
    // offsets. The sample editor spans from the top of the first row to the bottom of the eighth.
    EXPECT_EQ (e.sampleEditor->getBounds(),
               R (1 + r0.getX(), 250 + r0.getY(), r0.getWidth(), r7.getBottom() - r0.getY()));

    // The shared gradient runs down the header and the control panel.
    const auto& g = e.getBackgroundGradient();
    EXPECT_EQ (g.point1, juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (g.point2, juce::Point<float> (1.0f, 250.0f));
    EXPECT_FALSE (g.isRadial);
    ASSERT_EQ (g.getNumColours(), 2);
    EXPECT_EQ (g.getColour (0), juce::Colour (0xff5a5c7c));
    EXPECT_EQ (g.getColour (1), juce::Colour (0xff4e506c));
}

// The bands still meet edge to edge at the smaller size: 31, then 31 + 168 = 199, then 199 + 334 =
// 533. After that the window shrinks step by step to nothing.
TEST_F (EditorLayout, OtherSizesKeepTheProportionsAndNoSizeGoesNegative)
{
    auto& e = open();
    e.setSize (820, 615);
    // 820 x 615: margin 0, header 31, control 168, keyboard 82, sequencer 334.
    EXPECT_EQ (e.header->getBounds(), R (0, 0, 820, 31));
    EXPECT_EQ (e.controlPanel->getBounds(), R (0, 31, 820, 168));
    EXPECT_EQ (e.keyboard->getBounds(), R (0, 533, 820, 81));
    EXPECT_EQ (e.sequencer->getBounds(), R (0, 199, 820, 334));
    EXPECT_EQ (e.getSettingsRectangle(), R (0, 31, 820, 584));
    EXPECT_EQ (e.settingsPanel->getBounds(), R (821, 31, 820, 584));
    EXPECT_EQ (e.infoPanel->getBounds(), R (0, -585, 820, 584));

    // setSize() does not pass through the constrainer, so the window really takes these sizes, far
    // below the minimum that EditorSize checks.
    for (auto [w, h] : { std::pair { 40, 30 }, std::pair { 4, 3 }, std::pair { 0, 0 } })
    {
        e.setSize (w, h);
        for (auto* c : e.getChildren())
            EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << c->getName() << " at " << w << "x" << h;
        EXPECT_GE (e.sequencer->getHeight(), 0);
        EXPECT_GE (e.keyboard->getHeight(), 0);
    }
}

// The resize comes while the library is closed. Its parked place must follow, -589 being -(588 +
// 1), and the click must then open it at the rectangle of the new size.
TEST_F (EditorLayout, AClosedOverlayFollowsTheWindowAndOpensAtTheLatestPlace)
{
    auto& e = open();
    e.setSize (820, 615);
    EXPECT_EQ (e.libraryPanel->getBounds(), R (0, -589, 820, 588));
    click (e.header->getPresetNameButton());
    EXPECT_EQ (e.libraryPanel->getBounds(), e.getLibraryRectangle());
    EXPECT_EQ (e.getLibraryRectangle(), R (0, 27, 820, 588));
}

//==============================================================================
namespace
{
struct EditorSize : EditorFixture
{};
} // namespace

// A stored size is kept when it fits and cut down to the display's maximum when it does not. For a
// 1920 x 1080 area the maximum height is 95 % of 1080 = 1026 and the width follows at 4:3, 1026 *
// 4 / 3 = 1368, so 2000 x 1500 opens at 1368 x 1026 while 820 x 615 stays.
TEST_F (EditorSize, OpensAtTheStoredSizeWithinTheDisplayLimits)
{
    struct Case
    {
        int storedW, storedH;
        std::optional<R> area;
        R expected;
        int minW, minH, maxW, maxH;
    };
    const Case cases[] = {
        { 2000, 1500, R (0, 0, 1920, 1080), R (0, 0, 1368, 1026), 432, 324, 1368, 1026 },
        { 820, 615, R (0, 0, 1920, 1080), R (0, 0, 820, 615), 432, 324, 1368, 1026 },
        // No display information at all: the default size.
        { 2000, 1500, std::nullopt, R (0, 0, 1024, 768), -1, -1, -1, -1 },
    };
    for (const auto& k : cases)
    {
        // Has to be in place before open(), because the editor sizes itself while it opens.
        ScopedUserArea scoped (k.area);
        manager().setEditorSize (k.storedW, k.storedH);
        auto& e = open();
        EXPECT_EQ (e.getLocalBounds(), k.expected);
        if (k.minW >= 0)
        {
            auto* c = e.getConstrainer();
            EXPECT_EQ (c->getMinimumWidth(), k.minW);
            EXPECT_EQ (c->getMinimumHeight(), k.minH);
            EXPECT_EQ (c->getMaximumWidth(), k.maxW);
            EXPECT_EQ (c->getMaximumHeight(), k.maxH);
            EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 4.0 / 3.0);
        }
        close();
    }
}

TEST_F (EditorSize, AResizeIsKeptAMoveIsNotAndTheTimerOnlyMovesTheLimits)
{
    auto& e = open();
    e.setSize (900, 675);
    EXPECT_EQ (manager().getEditorWidth(), 900);
    EXPECT_EQ (manager().getEditorHeight(), 675);
    e.setTopLeftPosition (30, 40);
    EXPECT_EQ (manager().getEditorWidth(), 900);

    // A smaller display changes the limits but leaves the window as it is.
    ScopedUserArea smaller (R (0, 0, 800, 600));
    e.timerCallback();
    EXPECT_EQ (e.getMaximumWidth(), 760);
    EXPECT_EQ (e.getMaximumHeight(), 570);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 570);
    // Wider than the new maximum of 760, yet left alone: a change of display does not resize an
    // open window.
    EXPECT_EQ (e.getWidth(), 900);

    // The size toggle swaps between the default size and the small one.
    e.setSize (1024, 768);
    // The smaller display area is still in force here, so 820 x 615 lies above the maximum of 760
    // x 570: the toggle goes by its two fixed sizes and not by the limits.
    e.toggleDefaultSize();
    EXPECT_EQ (e.getLocalBounds(), R (0, 0, 820, 615));
    e.toggleDefaultSize();
    EXPECT_EQ (e.getLocalBounds(), R (0, 0, 1024, 768));
    // A size that is neither of the two goes to the default: 900 x 675 becomes 1024 x 768, not 820
    // x 615.
    e.setSize (900, 675);
    e.toggleDefaultSize();
    EXPECT_EQ (e.getLocalBounds(), R (0, 0, 1024, 768));
}

//==============================================================================
TEST_F (EditorLayout, ThePluginReportsAnEditorAndPopupsRaisedBeforeItShowInIt)
{
    EXPECT_TRUE (processor->hasEditor());
    popups().addPopupMessage (BWPopupType::newerVersion);
    ASSERT_EQ (popups().getNumPopups(), 1);
    EXPECT_FALSE (popups().isVisible());

    auto& e = open();
    // The layer exists before the editor does and is its child only while the editor is open.
    EXPECT_EQ (popups().getParentComponent(), &e);
    EXPECT_TRUE (popups().isVisible());
    EXPECT_TRUE (popups().isAlwaysOnTop());
    // Above every panel, the first-run offer included (only the corner resizer is higher).
    const int controllerIndex = e.getIndexOfChildComponent (&popups());
    // A higher child index lies nearer the front, so every sibling except the corner resizer has
    // to come before the popup layer.
    for (auto* c : e.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) == nullptr && c != &popups())
        {
            EXPECT_LT (e.getIndexOfChildComponent (c), controllerIndex) << c->getName();
        }
    EXPECT_EQ (popups().getNewestPopup()->getMessage(),
               "Preset or plugin state was saved with the newer version of Tamborix 4");

    // Closing the editor hands the popup layer back to the manager, popups and all.
    close();
    EXPECT_EQ (popups().getParentComponent(), nullptr);
    EXPECT_EQ (popups().getNumPopups(), 1);
    auto& again = open();
    EXPECT_EQ (popups().getParentComponent(), &again);
    EXPECT_TRUE (popups().isVisible());
}

TEST_F (EditorLayout, GalleryPictureOfTheWholeEditor)
{
    auto& e = open();
    tamborix::test::pumpFor (50);
    const auto image = kittest::render (e);
    ASSERT_EQ (image.getWidth(), 1024);
    ASSERT_EQ (image.getHeight(), 768);
    // The window's own fill shows between the panels' places.
    EXPECT_TRUE (kittest::near (kittest::pixel (image, 0, 0), juce::Colour (0xff252533)));
    EXPECT_TRUE (tamborix::test::writeGalleryImage ("editor_1024x768", image));
}

// Goes the whole way of an icon, from row to chooser and from chooser to track. Rows and
// getTrack() count from 0 while getSelectedTrack() counts from 1, so row 4 means selected track 5.
// Picking in the grid is not enough: the select button hands the icon to the track, and the close
// button leaves the track as it was.
TEST_F (EditorLayout, TheTrackIconChooserOpensFromARowAndGivesThatTrackItsIcon)
{
    auto& e = open();
    auto& seq = *e.sequencer;
    auto& popup = *e.trackIconPopup;
    ASSERT_FALSE (popup.isVisible());

    // The mark in the row's corner opens it for that row and selects the track.
    click (*seq.iconSelectors[4]);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_EQ (manager().getSelectedTrack(), 5);
    const auto before = manager().getTrack (4)->getIconName();
    EXPECT_EQ (popup.pickedIconName, before);

    TrackIconButton* other = nullptr;
    for (auto& b : popup.grid->iconButtons)
        if (b->iconName != before)
        {
            other = b.get();
            break;
        }
    ASSERT_NE (other, nullptr);
    click (*other);
    click (popup.selectButton);
    tamborix::test::flushMessages();
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (manager().getTrack (4)->getIconName(), other->iconName);

    // A long press on a row's select button opens it for that row.
    auto& select = *seq.selectButtons[2];
    // The button is held down while the message loop runs, as the press has to last until the
    // chooser shows; the wait gives up after 3000 ms.
    select.mouseDown (kittest::mouseAtCentre (select));
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return popup.isVisible(); }, 3000));
    select.mouseUp (kittest::mouseAtCentre (select));
    EXPECT_EQ (manager().getSelectedTrack(), 3);
    EXPECT_EQ (popup.pickedIconName, manager().getTrack (2)->getIconName());

    // A second open while it shows only moves the selection; closing leaves the icon.
    click (*seq.iconSelectors[6]);
    EXPECT_EQ (manager().getSelectedTrack(), 7);
    const auto kept = manager().getTrack (2)->getIconName();
    click (popup.closeButton);
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (manager().getTrack (2)->getIconName(), kept);

    // Closing the editor while the chooser shows leaves nothing behind.
    click (*seq.iconSelectors[1]);
    ASSERT_TRUE (popup.isVisible());
    // From here on e, seq and popup must not be used. The flush delivers what was still queued,
    // which has to cope with the editor being gone.
    close();
    tamborix::test::flushMessages();
}

//==============================================================================
namespace
{
struct EditorIdle : EditorFixture
{
    // Blocks of the stopped transport, as an audio device asks for them.
    void renderBlocks (int n)
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < n; ++i)
        {
            // processBlock() runs under the callback lock, as in JUCE's own player, so code that
            // takes the lock on another thread stays out meanwhile.
            const juce::ScopedLock sl (processor->getCallbackLock());
            processor->processBlock (buffer, midi);
        }
    }

    // Appends the components of class T in the subtree, parents before children and the root
    // included. The search goes on below a match, so nested ones are found too.
    template <typename T>
    static void collect (juce::Component& c, std::vector<T*>& found)
    {
        if (auto* t = dynamic_cast<T*> (&c))
            found.push_back (t);
        for (auto* child : c.getChildren())
            collect (*child, found);
    }
};
} // namespace

// Sleep comes through a chain: enough silent blocks put the processor to rest, and the meters
// follow later on the message loop. Hence isResting() can be asked at once, while the state of the
// meters is awaited with pumpUntil().
TEST_F (EditorIdle, WhileTheAudioRestsTheMetersSleepAndABlockThatRendersWakesThem)
{
    auto& e = open();
    e.addToDesktop (0);
    e.setVisible (true);
    std::vector<BWVolumeMeterView*> meters;
    collect (e, meters);
    // Guards the checks below as well, since all_of() over an empty list is true.
    ASSERT_GE (meters.size(), 9u); // eight tracks and the master
    const auto all = [&meters] (bool (BWSharedTimer::*state)() const noexcept) {
        return std::all_of (meters.begin(), meters.end(), [state] (BWVolumeMeterView* m) { return (m->*state)(); });
    };

    // 12 * 512 = 6144 samples, which is 128 ms at 48 kHz; half as many would fall short of the 100
    // ms.
    renderBlocks (12); // more than 100 ms of nothing
    ASSERT_TRUE (processor->isResting());
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return all (&BWSharedTimer::isSleeping); }));

    // A preview renders the next block and wakes every meter.
    manager().getTrack (0)->setPreviewed (true, 60, 1.0f);
    renderBlocks (1);
    EXPECT_FALSE (processor->isResting());
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return all (&BWSharedTimer::isTimerRunning); }));

    // Resting again, they sleep again.
    manager().getTrack (0)->setPreviewed (false, 60, 1.0f);
    renderBlocks (12);
    ASSERT_TRUE (processor->isResting());
    EXPECT_TRUE (tamborix::test::pumpUntil ([&] { return all (&BWSharedTimer::isSleeping); }));
}

// Tells the sequencer directly that playback started and stopped, so no transport has to run. Its
// timer must follow at once, without a pass of the message loop.
TEST_F (EditorIdle, ThePlayingStepIsPolledOnlyWhileTheTransportRuns)
{
    auto& e = open();
    EXPECT_FALSE (e.sequencer->isTimerRunning());
    e.sequencer->playingChanged (true);
    EXPECT_TRUE (e.sequencer->isTimerRunning());
    e.sequencer->playingChanged (false);
    EXPECT_FALSE (e.sequencer->isTimerRunning());
}

// Steers the pointer by feeding events to the window's peer. Their coordinates are relative to the
// window, so a point outside its bounds means the pointer has left.
TEST_F (EditorIdle, TheTooltipWindowExistsOnlyWhileThePointerIsOverTheEditor)
{
    // The toolkit's tooltip window polls the pointer for as long as it exists.
    auto& e = open();
    // The display's own pointer must rest off the window: mapped under it, the window
    // gets the display's enter event, which can arrive after the events below.
    const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    // getBottomRight() lies one past the last pixel, so two are taken off to stay on the display.
    juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (2, 2));
    e.setTopLeftPosition (0, 0);
    // Stops here when the display is too small to have room beside the window.
    ASSERT_FALSE (e.getBounds().contains (juce::Desktop::getMousePosition()));
    e.addToDesktop (0);
    e.setVisible (true);
    tamborix::test::flushMessages();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    // Goes through the peer and JUCE's mouse source, so enter and exit events arise as with a real
    // mouse; the flush lets the editor act on them.
    const auto pointerAt = [peer] (juce::Point<float> inWindow) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        tamborix::test::flushMessages();
    };
    pointerAt ({ -40.0f, -40.0f });
    EXPECT_EQ (e.getTooltipWindow(), nullptr);

    pointerAt ({ 300.0f, 300.0f });
    auto* tips = e.getTooltipWindow();
    ASSERT_NE (tips, nullptr);
    EXPECT_EQ (tips->getParentComponent(), &e);
    EXPECT_FALSE (tips->isOpaque());
    // Moving between the editor's components keeps it.
    pointerAt ({ 20.0f, 20.0f });
    pointerAt ({ 600.0f, 500.0f });
    EXPECT_EQ (e.getTooltipWindow(), tips);

    pointerAt ({ (float) e.getWidth() + 40.0f, 100.0f });
    EXPECT_EQ (e.getTooltipWindow(), nullptr);
}

// A tab chosen by a simulated click would flash as pressed, and in the hidden library no paint
// would come to end that. The tab must therefore be on by its toggle state without being down.
TEST_F (EditorIdle, TheHiddenLibraryShowsItsPresetsTabWithoutAPressThatWaitsForAPaint)
{
    // A pressed flash lasts until the button paints, and polls until then.
    auto& e = open();
    tamborix::test::flushMessages();
    ASSERT_NE (e.libraryPanel, nullptr);
    EXPECT_TRUE (e.libraryPanel->presetsTab.getToggleState());
    EXPECT_FALSE (e.libraryPanel->presetsTab.isDown());
}
