#include <JuceHeader.h>

#include "engine/BWProcessor.h"
#include "ui/kit/BWEditor.h"

// The processor sits below the interface, so its editor is made here, on the
// interface's side.
juce::AudioProcessorEditor* BWProcessor::createEditor()
{
    return new BWEditor (*this);
}
