#pragma once

#include <JuceHeader.h>

#include "sound/BWAudioProcessorGraph.h"

#include <memory>

// An effect chain's state as the XML text that state trees, undo images and
// snapshots store.
namespace BWStateText
{
// The chain's "Effects" element inside a parent "Effects" element, as a whole
// XML document in the writer's default format; empty without a chain.
juce::String chainToText (const BWAudioProcessorGraph* chain);

// Applies stored text to a chain: text that passes isPlausibleChainText and
// parses is loaded, anything else (empty, damaged or hostile) leaves the chain reset.
void applyChainText (BWAudioProcessorGraph& chain, const juce::String& text);

// The same in two steps: everything but the swap happens here, without any lock
// the audio thread waits for; the chain's applyLoad swaps the result in.
std::unique_ptr<BWAudioProcessorGraph::PreparedLoad> prepareChainText (const BWAudioProcessorGraph& chain,
                                                                       const juce::String& text);

// The description hash (BWAudioProcessorGraph::getDescriptionHash) a chain has after
// applyChainText with this text.
uint64_t hashChainText (const juce::String& text);

// Stored text is outside input, and the XML parser recurses once per nesting level:
// text nested or sized far beyond what a chain of two slots writes, or failing the
// foundation's check of outside XML (declarations, unknown entities, anything it
// cannot follow), is refused before parsing.
bool isPlausibleChainText (const juce::String& text);
constexpr int maxChainTextNesting = 16;
constexpr int maxChainTextBytes = 1 << 20;
} // namespace BWStateText
