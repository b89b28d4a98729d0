#pragma once

#include <JuceHeader.h>

class BWAudioProcessorGraph;

// An effect chain's state as the XML text that state trees, undo images and
// snapshots store.
namespace BWStateText
{
// The chain's "Effects" element inside a parent "Effects" element, as a whole
// XML document in the writer's default format; empty without a chain.
juce::String chainToText (const BWAudioProcessorGraph* chain);

// Applies stored text to a chain: text that parses is loaded, anything else
// (empty or damaged) leaves the chain reset.
void applyChainText (BWAudioProcessorGraph& chain, const juce::String& text);
} // namespace BWStateText
