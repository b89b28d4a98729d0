/*
 * Implements the small controls and looks used by the settings rows: a note stepper, two kinds of
 * two-word switch, a tab component, and the drawing of tabs and mapping combos. Positions and
 * fonts are worked out as percentages of the current size, mostly in resized(), so the controls
 * scale with their rows. The switches leave the state to juce::Button and derive image and text
 * colours from it on each paint. The stepper keeps its value in the slider and calls onStep after
 * an arrow has changed it.
 */
#include "ui/performance/BWSettingsWidgets.h"

#include "foundation/BWMusicalTables.h"
#include "manager/BWMidiManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
constexpr float kerning = 0.1f;

juce::Font sans (float height) { return BWFonts::getSansFont (height, kerning); }

void drawImage (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area)
{
    // Covers a widget painted before it has a size, and areas whose width or height was clamped to
    // zero.
    if (area.isEmpty())
        return;
    BWResources::getInstance().getDrawable (name)->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void setUpLabel (juce::Label& label, juce::Justification justification)
{
    label.setJustificationType (justification);
    // Lets clicks fall through to the button beneath; otherwise a click on the words would not
    // flip the switch.
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
    // Keeps the letters at full width: text that does not fit is shortened instead of squeezed.
    label.setMinimumHorizontalScale (1.0f);
}
} // namespace

juce::Path topRoundedRectangle (juce::Rectangle<float> area, float radius, bool roundTopRight)
{
    juce::Path p;
    // Limits the radius to half of the shorter side so that the curves cannot overlap. A 20 by 10
    // area with radius 8 gets min(8, 10, 5) = 5.
    const float r = juce::jmin (radius, area.getWidth() / 2.0f, area.getHeight() / 2.0f);
    const float x = area.getX(), y = area.getY(), right = area.getRight(), bottom = area.getBottom();
    // Control points 0.45 of the radius from the corner, as the toolkit's rounded rectangle.
    const float c = r * 0.45f;
    p.startNewSubPath (x + r, y);
    if (roundTopRight)
    {
        p.lineTo (right - r, y);
        // With right = 100, y = 0 and r = 10, the curve runs from (90, 0) to (100, 10) with
        // control points (95.5, 0) and (100, 4.5).
        p.cubicTo (right - c, y, right, y + c, right, y + r);
    }
    else
    {
        p.lineTo (right, y);
    }
    p.lineTo (right, bottom);
    p.lineTo (x, bottom);
    p.lineTo (x, y + r);
    p.cubicTo (x, y + c, x + c, y, x + r, y);
    p.closeSubPath();
    return p;
}

//==============================================================================
BWSimpleStepper::BWSimpleStepper()
{
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setTextBoxIsEditable (true);
    slider.setRange (0.0, 127.0, 1.0);
    slider.setValue (2.0, juce::dontSendNotification);
    // A press on the bar leaves the value alone, and a drag changes it relative to where it was.
    slider.setSliderSnapsToMousePosition (false);
    slider.textFromValueFunction = [] (double v) { return noteText (v); };
    slider.valueFromTextFunction = [] (const juce::String& text) {
        // Clamps whatever number the typed name yields, so the slider receives a value within its
        // range.
        return (double) juce::jlimit (0, 127, BWMidiManager::noteNameToNumber (text));
    };
    slider.setLookAndFeel (&sliderLook);
    setTextColour (uiColour::text);
    addAndMakeVisible (slider);

    setImagesByName (rightArrow, "arrowdullright", "arrowwhiteright", false);
    setImagesByName (leftArrow, "arrowdullleft", "arrowwhiteleft", false);
    for (auto* arrow : { &rightArrow, &leftArrow })
    {
        arrow->backgroundOnColour = juce::Colours::transparentBlack;
        arrow->imageMarginPercent = 40.0f;
        addAndMakeVisible (*arrow);
    }
    // Arrow clicks go through step() and so reach onStep; drags and typed values are reported by
    // the slider's own callbacks.
    rightArrow.onClick = [this] { step (1); };
    leftArrow.onClick = [this] { step (-1); };
}

// Detaches the look before the members are destroyed, so the order in which they are declared does
// not matter to the slider.
BWSimpleStepper::~BWSimpleStepper() { slider.setLookAndFeel (nullptr); }

juce::String BWSimpleStepper::noteText (double value)
{
    const int n = juce::roundToInt (value);
    // Protects the table index, as a negative number would give a negative remainder. Within the
    // range, 60 gives entry 0 and octave 60 / 12 - 2 = 3, while 0 gives octave -2 and 127 gives
    // entry 7 with octave 8.
    if (n < 0 || n > 127)
        return {};
    return noteNames[n % 12] + juce::String (n / 12 - 2);
}

void BWSimpleStepper::setTextColour (juce::Colour colour)
{
    // The look holds its own copy of the colour, so both are set together to keep them alike.
    sliderLook.valueTextColour = colour;
    slider.setColour (juce::Slider::textBoxTextColourId, colour);
}

void BWSimpleStepper::step (int delta)
{
    const double v = slider.getValue();
    // At either end the step is dropped without calling onStep, so the owner is not told of a
    // change that did not happen.
    if ((delta > 0 && v >= slider.getMaximum()) || (delta < 0 && v <= slider.getMinimum()))
        return;
    // The slider's listeners stay silent, so an arrow click is reported once, through onStep, and
    // the handler can already read the new value.
    slider.setValue (v + delta, juce::dontSendNotification);
    if (onStep)
        onStep();
}

void BWSimpleStepper::resized()
{
    const int w = getWidth(), h = getHeight();
    // A square as high as the control, centred and then moved right by 5.2% of the width. At 200
    // by 40 that is 80 + 10 = 90.
    slider.setBounds ((w - h) / 2 + (int) ((float) w * 5.2f / 100.0f), 0, h, h);
    const int c = juce::jmin (w, (int) ((float) w * 21.8f / 100.0f));
    rightArrow.setBounds (w - c, 0, c, h);
    leftArrow.setBounds (0, 0, juce::jmin (w - c, (int) ((float) w * 21.8f / 100.0f)), h);
}

//==============================================================================
BWMidiToggle::BWMidiToggle (const juce::String& leftText, const juce::String& rightText) : juce::Button (leftText)
{
    leftLabel.setText (leftText, juce::dontSendNotification);
    rightLabel.setText (rightText, juce::dontSendNotification);
    setUpLabel (leftLabel, juce::Justification::centredRight);
    setUpLabel (rightLabel, juce::Justification::centredLeft);
    addAndMakeVisible (leftLabel);
    addAndMakeVisible (rightLabel);
    // JUCE flips the state before it calls onClick, so a handler reads the new state.
    setClickingTogglesState (true);
}

void BWMidiToggle::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = w / 2 - (int) ((float) h * 30.0f / 100.0f);
    leftLabel.setBounds (0, 0, juce::jmax (c, 0), h);
    // The width reaches past the right edge, where the parent clips it; the text is left-aligned,
    // so its start is unaffected.
    rightLabel.setBounds (w / 2 + (int) ((float) h * 35.0f / 100.0f), 0, w, h);
    for (auto* l : { &leftLabel, &rightLabel })
        l->setFont (sans ((float) h * 27.4f / 100.0f));
    // The switch's image (drawn centred in its band) reaches past the left label's end
    // and the right one's start: the texts keep clear of it by a small margin.
    const auto image = BWResources::getInstance().getDrawable ("toggleON")->getDrawableBounds();
    // Half the width of the image when it is scaled to the band's height, which is 35% of the
    // control. The test avoids dividing by zero for an image without height.
    const float halfWidth = image.getHeight() > 0.0f
                                ? (float) h * 35.0f / 100.0f * image.getWidth() / image.getHeight() / 2.0f
                                : 0.0f;
    const float gap = (float) h * 10.0f / 100.0f;
    // Overlap plus gap. With h = 40 and an image twice as wide as high, halfWidth is 14; the left
    // label ends 12 from the centre, giving 2 + 4 = 6, and the right one starts 14 away, giving 0
    // + 4 = 4.
    const int leftMargin = juce::roundToInt (juce::jmax (0.0f, halfWidth - (float) h * 30.0f / 100.0f) + gap);
    const int rightMargin = juce::roundToInt (juce::jmax (0.0f, halfWidth - (float) h * 35.0f / 100.0f) + gap);
    // The order is top, left, bottom, right, so each label gets its margin on the side facing the
    // switch.
    leftLabel.setBorderSize ({ 0, 0, 0, leftMargin });
    rightLabel.setBorderSize ({ 0, rightMargin, 0, 0 });
}

void BWMidiToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight(), band = h * 35.0f / 100.0f;
    drawImage (g, on ? "toggleON" : "toggleOFFRed", { 0.0f, (h - band) / 2.0f, w, band });
    // Children paint after their parent, so the new colours show in the same pass. JUCE ignores a
    // colour that is already set, which keeps this from causing endless repaints.
    leftLabel.setColour (juce::Label::textColourId, on ? uiColour::text : uiColour::textSoft);
    rightLabel.setColour (juce::Label::textColourId, on ? uiColour::textSoft : uiColour::text);
}

//==============================================================================
BWActiveToggle::BWActiveToggle() : juce::Button ("active")
{
    onLabel.setText ("ON", juce::dontSendNotification);
    offLabel.setText ("OFF", juce::dontSendNotification);
    setUpLabel (onLabel, juce::Justification::centredLeft);
    setUpLabel (offLabel, juce::Justification::centredRight);
    addAndMakeVisible (onLabel);
    addAndMakeVisible (offLabel);
    setClickingTogglesState (true);
}

void BWActiveToggle::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = juce::jmin (w, (int) ((float) w * 50.0f / 100.0f));
    onLabel.setBounds (0, 0, c, h);
    // Both halves round down, so an odd width leaves a free pixel between them: at 101 the labels
    // take 0 to 50 and 51 to 101.
    const int e = juce::jmin (w - c, (int) ((float) w * 50.0f / 100.0f));
    offLabel.setBounds (w - e, 0, e, h);
    for (auto* l : { &onLabel, &offLabel })
        l->setFont (sans ((float) h * 37.0f / 100.0f));
}

void BWActiveToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight();
    // The image's centre lies 5% of the width left of the middle. At 100 by 30 the area starts at
    // 3.7 and is 82.6 wide, so its centre is at 45.
    drawImage (
        g, on ? "toggleON" : "toggleOFF",
        { -0.05f * w + 0.29f * h, 0.29f * h, juce::jmax (0.0f, w - 0.58f * h), juce::jmax (0.0f, h - 0.58f * h) });
    onLabel.setColour (juce::Label::textColourId, on ? uiColour::text : uiColour::textSoft);
    offLabel.setColour (juce::Label::textColourId, on ? uiColour::textSoft : uiColour::text);
}

//==============================================================================
BWTabComponent::BWTabComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

void BWTabComponent::resized()
{
    // Has to come first, because the base class lays the bar out at full width and would undo the
    // shrinking below. The content keeps its full width.
    juce::TabbedComponent::resized();
    auto& bar = getTabbedButtonBar();
    const int w = getWidth();
    bar.setSize (juce::jmax (0, w - (int) (tabBarShrinkPercent * (float) w / 100.0f)), bar.getHeight());
}

void BWTabComponent::currentTabChanged (int newIndex, const juce::String&)
{
    // JUCE also reports the first tab as it is added, which may be before a handler is assigned.
    if (onTabChanged)
        onTabChanged (newIndex);
}

//==============================================================================
int BWMidiDevicesTabsLAF::getTabButtonBestWidth (juce::TabBarButton&, int tabDepth)
{
    // The width depends on the bar's depth and not on the text: a depth of 40 gives 126 with
    // standaloneWidths and 160 without.
    return (int) ((float) tabDepth * (standaloneWidths ? 3.15f : 4.0f));
}

juce::Font BWMidiDevicesTabsLAF::getTabButtonFont (juce::TabBarButton&, float height) { return sans (height * 0.25f); }

void BWMidiDevicesTabsLAF::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const float h = bounds.getHeight();
    const bool current = button.getToggleState();
    const auto fill = current ? uiColour::selectedTab : juce::Colours::transparentBlack;
    g.setColour (fill);
    // The first tab sits in the corner, so its top left is rounded; the others are plain
    // rectangles.
    if (button.getIndex() == 0)
        g.fillPath (topRoundedRectangle (bounds, h * 20.0f / 100.0f, false));
    else
        g.fillRect (bounds);

    const auto name = button.getButtonText();
    // Icons are chosen by the tab's text, so renaming one of these tabs turns its icon into
    // written text. Trimming 37.5% of the height from each side leaves a quarter of it for the
    // image.
    if (name.contains ("Fixed Notes Outputs"))
        drawImage (g, current ? "Plugactive" : "Plug", bounds.reduced (h * 37.5f / 100.0f));
    else if (name.contains ("Fixed Notes Inputs"))
        drawImage (g, current ? "keyboardactive" : "keyboard", bounds.reduced (h * 33.7f / 100.0f));
    else
    {
        g.setFont (sans (h * 33.0f / 100.0f));
        g.setColour (current ? uiColourPalette::pinkAccent : uiColour::text);
        g.drawText (name, bounds, juce::Justification::centred, true);
    }
}

//==============================================================================
void BWMidiMappingComboLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                          juce::ComboBox& box)
{
    // A box showing "-" is dark and any other text, even an empty one, gives the accent colour.
    // The radius of half the height makes the ends fully round.
    comboColour = box.getText() == "-" ? uiColourPalette::fieldDark : uiColourPalette::pinkAccent;
    g.setColour (comboColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 50.0f / 100.0f);
}
