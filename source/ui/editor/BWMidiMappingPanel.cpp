/*
 * Lays a clickable box over the editor's controls that MIDI can drive and ties each box to the
 * MIDI learn manager. One index links everything: box i, midiCommands[i], entry i of the learn
 * table and the target number sent to the manager. A click on a box makes it the learn target; the
 * manager answers through mappingAssigned(), mappingRemoved() and learnModeChanged(), which update
 * the captions. The controls are looked up once, by component ID, in the panel's constructor, so
 * the editor's other panels must exist by then.
 */
#include "ui/editor/BWMidiMappingPanel.h"

#include "foundation/BWMusicalTables.h"
#include "manager/BWManager.h"
#include "ui/editor/BWEditor.h"
#include "ui/fx/BWSampleEditorPanel.h"
#include "ui/fx/BWVolumeMixerPanel.h"
#include "ui/kit/BWColours.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/performance/BWKeyboardPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWRowButtons.h"
#include "ui/sequencer/BWSequencerPanel.h"

#include <deque>

namespace
{
// Looks one level down only and returns the first match. A null parent is accepted, so
// findControl() can pass on a panel that does not exist.
juce::Component* directChild (juce::Component* parent, const juce::String& id)
{
    if (parent == nullptr)
        return nullptr;
    for (auto* c : parent->getChildren())
        if (c->getComponentID() == id)
            return c;
    return nullptr;
}

// The mixer, the sample editor and the keyboard group their controls in strips and
// sections of their own: the nearest component with the ID anywhere below the panel.
juce::Component* nearestDescendant (juce::Component* parent, const juce::String& id)
{
    if (parent == nullptr)
        return nullptr;
    // Children are queued level by level, so a shallow match is met before a deeper one. The
    // search then starts again below the match, which leads from a strip to the control inside it
    // that has the same ID.
    std::deque<juce::Component*> queue (parent->getChildren().begin(), parent->getChildren().end());
    while (! queue.empty())
    {
        auto* c = queue.front();
        queue.pop_front();
        if (c->getComponentID() == id)
        {
            // A strip may carry its control's ID: the box belongs on the control.
            auto* inner = nearestDescendant (c, id);
            return inner != nullptr ? inner : c;
        }
        for (auto* child : c->getChildren())
            queue.push_back (child);
    }
    return nullptr;
}

// How a box covers its control: the whole of it; the faders below their caption
// band; the row buttons' solo and mute and the keyboard's solo hold inside their frame.
enum class BoxFit : uint8_t
{
    whole,
    belowCaption,
    insideFrame,
};

BoxFit boxFitOf (BWMidiCommandId id)
{
    using Id = BWMidiCommandId;
    // A command that belongs to a track is reduced to its group, so one comparison covers that
    // command on every track. Master volume and solo hold are compared by their own ID.
    const auto perTrack = splitTrackCommand (id);
    const auto group = perTrack ? perTrack->group : id;
    if (group == Id::trackVolume || id == Id::masterVolume)
        return BoxFit::belowCaption;
    if (group == Id::trackSolo || group == Id::trackMute || id == Id::soloHold)
        return BoxFit::insideFrame;
    return BoxFit::whole;
}
} // namespace

//==============================================================================
BWMidiMappingBox::BWMidiMappingBox (juce::Component* c) : juce::Button ({}), control (c)
{
    // The caption covers the whole box and would otherwise take the clicks meant for it.
    caption.setInterceptsMouseClicks (false, false);
    caption.setJustificationType (juce::Justification::centredBottom);
    caption.setColour (juce::Label::textColourId, uiColour::learnCaption);
    caption.setBorderSize ({});
    addAndMakeVisible (caption);

    auto& images = BWResources::getInstance();
    removeButton.setImages (images.getDrawable ("close"), nullptr, images.getDrawable ("closedown"));
    removeButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    removeButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addChildComponent (removeButton);

    if (control != nullptr)
        setTooltip (control->getComponentID());
    // In a radio group a click turns the box on and its siblings off; a second click on a selected
    // box leaves it on.
    setClickingTogglesState (true);
    setRadioGroupId (BWMidiMappingPanel::radioGroup);
}

juce::String BWMidiMappingBox::captionFor (uint8_t n, bool controller)
{
    if (controller)
        return juce::String ((int) n);
    if (n >= 128)
        return {};
    // Integer division gives the octave, counted from -2: note 60 is noteNames[0] with 3, note 0
    // the same name with -2, and note 127 ends in octave 8.
    return noteNames[n % 12] + juce::String (n / 12 - 2);
}

// The text depends on useCC, so that must be set first. Whether the caption shows is left to
// setAssigned().
void BWMidiMappingBox::setNumber (uint8_t n)
{
    number = n;
    caption.setText (captionFor (n, useCC), juce::dontSendNotification);
}

void BWMidiMappingBox::setAssigned (bool a)
{
    assigned = a;
    caption.setVisible (a);
    removeButton.setVisible (a);
    repaint();
}

void BWMidiMappingBox::resized()
{
    const int w = getWidth(), h = getHeight();
    caption.setBounds (getLocalBounds());
    caption.setFont (BWFonts::getSansFont (juce::jmin ((float) w * 30.0f / 100.0f, (float) h * 35.0f / 100.0f), 0.1f));
    // A square in the top right corner with a tenth of its size as margin. Width and height are
    // cut to the box, so a box smaller than the button still gets a valid rectangle.
    const int side = (int) removeButtonSize, m = (int) (removeButtonSize * 0.1f);
    removeButton.setBounds (w - juce::jmin (w, side) + m, m, juce::jmax (0, juce::jmin (w, side) - 2 * m),
                            juce::jmax (0, juce::jmin (h, side) - 2 * m));
}

void BWMidiMappingBox::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    g.setColour ((useCC ? uiColour::learnControllerBox : uiColour::learnKeyBox).withAlpha ((juce::uint8) 0x33));
    g.fillRect (getLocalBounds());
    if (assigned)
    {
        const int s = learnCaptionStripHeight (w, h);
        g.setColour (uiColour::background.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (caption.getX(), h - s, caption.getWidth(), s);
    }
    // Measured on the parent, not on the box, so boxes of different sizes get the same outline: a
    // panel 1000 high gives 2 pixels.
    const int P = getParentComponent() != nullptr ? getParentComponent()->getHeight() : h;
    const int thickness = (int) ((float) P * 0.2f / 100.0f);
    g.setColour (getToggleState() ? uiColour::learnCaption : uiColour::learnBoxOutline.withAlpha ((juce::uint8) 0xb2));
    g.drawRect (getLocalBounds(), thickness);
}

//==============================================================================
juce::Component* BWMidiMappingPanel::findControl (BWEditor& editor, int index)
{
    const auto& command = midiCommands[(size_t) index];
    const auto& name = command.name;
    auto* control = editor.controlPanel.get();
    auto* sequencer = editor.sequencer.get();
    using Panel = BWMidiCommandPanel;
    switch (command.panel)
    {
        case Panel::controlPanel: return directChild (control, name);
        case Panel::laneSwitch: return directChild (control != nullptr ? control->modeSwitch.get() : nullptr, name);
        // Found the same way as the sequencer's controls, but a case of its own because
        // updateBoxVisibility() treats it differently.
        case Panel::flamView:
        case Panel::sequencer: return directChild (sequencer, name);
        case Panel::rangeBar: return directChild (sequencer != nullptr ? sequencer->rangeBar.get() : nullptr, name);
        case Panel::shiftArrows: return directChild (sequencer != nullptr ? sequencer->shiftTool.get() : nullptr, name);
        case Panel::transposeArrows:
        {
            // The pitch lane's transposition moves the shift arrows: down on the left one.
            if (sequencer == nullptr || sequencer->shiftTool == nullptr)
                return nullptr;
            auto& tool = *sequencer->shiftTool;
            return command.id == BWMidiCommandId::transposeDown ? tool.leftButton.get() : tool.rightButton.get();
        }
        case Panel::mixer: return nearestDescendant (editor.mixer.get(), name);
        case Panel::sampleEditor: return nearestDescendant (editor.sampleEditor.get(), name);
        case Panel::keyboard: return nearestDescendant (editor.keyboard.get(), name);
        case Panel::none: break;
    }
    return nullptr;
}

BWMidiMappingPanel::BWMidiMappingPanel (BWManager& m, BWEditor& e)
    : juce::Button ("midiMappingPanel"), manager (m), editor (e), learn (m.getMidiLearnManager())
{
    learn.addListener (this);
    // Every command gets a box, even one whose control was not found, so the other methods can
    // index boxes without a null test. The box keeps a plain pointer: a control that is rebuilt
    // later would need a new box.
    for (int i = 0; i < numMidiCommands; ++i)
    {
        auto box = std::make_unique<BWMidiMappingBox> (findControl (editor, i));
        addAndMakeVisible (*box);
        box->onClick = [this, i] { onBoxClicked (i); };
        box->removeButton.onClick = [this, i] { onRemoveClicked (i); };
        boxes[(size_t) i] = std::move (box);
    }
    onClick = [this] { onCancel(); };
    setClickingTogglesState (true);
    setRadioGroupId (radioGroup);
}

BWMidiMappingPanel::~BWMidiMappingPanel()
{
    // Comes before the boxes go, so that no learn callback reaches a deleted box.
    learn.removeListener (this);
    for (auto& box : boxes)
        box.reset();
}

void BWMidiMappingPanel::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
}

void BWMidiMappingPanel::resized()
{
    const int H = getHeight();
    for (int i = 0; i < numMidiCommands; ++i)
    {
        auto& box = *boxes[(size_t) i];
        auto* control = box.control;
        // Without a control the box keeps its empty bounds and is not seen.
        if (control == nullptr)
            continue;
        auto r = control->getLocalBounds();
        switch (boxFitOf (midiCommands[(size_t) i].id))
        {
            case BoxFit::belowCaption:
            {
                // The caption band is a share of this panel's height, not of the fader's: at 600
                // it is 55, so a fader 200 high gets a box 145 high that starts at 55.
                const int d = (int) ((float) H * 9.2f / 100.0f);
                r = { 0, d, r.getWidth(), juce::jmax (0, r.getHeight() - d) };
                break;
            }
            case BoxFit::insideFrame:
                // At a panel height of 600 the box starts 3 down and is 6 shorter than its
                // control, so a button 30 high gets a box 24 high.
                r = { 0, (int) ((float) H * 0.6f / 100.0f), r.getWidth(), juce::jmax (0, r.getHeight() - H / 100) };
                break;
            case BoxFit::whole: break;
        }
        box.setBounds (getLocalArea (control, r));
    }
}

void BWMidiMappingPanel::updateBoxVisibility()
{
    const auto E = manager.getCurrentEditorPanel();
    const bool mixerOpen = E == BWEditorPanel_Mixer, sampleEditorOpen = E == BWEditorPanel_SampleEditor;
    const bool pitchLane = manager.getSequencerMode() == BWSequencerMode_Pitch;
    using Panel = BWMidiCommandPanel;
    for (int i = 0; i < numMidiCommands; ++i)
    {
        auto& box = *boxes[(size_t) i];
        switch (midiCommands[(size_t) i].panel)
        {
            // The shift and transpose boxes both lie on the shift tool's arrows, so the lane
            // decides which pair shows; together they would cover each other.
            case Panel::shiftArrows: box.setVisible (! mixerOpen && ! pitchLane); break;
            case Panel::transposeArrows: box.setVisible (! mixerOpen && pitchLane); break;
            case Panel::sequencer:
            case Panel::rangeBar:
            case Panel::keyboard: box.setVisible (! mixerOpen); break;
            case Panel::mixer: box.setVisible (mixerOpen); break;
            case Panel::sampleEditor: box.setVisible (sampleEditorOpen); break;
            // Always in view (the flam view's box too: the mixer leaves it shown).
            case Panel::controlPanel:
            case Panel::laneSwitch:
            case Panel::flamView:
            case Panel::none: break;
        }
    }
    // Reads the controls' positions again, since a box does not follow its control by itself.
    resized();
}

// The flag is ignored: each change of mode reloads all boxes from the table and clears the
// selection.
void BWMidiMappingPanel::learnModeChanged (bool)
{
    updateBoxVisibility();
    const auto table = learn.getTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& box = *boxes[i];
        const auto& e = table[i];
        box.setToggleState (false, juce::dontSendNotification);
        // Set before setNumber(), which picks a controller number or a note name by it.
        box.useCC = e.useCC;
        const uint8_t v = e.useCC ? (uint8_t) (e.cc & 0xff) : e.note;
        box.setAssigned (v != BWMidiLearnManager::unassigned);
        box.setNumber (v);
    }
}

void BWMidiMappingPanel::mappingAssigned (uint8_t number, uint8_t target)
{
    if (target >= numMidiCommands)
        return;
    auto& box = *boxes[target];
    box.setAssigned (true);
    box.setNumber (number);
    // The box stays selected after an assignment, so the state goes back to waiting, not to idle.
    learn.setShowAssingState (box.useCC ? midiLearnWaitingForController : midiLearnWaitingForKey);
}

void BWMidiMappingPanel::mappingRemoved (uint8_t target)
{
    if (target >= numMidiCommands)
        return;
    boxes[target]->setAssigned (false);
    learn.setShowAssingState (midiLearnIdle);
}

void BWMidiMappingPanel::onBoxClicked (int index)
{
    auto& box = *boxes[(size_t) index];
    // A box that its radio group turns off gets a click callback too. Without this test the
    // deselected box would also set itself as the learn target.
    if (! box.getToggleState())
        return;
    learn.setLearnTarget ((uint8_t) index);
    learn.setShowAssingState (box.useCC ? midiLearnWaitingForController : midiLearnWaitingForKey);
}

// The box itself is not touched here; mappingRemoved() clears its caption.
void BWMidiMappingPanel::onRemoveClicked (int index) { learn.removeMapping ((uint8_t) index); }

void BWMidiMappingPanel::onCancel()
{
    learn.setLearnTarget (BWMidiLearnManager::noTarget);
    learn.setShowAssingState (midiLearnIdle);
    // A radio group works among siblings only, and the boxes are children of this button, so they
    // have to be cleared by hand. No notification is sent, which keeps onBoxClicked() out of it.
    for (auto& box : boxes)
        box->setToggleState (false, juce::dontSendNotification);
    setToggleState (false, juce::dontSendNotification);
}
