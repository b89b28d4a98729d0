/*
 * Drives whole effect pages against a real project: each test puts an effect into a chain's slot,
 * builds a page for that owner and loads the slot's stored attributes into the controls. From
 * there changes run the other way, from a slider or button through the page into the slot's
 * element and, for the wet amount, the running effect. Undo steps are counted from a head taken
 * just before the action, so setup must be finished by then. Button clicks need a message flush
 * before their result is read, while slider changes sent synchronously do not.
 */
#include "FxTestSupport.h"

#include "sound/BWProcessorBase.h"
#include "ui/fx/BWEffectParameters.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace
{
namespace targets = modulationTargetNames;

// Holds one page at a time on top of the shared fixture, which supplies the manager, the chains
// and the undo history.
struct Pages : Fixture
{
    std::unique_ptr<BWEffectParameters> page;

    // Puts the type into slot 0 first, because the page is then loaded from that slot's element.
    // Each call replaces the previous page, so references and slider pointers taken from an
    // earlier one dangle afterwards.
    BWEffectParameters& openPage (uint8_t owner, BWEffectType type, int width = 200, int height = 400)
    {
        auto& c = chain (owner);
        c.setSlotEffectType (0, type, true);
        page = std::make_unique<BWEffectParameters> (manager(), owner);
        page->setBounds (0, 0, width, height);
        page->setEffectType (type);
        page->loadValues (c.getSlotElement (0));
        return *page;
    }

    // Control IDs are the target name plus the owner's suffix, for example " 3" for owner 2 and "
    // Master" for owner 255. The result is null when no child has that ID or the child is not a
    // BWSlider, so callers check it or rely on a known target.
    BWSlider* slider (const juce::String& id)
    {
        return dynamic_cast<BWSlider*> (page->findChildWithID (id + page->idSuffix));
    }

    // Asks the slider's own look for the text, so unit, range and look are tested together. A look
    // of another class gives "?", which matches no expected text.
    static juce::String shownText (BWSlider& s)
    {
        auto* look = dynamic_cast<BWHorizontalSliderLAF*> (&s.getLookAndFeel());
        return look != nullptr ? look->valueText (s) : juce::String ("?");
    }
};

struct Shown
{
    juce::String id;
    const char* text;
};

struct TypeCase
{
    BWEffectType type;
    std::vector<Shown> sliders;
};

// The slot holds a type and no parameter attributes, so each text shown comes from the defaults
// that loadValues falls back to.
TEST_F (Pages, ASlotWithOnlyItsTypeShowsTheLoadDefaultsOfEveryType)
{
    const std::vector<TypeCase> cases {
        { BWEffectReverb, { { targets::reverb::dryWet, "10%" } } },
        { BWEffectDelay,
          { { targets::delay::rateLeft, "1/8D" },
            { targets::delay::rateRight, "1/4" },
            { targets::delay::feedback, "62%" },
            { targets::delay::spread, "75%" },
            { targets::delay::dryWet, "30%" } } },
        { BWEffectEQ,
          { { targets::eq::highGain, "0.0dB" },
            { targets::eq::midGain, "0.0dB" },
            { targets::eq::lowGain, "0.0dB" },
            { targets::eq::frequency1, "10000Hz" },
            { targets::eq::frequency2, "1000Hz" },
            { targets::eq::frequency3, "100Hz" } } },
        { BWEffectFilter, { { targets::filter::frequency, "15000Hz" }, { targets::filter::resonance, "3%" } } },
        { BWEffectDistortion, { { targets::distortion::drive, "70%" }, { targets::distortion::dryWet, "15%" } } },
        { BWEffectChorus,
          { { targets::chorus::rate, "1.0Hz" },
            { targets::chorus::depth, "70%" },
            { targets::chorus::dryWet, "30%" } } },
        { BWEffectPhaser,
          { { targets::phaser::rate, "0.10Hz" },
            { targets::phaser::depth, "70%" },
            { targets::phaser::frequency, "500Hz" },
            { targets::phaser::feedback, "89%" },
            { targets::phaser::dryWet, "50%" } } },
        { BWEffectLoFi,
          { { targets::lofi::noise, "0%" }, { targets::lofi::bit, "32" }, { targets::lofi::dryWet, "50%" } } },
        { BWEffectCompressor,
          { { targets::compressor::threshold, "-13.0dB" },
            { targets::compressor::ratio, "2:1" },
            { targets::compressor::attack, "2ms" },
            { targets::compressor::release, "300ms" },
            { targets::compressor::dryWet, "100%" } } },
        { BWEffectLimiter,
          { { targets::limiter::threshold, "100%" },
            { targets::limiter::release, "100ms" },
            { targets::limiter::dryWet, "100%" } } },
        { BWEffectNoise,
          { { targets::noise::volume, "30%" },
            { targets::noise::tune, "0" },
            { targets::noise::attack, "1ms" },
            { targets::noise::decay, "30ms" },
            { targets::noise::sustain, "30%" },
            { targets::noise::release, "10ms" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (effectTypeNames[c.type]);
        auto& p = openPage (0, c.type);
        for (const auto& s : c.sliders)
        {
            auto* control = slider (s.id);
            // Stops the test here, since the next lines would dereference a null pointer.
            ASSERT_NE (control, nullptr) << s.id;
            EXPECT_TRUE (control->isVisible()) << s.id;
            EXPECT_EQ (shownText (*control), juce::String (s.text)) << s.id;
        }
        // Every other type's controls are hidden.
        for (int other = 1; other < numEffectTypes; ++other)
        {
            if (other == c.type)
                continue;
            // All types' controls live on the one page, and choosing a type only changes which are
            // visible; a leftover one would be drawn among the current controls.
            for (auto* control : p.controlsOf (other))
            {
                EXPECT_FALSE (control->isVisible()) << effectTypeNames[other];
            }
        }
    }
    // The toggles and selectors load their defaults too.
    EXPECT_TRUE (openPage (0, BWEffectReverb).roomButtons[0]->getToggleState());
    EXPECT_TRUE (openPage (0, BWEffectDelay).syncToggle->getToggleState());
    // Still the delay page opened on the line before: with sync on by default, the free time
    // slider gives way to the rate.
    EXPECT_FALSE (page->timeLeft->isVisible());
    EXPECT_TRUE (openPage (0, BWEffectFilter).filterTypeSelector->buttons[0]->getToggleState());
    EXPECT_TRUE (openPage (0, BWEffectLimiter).compensateGain->getToggleState());
    // The label counts from one, so stored type 0 reads NOISE 1.
    EXPECT_EQ (openPage (0, BWEffectNoise).noiseTypeSelector->label.getText(), "NOISE 1");
}

TEST_F (Pages, DoubleClickValuesFollowTheirTable)
{
    struct Reset
    {
        BWEffectType type;
        juce::String id;
        double value; // 0: no double-click value
    };
    // The casts from float matter: 0.1f widened to double is not the double 0.1, and
    // EXPECT_DOUBLE_EQ would tell them apart.
    const Reset cases[] = {
        { BWEffectEQ, targets::eq::midGain, 1.0 },
        { BWEffectEQ, targets::eq::frequency2, 1000.0 },
        { BWEffectReverb, targets::reverb::dryWet, (double) 0.1f },
        { BWEffectDelay, targets::delay::dryWet, (double) 0.3f },
        { BWEffectDistortion, targets::distortion::dryWet, 1.0 },
        { BWEffectLimiter, targets::limiter::dryWet, 1.0 },
        { BWEffectCompressor, targets::compressor::threshold, 0.0 },
        { BWEffectFilter, targets::filter::frequency, 0.0 },
    };
    for (const auto& c : cases)
    {
        openPage (1, c.type);
        auto* s = slider (c.id);
        ASSERT_NE (s, nullptr) << c.id;
        // Zero in the table means the feature must be off, so the threshold and the filter
        // frequency are checked for having no reset value.
        EXPECT_EQ (s->isDoubleClickReturnEnabled(), c.value != 0.0) << c.id;
        if (c.value != 0.0)
        {
            EXPECT_DOUBLE_EQ (s->getDoubleClickReturnValue(), c.value) << c.id;
        }
    }

    // A real double-click writes the reset value into the chain, as one step.
    openPage (1, BWEffectEQ);
    auto* gain = slider (targets::eq::midGain);
    // Moves the gain away from its reset value with a notification, so the chain holds about 0.3
    // and the double-click has something to change. The head is taken after this, which keeps this
    // write out of the count.
    gain->setValue (0.3, juce::sendNotificationSync);
    const int before = head();
    gain->mouseDoubleClick (seqtest::mouse (*gain, { 20.0f, 10.0f }, 2));
    // The toolkit snaps to the interval counted from the range's start.
    EXPECT_NEAR (gain->getValue(), 1.0, 0.001);
    EXPECT_NEAR (chain (1).getSlotElement (0)->getDoubleAttribute (ids::eq::midGain), 1.0, 0.001);
    EXPECT_EQ (stepsSince (before), 1);
}

TEST_F (Pages, ChangesReachTheEffectInTheSelectedSlot)
{
    const std::pair<BWEffectType, juce::String> wetTypes[] = {
        { BWEffectReverb, targets::reverb::dryWet },         { BWEffectDelay, targets::delay::dryWet },
        { BWEffectDistortion, targets::distortion::dryWet }, { BWEffectChorus, targets::chorus::dryWet },
        { BWEffectPhaser, targets::phaser::dryWet },         { BWEffectLoFi, targets::lofi::dryWet },
        { BWEffectCompressor, targets::compressor::dryWet }, { BWEffectLimiter, targets::limiter::dryWet },
    };
    for (const auto& [type, id] : wetTypes)
    {
        SCOPED_TRACE (effectTypeNames[type]);
        openPage (2, type);
        // The synchronous notification runs the page's listener before setValue returns. 0.625 is
        // five eighths, exact in float as well as double, so rounding cannot blur the comparison.
        slider (id)->setValue (0.625, juce::sendNotificationSync);
        auto* effect = chain (2).getSlotEffect (0);
        ASSERT_NE (effect, nullptr);
        // The change has to arrive in two places: the running effect, for the sound, and the
        // slot's element, for what is stored. The element uses the same dryWet attribute for all
        // eight types.
        EXPECT_FLOAT_EQ (effect->getWetProportion(), 0.625f);
        EXPECT_FLOAT_EQ ((float) chain (2).getSlotElement (0)->getDoubleAttribute (ids::dryWet), 0.625f);
    }

    // The slot written is the chain's selected one, read at the moment of writing.
    auto& p = openPage (2, BWEffectEQ);
    // The page was loaded from slot 0, but giving slot 1 a type also selects it, so the next write
    // must land there.
    chain (2).setSlotEffectType (1, BWEffectEQ, true);
    slider (targets::eq::frequency3)->setValue (250.0, juce::sendNotificationSync);
    EXPECT_EQ (chain (2).getSlotElement (1)->getIntAttribute (ids::eq::frequency3), 250);
    // Slot 0 has no frequency attribute at all, which also shows that loading defaults into the
    // controls does not write them back.
    EXPECT_FALSE (chain (2).getSlotElement (0)->hasAttribute (ids::eq::frequency3));

    // Buttons and selectors write their values as single steps.
    openPage (3, BWEffectFilter);
    int before = head();
    page->filterTypeSelector->buttons[2]->triggerClick();
    tamborix::test::flushMessages();
    EXPECT_EQ (chain (3).getSlotElement (0)->getIntAttribute (ids::filter::type), 2);
    EXPECT_EQ (stepsSince (before), 1);

    openPage (3, BWEffectNoise);
    before = head();
    page->noiseTypeSelector->leftButton->triggerClick();
    tamborix::test::flushMessages();
    // A new noise slot starts at type 0, so the left arrow wraps to 14, the last type, and the
    // label shows one more than that.
    EXPECT_EQ (chain (3).getSlotElement (0)->getIntAttribute (ids::noise::noise), 14);
    EXPECT_EQ (page->noiseTypeSelector->label.getText(), "NOISE 15");
    EXPECT_EQ (stepsSince (before), 1);
    juce::ignoreUnused (p);
}

TEST_F (Pages, RoomButtonsWriteOnlyTheRoomClickedAndAStoredRoomOutsideTheFourSelectsNone)
{
    openPage (4, BWEffectReverb);
    const int before = head();
    page->roomButtons[2]->triggerClick();
    tamborix::test::flushMessages();
    // Buttons are stored by index, so the third room is written as 2.
    EXPECT_EQ (chain (4).getSlotElement (0)->getIntAttribute (ids::reverb::presetSelected), 2);
    EXPECT_EQ (stepsSince (before), 1);
    // Room 0 was on by default and must go off, as the rooms exclude each other.
    EXPECT_FALSE (page->roomButtons[0]->getToggleState());

    // An element built by hand, outside any chain, lets a stored value be loaded that the buttons
    // themselves cannot produce. Room 2 is still on from the click above, so the load must switch
    // it off, not just leave the others alone.
    juce::XmlElement stored ("S");
    stored.setAttribute ("SlotNum", 0);
    stored.setAttribute ("type", BWEffectReverb);
    stored.setAttribute (ids::reverb::presetSelected, 7);
    page->loadValues (&stored);
    for (auto& b : page->roomButtons)
        EXPECT_FALSE (b->getToggleState());
}

TEST_F (Pages, ASliderDragIsOneUndoStepEvenWithAFullHistory)
{
    openPage (5, BWEffectDistortion);
    auto* drive = slider (targets::distortion::drive);
    ASSERT_TRUE (drive->isVisible());
    // Fill the history so that any extra step would evict an older one.
    for (int i = 0; i < BWActionManager::historySize + 5; ++i)
        manager().getControlsManager().setEffectParameter (5, ids::distortion::drive, (float) i / 100.0f);
    const int before = head();
    std::vector<juce::Point<float>> points;
    // Gives 19 points, from x 5 to x 185, all at the same height.
    for (int x = 5; x < 195; x += 10)
        points.push_back ({ (float) x, 10.0f });
    // Press, drags and release form one gesture. Its 19 drag events change the value again and
    // again but may leave only one step behind.
    drive->mouseDown (seqtest::mouse (*drive, points.front(), points.front()));
    for (auto p : points)
        drive->mouseDrag (seqtest::mouse (*drive, p, points.front()));
    drive->mouseUp (seqtest::mouse (*drive, points.back(), points.front()));
    // Confirms that the drag really moved the slider nearly to its end; otherwise the single step
    // below would prove little.
    EXPECT_GT (drive->getValue(), 0.8);
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_FLOAT_EQ ((float) chain (5).getSlotElement (0)->getDoubleAttribute (ids::distortion::drive),
                     (float) drive->getValue());
    // One undo must return to the value from before the press, not to some position along the
    // drag.
    undo().undo();
    tamborix::test::flushMessages();
    EXPECT_FLOAT_EQ ((float) chain (5).getSlotElement (0)->getDoubleAttribute (ids::distortion::drive),
                     (float) (BWActionManager::historySize + 4) / 100.0f);
}

TEST_F (Pages, DelaySyncShowsRatesOrTimesInTheSamePlace)
{
    auto& p = openPage (6, BWEffectDelay, 300, 200);
    // Read before sync is switched off, so the time slider can be compared with the place the rate
    // slider had.
    const auto rateBounds = p.rateLeft->getBounds();
    EXPECT_TRUE (p.rateLeft->isVisible());
    const int before = head();
    p.syncToggle->triggerClick();
    tamborix::test::flushMessages();
    // The fallback of 1 makes a missing attribute fail: only a 0 actually written by the click
    // passes.
    EXPECT_EQ (chain (6).getSlotElement (0)->getIntAttribute (ids::delay::sync, 1), 0);
    EXPECT_EQ (stepsSince (before), 1);
    EXPECT_TRUE (p.timeLeft->isVisible());
    EXPECT_FALSE (p.rateLeft->isVisible());
    EXPECT_EQ (p.timeLeft->getBounds(), rateBounds);
    // The worked example of the track layout: the first row below the head band at y 9.
    EXPECT_EQ (p.timeLeft->getBounds(), juce::Rectangle<int> (25, 9, 257, 26));

    // The standalone program shows free times only and writes no sync.
    p.standalone = true;
    juce::XmlElement stored ("S");
    stored.setAttribute ("type", BWEffectDelay);
    p.setEffectType (BWEffectDelay);
    p.loadValues (&stored);
    EXPECT_FALSE (p.syncToggle->isVisible());
    EXPECT_FALSE (p.rateLeft->isVisible());
    EXPECT_TRUE (p.timeLeft->isVisible());
    EXPECT_EQ (shownText (*p.timeLeft), "500ms");
}

TEST_F (Pages, MasterPagePlacesDelayWetByBuildAndBypassDimsTheControls)
{
    // Owner 255 is the master chain, with its own suffix and a wide layout in columns.
    auto& p = openPage (255, BWEffectDelay, 800, 200);
    EXPECT_EQ (p.idSuffix, " Master");
    EXPECT_EQ (p.delayWet->getComponentID(), "DELAY DRY_WET Master");
    EXPECT_FALSE (p.delayWet->getProperties().contains ("index"));
    // The column width is cut to whole pixels before it is multiplied: 800 wide gives a margin of
    // 16 and columns of 141, so the fourth column starts at 16 + 3 * 141 = 439. Multiplying first
    // would give 440.
    const int xs3 = (int) (800 * 2.0 / 100) + 3 * (int) (800.0f * 17.69f / 100.0);
    EXPECT_EQ (p.delayWet->getX(), xs3);
    p.standalone = true;
    // Setting the same type again lays the page out with the flag applied. The wet slider moves
    // one column left, to 16 + 2 * 141 = 298, and sits below the time slider.
    p.setEffectType (BWEffectDelay);
    const int xs2 = (int) (800 * 2.0 / 100) + 2 * (int) (800.0f * 17.69f / 100.0);
    EXPECT_EQ (p.delayWet->getX(), xs2);
    EXPECT_GT (p.delayWet->getY(), p.timeLeft->getY());

    p.setSlotBypassed (true);
    // Needs a tolerance because JUCE keeps a component's alpha in eight bits, which cannot hold
    // 0.3 exactly.
    EXPECT_NEAR (p.delayWet->getAlpha(), 0.3f, 0.01f);
    // Still writes while bypassed.
    p.delayWet->setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) chain (255).getSlotElement (0)->getDoubleAttribute (ids::dryWet), 0.5f);
}

TEST_F (Pages, EveryLearnableControlCarriesItsTargetNameAndTheTrackSuffix)
{
    // The controls must exist even with an empty slot, since targets are looked up by ID whatever
    // effect is loaded. Owners count from 0 and suffixes from 1, so owner 2 carries " 3".
    auto& p = openPage (2, BWEffectEmpty);
    EXPECT_EQ (p.getComponentID(), "FxParameters");
    for (const auto& name : targets::all)
        EXPECT_NE (p.findChildWithID (name + " 3"), nullptr) << name;
}
} // namespace
