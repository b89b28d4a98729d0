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

int commandId (int index) { return (int) midiCommands[(size_t) index].id; }

constexpr int shiftLeftId = (int) BWMidiCommandId::shiftLeft, shiftRightId = (int) BWMidiCommandId::shiftRight,
              transposeDownId = (int) BWMidiCommandId::transposeDown,
              transposeUpId = (int) BWMidiCommandId::transposeUp;
} // namespace

//==============================================================================
BWMidiMappingBox::BWMidiMappingBox (juce::Component* c) : juce::Button ({}), control (c)
{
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
    setClickingTogglesState (true);
    setRadioGroupId (BWMidiMappingPanel::radioGroup);
}

juce::String BWMidiMappingBox::captionFor (uint8_t n, bool controller)
{
    if (controller)
        return juce::String ((int) n);
    if (n >= 128)
        return {};
    return noteNames[n % 12] + juce::String (n / 12 - 2);
}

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
    const int P = getParentComponent() != nullptr ? getParentComponent()->getHeight() : h;
    const int thickness = (int) ((float) P * 0.2f / 100.0f);
    g.setColour (getToggleState() ? uiColour::learnCaption : uiColour::learnBoxOutline.withAlpha ((juce::uint8) 0xb2));
    g.drawRect (getLocalBounds(), thickness);
}

//==============================================================================
juce::Component* BWMidiMappingPanel::findControl (BWEditor& editor, int index)
{
    const int id = commandId (index);
    const auto& name = midiCommands[(size_t) index].name;
    auto* control = editor.controlPanel.get();
    auto* sequencer = editor.sequencer.get();

    if (id >= 0 && id <= 19)
        return directChild (control, name);
    if (id == 23)
        return directChild (sequencer, name);
    if (id >= 20 && id <= 89)
        return directChild (control != nullptr ? control->modeSwitch.get() : nullptr, name);
    if (id >= 290 && id <= 299)
        return directChild (sequencer != nullptr ? sequencer->rangeBar.get() : nullptr, name);
    if (id == shiftLeftId || id == transposeDownId || id == shiftRightId || id == transposeUpId)
    {
        const bool left = id == shiftLeftId || id == transposeDownId;
        return directChild (
            sequencer != nullptr ? sequencer->shiftTool.get() : nullptr,
            midiCommands[(size_t) midiCommandIndexOf (left ? BWMidiCommandId::shiftLeft : BWMidiCommandId::shiftRight)]
                .name);
    }
    if (id >= 90 && id <= 599)
        return directChild (sequencer, name);
    if (id >= 600 && id <= 699)
        return nearestDescendant (editor.mixer.get(), name);
    if (id >= 700 && id <= 799)
        return nearestDescendant (editor.sampleEditor.get(), name);
    if (id >= 800 && id <= 899)
        return nearestDescendant (editor.keyboard.get(), name);
    return nullptr;
}

BWMidiMappingPanel::BWMidiMappingPanel (BWManager& m, BWEditor& e)
    : juce::Button ("midiMappingPanel"), manager (m), editor (e), learn (m.getMidiLearnManager())
{
    learn.addListener (this);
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
    for (auto& box : boxes)
    {
        auto* control = box->control;
        if (control == nullptr)
            continue;
        const auto id = control->getComponentID();
        auto r = control->getLocalBounds();
        if (id.startsWith ("Volume T") || id.startsWith ("Volume M"))
        {
            const int d = (int) ((float) H * 9.2f / 100.0f);
            r = { 0, d, r.getWidth(), juce::jmax (0, r.getHeight() - d) };
        }
        else if (id.contains ("Solo") || id.contains ("Mute"))
        {
            r = { 0, (int) ((float) H * 0.6f / 100.0f), r.getWidth(), juce::jmax (0, r.getHeight() - H / 100) };
        }
        box->setBounds (getLocalArea (control, r));
    }
}

void BWMidiMappingPanel::updateBoxVisibility()
{
    const auto E = manager.getCurrentEditorPanel();
    const bool mixerOpen = E == BWEditorPanel_Mixer, sampleEditorOpen = E == BWEditorPanel_SampleEditor;
    const bool pitchLane = manager.getSequencerMode() == BWSequencerMode_Pitch;
    for (int i = 0; i < numMidiCommands; ++i)
    {
        const int id = commandId (i);
        auto& box = *boxes[(size_t) i];
        if (id == shiftLeftId || id == shiftRightId)
            box.setVisible (! mixerOpen && ! pitchLane);
        else if (id == transposeDownId || id == transposeUpId)
            box.setVisible (! mixerOpen && pitchLane);
        else if ((id >= 200 && id <= 499) || (id >= 800 && id <= 899))
            box.setVisible (! mixerOpen);
        else if (id >= 600 && id <= 699)
            box.setVisible (mixerOpen);
        else if (id >= 700 && id <= 799)
            box.setVisible (sampleEditorOpen);
    }
    resized();
}

void BWMidiMappingPanel::learnModeChanged (bool)
{
    updateBoxVisibility();
    const auto table = learn.getTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& box = *boxes[i];
        const auto& e = table[i];
        box.setToggleState (false, juce::dontSendNotification);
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
    if (! box.getToggleState())
        return;
    learn.setLearnTarget ((uint8_t) index);
    learn.setShowAssingState (box.useCC ? midiLearnWaitingForController : midiLearnWaitingForKey);
}

void BWMidiMappingPanel::onRemoveClicked (int index) { learn.removeMapping ((uint8_t) index); }

void BWMidiMappingPanel::onCancel()
{
    learn.setLearnTarget (BWMidiLearnManager::noTarget);
    learn.setShowAssingState (midiLearnIdle);
    for (auto& box : boxes)
        box->setToggleState (false, juce::dontSendNotification);
    setToggleState (false, juce::dontSendNotification);
}
