/*
 * Draws the interface's text fields, buttons, combo boxes, popup menus, steppers, title bar and
 * tooltips through JUCE's look-and-feel callbacks. The toolkit first asks for sizes and fonts,
 * then calls the drawing methods, so a measuring method and its drawing partner have to agree.
 * Most measurements are percentages of the widget's current height, worked out again on each call,
 * and popup rows of the first combo style take theirs from the combo that opened the menu. Colours
 * and percentages in the public fields are read at the moment of drawing or layout, so a change
 * shows only after the widget is repainted or laid out again. The text caret is a component of its
 * own, whose timer follows the keyboard focus of its field.
 */
#include "ui/kit/BWLookAndFeels.h"

#include "ui/kit/BWButtons.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWShades.h"
#include "ui/kit/BWUiColours.h"

namespace
{
// Passed with every font request here, so text that is measured gets the same spacing when it is
// drawn.
constexpr float kerning = 0.1f;

// Moves all four edges in by d. A rectangle too small for that ends with zero size, not a negative
// one: 10 x 1 with d = 1 gives 8 x 0.
juce::Rectangle<int> reducedClamped (juce::Rectangle<int> r, int d)
{
    return { r.getX() + d, r.getY() + d, juce::jmax (0, r.getWidth() - 2 * d), juce::jmax (0, r.getHeight() - 2 * d) };
}
} // namespace

//==============================================================================
BWDefaultLAF::BWDefaultLAF()
{
    auto scheme = getDarkColourScheme();
    scheme.setUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground, uiColour::background);
    // Has to come before the setColour calls: applying a scheme sets the toolkit's widget colours
    // again from that scheme and would overwrite them.
    setColourScheme (scheme);

    setColour (juce::DrawableButton::backgroundOnColourId, uiColour::transparent);
    setColour (juce::ScrollBar::backgroundColourId, uiColour::transparent);
    setColour (juce::ScrollBar::thumbColourId, uiColour::scrollThumb);
    setColour (juce::TextEditor::backgroundColourId, uiColour::field);
    setColour (juce::TextEditor::outlineColourId, uiColour::transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, uiColour::transparent);
    setColour (juce::TextEditor::textColourId, uiColour::text);
    setColour (juce::TextEditor::highlightColourId, uiColour::textSelection);
    setColour (juce::CaretComponent::caretColourId, uiColour::caretDim);
}

juce::Font BWDefaultLAF::getTextButtonFont (juce::TextButton& button, int)
{
    // Takes the height from the button itself, not from the parameter: a button 40 px high gets 14
    // px text.
    return BWFonts::getBoldFont ((float) button.getHeight() * 0.35f, kerning);
}

// The text is all that shows of such a button, as the background callback is empty, so the
// brighter colour alone marks it as pressed or toggled on. A long caption stays on one line and is
// squeezed to 80 % of its width before it is shortened.
void BWDefaultLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.getToggleState() || down ? uiColour::text : uiColour::textDim);
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                      1, 0.8f);
}

// The corner radius follows the height, so a field 50 px high gets 8 px corners and a taller one
// gets rounder corners.
void BWDefaultLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.16f * (float) height);
}

// The text editor that asks for the caret takes ownership of it.
juce::CaretComponent* BWDefaultLAF::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new BWFocusCaret (keyFocusOwner);
}

// The field is kept here as well as in the base class, because the focus tests below need it. The
// pointer isn't owned, and the field must outlive the caret.
BWFocusCaret::BWFocusCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner), field (keyFocusOwner)
{
}

// A caret without a field counts as focused and so keeps blinking. Passing false means that focus
// on a child of the field doesn't count.
bool BWFocusCaret::fieldFocused() const { return field == nullptr || field->hasKeyboardFocus (false); }

// Stricter than fieldFocused(): a modal component over the field hides the caret but leaves the
// timer running, so blinking resumes by itself at the next step after the modal component goes.
bool BWFocusCaret::shown() const
{
    return fieldFocused() && (field == nullptr || ! field->isCurrentlyBlockedByAnotherModalComponent());
}

// Doesn't call the base version, which would start the toolkit's own blink timer whatever the
// focus. Each call restarts the 380 ms interval, so the caret stays solid while it is being moved,
// as in fast typing.
void BWFocusCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    // The field moves its caret on every focus change, so this is where the blink
    // starts and stops.
    if (fieldFocused())
        blink.startTimer (380);
    else
        blink.stopTimer();
    setVisible (shown());
    setBounds (characterArea.withWidth (2));
}

// Runs every 380 ms while the timer is on and flips the visibility, which makes a full cycle of
// 760 ms. When the caret may not be shown, the result is hidden whatever the previous state.
void BWFocusCaret::blinkStep()
{
    // Focus may go without the field being told (its window closing): the first
    // step after that stops.
    if (! fieldFocused())
        blink.stopTimer();
    setVisible (shown() && ! isVisible());
}

void BWDefaultLAF::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w, fh = (float) h;
    const float t = juce::jmin (fw, fh) * 0.075f;
    // Gives four diagonals, at e = 0.35, 0.55, 0.75 and 0.95, each shorter and nearer the corner.
    // In a 20 x 20 area t is 1.5 and the first line runs from (7, 21) to (21, 7). Ends lie 1 px
    // outside the area so that they are cut off flush with its edges.
    for (float e = 0.35f; e < 1.0f; e += 0.2f)
    {
        g.setColour (uiColour::arrow);
        g.drawLine (fw * e, fh + 1.0f, fw + 1.0f, fh * e, t);
        // The shadow line is the same diagonal moved by one line thickness towards the corner.
        g.setColour (uiColour::arrowShadow);
        g.drawLine (fw * e + t, fh + 1.0f, fw + 1.0f, fh * e + t, t);
    }
}

void BWDefaultLAF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                               int titleSpaceX, int titleSpaceW, const juce::Image*,
                                               bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;
    g.fillAll (uiColour::background);
    const auto font = BWFonts::getBoldFont ((float) h * 0.6f, kerning);
    g.setFont (font);
    const auto name = window.getName();
    const int textW = (int) std::ceil (font.getStringWidthFloat (name));
    const int tw = juce::jmin (textW, titleSpaceW);
    // Centres the name in the whole bar, then moves it into the title space. With w = 400, a 100
    // px name and a space from 0 to 220, x starts at 150 and ends at 120.
    int x = (w - tw) / 2;
    if (drawTitleTextOnLeft || titleSpaceX >= x)
        x = titleSpaceX;
    // Can't push the name past the left end of the space, because tw is at most titleSpaceW.
    if (x + tw > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - tw;
    g.setColour (uiColour::textDim);
    g.drawText (name, x, 0, tw, h, juce::Justification::centredLeft, true);
}

// Wraps at 800 px and evens out the line lengths. Measuring and drawing share this layout, so a
// change of font or width here keeps the bounds and the painted text in step.
juce::TextLayout BWDefaultLAF::layoutTooltip (const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, BWFonts::getSansFont (12.0f, kerning), uiColour::tooltipText);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 800.0f, 10000000.0f);
    return layout;
}

juce::Rectangle<int> BWDefaultLAF::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                     juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText);
    // The extra 20 px leave about 10 px on each side, since the text is drawn centred in the tip.
    const int w = (int) (layout.getWidth() + 20.0f), h = (int) (layout.getHeight() + 20.0f);
    // Open away from the nearer edges, so the tip stays beside the mouse.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12 : screenPos.x + 24;
    // With the mouse right of the middle at x = 700 and a tip 120 px wide, x is 568 and the tip
    // ends 12 px before the mouse. The final constraint moves a tip that would still cross an
    // edge, and shrinks one larger than the parent area.
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 6 : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void BWDefaultLAF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (uiColour::tooltip);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.2f * (float) height);
    layoutTooltip (text).draw (g, { (float) width, (float) height });
}

//==============================================================================
juce::Rectangle<float> BWComboBoxLAF::getArrowArea (float W, float H)
{
    // For a 200 x 50 combo e is 55, so the arrow area starts at 166, is 13 wide and leaves 21 px
    // free on the right. A combo narrower than 0.84 of its height gets an area of zero width.
    const float e = juce::jmin (W, 1.1f * H);
    return { W - e + 0.42f * H, 0.0f, juce::jmax (0.0f, e - 0.84f * H), H };
}

void BWComboBoxLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const float W = (float) box.getWidth(), H = (float) box.getHeight();
    const bool open = box.isPopupActive();
    if (drawComboBackground && comboBackgroundColour.getAlpha() != 0)
    {
        // While the list hangs below, the bottom corners stay square to join it.
        juce::Path p;
        const float cs = H * 16.0f / 100.0f;
        p.addRoundedRectangle (0.0f, 0.0f, W, H, cs, cs, true, true, ! open, ! open);
        g.setColour (comboBackgroundColour);
        g.fillPath (p);
    }
    // Drawn even when the background is switched off or transparent; the picture changes while the
    // list is open.
    if (drawArrow)
        BWResources::getInstance()
            .getDrawable (open ? "pointer_down_on" : "pointer_down_off")
            ->drawWithin (g, getArrowArea (W, H), juce::RectanglePlacement::centred, 1.0f);
}

// Both margins are percentages of the height, not of the width. A 200 x 40 combo with the default
// fields gets x = 14 and r = 30, so the label is 156 px wide. The two jmin calls keep the label's
// width from going below zero in a very narrow box.
void BWComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int W = box.getWidth(), H = box.getHeight();
    const int x = juce::jmin (W, (int) ((float) textLeftPercent * (float) H / 100.0f));
    const int r = (int) ((float) textRightPercent * (float) H / 100.0f);
    label.setBounds (x, 0, (W - x) - juce::jmin (W - x, r), H);
    label.setFont (BWFonts::getBoldFont ((float) textHeightPercent * (float) H / 100.0f, kerning));
    if (label.getJustificationType() != juce::Justification::centred)
        label.setJustificationType (juce::Justification::centred);
}

void BWComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int, int) { g.fillAll (popupBackgroundColour); }

// The rows below choose their own font from the combo's height. This fixed size serves the
// toolkit's default sizing, which is used when a menu has no target component.
juce::Font BWComboBoxLAF::getPopupMenuFont() { return BWFonts::getBoldFont (20.0f, kerning); }

namespace
{
// Height of the component that opened the menu, so that list text matches the text in the closed
// box. The fallback applies to menus opened without a target.
float targetHeight (const juce::PopupMenu::Options& options, float fallback)
{
    auto* t = options.getTargetComponent();
    return t != nullptr ? (float) t->getHeight() : fallback;
}
} // namespace

// With the default 33 % a 40 px combo gives 13.2 px text, the same as its label, however high the
// row is. Disabled items get no highlight. Only the item's text is drawn, with no icon, shortcut
// or submenu arrow.
void BWComboBoxLAF::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isHighlighted, const juce::PopupMenu::Item& item,
                                                  const juce::PopupMenu::Options& options)
{
    const auto r = reducedClamped (area, 1);
    if (isHighlighted && item.isEnabled)
    {
        g.setColour (uiColour::menuHighlight);
        g.fillRect (r);
    }
    // Side margin of 5 % of the row's width, but no more than 5 px, so narrow rows keep room for
    // text.
    const int m = juce::jmin (5, (int) ((float) r.getWidth() * 5.0f / 100.0f));
    g.setColour (item.isTicked ? uiColour::accent : uiColour::text);
    g.setFont (BWFonts::getBoldFont (
        (float) textHeightPercent * targetHeight (options, (float) area.getHeight()) / 100.0f, kerning));
    g.drawFittedText (item.text, r.reduced (m, 0), juce::Justification::centred, 1);
}

// Headers use 80 % of the item text size, 10.56 px under a 40 px combo, and the dimmer colour.
void BWComboBoxLAF::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                           const juce::String& sectionName,
                                                           const juce::PopupMenu::Options& options)
{
    g.setColour (uiColour::textDim);
    g.setFont (BWFonts::getBoldFont (
        0.8f * (float) textHeightPercent * targetHeight (options, (float) area.getHeight()) / 100.0f, kerning));
    g.drawFittedText (sectionName, area, juce::Justification::centred, 1);
}

// Sizes rows from the combo rather than from the text, so the list is as wide as the box: under a
// 200 x 40 combo an item is 200 x 46. Long names have to fit that width when drawn. Without a
// target the toolkit's own sizing applies.
void BWComboBoxLAF::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                          int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                                          const juce::PopupMenu::Options& options)
{
    auto* t = options.getTargetComponent();
    if (t == nullptr)
    {
        LookAndFeel_V4::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                              idealHeight, options);
        return;
    }
    // The toolkit passes -1 as the height when it measures a section header. Under a 200 x 40
    // combo this branch gives 100 x 36.
    if (standardMenuItemHeight < 0)
    {
        idealWidth = (int) ((float) t->getWidth() * 50.0f / 100.0f);
        idealHeight = (int) ((float) itemHeightPercent * 0.8f * (float) t->getHeight() / 100.0f);
    }
    else
    {
        idealWidth = t->getWidth();
        idealHeight = (int) ((float) t->getHeight() * (float) itemHeightPercent / 100.0f);
    }
}

//==============================================================================
BWScaleComboLAF::BWScaleComboLAF() { setColour (juce::PopupMenu::backgroundColourId, uiColour::transparent); }

// A radius of half the height makes the ends semicircles. No arrow is drawn, which is why the text
// can use the full width of the box.
void BWScaleComboLAF::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const float H = (float) box.getHeight();
    g.setColour (comboColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) box.getWidth(), H, H * 50.0f / 100.0f);
}

void BWScaleComboLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Lets clicks on the text reach the combo underneath, since the label covers all of it.
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
    label.setFont (BWFonts::getSansFont ((float) textHeightPercent * (float) box.getHeight() / 100.0f, kerning));
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    // Keeps the text at its natural width: a name that is too long is shortened, not squeezed.
    label.setMinimumHorizontalScale (1.0f);
    label.setJustificationType (juce::Justification::centred);
}

// Builds the area the menu is placed against: wider than the box, centred on it and extended above
// and below. For a 100 x 40 box with the default fields the area is 175 wide, starts 37 px further
// left and 21 px higher, and is 82 high.
juce::PopupMenu::Options BWScaleComboLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const int W = box.getWidth(), H = box.getHeight();
    auto area = box.localAreaToGlobal (box.getLocalBounds());
    const int newW = (int) ((float) W * popupWidthPercent / 100.0f);
    area.setX (area.getX() - (newW - W) / 2);
    area.setWidth (newW);
    const int d = (int) (popupOverlapPercent * (float) H / 100.0f);
    area.setY (area.getY() - d);
    // A percentage below -50 would make the height negative: with d = -21 and H = 40 the sum is
    // -2, which becomes 0.
    area.setHeight (juce::jmax (0, H + 2 * d));
    // The base options come first because they set the target component, and with it a target
    // area, a width and a row height that the calls after it replace. Naming the top-level
    // component as parent puts the menu inside the window instead of in a desktop window of its
    // own.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withTargetScreenArea (area)
        .withParentComponent (box.getTopLevelComponent())
        .withStandardItemHeight (H)
        .withMinimumWidth (newW);
}

// There is one shadower for each look-and-feel object, so the window prepared last is the one that
// has the shadow.
void BWScaleComboLAF::preparePopupMenuWindow (juce::Component& window) { popupShadower.setOwner (&window); }

void BWScaleComboLAF::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                          const juce::PopupMenu::Options& options)
{
    const float w = (float) width, h = (float) height;
    auto* parent = options.getParentComponent();
    // Corner size is 0.5 % of the parent's height, 3 px in a parent 600 px high, so it doesn't
    // vary with the length of the list. A menu without a parent uses its own height.
    const float d = (parent != nullptr ? (float) parent->getHeight() : h) * 0.5f / 100.0f;
    // Limited to half of each side, so that opposite corners can't overlap in a tiny menu.
    const float cx = juce::jmin (w / 2, d), cy = juce::jmin (h / 2, d);
    const float k = 0.45f;
    juce::Path p;
    p.startNewSubPath (cx, 0);
    p.lineTo (w - cx, 0);
    p.cubicTo (w - cx * k, 0, w, cy * k, w, cy);
    p.lineTo (w, h - cy);
    p.cubicTo (w, h - cy * k, w - cx * k, h, w - cx, h);
    p.lineTo (cx, h);
    p.cubicTo (cx * k, h, 0, h - cy * k, 0, h - cy);
    p.lineTo (0, cy);
    p.cubicTo (0, cy * k, cx * k, 0, cx, 0);
    p.closeSubPath();
    // The order matters: the shadow first, then the whole shape in the border colour, then the
    // fill 1 px smaller on each side, which leaves the border as a thin rim.
    popupShadow.drawForPath (g, p);
    g.setColour (popupBorderColour);
    g.fillPath (p);
    g.setColour (popupFillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2), juce::jmax (0.0f, h - 2), d);
}

// An unticked plate has the colour of the menu's fill, so it can't be seen until the item is
// highlighted. The factor 0.952381 is 1 / 1.05.
juce::Colour BWScaleComboLAF::getItemColour (bool ticked, bool highlighted) const
{
    auto c = ticked ? itemTickedColour : popupFillColour;
    if (! highlighted)
        return c;
    return shadeLighter (c, 0.952381);
}

// In a 200 x 50 row r0 is 190 x 40 and the plate about 173 x 40, with 5.2 px corners and 14.8 px
// text at the default 37 %. The inset by a tenth of the height leaves a gap between neighbouring
// plates. Disabled items look like enabled ones here.
void BWScaleComboLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                         bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                         const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto r0 = area.toFloat().reduced ((float) area.getHeight() * 0.1f);
    const auto plate = r0.reduced (r0.getWidth() * 0.045f, 0.0f);
    g.setColour (getItemColour (isTicked, isHighlighted));
    g.fillRoundedRectangle (plate, r0.getHeight() * 13.0f / 100.0f);
    g.setColour (isTicked ? itemTickedTextColour : itemTextColour);
    g.setFont (BWFonts::getSansFont ((float) textHeightPercent * r0.getHeight() / 100.0f, kerning));
    const auto textArea = r0.reduced (juce::jmin (5.0f, r0.getWidth() * 0.05f), 0.0f).toNearestInt();
    g.drawFittedText (text, textArea, juce::Justification::centred, 1);
}

// Used to measure rows, while drawPopupMenuItem picks a different font and size from the row's
// height.
juce::Font BWScaleComboLAF::getPopupMenuFont() { return BWFonts::getExtraBoldFont (12.0f, kerning); }

// The combo passes its own height as the standard height, so rows come out a fifth higher than the
// box: 40 gives 48. A value below 1 means none was given, and the font decides the height.
void BWScaleComboLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    auto font = getPopupMenuFont();
    if (standardMenuItemHeight < 1)
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    else
    {
        // Shrinks the measuring font when the row is low: for a standard height of 10 the limit is
        // about 7.7.
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight (juce::jlimit (0.1f, 10000.0f, (float) standardMenuItemHeight / 1.3f));
        idealHeight = juce::roundToInt ((float) standardMenuItemHeight * 1.2f);
    }
    // Adds one row height to the text's width, half of it for each side.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
}

//==============================================================================
void BWDiceSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider& slider)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) slider.getWidth(), (float) slider.getHeight());
    // The pill wins if both flags are set, and with neither nothing is painted. The slider's
    // position isn't shown in any case.
    if (drawPill)
    {
        g.setColour (trackColour);
        g.fillRoundedRectangle (area, area.getHeight() * 50.0f / 100.0f);
    }
    else if (drawSquircle)
        fillDrawableOutline (g, *BWResources::getInstance().getDrawable ("squircle"), area, trackColour,
                             juce::RectanglePlacement::centred);
}

// The slider takes ownership of the returned label.
juce::Label* BWDiceSliderLAF::createSliderTextBox (juce::Slider& slider)
{
    auto* box = new DiceSliderTextBox();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // Made transparent so that the shape painted by drawLinearSlider shows through, both at rest
    // and during editing.
    for (int id : { (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                    (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::shadowColourId,
                    (int) juce::Label::outlineWhenEditingColourId })
        box->setColour (id, uiColour::transparent);
    // The text editor colours are set on the label because it copies its explicitly set colours to
    // the editor it creates. The typed text can therefore differ in colour from the resting value,
    // which comes from the slider.
    box->setColour (juce::TextEditor::textColourId, valueTextColour);
    box->setColour (juce::TextEditor::highlightedTextColourId, valueTextColour);
    // Allows nearly unlimited squeezing, so a long value is narrowed to fit instead of being cut
    // off.
    box->setMinimumHorizontalScale (0.01f);
    return box;
}

// A label 50 px high gets 18 px text by default. The label's editor is created with this font too,
// so the size stays the same when editing starts.
juce::Font BWDiceSliderLAF::getLabelFont (juce::Label& label)
{
    return BWFonts::getSansFont ((float) label.getHeight() * labelFontPercent / 100.0f, kerning);
}

juce::TextEditor* BWDiceSliderLAF::DiceSliderTextBox::createEditorComponent()
{
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification (juce::Justification::centred);
    // Keeps the left indent but drops the top one, which would shift the vertically centred text.
    textEditor->setIndents (textEditor->getLeftIndent(), 0);
    textEditor->setColour (juce::CaretComponent::caretColourId, uiColour::caret);
    return textEditor;
}

void BWDiceSliderLAF::DiceSliderTextBox::resized()
{
    // The base version sets the editor to the label's own bounds, so it must run before the larger
    // bounds are set below.
    juce::Label::resized();
    if (auto* textEditor = getCurrentTextEditor())
    {
        // The editor overhangs the label a little, so its text sits where the label's did.
        const int c = (int) ((float) getHeight() * 3.0f / 100.0f);
        // At a height of 50, c is 1 and the editor is 52 high from y = -1. Below 34 px c is 0 and
        // the editor fits the label exactly.
        textEditor->setBounds (0, -c, getWidth(), getHeight() + 2 * c);
    }
}

//==============================================================================
void BWExtraPanelButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                  bool down)
{
    const float H = (float) button.getHeight();
    // Both background colours have the same default, so unless one is changed only the label
    // colour shows that the button is down or on.
    g.setColour (down || button.getToggleState() ? buttonOnColour : buttonColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), H, H * pillCornerPercent / 100.0f);
}

// Text is 30 % of the button's height by default, 12 px at 40. A caption that is too wide ends in
// an ellipsis and isn't squeezed, unlike in BWDefaultLAF.
void BWExtraPanelButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (BWFonts::getSansFont ((float) button.getHeight() * labelHeightPercent / 100.0f, kerning));
    g.setColour (button.getState() == juce::Button::buttonDown || button.getToggleState() ? labelOnColour
                                                                                          : labelOffColour);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                true);
}
