#include <JuceHeader.h>

#include "engine/BWProcessor.h"
#include "ui/editor/BWUserInterface.h"

// The creation hook the plug-in wrappers reach through createPluginFilterOfType,
// which has set the calling thread's wrapper type for the processor's constructor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    try
    {
        // The plug-in is the top layer: it hands the views' factories down.
        BWUserInterface::install();
        return new BWProcessor();
    }
    catch (...)
    {
        // createPluginFilterOfType resets the thread's wrapper type only after a
        // processor came back; a failed one must not leave it set for whatever
        // processor this thread builds next.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        throw;
    }
}
