/*
 * Lays out the rows of the settings lists, fills them from the model and sends the user's edits
 * back to it. When a list asks for a row component, rowFor keeps, builds or deletes it, and the
 * list's model then copies the current values in with notifications off, so that filling a row is
 * not taken for an edit. Edits return through callbacks set on the row's controls, or through the
 * panel as listener of the combos in the output and mapping rows. The MIDI input list has no row
 * components: it paints its rows and toggles a device on a click. Rows hold raw pointers into the
 * panel, so the panel must outlive them.
 */
#include "ui/performance/BWSettingsPanel.h"

#include "foundation/BWMusicalTables.h"
#include "manager/BWMidiLearnManager.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
constexpr float kerning = 0.1f;

juce::Font sans (float height) { return BWFonts::getSansFont (height, kerning); }

// Gives the row labels their common look. The label ignores the mouse, so a click on its text
// reaches what lies beneath it, and its border is zero so that the text can use the full bounds
// each resized computes.
void setUpRowLabel (juce::Label& label, juce::Justification justification)
{
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
    label.setColour (juce::Label::textColourId, uiColour::text);
}

// Names a note with octave numbers that start at -2: 0 gives noteNames[0] and "-2", 60 gives
// noteNames[0] and "3", 127 gives noteNames[7] and "8". n must not be negative, since n % 12 would
// then index before the table.
juce::String noteWithOctave (int n) { return noteNames[n % 12] + juce::String (n / 12 - 2); }

// The row component of the model's class: the one handed in when it is one, else
// a new one while the row exists; past the last row, none (an old one is deleted).
template <typename Row, typename Make>
Row* rowFor (int row, int numRows, juce::Component* existing, Make&& make)
{
    // The cast gives null both for no component and for one of another class, so those two cases
    // share the path that builds a new row.
    auto* item = dynamic_cast<Row*> (existing);
    if (row >= numRows)
    {
        // The list box hands over ownership of the old component with the call: what is not
        // returned has to be deleted here, or it leaks. Deleting a null pointer does nothing, so
        // the first request for a row needs no check.
        delete existing;
        return nullptr;
    }
    if (item == nullptr)
    {
        delete existing;
        // make runs only for a new component, never for a reused one. One-time work such as adding
        // a listener belongs in it; whatever depends on the row number must be set after rowFor
        // returns.
        item = make();
    }
    return item;
}
} // namespace

//==============================================================================
// Rows.

BWSettingsPanel::MidiOutputsListItem::MidiOutputsListItem (juce::LookAndFeel* comboLaf)
{
    setUpRowLabel (trackLabel, juce::Justification::centred);
    addAndMakeVisible (trackLabel);
    for (auto* box : { &deviceCombo, &channelCombo })
    {
        // The look-and-feel is borrowed from the caller, not owned. It has to outlive the row, and
        // the destructor detaches it from both combos before they are destroyed.
        box->setLookAndFeel (comboLaf);
        box->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*box);
    }
    // The item id is the channel number itself, so a stored channel from 1 to 16 can be selected
    // by id without conversion. Combo ids cannot be 0, which JUCE keeps for "nothing selected".
    for (int c = 1; c <= 16; ++c)
        channelCombo.addItem ("Ch. " + juce::String (c), c);
    // The row lets clicks through to the list behind it while its children, the two combos, still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
}

BWSettingsPanel::MidiOutputsListItem::~MidiOutputsListItem()
{
    deviceCombo.setLookAndFeel (nullptr);
    channelCombo.setLookAndFeel (nullptr);
}

// Works from both ends: the channel combo is set against the right margin, the label against the
// left, and the device combo takes what remains less a gap d on each side. The jmin and jmax calls
// keep every width at zero or more when the row is very narrow.
void BWSettingsPanel::MidiOutputsListItem::resized()
{
    const int w = getWidth(), h = getHeight();
    const int m = pct (h, 12.2f), top = pct (h, 25.0f), ch = juce::jmax (0, h - 2 * top);
    const int inner = juce::jmax (0, w - 2 * m);
    const int cw = juce::jmin (inner, pct (w, 17.0f));
    channelCombo.setBounds (m + inner - cw, top, cw, ch);
    const int lw = juce::jmin (inner - cw, pct (w, 10.0f));
    trackLabel.setBounds (m, top, lw, ch);
    trackLabel.setFont (sans ((float) ch * 0.75f));
    const int d = pct (w, 3.0f);
    deviceCombo.setBounds (m + lw + d, top, juce::jmax (0, inner - cw - lw - 2 * d), ch);
}

BWSettingsPanel::FixedNoteItem::FixedNoteItem (uint8_t t) : track (t)
{
    trackLabel.setText ("Track " + juce::String (t + 1), juce::dontSendNotification);
    setUpRowLabel (trackLabel, juce::Justification::centred);
    setUpRowLabel (captionLabel, juce::Justification::centred);
    addAndMakeVisible (trackLabel);
    addAndMakeVisible (captionLabel);
    addAndMakeVisible (toggle);
    addAndMakeVisible (stepper);
    // Starts the row in its soft colours; the list's refresh sets the real state once it has read
    // the track.
    setActive (false);
}

// Changes the row's state and colours only. The toggle and the model are left alone, so a refresh
// can call this without setting off an edit.
void BWSettingsPanel::FixedNoteItem::setActive (bool a)
{
    active = a;
    const auto colour = a ? uiColour::text : uiColour::textSoft;
    trackLabel.setColour (juce::Label::textColourId, colour);
    captionLabel.setColour (juce::Label::textColourId, colour);
    stepper.setTextColour (colour);
}

void BWSettingsPanel::FixedNoteItem::resized()
{
    const int w = getWidth(), h = getHeight();
    for (auto* l : { &trackLabel, &captionLabel })
        l->setFont (sans ((float) h * 37.4f / 100.0f));
    // Starts left of the row's edge, which shifts the centred track text to the left.
    int x = -pct (w, 3.1f);
    // Cuts the next slice off the row from left to right and moves x past it. A slice is cut down
    // to the space left, so controls that no longer fit get zero width instead of running over the
    // right edge.
    const auto take = [&] (int width) {
        const int rest = juce::jmax (0, w - x);
        const int taken = juce::jmin (rest, width);
        const int at = x;
        x += taken;
        return juce::Rectangle<int> (at, 0, taken, h);
    };
    trackLabel.setBounds (take (juce::jmin (w, pct (w, 23.0f))));
    captionLabel.setBounds (take (pct (w, 25.0f)));
    x += pct (w, 5.9f);
    stepper.setBounds (take (pct (w, 15.1f)));
    // The toggle is placed from the right instead: free is the space between the stepper and the
    // right margin, and the toggle sits at its right end, narrowed if free is smaller than its
    // wanted width.
    const int free = juce::jmax (0, w - pct (w, 5.2f) - x);
    const int tw = juce::jmin (free, pct (w, 20.4f));
    toggle.setBounds (x + free - tw, 0, tw, h);
}

BWSettingsPanel::MidiImportListItem::MidiImportListItem (uint8_t t) : track (t)
{
    trackLabel.setText ("Track " + juce::String (t + 1), juce::dontSendNotification);
    setUpRowLabel (trackLabel, juce::Justification::centred);
    setUpRowLabel (captionLabel, juce::Justification::centred);
    addAndMakeVisible (stepper);
    addAndMakeVisible (captionLabel);
    addAndMakeVisible (trackLabel);
}

void BWSettingsPanel::MidiImportListItem::resized()
{
    const int w = getWidth(), h = getHeight();
    for (auto* l : { &trackLabel, &captionLabel })
        l->setFont (sans ((float) h * 37.4f / 100.0f));
    int x = juce::jmin (w, pct (w, 2.0f));
    const auto take = [&] (int width) {
        const int taken = juce::jmin (juce::jmax (0, w - x), width);
        juce::Rectangle<int> r (x, 0, taken, h);
        x += taken;
        return r;
    };
    stepper.setBounds (take (pct (w, 13.0f)));
    // A slice whose result is dropped serves as a gap. Because take also limits gaps to the space
    // left, x cannot pass the row's width.
    take (pct (w, 11.0f));
    captionLabel.setBounds (take (pct (w, 20.0f)));
    take (pct (w, 8.0f));
    trackLabel.setBounds (take (pct (w, 20.0f)));
}

BWSettingsPanel::PerformanceListItem::PerformanceListItem (uint8_t z) : zone (z)
{
    comboLook.comboBackgroundColour = uiColourPalette::fieldDark;
    comboLook.popupBackgroundColour = uiColour::background;
    // OMNI takes item index 0, so channel c has index c (and id c + 1). The refresh and the change
    // callback rely on this: they exchange item indexes, not ids, with the stored zone channel.
    channelCombo.addItem ("OMNI", 1);
    for (int c = 1; c <= 16; ++c)
        channelCombo.addItem (juce::String (c), c + 1);
    // Index i stands for the root note "C" with octave i - 2: index 0 is C-2, index 9 is C7. The
    // stored zone octave is this index, not the octave number in the text.
    for (int i = 0; i <= 9; ++i)
        octaveCombo.addItem ("C" + juce::String (i - 2), i + 1);
    for (auto* box : { &channelCombo, &octaveCombo })
    {
        // comboLook is a member of the row itself, so the combos must let go of it in the
        // destructor before the members are destroyed.
        box->setLookAndFeel (&comboLook);
        addAndMakeVisible (*box);
    }
}

BWSettingsPanel::PerformanceListItem::~PerformanceListItem()
{
    channelCombo.setLookAndFeel (nullptr);
    octaveCombo.setLookAndFeel (nullptr);
}

void BWSettingsPanel::PerformanceListItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    static const char* const images[] { "performance_cue", "performance_solo", "performance_snapshot",
                                        "performance_snapshot" };
    static const float insets[] { 41.0f, 35.0f, 38.0f, 38.0f };
    // Limits the index to the four entries of the two tables above. The name uses the limited
    // value as well: zone 2 reads "REMIXES 1", zone 3 "REMIXES 2".
    const int z = juce::jmin ((int) zone, 3);
    const juce::String name = z == 0 ? "ONESHOTS" : z == 1 ? "SEQUENCER" : "REMIXES " + juce::String (z - 1);

    // The picture's column is derived from the height, so the image keeps its proportion as the
    // list gets wider; the row's width limits it when the row is narrow.
    const int slot = juce::jmin (w, pct (h, 120.0f));
    const int inset = pct (h, insets[z]);
    const juce::Rectangle<int> imageArea (inset, inset, juce::jmax (0, slot - 2 * inset),
                                          juce::jmax (0, h - 2 * inset));
    // On a very small row the insets can use up the whole column, and then no image is drawn.
    if (! imageArea.isEmpty())
        BWResources::getInstance().getDrawable (images[z])->drawWithin (g, imageArea.toFloat(),
                                                                        juce::RectanglePlacement::centred, 1.0f);
    g.setColour (uiColour::text);
    g.setFont (BWFonts::getBoldFont ((float) h * 18.0f / 100.0f, kerning));
    // The same left edge and halving as in resized, which places the combos. Change one and the
    // captions no longer stand centred over their boxes.
    const int x0 = pct (w, 40.0f);
    g.drawText (name, slot, 0, juce::jmax (0, x0 - slot), h, juce::Justification::centredLeft, true);

    g.setFont (sans ((float) h * 15.0f / 100.0f));
    const int a = juce::jmax (0, w - x0), half = a / 2;
    const int titleH = pct (h, 40.0f);
    g.drawText ("MIDI CHANNEL", x0, 0, half, titleH, juce::Justification::centred, true);
    g.drawText ("ROOT NOTE", x0 + half, 0, a - half, titleH, juce::Justification::centred, true);
}

// Splits the part right of the name into two halves, one combo each, inset by d on both sides.
// With w = 400: x0 = 160, a = 240, half = 120 and d = 20, so the combos start at 180 and 300 and
// are 80 wide.
void BWSettingsPanel::PerformanceListItem::resized()
{
    const int w = getWidth(), h = getHeight();
    const int x0 = pct (w, 40.0f), a = juce::jmax (0, w - x0), half = juce::jmin (a, pct (a, 50.0f)), d = pct (w, 5.0f);
    const int y = pct (h, 35.0f), bh = juce::jmax (0, (h - y) - pct (h, 10.0f));
    channelCombo.setBounds (x0 + d, y, juce::jmax (0, half - 2 * d), bh);
    octaveCombo.setBounds (x0 + half + d, y, juce::jmax (0, a - half - 2 * d), bh);
}

BWSettingsPanel::MidiMappingsListItem::MidiMappingsListItem (juce::LookAndFeel* comboLaf)
{
    setUpRowLabel (targetLabel, juce::Justification::centredLeft);
    addAndMakeVisible (targetLabel);
    // "-" is index 0 and number n is index n + 1 with id n + 2, in this combo and the key combo
    // alike. The refresh counts on this offset when it selects the stored number.
    ccCombo.addItem ("-", 1);
    for (int n = 0; n < 128; ++n)
        ccCombo.addItem ("CC" + juce::String (n), n + 2);
    keyCombo.addItem ("-", 1);
    for (int n = 0; n < 128; ++n)
        keyCombo.addItem (noteWithOctave (n), n + 2);
    for (auto* box : { &ccCombo, &keyCombo })
    {
        box->setLookAndFeel (comboLaf);
        box->setJustificationType (juce::Justification::centred);
        box->setSelectedId (1, juce::dontSendNotification);
        // Both combos are added hidden because they share one place in the row. Just one is shown
        // at a time: CC at first, then whichever the refresh chooses.
        addChildComponent (*box);
    }
    ccCombo.setVisible (true);
    addAndMakeVisible (ccKeyToggle);
    addAndMakeVisible (modeToggle);
    setInterceptsMouseClicks (false, true);
}

BWSettingsPanel::MidiMappingsListItem::~MidiMappingsListItem()
{
    ccCombo.setLookAndFeel (nullptr);
    keyCombo.setLookAndFeel (nullptr);
}

// Places the controls from the right: combo, CC/key toggle, then mode toggle. The label's bounds
// reach in under the toggles, which works because the toggles were added later, so they paint
// above it, and the label ignores the mouse.
void BWSettingsPanel::MidiMappingsListItem::resized()
{
    const int w = getWidth(), h = getHeight();
    const int c = pct (w, 3.0f);
    const int cw = juce::jmin (w - 2 * c, pct (w, 12.7f));
    const int y = pct (h, 25.0f), bh = juce::jmax (0, h - 2 * y);
    ccCombo.setBounds (w - c - cw, y, cw, bh);
    keyCombo.setBounds (ccCombo.getBounds());
    targetLabel.setBounds (c, y, juce::jmax (0, w - 2 * c - pct (w, 10.0f) - cw), bh);
    targetLabel.setFont (sans ((float) bh * 0.85f));
    // This subtracts the same 3 percent as the margin c, so the toggle ends exactly where the
    // combo begins.
    const int toggleRight = w - cw - pct (w, 3.0f);
    const int tw = juce::jmin (juce::jmax (0, toggleRight), pct (w, 20.0f));
    ccKeyToggle.setBounds (toggleRight - tw, 0, tw, h);
    const int modeRight = ccKeyToggle.getX() - pct (w, 3.0f);
    const int mw = juce::jmin (juce::jmax (0, modeRight), pct (w, 29.0f));
    modeToggle.setBounds (modeRight - mw, 0, mw, h);
}

BWSettingsPanel::LinearGroupItem::LinearGroupItem()
{
    setUpRowLabel (trackLabel, juce::Justification::centredLeft);
    addAndMakeVisible (trackLabel);
    addAndMakeVisible (toggle);
}

// The toggle gets its width first, against the right margin, and the label takes the rest; in a
// narrow row it is the label that shrinks to nothing.
void BWSettingsPanel::LinearGroupItem::resized()
{
    const int w = getWidth(), h = getHeight();
    const int margin = juce::jmin (w, pct (w, 2.0f));
    const int tw = juce::jmin (w - margin, pct (w, 23.8f));
    toggle.setBounds (w - margin - tw, 0, tw, h);
    trackLabel.setBounds (0, 0, juce::jmax (0, w - margin - tw), h);
    trackLabel.setFont (sans ((float) h * 0.45f));
}

BWSettingsPanel::ChokeGroupItem::ChokeGroupItem (juce::LookAndFeel* comboLaf)
{
    setUpRowLabel (trackLabel, juce::Justification::centredLeft);
    addAndMakeVisible (trackLabel);
    // "-" stands for choke group 0 and has id 1, so group g has id g + 1. The refresh adds this 1
    // and onChokeGroupChanged takes it off again.
    combo.addItem ("-", 1);
    for (int g = 1; g <= 4; ++g)
        combo.addItem (juce::String (g), g + 1);
    combo.setJustificationType (juce::Justification::centred);
    combo.setLookAndFeel (comboLaf);
    addAndMakeVisible (combo);
}

BWSettingsPanel::ChokeGroupItem::~ChokeGroupItem() { combo.setLookAndFeel (nullptr); }

void BWSettingsPanel::ChokeGroupItem::resized()
{
    const int w = getWidth(), h = getHeight();
    // c is the column kept for the combo at the right edge and b its inset on either side; the
    // label fills the row up to that column.
    const int c = juce::jmin (w, pct (w, 28.8f)), b = pct (w, 2.5f), y = pct (h, 10.0f);
    combo.setBounds (w - c + b, y, juce::jmax (0, c - 2 * b), juce::jmax (0, h - 2 * y));
    trackLabel.setBounds (0, 0, w - c, h);
    trackLabel.setFont (sans ((float) h * 0.45f));
}

//==============================================================================
// Models.

int BWSettingsPanel::MidiInputsListModel::getNumRows() { return panel.manager.getMidiManager().inputs.size(); }

// Asks the device manager each time instead of keeping a flag, so the dot shows the device's real
// state. Without a device manager, or for a row outside the list, the answer is false.
bool BWSettingsPanel::MidiInputsListModel::isEnabled (int row) const
{
    const auto& inputs = panel.manager.getMidiManager().inputs;
    auto* devices = panel.audioDeviceManager;
    return devices != nullptr && juce::isPositiveAndBelow (row, inputs.size())
        && devices->isMidiInputDeviceEnabled (inputs[row].identifier);
}

void BWSettingsPanel::MidiInputsListModel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool)
{
    const auto& inputs = panel.manager.getMidiManager().inputs;
    // A list box may ask to paint rows past the last one, for instance to fill its empty space, so
    // the row is checked before it is used as an index.
    if (! juce::isPositiveAndBelow (row, inputs.size()))
        return;
    const float hf = (float) h;
    if (isEnabled (row))
    {
        g.setColour (uiColour::enabledInputDot);
        // All positions scale with the row height: at h = 20 the dot is 6 wide and starts at x =
        // 13, y = 7, and the name starts at x = 30 whether or not there is a dot.
        g.fillEllipse (0.65f * hf, 0.35f * hf, 0.3f * hf, 0.3f * hf);
    }
    g.setColour (uiColour::text);
    g.setFont (sans (hf * 0.5f));
    g.drawText (inputs[row].name, (int) (1.5f * hf), 0, (int) ((float) w - 1.5f * hf), h,
                juce::Justification::centredLeft, true);
}

// Toggles the device in the clicked row. The panel's MIDI callback is added and removed together
// with the enabling, and is skipped when the panel has none; the enabling itself still happens.
void BWSettingsPanel::MidiInputsListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    const auto& inputs = panel.manager.getMidiManager().inputs;
    auto* devices = panel.audioDeviceManager;
    if (devices == nullptr || ! juce::isPositiveAndBelow (row, inputs.size()))
        return;
    const auto identifier = inputs[row].identifier;
    if (devices->isMidiInputDeviceEnabled (identifier))
    {
        devices->setMidiInputDeviceEnabled (identifier, false);
        if (panel.midiInputCallback != nullptr)
            devices->removeMidiInputDeviceCallback (identifier, panel.midiInputCallback);
    }
    else
    {
        devices->setMidiInputDeviceEnabled (identifier, true);
        if (panel.midiInputCallback != nullptr)
            devices->addMidiInputDeviceCallback (identifier, panel.midiInputCallback);
    }
    // The number of rows is unchanged and only this row's dot differs, so one row is repainted and
    // the list is not rebuilt.
    panel.midiInputsList->repaintRow (row);
}

juce::Component* BWSettingsPanel::MidiOutputsListModel::refreshComponentForRow (int row, bool,
                                                                                juce::Component* existing)
{
    auto* item = rowFor<MidiOutputsListItem> (row, getNumRows(), existing, [this, row] {
        auto* made = new MidiOutputsListItem (&panel.rowComboLook);
        made->trackLabel.setText ("T " + juce::String (row + 1), juce::dontSendNotification);
        made->deviceCombo.setComponentID ("OD" + juce::String (row));
        made->channelCombo.setComponentID ("OC" + juce::String (row));
        // The panel is added as listener here, when the row is built, and not in the refresh code
        // below, which runs again for the same component.
        made->deviceCombo.addListener (&panel);
        made->channelCombo.addListener (&panel);
        return made;
    });
    if (item == nullptr)
        return nullptr;

    auto& midi = panel.manager.getMidiManager();
    // Indexing comes after the null check on purpose: rowFor returns null for a row past the end,
    // so row is within getNumRows() from here on.
    auto& slot = midi.trackOutputs[(size_t) row];
    item->trackLabel.setText ("T " + juce::String (row + 1), juce::dontSendNotification);
    // A component may come back for another row than it was built for. The ids carry the row
    // number, so they have to be written again with the label.
    item->deviceCombo.setComponentID ("OD" + juce::String (row));
    item->channelCombo.setComponentID ("OC" + juce::String (row));
    // The device list is rebuilt on each refresh, so it follows the present outputs. Output k has
    // id k + 2, after "-" with id 1.
    item->deviceCombo.clear (juce::dontSendNotification);
    item->deviceCombo.addItem ("-", 1);
    for (int k = 0; k < midi.outputs.size(); ++k)
        item->deviceCombo.addItem (midi.outputs[k].name, k + 2);
    item->deviceCombo.setSelectedId (1, juce::dontSendNotification);
    // Both name and identifier must match the stored output. If none does, as when the device is
    // unplugged, the "-" selected above stays; the stored choice itself is not changed here.
    for (int k = 0; k < midi.outputs.size(); ++k)
        if (midi.outputs[k].name == slot.name && midi.outputs[k].identifier == slot.identifier)
        {
            item->deviceCombo.setSelectedId (k + 2, juce::dontSendNotification);
            break;
        }
    item->channelCombo.setSelectedId (slot.channel.load(), juce::dontSendNotification);
    return item;
}

juce::Component* BWSettingsPanel::BWFixedNotesOutputListModel::refreshComponentForRow (int row, bool,
                                                                                       juce::Component* existing)
{
    auto* item =
        rowFor<FixedNoteItem> (row, getNumRows(), existing, [row] { return new FixedNoteItem ((uint8_t) row); });
    if (item == nullptr)
        return nullptr;
    auto* track = panel.manager.getTrack (row);
    if (track == nullptr)
        return item;
    item->track = (uint8_t) row;
    item->trackLabel.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    const bool active = track->dice.isFixedValueActive (BWSequencerMode_Pitch);
    item->setActive (active);
    item->stepper.slider.setValue (track->dice.getFixedValue (BWSequencerMode_Pitch), juce::dontSendNotification);
    item->toggle.setToggleState (active, juce::dontSendNotification);
    auto* p = &panel;
    // The callback reads item->track when it runs, so a reused row acts on its present track. It
    // may hold item as a raw pointer because it is stored in a control of that item and goes away
    // with it.
    item->toggle.onClick = [p, item] { p->onFixedNoteToggled (item->track, item->toggle.getToggleState()); };
    const auto stepped = [p, item] {
        p->onFixedNoteStepped (item->track, juce::roundToInt (item->stepper.slider.getValue()));
    };
    // Moving the slider and pressing a step button share one handler, which reads the value from
    // the slider in both cases.
    item->stepper.slider.onValueChange = stepped;
    item->stepper.onStep = stepped;
    return item;
}

juce::Component* BWSettingsPanel::MidiImportListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* item = rowFor<MidiImportListItem> (row, getNumRows(), existing,
                                             [row] { return new MidiImportListItem ((uint8_t) row); });
    if (item == nullptr)
        return nullptr;
    item->track = (uint8_t) row;
    item->trackLabel.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    if (auto* track = panel.manager.getTrack (row))
        item->trackLabel.setColour (juce::Label::textColourId, trackColourAt (trackColours, track->getColourIndex()));
    item->stepper.slider.setValue (panel.manager.getMidiManager().getImportNote (row), juce::dontSendNotification);
    auto* p = &panel;
    const auto stepped = [p, item] {
        p->onImportNoteStepped (item->track, juce::roundToInt (item->stepper.slider.getValue()));
    };
    item->stepper.slider.onValueChange = stepped;
    item->stepper.onStep = stepped;
    return item;
}

juce::Component* BWSettingsPanel::BWPerformanceListModel::refreshComponentForRow (int row, bool,
                                                                                  juce::Component* existing)
{
    auto* item = rowFor<PerformanceListItem> (row, getNumRows(), existing,
                                              [row] { return new PerformanceListItem ((uint8_t) row); });
    if (item == nullptr)
        return nullptr;
    item->zone = (uint8_t) row;
    auto& midi = panel.manager.getMidiManager();
    // Selected by item index, matching how the row's constructor filled the combos; the channel's
    // index 0 is OMNI.
    item->octaveCombo.setSelectedItemIndex (midi.zoneOctaves[(size_t) row].load(), juce::dontSendNotification);
    item->channelCombo.setSelectedItemIndex (midi.zoneChannels[(size_t) row].load(), juce::dontSendNotification);
    auto* manager = &panel.manager;
    item->octaveCombo.onChange = [manager, item] {
        // With nothing selected the index is -1, which would become 255 as a uint8_t; jmax turns
        // it into 0.
        manager->getMidiManager().setZoneOctave (item->zone,
                                                 (uint8_t) juce::jmax (0, item->octaveCombo.getSelectedItemIndex()));
    };
    item->channelCombo.onChange = [manager, item] {
        const auto i = (uint8_t) juce::jmax (0, item->channelCombo.getSelectedItemIndex());
        // Picking the channel that is already set does not reach setZoneChannel.
        if (i != manager->getMidiManager().zoneChannels[item->zone])
            manager->getMidiManager().setZoneChannel (item->zone, i);
    };
    // The picture and name are painted from zone and are not child components, so a reused row
    // must be repainted to show its new zone.
    item->repaint();
    return item;
}

juce::Component* BWSettingsPanel::MidiMappingsListModel::refreshComponentForRow (int row, bool,
                                                                                 juce::Component* existing)
{
    auto* existingItem = dynamic_cast<MidiMappingsListItem*> (existing);
    // rowFor deletes a row past the end, so the panel is taken off its combos before that call;
    // afterwards the pointer can no longer be used.
    if (row >= getNumRows() && existingItem != nullptr)
    {
        existingItem->ccCombo.removeListener (&panel);
        existingItem->keyCombo.removeListener (&panel);
    }
    auto* item = rowFor<MidiMappingsListItem> (row, getNumRows(), existing, [this] {
        auto* made = new MidiMappingsListItem (&panel.rowComboLook);
        made->ccCombo.addListener (&panel);
        made->keyCombo.addListener (&panel);
        return made;
    });
    if (item == nullptr)
        return nullptr;

    // The command table and the mappings are parallel: one row number indexes both, and it is also
    // the target passed to the handlers. Reordering one without the other would attach names to
    // the wrong mappings.
    const auto& name = midiCommands[(size_t) row].name;
    const auto& entry = panel.manager.getMidiLearnManager().mappings[(size_t) row];
    const auto target = (uint8_t) row;
    auto* p = &panel;

    // Which controls a row offers depends on text within the command's name. Renaming a command in
    // the table can therefore make its mode toggle disappear.
    item->modeToggle.setVisible (name.contains ("Track Solo ") || name.contains ("Track Mute ")
                                 || name.contains ("Lock Track ") || name.contains ("Filter Active"));
    item->modeToggle.setToggleState (entry.mode.load(), juce::dontSendNotification);
    item->modeToggle.onClick = [p, item, target] { p->onModeToggled (target, item->modeToggle.getToggleState()); };

    // These commands take a range of values, which a key cannot give. Their row hides the CC/key
    // choice and shows the CC combo whatever the mapping says.
    const bool continuous = name.contains ("Volume Track ") || name.contains ("Shuffle")
        || name.contains ("Volume Master ") || name.contains ("Start Sample") || name.contains ("End Sample");
    item->ccKeyToggle.setVisible (! continuous);
    item->useCCShown = continuous ? true : entry.useCC.load();
    item->ccCombo.setVisible (item->useCCShown);
    item->keyCombo.setVisible (! item->useCCShown);
    item->ccKeyToggle.setToggleState (entry.useCC.load(), juce::dontSendNotification);
    item->ccKeyToggle.onClick = [p, item, target] { p->onUseCcToggled (target, item->ccKeyToggle.getToggleState()); };

    if (item->ccKeyToggle.getToggleState())
    {
        const auto cc = entry.cc.load();
        // Shifts by one for the "-" entry: CC 7 is index 8, and an unassigned mapping is index 0.
        item->ccCombo.setSelectedItemIndex (cc == BWMidiLearnManager::unassigned ? 0 : (int) cc + 1,
                                            juce::dontSendNotification);
        item->ccCombo.setComponentID ("CC" + juce::String (row));
    }
    else
    {
        const auto note = entry.note.load();
        // The same shift for notes: note 60 is index 61. The unassigned marker is tested first,
        // since adding one to it would not give the "-" entry.
        item->keyCombo.setSelectedItemIndex (note == BWMidiLearnManager::unassigned ? 0 : (int) note + 1,
                                             juce::dontSendNotification);
        item->keyCombo.setComponentID ("KEY" + juce::String (row));
    }
    item->targetLabel.setText (name, juce::dontSendNotification);
    return item;
}

juce::Component* BWSettingsPanel::BWLinearGroupListModel::refreshComponentForRow (int row, bool,
                                                                                  juce::Component* existing)
{
    auto* item = rowFor<LinearGroupItem> (row, getNumRows(), existing, [] { return new LinearGroupItem(); });
    if (item == nullptr)
        return nullptr;
    item->trackLabel.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    if (auto* track = panel.manager.getTrack (row))
        item->toggle.setToggleState (track->isLinearGroupActive(), juce::dontSendNotification);
    auto* p = &panel;
    const auto track = (uint8_t) row;
    // The track number is captured by value, and the callback is replaced on each refresh, so it
    // follows the row when the component is reused.
    item->toggle.onClick = [p, item, track] { p->onLinearGroupToggled (track, item->toggle.getToggleState()); };
    return item;
}

juce::Component* BWSettingsPanel::BWChokeGroupListModel::refreshComponentForRow (int row, bool,
                                                                                 juce::Component* existing)
{
    auto* item = rowFor<ChokeGroupItem> (row, getNumRows(), existing,
                                         [this] { return new ChokeGroupItem (&panel.rowComboLook); });
    if (item == nullptr)
        return nullptr;
    item->trackLabel.setText ("Track " + juce::String (row + 1), juce::dontSendNotification);
    if (auto* track = panel.manager.getTrack (row))
        item->combo.setSelectedId (track->getChokeGroup() + 1, juce::dontSendNotification);
    auto* p = &panel;
    const auto track = (uint8_t) row;
    item->combo.onChange = [p, item, track] { p->onChokeGroupChanged (track, item->combo.getSelectedId()); };
    return item;
}

//==============================================================================
// Row handlers: the model's own operations, with no undo step and no host value.

void BWSettingsPanel::onFixedNoteToggled (uint8_t track, bool on)
{
    if (auto* t = manager.getTrack (track))
        t->dice.setFixedValueActive (BWSequencerMode_Pitch, on, true, true);
    // Runs the refresh again, which reads the state back from the track and gives the row its
    // active or soft colours.
    fixedNotesOutputList->updateContent();
}

void BWSettingsPanel::onFixedNoteStepped (uint8_t track, int value)
{
    // The value is limited to the MIDI note range before it reaches the track, whatever range the
    // slider allows.
    if (auto* t = manager.getTrack (track))
        t->dice.setFixedValueStepper (BWSequencerMode_Pitch, juce::jlimit (0, 127, value), true, true);
}

void BWSettingsPanel::onImportNoteStepped (uint8_t track, int value)
{
    // Limits before narrowing to uint8_t: 130 becomes 127 and -1 becomes 0, where a bare cast of
    // -1 would give 255.
    const auto note = (uint8_t) juce::jlimit (0, 127, value);
    if (note != manager.getMidiManager().getImportNote (track))
        manager.getMidiManager().setMidiImportNotes (track, note);
    // Runs even when the note was unchanged, so a stepper that went beyond the range is set back
    // to the stored note.
    midiImportList->updateContent();
}

void BWSettingsPanel::onUseCcToggled (uint8_t target, bool useCC)
{
    manager.getMidiLearnManager().setMappingUseCC (target, useCC);
    // The refresh swaps the CC and key combos, which share one place, and selects the number
    // stored for the kind now shown.
    midiMappingsList->updateContent();
}

void BWSettingsPanel::onModeToggled (uint8_t target, bool toggleMode)
{
    manager.getMidiLearnManager().setMappingMode (target, toggleMode);
    midiMappingsList->updateContent();
}

void BWSettingsPanel::onLinearGroupToggled (uint8_t track, bool on)
{
    if (auto* t = manager.getTrack (track))
        t->setLinearGroupActive (on);
}

void BWSettingsPanel::onChokeGroupChanged (uint8_t track, int selectedId)
{
    if (auto* t = manager.getTrack (track))
        t->setChokeGroup ((uint8_t) juce::jlimit (0, 4, selectedId - 1), false);
}
