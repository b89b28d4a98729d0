/*
 * Draws the four-octave performance keyboard with its caption band and turns mouse gestures into
 * notes or snapshot operations. Cue and solo keys, and recalls of snapshots, go as notes through a
 * private key state that forwards them to the engine's; saving, moving, locking and clearing go
 * straight to the managers. Key colours are not taken from pressed notes but worked out from
 * flags, queued events, slots and the transport, so each listener callback only has to repaint the
 * keys it may affect. pressedSlot ties mouse down, drag and up together and also steers the
 * colours.
 */
#include "ui/performance/BWPerformanceKeyboard.h"

#include "manager/BWMidiManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/kit/zib_Animator.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

constexpr int firstSequencerKey = BWPerformanceManager::firstSequencerKey;
constexpr int firstSnapshotKey = BWPerformanceManager::firstSnapshotKey;

bool isCueKey (int note) { return note >= 0 && note < 8; }
// Nine keys are meant to fit here: the "ALL" key first, then one for each of the eight tracks,
// ending at note 20.
bool isSoloKey (int note) { return note >= firstSequencerKey && note <= 20; }
bool isSnapshotKey (int note) { return note >= firstSnapshotKey && note < 48; }
bool isBlack (int note) { return juce::MidiMessage::isMidiNoteBlack (note); }

// The track a cue or solo key belongs to (-1 for "ALL" and keys without one).
int trackOfKey (int note)
{
    if (isCueKey (note))
        return note;
    // Strictly greater, so that "ALL" falls through to -1. The key right after it gives track 0.
    if (note > firstSequencerKey && note <= 20)
        return note - firstSequencerKey - 1;
    return -1;
}

// A rectangle whose two bottom corners are rounded (cx across, cy down), with the
// corner curves' control points at 0.45 of the corner.
juce::Path bottomRounded (juce::Rectangle<float> r, float cx, float cy)
{
    const float l = r.getX(), t = r.getY(), rt = r.getRight(), b = r.getBottom();
    juce::Path p;
    p.startNewSubPath (l, t);
    p.lineTo (rt, t);
    p.lineTo (rt, b - cy);
    p.cubicTo (rt, b - cy * 0.45f, rt - cx * 0.45f, b, rt - cx, b);
    p.lineTo (l + cx, b);
    p.cubicTo (l + cx * 0.45f, b, l, b - cy * 0.45f, l, b - cy);
    p.closeSubPath();
    return p;
}

const char* const keyNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

// The private key state has to exist before the toolkit's keyboard is built, because that
// registers itself as a listener on the state it is given.
BWPerformanceKeyboard::BWPerformanceKeyboard (BWManager& m, zib::Animator& a)
    : OwnKeys (m.getPerformanceManager().keyboardState), juce::MidiKeyboardComponent (ownKeys, horizontalKeyboard),
      manager (m), playhead (m.transport()), flags (m.getPerformanceFlags()), actions (m.getActionManager()),
      performance (m.getPerformanceManager()), midi (m.getMidiManager()), animator (a)
{
    // Notes 0 to 47: the cue and solo keys, then the snapshot keys. Slot arithmetic and repaintKey
    // rely on this upper end.
    setAvailableRange (0, 47);
    setLowestVisibleKey (0);
    // Full velocity for each press, wherever on the key the mouse lands.
    setVelocity (1.0f, false);
    setScrollButtonsVisible (false);
    // Computer keys play nothing.
    clearKeyMappings();
    setWantsKeyboardFocus (false);
    // The overrides below do the drawing; transparent colours keep the toolkit's own fill,
    // separators and shadow from showing around the keys.
    setColour (whiteNoteColourId, juce::Colours::transparentBlack);
    setColour (mouseOverKeyOverlayColourId, uiColour::keyHover);
    setColour (keySeparatorLineColourId, juce::Colours::transparentBlack);
    setColour (shadowColourId, juce::Colours::transparentBlack);

    for (int t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
            track->addListener (this);
    playhead.addListener (this);
    flags.listeners.add (this);
    manager.addListener (this);
    actions.addListener (this);
    performance.addListener (this);
}

// Takes back each registration made in the constructor. A listener added there needs its
// counterpart here, or its source would call a destroyed component.
BWPerformanceKeyboard::~BWPerformanceKeyboard()
{
    for (int t = 0; t < 8; ++t)
        if (auto* track = manager.getTrack (t))
            track->removeListener (this);
    playhead.removeListener (this);
    flags.listeners.remove (this);
    manager.removeListener (this);
    actions.removeListener (this);
    performance.removeListener (this);
}

namespace bwPerformanceKeyboardDetail
{
// Listens to the private state only. Presses therefore travel from this keyboard to the engine,
// and nothing here copies the engine's notes back.
OwnKeys::OwnKeys (juce::MidiKeyboardState& engine) : engineKeys (engine) { ownKeys.addListener (this); }

OwnKeys::~OwnKeys() { ownKeys.removeListener (this); }

void OwnKeys::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    engineKeys.noteOn (channel, note, velocity);
}

void OwnKeys::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    engineKeys.noteOff (channel, note, velocity);
}
} // namespace bwPerformanceKeyboardDetail

//==============================================================================
void BWPerformanceKeyboard::resized()
{
    // The same share of the height, truncated the same way, as the panel uses for its button row.
    // The toolkit is not told about the band: key rectangles keep the full height and the drawing
    // code cuts the band off.
    headerHeight = (int) ((float) getHeight() * 27.3f / 100.0f);
    juce::MidiKeyboardComponent::resized();
}

// Gathers what the key colours need from the queue and the current snapshot, so one paint can read
// it once and colour all its keys from the same values.
BWPerformanceKeyboard::PaintState BWPerformanceKeyboard::readPaintState() const
{
    PaintState seen;
    seen.pending = performance.getPendingEvents();
    seen.currentSnapshot = actions.getCurrentSnapshot();
    return seen;
}

void BWPerformanceKeyboard::paint (juce::Graphics& g)
{
    const auto seen = readPaintState();
    // Valid only while the toolkit paints the keys, as it points to a local. It must be null again
    // before this method returns, or a later drawWhiteNote would read a dead object.
    painting = &seen;
    juce::MidiKeyboardComponent::paint (g);
    painting = nullptr;

    const float w = (float) getWidth(), h = (float) getHeight();
    // Painted after the keys, so the band lies over whatever reaches into it.
    const juce::Rectangle<float> band (0.0f, 0.0f, w, std::min (h, (float) headerHeight));
    const float H = band.getHeight();
    g.setColour (uiColour::keyIdle);
    g.fillRoundedRectangle (band, h * 3.0f / 100.0f);

    g.setFont (BWFonts::getBoldFont (H * 35.0f / 100.0f, 0.1f));
    // The separators stand at a quarter and at half of the width, the same division the panel uses
    // for its button zones.
    const float x1 = w * 25.0f / 100.0f, x2 = x1 + w * 25.0f / 100.0f;
    g.setColour (uiColour::background);
    for (const float x : { x1, x2 })
        g.drawLine (x, h * 5.0f / 100.0f, x, H - h * 5.0f / 100.0f, 0.5f);

    struct Zone
    {
        float left, right;
        const char* caption;
        const char* drawable;
    };
    const Zone zones[] = { { 0.0f, x1 - 0.6f, "SOUNDS", "soundwave_off" },
                           { x1 + 0.6f, x2 - 0.6f, "SEQUENCERS", "sequencers_performance" },
                           { x2 + 0.6f, w, "REMIXES", "performance_snapshot" } };
    // Kept from before the loop, because each caption sets its own fitted font. Reading the
    // current font inside the loop would fit one caption starting from the previous one's size.
    const auto captionFont = g.getCurrentFont();
    for (size_t z = 0; z < 3; ++z)
    {
        const auto& zone = zones[z];
        const float iconX = zone.left + H * 20.0f / 100.0f, iconW = H * 120.0f / 100.0f;
        if (auto* icon = BWResources::getInstance().getDrawable (zone.drawable))
            icon->drawWithin (g, { iconX, 0.3f * H, iconW, 0.4f * H }, juce::RectanglePlacement::centred, 1.0f);
        const float textX = iconX + iconW;
        // A negative limit means none was set. With a band of 54 and a limit of 188, the text ends
        // at 188 - 4.32 = 183.68; it starts at 75.6, which leaves 108.08 for the caption.
        const float right = captionLimits[z] >= 0.0f ? std::min (zone.right, captionLimits[z] - H * 8.0f / 100.0f)
                                                     : zone.right;
        const float width = std::max (0.0f, right - textX);
        g.setColour (uiColour::text);
        g.setFont (BWFonts::fittedToWidth (captionFont, zone.caption, width));
        g.drawText (zone.caption, juce::Rectangle<float> (textX, 0.0f, width, H), juce::Justification::centredLeft,
                    true);
    }
}

// For use outside a paint: reads the state afresh on each call.
juce::Colour BWPerformanceKeyboard::keyColour (int note, bool isOver) const
{
    const auto seen = readPaintState();
    return keyColourFor (note, isOver, seen);
}

// Picks the colour by priority. Cue and solo keys go from active over queued to hovered and idle;
// snapshot keys have their own chain, with any blink laid on top. Notes in neither group stay
// idle.
juce::Colour BWPerformanceKeyboard::keyColourFor (int note, bool isOver, const PaintState& seen) const
{
    if (! isSnapshotKey (note))
    {
        if (! isCueKey (note) && ! isSoloKey (note))
            return uiColour::keyIdle;

        bool active = isCueKey (note) ? flags.isCueOn (note) : flags.isSoloOn (note - firstSequencerKey);
        // With nothing cued or soloed, playback outside performance mode lights "ALL" by default.
        // One flag among the eight cues and nine solo keys is enough to end that.
        if (note == firstSequencerKey && ! active && playhead.playing && ! playhead.performanceMode)
        {
            bool anyFlag = false;
            for (int i = 0; i < 9 && ! anyFlag; ++i)
                anyFlag = (i < 8 && flags.isCueOn (i)) || flags.isSoloOn (i);
            active = ! anyFlag;
        }
        // "ALL" belongs to no track and keeps this pink; the other keys take their track's colour.
        juce::Colour own = uiColourPalette::keyboardPink;
        if (const int t = trackOfKey (note); t >= 0)
            if (auto* track = manager.getTrack (t))
                own = trackColourAt (performanceKeyColours, track->getColourIndex());

        if (active)
            return own;
        // Only queued switch-ons count. A key waiting to be switched off is still active and has
        // returned above.
        const bool queued = std::any_of (seen.pending.begin(), seen.pending.end(),
                                         [note] (const auto& e) { return e.on && e.note == note; });
        if (queued)
            return own.withAlpha ((juce::uint8) 0x80);
        return isOver ? uiColour::keyHover : uiColour::keyIdle;
    }

    const int s = note - firstSnapshotKey;
    const juce::Colour base = isBlack (note) ? uiColourPalette::panelDark : uiColour::keyIdle;
    const juce::Colour slotColour =
        actions.isSnapshotUserStored ((uint8_t) s) ? uiColour::snapshotUser : uiColour::snapshotGenerated;
    const bool storeRecall = performance.getSnapshotAction() == BWSnapshotAction_StoreRecall;
    juce::Colour c = base;
    // The order matters. A pending slot shows at half strength even if it is also pressed or
    // current. Full colour marks the slot pressed in store and recall, the manager's current slot,
    // or the current snapshot during playback. What remains is the hover colour: without a press
    // for the current or hovered key, during a press for the pressed key alone.
    if (performance.getPendingSlot() == s)
        c = slotColour.withAlpha ((juce::uint8) 0x80);
    else if ((storeRecall && s == pressedSlot) || s == performance.getCurrentSlot()
             || (playhead.playing && s == seen.currentSnapshot))
        c = slotColour;
    else if ((pressedSlot == noSlot && (s == seen.currentSnapshot || isOver))
             || (pressedSlot != noSlot && s == pressedSlot))
        c = uiColour::keyHover;

    // Zero alpha means no blink is running. The flash is blended over the state colour, which
    // comes back as it fades.
    const auto flash = blinkColours[(size_t) s];
    if (flash.getAlpha() != 0)
        c = c.overlaidWith (flash);
    return c;
}

// The visible part of a key, without the band and the thin margins. It repeats the trimming of
// drawBlackNote and drawWhiteNote, so a change of margins there must be made here too. A black key
// loses 1.2 of its width twice: 20 becomes 18.8, then 17.6.
juce::Rectangle<float> BWPerformanceKeyboard::keyArea (int note) const
{
    auto r = getRectangleForKey (note);
    if (isBlack (note))
        r = r.withTrimmedLeft (0.6f).withTrimmedRight (0.6f).withTrimmedBottom (1.2f);
    const float top = r.getY() + (float) headerHeight + 1.2f;
    return { r.getX() + 0.6f, top, std::max (r.getWidth() - 1.2f, 0.0f), std::max (0.0f, r.getBottom() - top) };
}

// Draws the body, strip and lock of black keys as well, since drawBlackNote calls it with a
// trimmed area. The toolkit's pressed flag and colours are ignored; keyColourFor decides.
void BWPerformanceKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool isOver,
                                           juce::Colour, juce::Colour)
{
    const float h = (float) getHeight();
    const float top = area.getY() + (float) headerHeight + 1.2f;
    const juce::Rectangle<float> key (area.getX() + 0.6f, top, std::max (area.getWidth() - 1.2f, 0.0f),
                                      std::max (0.0f, area.getBottom() - top));
    // Happens when the key is too narrow or does not reach below the band.
    if (key.isEmpty())
        return;

    const auto colour = painting != nullptr ? keyColourFor (note, isOver, *painting) : keyColour (note, isOver);
    const float corner = h * 3.0f / 100.0f;
    // At 200 pixels high the strip takes 7.2 and the body ends above it. A shorter key is all
    // strip.
    const float stripHeight = std::min (h * 3.6f / 100.0f, key.getHeight());
    const float stripTop = key.getBottom() - stripHeight;
    const auto body = key.withBottom (stripTop);

    g.setColour (colour);
    // Black keys keep square top corners; white keys are rounded at all four.
    if (isBlack (note))
    {
        juce::Path p;
        p.addRoundedRectangle (body.getX(), body.getY(), body.getWidth(), body.getHeight(), corner, corner, false,
                               false, true, true);
        g.fillPath (p);
    }
    else
    {
        g.fillRoundedRectangle (body, corner);
    }

    // The strip under the key: the track's colour, or how a snapshot was stored.
    std::optional<juce::Colour> strip;
    // Negative for cue and solo keys. The checks below therefore test isSnapshotKey before the
    // cast, which would otherwise turn it into a large slot number.
    const int s = note - firstSnapshotKey;
    if (const int t = trackOfKey (note); t >= 0)
    {
        if (auto* track = manager.getTrack (t))
            strip = trackColourAt (trackColours, track->getColourIndex());
    }
    else if (isSnapshotKey (note) && actions.isSnapshotFilled ((uint8_t) s))
    {
        strip = actions.isSnapshotUserStored ((uint8_t) s) ? uiColour::stripUserStored : uiColourPalette::keyboardPink;
    }
    if (strip && stripHeight > 0.0f)
    {
        g.setColour (*strip);
        const juce::Rectangle<float> r (key.getX(), stripTop, key.getWidth(), stripHeight);
        g.fillPath (bottomRounded (r, std::min (key.getWidth() / 2.0f, corner), std::min (stripHeight / 2.0f, corner)));
    }

    const bool locked = isSnapshotKey (note) && actions.isSnapshotLocked ((uint8_t) s);
    if (locked)
    {
        const float keyHeight = stripTop - key.getY();
        // At 200 pixels high, with room enough, the span is 50 and the inset 14. The icon is then
        // 22 high and ends 14 above the strip. A span of 28 or less leaves it no height.
        const float span = std::min (h * 25.0f / 100.0f, keyHeight), inset = h * 7.0f / 100.0f;
        const juce::Rectangle<float> r (key.getX(), stripTop - span + inset, key.getWidth(),
                                        std::max (0.0f, span - 2.0f * inset));
        if (auto* lock = BWResources::getInstance().getDrawable ("lockinactive"))
            lock->drawWithin (
                g, r, juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop), 1.0f);
    }

    // Black keys get their number from drawBlackNote instead, after this call returns.
    if (! isBlack (note))
        drawKeyLabels (g, note, key, stripTop, locked);
}

void BWPerformanceKeyboard::drawKeyLabels (juce::Graphics& g, int note, juce::Rectangle<float> key, float stripTop,
                                           bool locked)
{
    // The lock takes the place of the labels.
    if (locked)
        return;
    const float h = (float) getHeight();
    const float labelTop = h * 71.0f / 100.0f;
    const juce::Rectangle<float> area (key.getX(), labelTop, key.getWidth(),
                                       std::max (0.0f, stripTop - h / 100.0f - labelTop));
    g.setColour (uiColour::text);

    // Below the snapshots a C key can carry two labels, so its octave name takes the upper half
    // and the number or "ALL" the lower. Note 0 shows its name above "1"; note 2 shows just "3"
    // over the full area; a snapshot C centres its name in all of it.
    const bool upperGroups = note < firstSnapshotKey;
    if (note % 12 == 0)
    {
        g.setFont (BWFonts::getSansFont (h * 8.0f / 100.0f, 0.1f));
        const auto cArea = upperGroups ? area.withHeight (area.getHeight() / 2.0f) : area;
        g.drawText (getWhiteNoteText (note), cArea, juce::Justification::centred, true);
    }

    if ((isCueKey (note) || isSoloKey (note)) && (note == firstSequencerKey || trackOfKey (note) >= 0))
    {
        const juce::String text = note == firstSequencerKey ? "ALL" : juce::String (trackOfKey (note) + 1);
        const auto nArea = note % 12 == 0 ? area.withTrimmedTop (area.getHeight() / 2.0f) : area;
        g.setFont (BWFonts::getBoldFont (h * 9.0f / 100.0f, 0.1f));
        g.drawText (text, nArea, juce::Justification::centred, true);
    }
}

void BWPerformanceKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                           bool isOver, juce::Colour)
{
    const float h = (float) getHeight();
    // A plate in the background colour, slightly larger than the key, separates it from the white
    // keys behind it.
    g.setColour (uiColour::background);
    g.fillRoundedRectangle (area, h * 3.0f / 100.0f);
    drawWhiteNote (note, g, area.withTrimmedLeft (0.6f).withTrimmedRight (0.6f).withTrimmedBottom (1.2f), isDown,
                   isOver, {}, {});

    if (const int t = trackOfKey (note); t >= 0)
    {
        const float fontHeight = h * 9.0f / 100.0f;
        // Raises the number above the labels of the white keys. With 1000 by 200 pixels the centre
        // is at 142 - 20 = 122, and the box runs from 104 to 140.
        const float y = h * 71.0f / 100.0f - (float) getWidth() * 2.0f / 100.0f;
        g.setColour (uiColour::text);
        g.setFont (BWFonts::getBoldFont (fontHeight, 0.1f));
        g.drawText (juce::String (t + 1),
                    juce::Rectangle<float> (area.getX() + 1.2f, y - fontHeight, std::max (0.0f, area.getWidth() - 2.4f),
                                            2.0f * fontHeight),
                    juce::Justification::centred, false);
    }
}

// Each twelve notes form a group with its own octave setting, so neighbouring groups need not
// follow on from each other. The limit keeps the index within 0 to 3.
int BWPerformanceKeyboard::groupOctave (int note) const
{
    return (int) midi.zoneOctaves[(size_t) juce::jlimit (0, 3, note / 12)].load();
}

// A setting of 2 reads as "C0". The drag image subtracts the same 2.
juce::String BWPerformanceKeyboard::getWhiteNoteText (int note) { return "C" + juce::String (groupOctave (note) - 2); }

//==============================================================================
bool BWPerformanceKeyboard::mouseDownOnKey (int note, const juce::MouseEvent& e)
{
    // Returning true lets the toolkit press the note, which then reaches the engine through the
    // private state. False means the gesture was dealt with here and no note is played.
    if (note < firstSnapshotKey)
        return true; // cue or solo through the keyboard seen

    const auto s = (uint8_t) (note - firstSnapshotKey);
    // Remembered until the mouse goes up, for mouseDraggedToKey and for the colours.
    pressedSlot = s;
    const auto action = performance.getSnapshotAction();
    const auto& mods = e.mods;
    // Right, ctrl or shift saves into the slot whatever the action is. An empty slot is saved into
    // on a plain click as well, also under move and clear; only lock leaves it empty, so that
    // empty slots can be locked.
    if ((action != BWSnapshotAction_Lock && ! actions.isSnapshotFilled (s)) || mods.isRightButtonDown()
        || mods.isCtrlDown() || mods.isShiftDown())
    {
        actions.saveSnapshot (s);
        // Dropped at once, so dragging on from a save does nothing to other slots.
        pressedSlot = noSlot;
        return false;
    }

    switch (action)
    {
        case BWSnapshotAction_StoreRecall: return true; // the engine recalls the slot
        case BWSnapshotAction_Move: startSnapshotDrag (note, e); return false;
        case BWSnapshotAction_Lock:
            actions.setSnapshotLocked (s, ! actions.isSnapshotLocked (s));
            repaintKey (note);
            return false;
        case BWSnapshotAction_Clear: performance.clearSnapshot (s); return false;
    }
    return false;
}

bool BWPerformanceKeyboard::mouseDraggedToKey (int note, const juce::MouseEvent&)
{
    if (note < firstSnapshotKey)
        return pressedSlot == noSlot; // glide over cue and solo keys only from one of them

    // Without a pressed slot the gesture began on a cue or solo key or ended in a save. Staying on
    // the same key must not repeat the action.
    if (pressedSlot == noSlot || note == pressedSlot + firstSnapshotKey)
        return false;

    const auto d = (uint8_t) (note - firstSnapshotKey);
    const auto action = performance.getSnapshotAction();
    switch (action)
    {
        // Passes on the state of the slot the mouse comes from. If pressing slot 3 locked it,
        // dragging over 4 and 5 locks those too; if it unlocked it, they are unlocked.
        case BWSnapshotAction_Lock: actions.setSnapshotLocked (d, actions.isSnapshotLocked (pressedSlot)); break;
        case BWSnapshotAction_Clear: performance.clearSnapshot (d); break;
        case BWSnapshotAction_Move: break;
        case BWSnapshotAction_StoreRecall:
            if (! actions.isSnapshotFilled (d))
                return false; // the pressed key stays pressed
            break;
    }
    // Taken before pressedSlot changes, because the key being left has to be repainted as well.
    const int previous = pressedSlot + firstSnapshotKey;
    pressedSlot = d;
    repaintKey (previous);
    repaintKey (note);
    // Only a recall moves the toolkit's pressed note on to the new key.
    return action == BWSnapshotAction_StoreRecall;
}

// The toolkit releases its note first; then the pressed mark goes, with a repaint because the
// key's colour depends on it.
void BWPerformanceKeyboard::mouseUp (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseUp (e);
    if (pressedSlot != noSlot)
    {
        const int note = pressedSlot + firstSnapshotKey;
        pressedSlot = noSlot;
        repaintKey (note);
    }
}

// Starts a drag whose description is "sk" and the slot number; isInterestedInDragSource and
// itemDropped rely on that form.
void BWPerformanceKeyboard::startSnapshotDrag (int note, const juce::MouseEvent& e)
{
    // Only a real press can carry a drag (the toolkit refuses one without a button down).
    if (! e.source.isDragging() || isDragAndDropActive())
        return;
    const float h = (float) getHeight();
    // At least one pixel, so the image stays valid on a very low keyboard.
    const int side = std::max (1, (int) (h * 30.0f / 100.0f));
    juce::Image image (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (image.getBounds().toFloat(), h * 7.0f / 100.0f);
        g.setColour (uiColour::text);
        g.setFont (BWFonts::getExtraBoldFont (h * 8.0f / 100.0f, 0.1f));
        g.drawText (juce::String (keyNames[note % 12]) + juce::String (groupOctave (note) - 2), image.getBounds(),
                    juce::Justification::centred, false);
    }
    // Puts the image around the pointer: at 200 pixels high it is 60 square and shifted by -30 and
    // -50, so the pointer is centred across it, 10 above its lower edge.
    const juce::Point<int> offset (-(int) (h * 15.0f / 100.0f), -(int) (h * 25.0f / 100.0f));
    startDragging ("sk" + juce::String (note - firstSnapshotKey), this, juce::ScaledImage (image), false, &offset);
}

bool BWPerformanceKeyboard::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith ("sk");
}

void BWPerformanceKeyboard::itemDropped (const SourceDetails& details)
{
    // "sk17" gives slot 17.
    const int from = details.description.toString().getTrailingIntValue();
    if (! getLocalBounds().contains (details.localPosition))
        return;
    // A drop that meets no key, or a cue or solo key, comes out negative. It is refused below
    // before the cast to an unsigned slot; so is a drop on the slot's own key.
    const int to = getNoteAndVelocityAtPosition (details.localPosition.toFloat()).note - firstSnapshotKey;
    if (from < 0 || from >= 24 || to < 0 || to >= 24 || to == from)
        return;
    actions.moveSnapshot ((uint8_t) from, (uint8_t) to);
}

//==============================================================================
void BWPerformanceKeyboard::blink (uint8_t slot)
{
    if (slot >= 24 || ! isShowing())
        return;
    blinkColours[slot] = uiColourPalette::steelGrey;
    repaintKey (slot + firstSnapshotKey);
    // One animation fades all slots, so a blink during a running fade just joins it.
    if (! animator.isAnimating (this))
        animator.animate (this, [this] { return fadeBlinks(); });
}

// Takes a tenth of full opacity from each flash per call and returns true while any is still
// visible. An alpha of 20 is below one step and goes straight to 0.
bool BWPerformanceKeyboard::fadeBlinks()
{
    bool visible = false;
    for (int s = 0; s < 24; ++s)
    {
        auto& c = blinkColours[(size_t) s];
        if (c.getAlpha() == 0)
            continue;
        const double a = std::max ((double) c.getAlpha() / 255.0 - 0.1, 0.0);
        const auto alpha = (juce::uint8) (a <= 0.0 ? 0 : juce::roundToInt (a * 255.0));
        c = c.withAlpha (alpha);
        visible = visible || alpha != 0;
        // Also done on the step that reaches 0, or the last trace of the flash would stay on
        // screen.
        repaintKey (s + firstSnapshotKey);
    }
    return visible;
}

//==============================================================================
void BWPerformanceKeyboard::repaintKey (int note)
{
    // Notes outside the keyboard are ignored. The rectangle is rounded outwards so that partly
    // covered edge pixels are redrawn.
    if (note >= 0 && note < 48)
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

void BWPerformanceKeyboard::repaintNoteUnion (int a, int b)
{
    repaint (getRectangleForKey (a).getUnion (getRectangleForKey (b)).getSmallestIntegerContainer());
}

void BWPerformanceKeyboard::soundKeyStateChanged (uint8_t key, bool)
{
    repaintKey (key);
    // Outside performance mode any cue or solo flag can switch the default light of "ALL" on or
    // off, so that key is repainted too.
    if (! playhead.performanceMode)
        repaintNoteUnion (key, firstSequencerKey);
}

void BWPerformanceKeyboard::sequencerKeyStateChanged (uint8_t index, bool)
{
    repaintKey (firstSequencerKey + index);
    // Index 0 is "ALL" itself, already repainted above.
    if (! playhead.performanceMode && index != 0)
        repaintNoteUnion (firstSequencerKey + index, firstSequencerKey);
}

void BWPerformanceKeyboard::playingChanged (bool)
{
    const auto current = actions.getCurrentSnapshot();
    const auto from = getRectangleForKey (firstSequencerKey);
    // No valid slot is current, so only the default light of "ALL" depends on the transport.
    if (current >= 24)
    {
        repaint (from.getSmallestIntegerContainer());
        return;
    }
    // Both "ALL" and the current snapshot's key change colour with playback. One rectangle from
    // the first to the second covers them.
    const auto to = getRectangleForKey (current + firstSnapshotKey);
    repaint (juce::Rectangle<float> (from.getX(), 0.0f, to.getRight() - from.getX(), (float) getHeight())
                 .getSmallestIntegerContainer());
}

void BWPerformanceKeyboard::currentSnapshotChanged()
{
    // The snapshot keys fill the right half. Truncating rounds the start to the left, so an odd
    // width such as 1001 repaints from 500 and misses no column.
    const int x = (int) ((float) getWidth() * 50.0f / 100.0f);
    repaint (x, 0, getWidth() - x, getHeight());
}

void BWPerformanceKeyboard::setCaptionLimits (std::array<float, 3> limits)
{
    // Each layout of the panel calls this; unchanged limits cost no repaint.
    if (limits == captionLimits)
        return;
    captionLimits = limits;
    repaint();
}
