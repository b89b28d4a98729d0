/*
 * Implements the small controls around the sequencer rows: the shift arrows, the drag handles, the
 * drop-aware sample button and the copy mode columns. They hold little state of their own and pass
 * work on: arrows and file drops go to the manager's helpers, a handle starts a drag, and a column
 * forwards its mouse press to a callback. The link between a handle and the component that
 * receives its drag is a short string such as "ts3", which carries both the kind of drag and the
 * row. Drawing is sized from the current width and height, so nothing here stores a layout.
 */
#include "ui/sequencer/BWRowButtons.h"

#include "foundation/BWUiTexts.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "ui/kit/BWFonts.h"
#include "ui/kit/BWLayout.h"
#include "ui/kit/BWResources.h"
#include "ui/kit/BWUiColours.h"
#include "ui/sequencer/BWTargetTracks.h"
#include "ui/sequencer/BWTrackView.h"

// Compares the extension, dot included, with each entry of the semicolon-separated wildcard list,
// ignoring case. With "*.wav" in the list, "Kick.WAV" gives ".WAV", is tested as "*.WAV" and
// matches.
bool isAudioFileDrop (const BWSampleManager& samples, const juce::String& path)
{
    // juce::File reads the extension of the last path element only ("/a/b.dir/kick" has none).
    const auto extension = juce::File::isAbsolutePath (path)
        ? juce::File (path).getFileExtension()
        : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFileExtension();
    if (extension.isEmpty())
        return true;
    for (const auto& pattern : juce::StringArray::fromTokens (samples.getAudioWildcard(), ";", ""))
        if (pattern.trim().equalsIgnoreCase ("*" + extension))
            return true;
    return false;
}

BWShiftComponent::BWShiftComponent (BWManager& m) : manager (m)
{
    leftButton = std::make_unique<juce::TextButton>();
    rightButton = std::make_unique<juce::TextButton>();
    leftButton->setComponentID (uiTexts::shiftLeft);
    rightButton->setComponentID (uiTexts::shiftRight);
    leftButton->setLookAndFeel (&leftLook);
    rightButton->setLookAndFeel (&rightLook);
    leftButton->onClick = [this] { shift (true); };
    rightButton->onClick = [this] { shift (false); };
    addAndMakeVisible (*leftButton);
    addAndMakeVisible (*rightButton);
}

BWShiftComponent::~BWShiftComponent()
{
    // A JUCE component must not refer to a look-and-feel that is gone, so both buttons let go of
    // theirs before the members are destroyed.
    leftButton->setLookAndFeel (nullptr);
    rightButton->setLookAndFeel (nullptr);
}

void BWShiftComponent::shift (bool left)
{
    if (transposeMode)
        manager.getControlsManager().transpose (left ? -1 : 1);
    else
        manager.getControlsManager().shiftPatterns (left);
}

void BWShiftComponent::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::field);
    const int w = getWidth(), h = getHeight();
    const juce::String text = transposeMode ? "TRANSPOSE" : "SHIFT";
    const juce::Rectangle<int> area (0, juce::roundToInt (h * 2.5f / 100.0f), w, h);
    // In MIDI learn the boxes over the arrows lay their caption strip over the
    // lower part: a larger font size gives way before the caption runs under it.
    const float clearBottom = (float) (h - juce::jmax (learnCaptionStripHeight (leftButton->getWidth(), h),
                                                       learnCaptionStripHeight (rightButton->getWidth(), h)));
    // Measures the real outline of the text, laid out just as it is drawn below, and shrinks the
    // font by 4 percent until the ink clears the strip. At a height of 80 the font starts at 20
    // and after 20 rounds is about 8.8; that size is then used even if it still does not fit.
    auto font = BWFonts::getSansFont (h * 25.0f / 100.0f, 0.1f);
    for (int step = 0; step < 20; ++step)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                              (float) area.getHeight(), juce::Justification::centred, 1);
        juce::Path ink;
        glyphs.createPath (ink);
        if (ink.getBounds().getBottom() <= clearBottom)
            break;
        font.setHeight (font.getHeight() * 0.96f);
    }
    g.setFont (font);
    g.setColour (uiColour::textDim);
    g.drawFittedText (text, area, juce::Justification::centred, 1);
}

void BWShiftComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The right button takes what the left one leaves, so an odd width shows no gap: 101 splits
    // into 50 and 51.
    const int lw = juce::jmin (w, (int) (w * 50.0f / 100.0f));
    leftButton->setBounds (0, 0, lw, h);
    rightButton->setBounds (lw, 0, w - lw, h);
}

//==============================================================================
BWDragSwapButton::BWDragSwapButton (BWTrackView& r, uint8_t trackIndex, bool s) : row (&r), swap (s)
{
    // This ID doubles as the drag description in mouseDown. The number is the zero-based row and
    // must stay at the end, where the receiver reads it.
    setComponentID ((swap ? "ts" : "td") + juce::String (trackIndex));
}

void BWDragSwapButton::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::field);
    const float w = (float) getWidth(), h = (float) getHeight();
    // Both margins come from the width, which keeps them equal in pixels: a 40 by 60 handle leaves
    // 8 on every side and a box of 24 by 44.
    const juce::Rectangle<float> box (0.2f * w, 0.2f * w, w - 0.4f * w, h - 0.4f * w);
    BWResources::getInstance()
        .getDrawable (swap ? "swap_on" : "drag")
        ->drawWithin (g, box, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void BWDragSwapButton::mouseDown (const juce::MouseEvent& e)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    auto* top = getTopLevelComponent();
    // Row and handle have separate coordinate systems, so both points are converted to the
    // top-level component before subtracting. A row at (100, 300) with the mouse at (900, 320)
    // gives (-800, -20), which makes the drag image start exactly over the row.
    const auto rowTopLeft = top->getLocalPoint (row, juce::Point<int>());
    const auto mouse = top->getLocalPoint (this, e.getPosition());
    const auto offset = rowTopLeft - mouse;
    container->startDragging (getComponentID(), this, juce::ScaledImage (row->createDragImage (swap)), false, &offset);
}

//==============================================================================
BWSampleButtonMainPanel::BWSampleButtonMainPanel (BWManager& m, uint8_t trackIndex,
                                                  const juce::File::NaturalFileComparator& fileOrder, bool all)
    : BWSampleButton (m, trackIndex, fileOrder, true, all)
{
    if (! all)
        onClick = [] {};
}

bool BWSampleButtonMainPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() > 0 && isAudioFileDrop (sampleManager, files[0]);
}

void BWSampleButtonMainPanel::fileDragEnter (const juce::StringArray&, int, int)
{
    if (! allTracks)
        dimmed = true;
}

void BWSampleButtonMainPanel::fileDragExit (const juce::StringArray&)
{
    if (! allTracks)
        dimmed = false;
}

void BWSampleButtonMainPanel::filesDropped (const juce::StringArray& files, int, int)
{
    if (allTracks)
        return;
    // Only the first file is used, the same one that isInterestedInFileDrag tested. The index is
    // asked of the track at drop time, because a row swap can move this button.
    const juce::String path = files.isEmpty() ? juce::String() : files[0];
    manager.getActionManager().startAction();
    sampleManager.setTrackSample (zib::File (path), track->getIndex(), true, true);
    manager.getActionManager().endAction();
    dimmed = false;
    if (auto* p = getParentComponent())
        p->repaint();
}

//==============================================================================
void BWColumnComponent::paint (juce::Graphics& g)
{
    g.fillAll (uiColour::copyColumn.withAlpha ((juce::uint8) 0x26));
    if (! showIcon)
        return;
    const float w = (float) getWidth();
    // Circle and icon scale with the width alone: at 100 the circle is 40 across and the icon,
    // inset by 14.4 on each side, gets 11.2.
    const float c = w * 40.0f / 100.0f;
    const auto circle = juce::Rectangle<float> (c, c).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (uiColour::field);
    g.fillEllipse (circle);
    BWResources::getInstance()
        .getDrawable ("copy_big")
        ->drawWithin (g, circle.reduced (w * 14.4f / 100.0f), juce::RectanglePlacement::centred, 1.0f);
}
