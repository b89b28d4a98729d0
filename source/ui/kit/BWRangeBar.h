#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <memory>

class BWManager;
class BWTextButton;

// A bar of equal cells on which the user picks a run from a start to an end cell
// by dragging either end or the whole run. Step mode: one cell per step of the
// selected track (32, or 24 in triplet mode). Percent mode: 100 cells. The bar
// only reports what the user did; its owners write the model and show the
// model's values back through the silent setters.
class BWRangeBar : public juce::Component
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void rangeStartChanged (uint8_t newStart) = 0;
        virtual void rangeEndChanged (uint8_t newEnd) = 0;
        virtual void rangeMoved (uint8_t start, uint8_t end) = 0;
    };

    BWRangeBar (BWManager& manager, bool percentMode);

    void addListener (Listener*);
    void removeListener (Listener* l) { listeners.removeAllInstancesOf (l); }

    // With notify, each opens an undo action and tells the listeners; without,
    // they only show a value (a refresh from the model opens nothing).
    void setStart (uint8_t cell, bool notify = true);
    void setEnd (uint8_t cell, bool notify = true);
    void setRange (uint8_t start, uint8_t end, bool notify);

    uint8_t getStart() const noexcept { return start; }
    uint8_t getEnd() const noexcept { return end; }
    int getCellCount() const;
    int getLastCell() const { return getCellCount() - 1; }
    // Where a point falls on the bar, and so what a drag from it moves.
    enum class DragKind : uint8_t
    {
        startHandle,
        endHandle,
        insideRun,
        outsideRun,
        offBar,
    };
    DragKind hitTestCell (float x) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    BWManager& manager;
    const bool percentMode;
    const uint8_t minimumSpan;
    juce::Component firstStepAnchor, lastStepAnchor;

private:
    int cellAt (float x) const;
    void layoutAnchors();
    void setEndpoint (bool first, uint8_t cell, bool notify);

    uint8_t start = 0;
    uint8_t end;
    DragKind dragKind = DragKind::offBar;
    uint8_t dragAnchor = 0;
    float cellWidth = 1.0f;
    // Its own few listeners (the panel that shows it); told from a copy, so that one
    // may go while it is told.
    juce::Array<Listener*> listeners;
    template <typename Call>
    void tellListeners (Call&& call);

    JUCE_DECLARE_NON_COPYABLE (BWRangeBar)
};

// The sample editor's zoom window: a percent-mode range bar between "-" and "+".
class BWZoomRangeBar : public juce::Component
{
public:
    explicit BWZoomRangeBar (BWManager& manager);
    ~BWZoomRangeBar() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void zoomIn();
    void zoomOut();

    std::unique_ptr<BWRangeBar> rangeBar;
    std::unique_ptr<BWTextButton> minusButton, plusButton;
};
