/*
 * Converts between an effect chain and XML text through the chain's own saveState and loadState; a
 * null chain gives empty text, which applyChainText answers with a reset.
 */
#include "manager/BWStateText.h"

#include "sound/BWAudioProcessorGraph.h"

juce::String BWStateText::chainToText (const BWAudioProcessorGraph* chain)
{
    if (chain == nullptr)
        return {};
    juce::XmlElement parent ("Effects");
    chain->saveState (&parent);
    return parent.toString();
}

void BWStateText::applyChainText (BWAudioProcessorGraph& chain, const juce::String& text)
{
    std::unique_ptr<juce::XmlElement> parsed;
    if (text.isNotEmpty())
        parsed = juce::parseXML (text);
    if (parsed != nullptr)
        chain.loadState (parsed.get());
    else
        chain.reset();
}
