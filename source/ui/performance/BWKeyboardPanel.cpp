/*
 * Builds the band of buttons above the keys, wires each one to the performance manager or the
 * controls manager, and lays buttons and keyboard out together. State runs in a loop: a click
 * calls a setter, and the manager's notice comes back through one of the Changed methods, which
 * sets the toggle without causing another click. Move, lock and clear share one snapshot action,
 * so a notice lights at most one of them. Resizing places the buttons first and then hands their
 * left edges to the keyboard, whose captions must end before them.
 */
#include "ui/performance/BWKeyboardPanel.h"

#include "foundation/BWUiTexts.h"
#include "manager/BWControlsManager.h"
#include "manager/BWManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWUiColours.h"

#include <algorithm>

namespace
{

// Whole pixels, truncated toward zero; never negative.
int whole (float v) { return std::max (0, (int) v); }
} // namespace

//==============================================================================
void BWPerfKeyboardButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool,
                                                    bool down)
{
    // Radius and inset are shares of the height, so the shape scales with the button: 50 pixels
    // high gives a radius of 7.5.
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    g.setColour (uiColourPalette::panelDark);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 15.0f / 100.0f);
    // When toggled on or held, the dark plate stays visible as a rim around a pink one. At 50
    // pixels high the inset is 3, the inner height 44 and its radius 6.6.
    if (b.getToggleState() || down)
    {
        const float inset = h * 6.0f / 100.0f;
        const auto inner = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (inset);
        g.setColour (uiColourPalette::keyboardDarkPink);
        g.fillRoundedRectangle (inner, inner.getHeight() * 15.0f / 100.0f);
    }
}

juce::Font BWPerfKeyboardButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return BWFonts::getSansFont ((float) buttonHeight * 45.0f / 100.0f, 0.1f);
}

void BWPerfKeyboardButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool down)
{
    g.setFont (getTextButtonFont (b, b.getHeight()));
    // The text lights up under the same condition as the pink plate; change both together.
    g.setColour (b.getToggleState() || down ? uiColourPalette::keyboardPink : uiColourPalette::steelGrey);
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
BWKeyboardPanel::BWKeyboardPanel (BWManager& m, zib::Animator& animator)
    : manager (m), performance (m.getPerformanceManager())
{
    setWantsKeyboardFocus (false);
    setOpaque (true);

    // Added before the buttons, because later children lie on top and the keyboard fills the whole
    // panel. Added after them, it would cover the buttons and take their clicks.
    keyboard = std::make_unique<BWPerformanceKeyboard> (m, animator);
    addAndMakeVisible (*keyboard);

    struct Spec
    {
        const char* text;
        bool toggle;
        bool initial;
        const juce::String* id;
    };
    const auto action = performance.getSnapshotAction();
    // The rows must stand in ButtonIndex order, since the loop below casts the row number to that
    // enum to choose the handler. A null id leaves the button without a component ID.
    const Spec specs[numButtons] = {
        { "HOLD", true, performance.getHoldCue(), &uiTexts::cueHold },
        { "HOLD", true, performance.getHoldSolo(), &uiTexts::soloHold },
        { "GENERATE", false, false, &uiTexts::snapshotGenerate },
        { "MOVE", true, false, nullptr },
        { "LOCK", true, false, nullptr },
        { "CLEAR", true, false, nullptr },
        { "CLEAR ALL", false, false, &uiTexts::snapshotClearAll },
        { "HOLD", true, performance.getHoldSnapshot(), &uiTexts::snapshotHold },
        { "Q", true, performance.getQuantMode(), &uiTexts::performanceQuantization },
        { "R", true, performance.getRetriggerMode(), &uiTexts::performanceRetrigger },
    };

    for (int i = 0; i < numButtons; ++i)
    {
        const auto& spec = specs[i];
        auto b = std::make_unique<juce::TextButton> (spec.text);
        b->setClickingTogglesState (spec.toggle);
        // Set without notification and before onClick exists, so building the panel calls no
        // setter.
        b->setToggleState (spec.initial, juce::dontSendNotification);
        if (spec.id != nullptr)
            b->setComponentID (*spec.id);
        b->setLookAndFeel (&look);
        b->setWantsKeyboardFocus (false);
        // The handlers need a plain pointer because b is moved into the array below. It stays
        // valid for them, as each handler is owned by the button it points to. The toggle has
        // already flipped when onClick runs, so they read the new state.
        auto* raw = b.get();
        switch ((ButtonIndex) i)
        {
            case holdCueButton: b->onClick = [this, raw] { performance.setHoldCue (raw->getToggleState()); }; break;
            case holdSoloButton: b->onClick = [this, raw] { performance.setHoldSolo (raw->getToggleState()); }; break;
            case generateButton: b->onClick = [this] { manager.getControlsManager().generateSnapshots(); }; break;
            case moveButton: b->onClick = [this] { chooseAction (moveButton, BWSnapshotAction_Move); }; break;
            case lockButton: b->onClick = [this] { chooseAction (lockButton, BWSnapshotAction_Lock); }; break;
            case clearButton: b->onClick = [this] { chooseAction (clearButton, BWSnapshotAction_Clear); }; break;
            case clearAllButton: b->onClick = [this] { manager.getControlsManager().clearAllSnapshots(); }; break;
            case holdSnapshotButton:
                b->onClick = [this, raw] { performance.setHoldSnapshot (raw->getToggleState()); };
                break;
            case quantButton: b->onClick = [this, raw] { performance.setQuantMode (raw->getToggleState()); }; break;
            case retriggerButton:
                b->onClick = [this, raw] { performance.setRetriggerMode (raw->getToggleState()); };
                b->setTooltip (uiTexts::retriggerHelp);
                break;
            case numButtons: break;
        }
        addAndMakeVisible (*b);
        buttons[(size_t) i] = std::move (b);
    }
    // The rows for move, lock and clear start as off; this lights the one that matches the action
    // read above.
    snapshotActionChanged (action);

    // Registered last, once the keyboard and all buttons exist, because the notices use both.
    manager.getPerformanceFlags().listeners.add (this);
    performance.addListener (this);
}

// Stops the notices first, so none can arrive while the children are going. The buttons then go
// before the look they refer to, and before the keyboard beneath them.
BWKeyboardPanel::~BWKeyboardPanel()
{
    manager.getPerformanceFlags().listeners.remove (this);
    performance.removeListener (this);
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        it->reset();
    keyboard.reset();
}

// Runs after the click has flipped the toggle. Switching a button on selects its action; clicking
// the lit one again switches it off and falls back to store and recall. The other two buttons are
// not touched here but in snapshotActionChanged.
void BWKeyboardPanel::chooseAction (ButtonIndex index, BWSnapshotAction action)
{
    performance.setSnapshotAction (getButton (index).getToggleState() ? action : BWSnapshotAction_StoreRecall);
}

// Changes the toggle without notification: otherwise a notice from the manager would run onClick
// and call the setter again.
void BWKeyboardPanel::setState (ButtonIndex index, bool on)
{
    if (auto& b = buttons[(size_t) index])
        b->setToggleState (on, juce::dontSendNotification);
}

//==============================================================================
void BWKeyboardPanel::paint (juce::Graphics& g) { g.fillAll (uiColour::background); }

void BWKeyboardPanel::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    keyboard->setBounds (getLocalBounds());
    // The range of 48 notes is four octaves of seven white keys, so 28 widths fill the panel
    // exactly.
    keyboard->setKeyWidth (W / 28.0f);

    const int margin = whole (H * 5.0f / 100.0f);
    const int y = margin;
    // The row is the caption band less a margin above and below. At 200 pixels high the margin is
    // 10 and the row 54 - 20 = 34; a very low panel gives 0, not a negative height.
    const int rowHeight = std::max (0, std::min (getHeight(), whole (H * 27.3f / 100.0f)) - 2 * margin);
    const int gap = whole (W * 0.5f / 100.0f);
    const int quarter = whole (W * 25.0f / 100.0f);

    const int zone1 = std::min (getWidth(), quarter);
    const int zone2 = std::min (getWidth() - zone1, quarter);
    const int zone3Left = zone1 + zone2;

    // Zones 1 and 2 keep their caption's width free; the rest is their HOLD button.
    const int captionWidth = whole (W * 25.0f / 100.0f - W * 5.7f / 100.0f - W * 0.5f / 100.0f);
    // The gap is taken from the right end of the zone. At 1000 pixels wide the caption keeps 188,
    // so the first HOLD runs from 188 to 245 and the second from 438 to 495.
    auto placeHold = [&] (ButtonIndex index, int left, int width) {
        const int x = left + std::min (width, captionWidth);
        getButton (index).setBounds (x, y, std::max (0, left + width - gap - x), rowHeight);
    };
    placeHold (holdCueButton, 0, zone1);
    placeHold (holdSoloButton, zone1, zone2);

    // Zone 3 fills from its right end.
    int right = getWidth();
    // Moves the shared right edge leftwards by one slot per call, so the order of the calls is the
    // order on screen from right to left. The edge stops at zone 3's left end; buttons that no
    // longer fit get zero width.
    auto placeFromRight = [&] (ButtonIndex index, int slot) {
        const int width = std::min (slot, std::max (0, right - zone3Left));
        right -= width;
        getButton (index).setBounds (right, y, std::max (0, width - gap), rowHeight);
    };
    // Both slot sizes include the gap. At 1000 pixels wide they are 24 and 62, which leaves
    // buttons of 19 and 57 and puts GENERATE at 580.
    const int small = whole (W * 5.7f / 100.0f / 3.0f + W * 0.5f / 100.0f);
    const int wide = whole (W * 0.5f / 100.0f + W * 5.7f / 100.0f);
    placeFromRight (retriggerButton, small);
    placeFromRight (quantButton, small);
    for (auto index : { holdSnapshotButton, clearAllButton, clearButton, lockButton, moveButton, generateButton })
        placeFromRight (index, wide);
    // Must follow the placing, since it reads the final positions. They need no conversion: the
    // keyboard has the panel's own bounds, starting at 0.
    keyboard->setCaptionLimits ({ (float) getButton (holdCueButton).getX(), (float) getButton (holdSoloButton).getX(),
                                  (float) getButton (generateButton).getX() });
}

//==============================================================================
void BWKeyboardPanel::snapshotActionChanged (BWSnapshotAction a)
{
    if (buttons[(size_t) moveButton] == nullptr || buttons[(size_t) lockButton] == nullptr
        || buttons[(size_t) clearButton] == nullptr)
        return;
    // Store and recall has no button of its own, so it shows as all three being off.
    setState (moveButton, a == BWSnapshotAction_Move);
    setState (lockButton, a == BWSnapshotAction_Lock);
    setState (clearButton, a == BWSnapshotAction_Clear);
}

void BWKeyboardPanel::holdCueChanged (bool b) { setState (holdCueButton, b); }
void BWKeyboardPanel::holdSoloChanged (bool b) { setState (holdSoloButton, b); }
void BWKeyboardPanel::holdSnapshotChanged (bool b) { setState (holdSnapshotButton, b); }

// Unlike the hold notices, this one and the retrigger notice also repaint the whole keyboard.
void BWKeyboardPanel::quantModeChanged (bool b)
{
    setState (quantButton, b);
    keyboard->repaint();
}

void BWKeyboardPanel::retriggerModeChanged (bool b)
{
    setState (retriggerButton, b);
    keyboard->repaint();
}
