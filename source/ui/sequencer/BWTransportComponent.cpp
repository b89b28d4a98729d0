/*
 * Connects the header's play button, tempo field and SYNC switch to the shared playhead. User
 * input goes out as calls on manager.transport(), and its listener calls set the controls without
 * notifying, so a change does not circulate. followsHost() decides who is in charge, and
 * applySyncState() passes that on to the space bar and the tempo field's mouse input. The space
 * bar arrives through a key listener on the top-level window, which moves when the parent chain
 * changes.
 */
#include "ui/sequencer/BWTransportComponent.h"

#include "library/BWPresetManager.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"

namespace
{
const juce::KeyPress spaceBar { juce::KeyPress::spaceKey, juce::ModifierKeys(), 0 };
}

BWTransportComponent::BWTransportComponent (BWManager& m) : manager (m), plugin (m.getControlsManager().isPlugin())
{
    manager.transport().addListener (this);
    sliderLook.labelFontPercent = 40.0f;

    syncButton = std::make_unique<juce::TextButton> ("SYNC");
    syncButton->setLookAndFeel (&modeLook);
    syncButton->setClickingTogglesState (true);
    syncButton->setToggleState (manager.transport().syncToHost, juce::dontSendNotification);
    // The click has already flipped the toggle here, so the comparison skips the call when the
    // playhead holds that value.
    syncButton->onClick = [this] {
        const bool state = syncButton->getToggleState();
        if (state != manager.transport().syncToHost)
            manager.transport().setSyncToHost (state);
    };
    addChildComponent (*syncButton);
    syncButton->setVisible (plugin);
    if (! plugin)
        syncButton->setInterceptsMouseClicks (false, false);

    tempoSlider = std::make_unique<BWTransportSlider>();
    tempoSlider->setLookAndFeel (&sliderLook);
    tempoSlider->setSliderStyle (juce::Slider::LinearBarVertical);
    tempoSlider->setRange (10.0, 999.0, 0.01);
    tempoSlider->setValue (manager.transport().bpm.load(), juce::dontSendNotification);
    tempoSlider->setSliderSnapsToMousePosition (false);
    tempoSlider->setMouseDragSensitivity (3000);
    tempoSlider->setComponentID ("Tempo");
    tempoSlider->addListener (this);
    addAndMakeVisible (*tempoSlider);

    auto& res = BWResources::getInstance();
    playButton = std::make_unique<BWDrawableButton> (uiColour::transparent);
    playButton->setImages (res.getDrawable ("PlayV2"), nullptr, nullptr, nullptr, res.getDrawable ("StopV2"));
    playButton->imageMarginPercent = 15.0f;
    playButton->drawShape = false;
    // The button must not flip itself: its toggle state stands for the playhead's last reported
    // state, which playClicked() negates to choose start or stop.
    playButton->setClickingTogglesState (false);
    playButton->setToggleState (manager.transport().playing, juce::dontSendNotification);
    playButton->setComponentID ("Play");
    playButton->onClick = [this] { playClicked(); };
    addAndMakeVisible (*playButton);

    applySyncState (followsHost());
}

BWTransportComponent::~BWTransportComponent()
{
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    // Unregister before the children are reset, because the playhead callbacks dereference them
    // without a null check.
    manager.transport().removeListener (this);
    tempoSlider->removeListener (this);
    tempoSlider->setLookAndFeel (nullptr);
    syncButton->setLookAndFeel (nullptr);
    playButton.reset();
    tempoSlider.reset();
    syncButton.reset();
}

bool BWTransportComponent::followsHost() const
{
    // The standalone program has no host to follow, whatever the stored flag says.
    return plugin && manager.transport().syncToHost;
}

void BWTransportComponent::playClicked()
{
    // A previewed preset takes the press first, even while the host drives the transport.
    if (auto* presets = manager.getPresetManager(); presets != nullptr && presets->getPreviewedPresetId().isNotEmpty())
    {
        presets->previewPreset ({});
        return;
    }
    if (followsHost())
        return;
    manager.transport().startOrStopFromTop (! playButton->getToggleState());
}

void BWTransportComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == tempoSlider.get())
        manager.transport().setTempo (s->getValue());
}

void BWTransportComponent::sliderDragStarted (juce::Slider* s)
{
    if (s == tempoSlider.get())
        manager.getActionManager().startAction();
}

void BWTransportComponent::sliderDragEnded (juce::Slider* s)
{
    if (s == tempoSlider.get())
        manager.getActionManager().endAction();
}

void BWTransportComponent::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    // Without a parent, getTopLevelComponent() returns this component, which counts as having no
    // window.
    if (top == this)
        top = nullptr;
    if (top == keyWindow.getComponent())
        return;
    // keyWindow is a SafePointer, so it reads null if the old window has been deleted.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = top;
    if (top != nullptr)
        top->addKeyListener (this);
}

bool BWTransportComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != spaceBar || ! spaceBarPlays)
        return false;
    playClicked();
    return true;
}

// Takes the effective state from followsHost(), while the button shows the stored flag. In the
// standalone program the flag may be on, yet the space bar and tempo field still work.
void BWTransportComponent::applySyncState (bool synced)
{
    spaceBarPlays = ! synced;
    syncButton->setToggleState (manager.transport().syncToHost, juce::dontSendNotification);
    tempoSlider->setInterceptsMouseClicks (! synced, false);
}

void BWTransportComponent::syncToHostChanged (bool) { applySyncState (followsHost()); }

void BWTransportComponent::playingChanged (bool playing)
{
    playButton->setToggleState (playing, juce::dontSendNotification);
}

void BWTransportComponent::tempoChanged (double bpm) { tempoSlider->setValue (bpm, juce::dontSendNotification); }

void BWTransportComponent::paint (juce::Graphics& g)
{
    const auto pb = playButton->getBounds().toFloat();
    const float h = (float) getHeight(), corner = h * 15.0f / 100.0f;
    juce::Path p;
    p.addEllipse (pb);
    // Starts at the play circle's centre so the two shapes join without a gap; only the right
    // corners are rounded.
    p.addRoundedRectangle (pb.getCentreX(), 0.0f, juce::jmax (0.0f, (float) getWidth() - pb.getCentreX()), h, corner,
                           corner, false, true, false, true);
    g.setColour (uiColour::panel);
    g.fillPath (p);
}

// At 200 x 40 the play button gets 40, SYNC gets 36 at x = 164, and the tempo field the 124
// between. SYNC's width is set aside even when it is hidden.
void BWTransportComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int p = juce::jmin (w, h);
    playButton->setBounds (0, 0, p, h);
    const int rest = w - p;
    const int s = juce::jmin (rest, (int) ((float) h * 90.0f / 100.0f));
    syncButton->setBounds (w - s, 0, s, h);
    tempoSlider->setBounds (p, 0, rest - s, h);
}
