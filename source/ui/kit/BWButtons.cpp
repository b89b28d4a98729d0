/*
 * Gives JUCE text and image buttons a common painted background, mouse hooks and a long press. The
 * common base is not a component itself, so a button passes itself in for painting and mouse
 * handling. A press, drag or release first runs the shared step with its timer and hook, and goes
 * on to JUCE only if the button still exists afterwards. Painting starts with the shared
 * background and puts the text or caption over it. Percentages and colours are read at paint time,
 * so they follow the current size, but changing one on a visible button needs a repaint.
 */
#include "ui/kit/BWButtons.h"

#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

void fillDrawableOutline (juce::Graphics& g, const juce::Drawable& drawable, juce::Rectangle<float> area,
                          juce::Colour colour, juce::RectanglePlacement placement)
{
    // An outline without width or height gives no scale to fit by, so it stays untransformed.
    auto path = drawable.getOutlineAsPath();
    const auto bounds = path.getBounds();
    if (! bounds.isEmpty())
        path.applyTransform (placement.getTransformToFit (bounds, area));
    g.setColour (colour);
    g.fillPath (path);
}

//==============================================================================
void BWLongPressHandler::timerCallback()
{
    // A JUCE timer repeats until stopped, so stopping it here limits a press to one call. The
    // callback comes last and no member is used after it.
    stopTimer();
    if (*onLongPress)
        (*onLongPress)();
}

// The handler points at onLongPress and longPressMs. Both are declared before it, so it is
// destroyed first and its timer ends while they still exist.
BWButton::~BWButton() = default;

// The handler keeps the addresses of the callback and the delay, not copies. Both can therefore be
// set after this call: the delay is read at the press, the callback when the timer fires. A
// repeated call keeps the existing handler.
void BWButton::setLongPressEnabled()
{
    longPressEnabled = true;
    if (longPressHandler == nullptr)
        longPressHandler = std::make_unique<BWLongPressHandler> (onLongPress, longPressMs);
}

namespace
{
// The origin moves by d even when the size is clamped: a width of 10 with d = 6 becomes 0, not -2.
juce::Rectangle<float> reducedClamped (juce::Rectangle<float> r, float d)
{
    return { r.getX() + d, r.getY() + d, juce::jmax (0.0f, r.getWidth() - 2 * d),
             juce::jmax (0.0f, r.getHeight() - 2 * d) };
}
} // namespace

void BWButton::paintBackground (juce::Button& button, juce::Graphics& g, bool drawAsDown)
{
    const float W = (float) button.getWidth(), H = (float) button.getHeight();
    const bool on = button.getToggleState();
    // This is the real mouse state, while drawAsDown is the caller's choice. A toggling image
    // button passes false there, yet its squircle, inset and glow still react to the mouse through
    // this value.
    const bool pressed = button.getState() == juce::Button::buttonDown;

    // The whole-component fill only for an opaque button; the chosen colour may be translucent.
    if (backgroundColour.isOpaque())
    {
        // Down wins over on. A toggling text button passes its state as drawAsDown, so when on it
        // shows backgroundDownColour, not backgroundOnColour.
        g.setColour (drawAsDown ? backgroundDownColour : on ? backgroundOnColour : backgroundColour);
        g.fillRect (0.0f, 0.0f, W, H);
    }
    if (! drawShape)
        return;

    juce::Rectangle<float> r (0.0f, 0.0f, W, H);
    // Both margins are shares of the height, so equal percentages give equal gaps. At 100 x 40
    // with 10 % and 5 % they are 4 and 2 px, leaving 92 x 36.
    const float mx = H * marginXPercent / 100.0f, my = H * marginYPercent / 100.0f;
    r = { r.getX() + mx, r.getY() + my, juce::jmax (0.0f, r.getWidth() - 2 * mx),
          juce::jmax (0.0f, r.getHeight() - 2 * my) };
    // The trims are pixels and come off after the margins; left and top also move the origin.
    r = { r.getX() + (float) trimLeft, r.getY() + (float) trimTop, juce::jmax (0.0f, r.getWidth() - (float) trimLeft),
          juce::jmax (0.0f, r.getHeight() - (float) trimTop) };
    r.setWidth (juce::jmax (0.0f, r.getWidth() - (float) trimRight));
    r.setHeight (juce::jmax (0.0f, r.getHeight() - (float) trimBottom));

    // The squircle is complete after this fill: the corner, inset, border and glow settings have
    // no effect on it.
    if (useSquircle)
    {
        fillDrawableOutline (g, *BWResources::getInstance().getDrawable ("squircle"), r,
                             on || pressed ? onColour : offColour, juce::RectanglePlacement::centred);
        return;
    }

    if (squareShape)
    {
        const float side = juce::jmin (r.getWidth(), r.getHeight());
        r = r.withSizeKeepingCentre (side, side);
    }

    // The four round flags act on this path only; the inset fill and the border round all their
    // corners.
    auto roundedPath = [this] (juce::Rectangle<float> area, float corner) {
        juce::Path p;
        p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                               roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
        return p;
    };
    const auto path = roundedPath (r, r.getHeight() * cornerSizePercent / 100.0f);

    if (onInsetPercent > 0.0f && (on || pressed))
    {
        g.setColour (offColour);
        g.fillPath (path);
        // The inset is a share of the whole button's height, 3 px for 6 % of 50, and leaves a ring
        // of offColour. The smaller r stays in force below, so border and glow follow the inner
        // shape.
        r = reducedClamped (r, H * onInsetPercent / 100.0f);
        g.setColour (onColour);
        g.fillRoundedRectangle (r, r.getHeight() * innerCornerSizePercent / 100.0f);
    }
    else
    {
        // The order is disabled, on, down, off. A disabled or down colour that is not fully opaque
        // counts as unset, so with the defaults a press alone leaves offColour.
        juce::Colour fill = offColour;
        if (! button.isEnabled() && disabledColour.isOpaque())
            fill = disabledColour;
        else if (on)
            fill = onColour;
        else if (drawAsDown && downColour.isOpaque())
            fill = downColour;
        g.setColour (fill);
        g.fillPath (path);
    }

    if (drawBorder)
    {
        // Half the line inside, so the whole line stays within the shape.
        r = reducedClamped (r, borderPercent * r.getHeight() * 0.5f / 100.0f);
        g.setColour (borderColour);
        g.drawRoundedRectangle (r, r.getHeight() * cornerSizePercent / 100.0f, r.getHeight() * borderPercent / 100.0f);
    }

    if (drawOnGlow && (on || pressed))
    {
        // The inner corner sets the gradient's radius. For a 100 px square the inner side is 56.4,
        // so the glow fades out about 40 px from the centre, before the ellipse's edge at 50.
        const auto inner = reducedClamped (r, r.getHeight() * 21.8f / 100.0f);
        g.setGradientFill (juce::ColourGradient (uiColour::glow.withAlpha ((juce::uint8) 0x40), inner.getCentre(),
                                                 uiColour::transparent, inner.getTopLeft(), true));
        g.fillEllipse (r);
    }
}

// The timer starts before the hook, because no member may be touched once the hook has run. On
// false the caller must return at once, without calling its base class.
bool BWButton::beforeMouseDown (juce::Component& self, const juce::MouseEvent& e)
{
    if (longPressEnabled && longPressHandler != nullptr)
        longPressHandler->start();
    // A hook may delete the button (a popup closing itself).
    juce::Component::SafePointer<juce::Component> safe (&self);
    if (onMouseDown)
        onMouseDown (e);
    return safe != nullptr;
}

// Dragging leaves the timer running, so moving the mouse does not cancel a long press.
bool BWButton::beforeMouseDrag (juce::Component& self, const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> safe (&self);
    if (onMouseDrag)
        onMouseDrag (e);
    return safe != nullptr;
}

// A release before longPressMs cancels the long press. After one has fired, the release still
// reaches the hook and JUCE's own handling.
bool BWButton::beforeMouseUp (juce::Component& self, const juce::MouseEvent& e)
{
    if (longPressEnabled && longPressHandler != nullptr)
        longPressHandler->stopTimer();
    juce::Component::SafePointer<juce::Component> safe (&self);
    if (onMouseUp)
        onMouseUp (e);
    return safe != nullptr;
}

// No survival check is needed here, since the callers do nothing after the hook.
void BWButton::handleMouseDoubleClick (const juce::MouseEvent& e)
{
    if (longPressEnabled && longPressHandler != nullptr)
        longPressHandler->stopTimer();
    if (onMouseDoubleClick)
        onMouseDoubleClick (e);
}

//==============================================================================
BWTextButton::BWTextButton (juce::Colour background) : BWButton (background)
{
    // An opaque component must cover its whole area, which paintBackground does only for an opaque
    // backgroundColour. The flag is set just once here, so a later change between opaque and
    // translucent needs another setOpaque.
    setOpaque (background.isOpaque());
    // The click fires inside JUCE's mouseDown, so after onMouseDown and before the release.
    setTriggeredOnMouseDown (true);
}

juce::String BWTextButton::getShownText() const
{
    return onText.isNotEmpty() && getToggleState() ? onText : getButtonText();
}

juce::Font BWTextButton::getTextFont() const
{
    // The size is a share of the height, 16 for 32 % of 50. It is the size before fitting:
    // paintButton can shrink a single line further.
    const auto shown = getShownText();
    return BWFonts::getBoldFont ((float) getHeight() * fontHeightPercent / 100.0f, shown.length() > 1 ? 0.1f : 0.0f);
}

void BWTextButton::paintButton (juce::Graphics& g, bool, bool down)
{
    // A toggling button shows its state as if held down.
    if (getClickingTogglesState())
        down = getToggleState();
    paintBackground (*this, g, down);

    const auto shown = getShownText();
    const int W = getWidth(), H = getHeight();
    g.setFont (getTextFont());
    // Disabled wins over on. For a toggling button, down already equals the toggle state, so the
    // text colour follows the state and not the mouse.
    g.setColour (! isEnabled() ? textDisabledColour : (getToggleState() || down) ? textOnColour : textColour);

    if (! multiLine)
    {
        // The word gives way in size before it is cut ("RST." never "R...").
        g.setFont (BWFonts::fittedToWidth (g.getCurrentFont(), shown, (float) W));
        g.drawText (shown, 0, 0, W, H, juce::Justification::centred, true);
        return;
    }
    juce::StringArray tokens;
    tokens.addTokens (shown, " \n\r\t", "");
    const float lineHeight = (float) H * fontHeightPercent / 100.0f;
    // Centres the block on the assumption that each word takes one line. At a height of 100 and 32
    // %, two words need 64, so 18 remain above and the first baseline is 18 + 32 = 50.
    const int baseline = (int) (((float) H - (float) tokens.size() * lineHeight) * 0.5f + lineHeight);
    g.drawMultiLineText (shown, 0, baseline, W, juce::Justification::centred, 0.0f);
}

void BWTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (beforeMouseDown (*this, e))
        juce::TextButton::mouseDown (e);
}

void BWTextButton::mouseDrag (const juce::MouseEvent& e)
{
    if (beforeMouseDrag (*this, e))
        juce::TextButton::mouseDrag (e);
}

void BWTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (beforeMouseUp (*this, e))
        juce::TextButton::mouseUp (e);
}

void BWTextButton::mouseDoubleClick (const juce::MouseEvent& e) { handleMouseDoubleClick (e); }

//==============================================================================
BWDrawableButton::BWDrawableButton (juce::Colour background, const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted), BWButton (background)
{
    setOpaque (background.isOpaque());
    setTriggeredOnMouseDown (true);
    // The background is ours; the toolkit's own fill stays out of it.
    setColour (juce::DrawableButton::backgroundColourId, uiColour::transparent);
    setColour (juce::DrawableButton::backgroundOnColourId, uiColour::transparent);
}

// Assigning caption directly would skip the new layout and leave the image in its old place.
void BWDrawableButton::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    resized(); // the image moves aside for a caption
    repaint();
}

juce::Rectangle<float> BWDrawableButton::getImageBounds() const
{
    const int W = getWidth(), H = getHeight();
    // A caption reserves a fixed half of the width, whatever imageAreaPercent says; that one only
    // places the caption.
    const int cut = caption.isNotEmpty() ? (int) ((float) W * 50.0f / 100.0f) : 0;
    int aw = W - cut;
    if (aw < 1)
        aw = 0;
    const int ax = imageOnRight ? cut : 0;
    const float m = (float) H * imageMarginPercent / 100.0f;
    const float side = juce::jmax (0.0f, (float) H - 2 * m);
    const float y = m + (float) H * imageOffsetYPercent / 100.0f;
    // The square is centred in its part of the width. At 100 x 40 with a 30 % margin, a caption
    // and the image on the right, x is 50 + 5 + 12 = 67 and the side 16, so its centre is at 75.
    if (imagePlacement == juce::Justification::centred)
        return { (float) (ax + (aw - H) / 2) + m + (float) W * imageOffsetXPercent / 100.0f, y, side, side };
    // Left placement takes x from the offset alone, without margin or caption side. Any value
    // other than these two gives an empty rectangle.
    if (imagePlacement == juce::Justification::left)
        return { (float) W * imageOffsetXPercent / 100.0f, y, side, side };
    return {};
}

juce::Rectangle<float> BWDrawableButton::getCaptionBounds() const
{
    const float W = (float) getWidth();
    // The outer margin lies on the side away from the image. At a width of 200 with 30 % and 5 %,
    // the caption is 130 wide and starts at 60, or at 10 with the image on the right.
    const float m = W * captionOuterMarginPercent / 100.0f, a = W * imageAreaPercent / 100.0f;
    const float width = juce::jmax (0.0f, juce::jmax (0.0f, W - a) - m);
    return { imageOnRight ? m : a, 0.0f, width, (float) getHeight() };
}

void BWDrawableButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Unlike the text button, a toggling image button never looks pressed.
    const bool d = getClickingTogglesState() ? false : down;
    paintBackground (*this, g, d);
    juce::DrawableButton::paintButton (g, highlighted, d);

    if (caption.isEmpty())
        return;
    const auto captionBounds = getCaptionBounds();
    g.setFont (BWFonts::fittedToWidth (BWFonts::getBoldFont ((float) getHeight() * captionHeightPercent / 100.0f, 0.1f),
                                       caption, (float) captionBounds.getWidth()));
    // On or held wins over hovering, and hovering counts only once captionHighlightColour is
    // opaque, which it is not by default.
    g.setColour ((getToggleState() || d)                                  ? captionOnColour
                     : (highlighted && captionHighlightColour.isOpaque()) ? captionHighlightColour
                                                                          : captionColour);
    g.drawText (caption, captionBounds, juce::Justification (captionJustification), true);
}

void BWDrawableButton::mouseDown (const juce::MouseEvent& e)
{
    if (beforeMouseDown (*this, e))
        juce::DrawableButton::mouseDown (e);
}

void BWDrawableButton::mouseDrag (const juce::MouseEvent& e)
{
    if (beforeMouseDrag (*this, e))
        juce::DrawableButton::mouseDrag (e);
}

void BWDrawableButton::mouseUp (const juce::MouseEvent& e)
{
    if (beforeMouseUp (*this, e))
        juce::DrawableButton::mouseUp (e);
}

void BWDrawableButton::mouseDoubleClick (const juce::MouseEvent& e) { handleMouseDoubleClick (e); }

//==============================================================================
void setImagesByName (juce::DrawableButton& b, const juce::String& normal, const juce::String& other, bool otherIsOn)
{
    auto& res = BWResources::getInstance();
    auto* n = res.getDrawable (normal);
    auto* o = res.getDrawable (other);
    // JUCE copies the drawables, so the resources keep their own. It expects a normal image, while
    // the null ones fall back to others. The on case fills normal, over and down alike, so
    // hovering or pressing keeps the on image.
    if (otherIsOn)
        b.setImages (n, nullptr, nullptr, nullptr, o, o, o);
    else
        b.setImages (n, nullptr, o);
}

std::unique_ptr<BWDrawableButton> makeImageButton (const juce::String& normal, const juce::String& other,
                                                   bool otherIsOn, float imageMarginPercent)
{
    auto b = std::make_unique<BWDrawableButton> (uiColour::transparent);
    setImagesByName (*b, normal, other, otherIsOn);
    // The margin is read when the image is laid out, so it takes effect once the caller gives the
    // button its bounds. Changing it later needs a call to resized().
    b->imageMarginPercent = imageMarginPercent;
    return b;
}
