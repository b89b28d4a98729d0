#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

#include "ui/kit/BWUiColours.h"

class BWManager;

// The numeric value widget: an integer in an inclusive range, changed by a drag
// (one undo action from the first change to the release) or, with typing on, by
// a double click and a typed value (one undo action). The owner writes the model
// in onValueChange and supplies the texts.
class BWStepper : public juce::Component
{
public:
    BWStepper (BWManager& manager, const juce::Range<int>& range, bool typingEnabled, int maxTypedLength = 0,
               const juce::String& allowedCharacters = {});
    ~BWStepper() override;

    // Stores the value as given (owners pass model values) and repaints.
    void setValue (int newValue, bool notify);
    int getValue() const noexcept { return value; }
    // Stores the range and clamps the value into it, reporting a moved value.
    void setRange (juce::Range<int> newRange);
    juce::Range<int> getRange() const noexcept { return range; }
    void commitTypedValue();

    bool isTyping() const { return typingEditor != nullptr && typingEditor->isVisible(); }
    // Whether it listens to the mouse on every component (only while dragging or typing).
    bool isListeningEverywhere() const noexcept { return globalListener; }
    juce::TextEditor* getTypingEditor() const noexcept { return typingEditor.get(); }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void visibilityChanged() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The text of a value; the decimal value when no valueToText is set.
    juce::String textOf (int v) const;
    // A typed text's leading integer (0 when there is none).
    static int leadingInteger (const juce::String&);

    std::function<void (int)> onValueChange;
    std::function<juce::String (int)> valueToText;
    std::function<int (const juce::String&)> textToValue;
    bool drawBackground = true;
    juce::Colour backgroundColour { uiColour::stepperDefault };
    juce::Colour textColour { uiColour::text };
    juce::Colour disabledTextColour { uiColour::stepperTextDisabled };
    float fontHeightPercent = 39.0f;
    float cornerSizePercent = 16.0f;
    bool dragHorizontally = true;
    // Every value a drag passes is an undo step of its own, not the drag as a whole.
    bool undoStepPerValue = false;

private:
    bool ownEvent (const juce::MouseEvent&, bool mustShow) const;
    void hideEditor();
    void listenEverywhereWhileNeeded();

    BWManager& manager;
    juce::Range<int> range;
    int value;
    float dragScale = 1.0f;
    std::unique_ptr<juce::TextEditor> typingEditor;
    void endDrag();
    bool dragging = false;
    int dragStartValue = 0;
    float dragOffset = 0.0f;
    bool globalListener = false;

    JUCE_DECLARE_NON_COPYABLE (BWStepper)
};
