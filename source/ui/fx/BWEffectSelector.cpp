/*
 * Draws and runs the two effect slots of one chain: a combo box look, a selector for each slot and
 * the stack that holds both. A slot changes in two ways. Dragging the button over a selector's
 * combo carries a text naming chain and slot, and the selector it is dropped on has the controls
 * manager copy that slot into its own. Pressing a selector's bare margin instead lets the stack
 * move it, slide the other out of the way and, on release, ask the manager to exchange the slots.
 * The selectors themselves stay tied to their slot numbers.
 */
#include "ui/fx/BWEffectSelector.h"

#include "foundation/BWEffectIds.h"
#include "manager/BWManager.h"
#include "sound/BWAudioProcessorGraph.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

#include <cmath>

//==============================================================================
BWFxComboBoxLAF::BWFxComboBoxLAF() : emptyColour (uiColour::fxControlWell), filledColour (uiColour::fxFilledSlot) {}

// Takes a strip 1.1 times the height at the right edge and trims 0.42 of the height from both its
// sides. At 200 by 40 the strip is 44 wide and the trim 16.8, so the arrow gets x 172.8 and width
// 10.4.
juce::Rectangle<float> BWFxComboBoxLAF::arrowArea (float W, float H)
{
    // A box narrower than 1.1 times its height gives the whole width to the strip; the jmax below
    // then keeps the trimmed width from going negative.
    const float w = juce::jmin (W, 1.1f * H);
    const float m = 0.42f * H;
    return { W - w + m, 0.0f, juce::jmax (0.0f, w - 2.0f * m), H };
}

void BWFxComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const float W = (float) width, H = (float) height;
    const bool open = box.isPopupActive();
    if (drawBackground && ! emptyColour.isTransparent())
    {
        const float corner = H * 16.0f / 100.0f;
        juce::Path p;
        // The last two flags round the bottom corners. They are square while the popup is open, so
        // that box and list meet in a straight edge.
        p.addRoundedRectangle (0.0f, 0.0f, W, H, corner, corner, true, true, ! open, ! open);
        // Index 0 is the first type and -1 means no selection; both take the empty colour.
        g.setColour (box.getSelectedItemIndex() <= 0 ? emptyColour : filledColour);
        g.fillPath (p);
    }
    if (drawArrow)
        if (auto* arrow = BWResources::getInstance().getDrawable (open ? "arrowdarkdown" : "arrowdulldown"))
            arrow->drawWithin (g, arrowArea (W, H), juce::RectanglePlacement::centred, 1.0f);
}

void BWFxComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int W = box.getWidth(), H = box.getHeight();
    // The left inset is capped at the width and the right inset at what remains after it, so the
    // label's width can't fall below zero in a very small box.
    const int x = juce::jmin (W, pct (H, textLeftPercent));
    label.setBounds (x, 0, W - x - juce::jmin (W - x, pct (H, textRightPercent)), H);
    label.setFont (BWFonts::getBoldFont ((float) H * fontHeightPercent / 100.0f, 0.1f));
    label.setJustificationType (juce::Justification::centred);
}

void BWFxComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int, int) { g.fillAll (filledColour); }

// The height of 20 is a base value: the item and header drawing below replace it with one taken
// from the combo's height, so the list scales with the box.
juce::Font BWFxComboBoxLAF::getPopupMenuFont() { return BWFonts::getBoldFont (20.0f, 0.1f); }

// Rows are as wide as the combo and a fixed share of its height. The fallback of 100 by the
// standard height serves menus opened without a target component.
void BWFxComboBoxLAF::getIdealPopupMenuItemSizeWithOptions (const juce::String&, bool, int standardMenuItemHeight,
                                                            int& idealWidth, int& idealHeight,
                                                            const juce::PopupMenu::Options& options)
{
    if (auto* combo = options.getTargetComponent())
    {
        idealWidth = combo->getWidth();
        idealHeight = (int) ((float) combo->getHeight() * itemHeightPercent / 100.0f);
        return;
    }
    idealWidth = 100;
    idealHeight = standardMenuItemHeight;
}

void BWFxComboBoxLAF::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    bool isHighlighted, const juce::PopupMenu::Item& item,
                                                    const juce::PopupMenu::Options& options)
{
    // Leaves one pixel free on each side, so the highlight doesn't touch the neighbouring rows.
    const auto r = juce::Rectangle<int> (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2),
                                         juce::jmax (0, area.getHeight() - 2));
    if (isHighlighted && item.isEnabled)
    {
        g.setColour (uiColour::field);
        g.fillRect (r);
    }
    const int inset = juce::jmin (5, pct (r.getWidth(), 5.0f));
    // The text is sized from the combo, not from the row, whose height is scaled by another
    // percentage; the row's height is used only when there is no target.
    const float comboHeight = options.getTargetComponent() != nullptr
        ? (float) options.getTargetComponent()->getHeight()
        : (float) area.getHeight();
    g.setColour (item.isTicked ? uiColour::accent : uiColour::text);
    g.setFont (getPopupMenuFont().withHeight (comboHeight * fontHeightPercent / 100.0f));
    g.drawFittedText (item.text, r.reduced (inset, 0), juce::Justification::centred, 1);
}

void BWFxComboBoxLAF::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                             const juce::String& sectionName,
                                                             const juce::PopupMenu::Options& options)
{
    const float comboHeight = options.getTargetComponent() != nullptr
        ? (float) options.getTargetComponent()->getHeight()
        : (float) area.getHeight();
    g.setColour (uiColour::textDim);
    g.setFont (getPopupMenuFont().withHeight (0.8f * comboHeight * fontHeightPercent / 100.0f));
    g.drawFittedText (sectionName, area, juce::Justification::centred, 1);
}

//==============================================================================
BWEffectSelector::BWEffectSelector (BWManager& m, uint8_t o, uint8_t s)
    : manager (m), owner (o), slot (s), stackPosition (s)
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // The look is made first and owned here, since setLookAndFeel takes no ownership.
    comboLook = std::make_unique<BWFxComboBoxLAF>();
    typeComboBox = std::make_unique<juce::ComboBox> (juce::String());
    typeComboBox->setLookAndFeel (comboLook.get());
    typeComboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Ids start at 1 because a juce::ComboBox reserves 0 for "nothing selected". The name of id n
    // is therefore effectTypeNames[n - 1], which createDragImage relies on.
    for (int i = 0; i < effectTypeNames.size(); ++i)
        typeComboBox->addItem (effectTypeNames[i], i + 1);
    // Selects the first type without a notification, so building the selector doesn't look like a
    // user's choice.
    typeComboBox->setSelectedId (1, juce::dontSendNotification);
    typeComboBox->setJustificationType (juce::Justification::centred);
    typeComboBox->setColour (juce::ComboBox::outlineColourId, uiColour::transparent);
    typeComboBox->setColour (juce::ComboBox::backgroundColourId, uiColour::fxControlWell);
    typeComboBox->setColour (juce::ComboBox::textColourId, uiColour::textDim);
    addAndMakeVisible (*typeComboBox);

    activeToggle = std::make_unique<BWDrawableButton> (uiColour::transparent);
    activeToggle->setClickingTogglesState (true);
    auto& res = BWResources::getInstance();
    activeToggle->setImages (res.getDrawable ("active_off"), nullptr, nullptr, res.getDrawable ("active_off"),
                             res.getDrawable ("active_on"));
    addAndMakeVisible (*activeToggle);

    // Added last, so it lies in front of the combo and takes the presses where the two overlap.
    slotButton = std::make_unique<BWDraggableButton> (this);
    addAndMakeVisible (*slotButton);
}

BWEffectSelector::~BWEffectSelector()
{
    // The combo goes before the look it uses.
    slotButton.reset();
    typeComboBox.reset();
    comboLook.reset();
    activeToggle.reset();
}

void BWEffectSelector::paint (juce::Graphics& g) { g.fillAll (uiColour::field); }

void BWEffectSelector::resized()
{
    const int W = getWidth(), H = getHeight();
    const int cx = pct (W, 5.5f), cy = pct (H, 7.3f);
    const int cw = juce::jmax (0, W - pct (W, 0.5f) - pct (W, 5.5f) - pct (W, 3.6f));
    const int ch = juce::jmax (0, H - 2 * pct (H, 7.3f));
    typeComboBox->setBounds (cx, cy, cw, ch);

    const int m = pct (W, 3.55f);
    const int side = juce::jmax (0, ch - 2 * m);
    activeToggle->setBounds (cx + pct (cw, 1.0f) + m, cy + m, side, side);

    // The button covers the middle of the combo and leaves its ends free for the toggle and the
    // arrow. For a width of 1000 the combo runs from 55 to 959 and the button from 207 to 797.
    const int bw = juce::jmax (0, pct (W, 65.0f) - pct (W, 6.0f));
    slotButton->setBounds (cx + (cw - pct (W, 65.0f)) / 2 + pct (W, 2.5f), cy + (ch - H) / 2, bw, H);
}

// The manager's address in hex: two instances alive in the same process have different managers,
// hence different tags.
juce::String BWEffectSelector::instanceTag() const
{
    return juce::String::toHexString ((juce::pointer_sized_int) &manager);
}

// The owner goes through int8_t so that 255 is written as -1. Owner 255 with slot 1 gives "Effect
// -1,1|" followed by the tag. dropDescription parses exactly this form, so the two must change
// together.
juce::String BWEffectSelector::dragDescription() const
{
    return "Effect " + juce::String ((int) (int8_t) owner) + "," + juce::String ((int) slot) + "|" + instanceTag();
}

// Returns false for a text that names no slot of this instance, before the model is touched;
// otherwise returns what copySlot reports.
bool BWEffectSelector::dropDescription (const juce::String& description)
{
    if (! description.startsWith ("Effect"))
        return false;
    // Only slots of this instance: another window's chain numbers would name this
    // instance's own chains.
    if (description.fromLastOccurrenceOf ("|", false, false) != instanceTag() || ! description.contains ("|"))
        return false;
    const auto text =
        description.upToLastOccurrenceOf ("|", false, false).fromFirstOccurrenceOf ("Effect ", false, false);
    if (text.length() < 2)
        return false;
    // The last character is the slot and the rest the owner. From "-1,1" this leaves "-1,", where
    // getIntValue stops at the comma and yields -1; the slot must therefore stay a single digit.
    const int sourceOwner = text.dropLastCharacters (1).getIntValue();
    const int sourceSlot = text.getLastCharacter() - '0';
    if ((sourceOwner < -1 || sourceOwner > 7) || (sourceSlot != 0 && sourceSlot != 1))
        return false;
    // The casts undo those of dragDescription: -1 becomes 255 again.
    const auto ok =
        manager.getControlsManager().copySlot ((uint8_t) (int8_t) sourceOwner, (uint8_t) sourceSlot, owner, slot);
    repaint();
    return ok;
}

//==============================================================================
BWEffectSelector::BWDraggableButton::BWDraggableButton (BWEffectSelector* s)
    : BWTextButton (uiColour::transparent), selector (*s)
{
    // With zero alpha the button is invisible but still receives the mouse, so the combo's text
    // shows through it.
    setAlpha (0.0f);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // A press and a release is a click; a drag carries the slot instead.
    setTriggeredOnMouseDown (false);
}

juce::Image BWEffectSelector::BWDraggableButton::createDragImage() const
{
    // An image needs at least one pixel each way, even if the button has no size yet.
    const int W = juce::jmax (1, getWidth()), H = juce::jmax (1, getHeight());
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    g.setColour (uiColour::buttonOff);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, (float) H * 15.0f / 100.0f);
    const int id = selector.typeComboBox->getSelectedId();
    g.setColour (uiColour::text);
    g.setFont (BWFonts::getBoldFont ((float) H * 35.0f / 100.0f, 0.1f));
    if (id >= 1 && id <= effectTypeNames.size())
        g.drawText (effectTypeNames[id - 1], 0, 0, W, H, juce::Justification::centred, false);
    return image;
}

void BWEffectSelector::BWDraggableButton::mouseDrag (const juce::MouseEvent& e)
{
    // Id 1 is the first type, the one drawn as empty, so such a slot can't be dragged.
    if (selector.typeComboBox->getSelectedId() == 1)
        return;
    // A drag starts after a quarter of the button's height, 10 pixels at a height of 40, so that a
    // slightly shaky click stays a click.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < juce::roundToInt (0.25f * (float) getHeight()))
        return;
    // Moves keep arriving during a drag; only the first one past the threshold may start it.
    if (! isDragAndDropActive())
    {
        // The negated press position puts the image's corner so that the pressed point stays under
        // the cursor. The true below lets the drag leave the window, which is why the description
        // carries an instance tag.
        const auto offset = -e.getMouseDownPosition();
        startDragging (selector.dragDescription(), this, juce::ScaledImage (createDragImage(), 1.0), true, &offset);
    }
    if (! e.mods.isRightButtonDown())
        BWTextButton::mouseDrag (e);
}

void BWEffectSelector::BWDraggableButton::mouseUp (const juce::MouseEvent& e)
{
    selector.repaint();
    if (! e.mods.isRightButtonDown())
        BWTextButton::mouseUp (e);
}

// Checks just the prefix; tag and ranges are checked on the drop, in dropDescription.
bool BWEffectSelector::BWDraggableButton::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("Effect");
}

void BWEffectSelector::BWDraggableButton::itemDropped (const SourceDetails& details)
{
    selector.dropDescription (details.description.toString());
}

//==============================================================================
BWAnimatedStack::BWAnimatedStack (BWManager& m, uint8_t o) : manager (m), owner (o)
{
    setOpaque (true);
    for (int i = 0; i < 2; ++i)
    {
        selectors[i] = std::make_unique<BWEffectSelector> (manager, owner, (uint8_t) i);
        addAndMakeVisible (*selectors[i]);
        // Only presses on the selector's own margin, not on its controls.
        selectors[i]->addMouseListener (this, false);
    }
}

BWAnimatedStack::~BWAnimatedStack()
{
    stopTimer();
    for (auto& s : selectors)
        s->removeMouseListener (this);
}

void BWAnimatedStack::paint (juce::Graphics& g) { g.fillAll (uiColour::field); }

// Puts a selector at the place its stackPosition names and ends its animation, so a later tick has
// no steps left to run.
void BWAnimatedStack::placeAtRest (int i)
{
    auto& s = *selectors[i];
    auto& a = animations[i];
    a.currentY = a.targetY = positionY[s.stackPosition & 1];
    a.stepsLeft = 0;
    s.setBounds (selectorX, a.currentY, selectorWidth, selectorHeight);
}

// The two places must be set before placeAtRest reads them.
void BWAnimatedStack::resized()
{
    selectorX = 0;
    selectorWidth = getWidth();
    selectorHeight = getHeight() / 2;
    positionY[0] = 0;
    positionY[1] = getHeight() / 2;
    for (int i = 0; i < 2; ++i)
        placeAtRest (i);
}

void BWAnimatedStack::mouseDown (const juce::MouseEvent& e)
{
    if (! isShowing())
        return;
    draggedSelector = nullptr;
    // Matches the selector itself as the event's origin and leaves draggedSelector null for
    // anything else, which turns mouseDrag into a no-op.
    for (auto& s : selectors)
        if (e.originalComponent == s.get())
            draggedSelector = s.get();
    if (draggedSelector == nullptr)
        return;
    const auto local = e.getEventRelativeTo (this);
    pressY = local.getMouseDownY();
    // Together with mouseDrag this centres the selector on the cursor: the press position cancels
    // out, leaving the cursor's y minus half the height. With a height of 40, a press at 50 gives
    // 30, and moving to 60 gives a top of 40.
    grabOffset = pressY - juce::roundToInt ((float) draggedSelector->getHeight() * 0.5f);
}

void BWAnimatedStack::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedSelector == nullptr)
        return;
    const auto local = e.getEventRelativeTo (this);
    const int top = grabOffset + juce::roundToInt (local.position.y - (float) pressY);
    draggedSelector->toFront (false);
    draggedSelector->setBounds (0, juce::jlimit (0, juce::jmax (0, getHeight() - selectorHeight), top),
                                draggedSelector->getWidth(), draggedSelector->getHeight());
    updatePositions (*draggedSelector, top);
}

// Swaps the places of the two selectors once the dragged one's top crosses the start of the lower
// half. Both change together, so one holds 0 and the other 1. Only the display changes here; the
// model follows in mouseUp.
void BWAnimatedStack::updatePositions (BWEffectSelector& dragged, int top)
{
    const int p = top < positionY[1] ? 0 : 1;
    if (p == dragged.stackPosition)
        return;
    auto& other = *selectors[1 - indexOf (&dragged)];
    other.stackPosition = dragged.stackPosition;
    dragged.stackPosition = (uint8_t) p;
    if (! isTimerRunning())
        startTimer (10);
    auto& a = animations[indexOf (&other)];
    const int target = positionY[other.stackPosition];
    if (a.targetY != target)
    {
        a.targetY = target;
        a.stepsLeft = a.stepCount;
        // Starts from the current position, so a reversal halfway doesn't jump. The division drops
        // the remainder: 45 pixels in 10 steps would move 4 at a time and reach 36 after nine, and
        // timerCallback sets the last step to the target itself.
        a.stepSize = (target - a.currentY) / a.stepCount;
    }
}

void BWAnimatedStack::timerCallback()
{
    bool moving = false;
    for (int i = 0; i < 2; ++i)
    {
        // The dragged selector follows the mouse, so the timer must not place it.
        if (selectors[i].get() == draggedSelector)
            continue;
        auto& a = animations[i];
        if (a.stepsLeft > 0)
        {
            --a.stepsLeft;
            a.currentY = a.stepsLeft == 0 ? a.targetY : a.currentY + a.stepSize;
        }
        selectors[i]->setBounds (selectorX, a.stepsLeft > 0 ? a.currentY : a.targetY, selectorWidth, selectorHeight);
        moving = moving || a.stepsLeft > 0;
    }
    if (! moving)
        stopTimer();
}

void BWAnimatedStack::mouseUp (const juce::MouseEvent&)
{
    auto* dragged = draggedSelector;
    draggedSelector = nullptr;
    // Must be read before the loop below resets the places, as must the dragged selector's place
    // passed to exchangeSlots.
    const bool reordered = selectors[0]->stackPosition != 0 || selectors[1]->stackPosition != 1;
    if (reordered)
        manager.getControlsManager().exchangeSlots (owner, dragged != nullptr ? dragged->stackPosition : (uint8_t) 255);
    stopTimer();
    for (int i = 0; i < 2; ++i)
    {
        // Each selector returns to the place of its own slot: the exchange is asked of the model,
        // so keeping the swapped places as well would show the order reversed twice.
        selectors[i]->stackPosition = selectors[i]->slot;
        placeAtRest (i);
    }
}
