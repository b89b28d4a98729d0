/*
 * Turns an effect chain into XML text and back, and hashes such text without needing a chain.
 * Loading, preparing and hashing share one parser, so they agree on which text counts as valid.
 * Text it refuses becomes a null element, which leads to a reset chain.
 */
#include "sound/BWStateText.h"

#include "foundation/zib_SafeFile.h"
#include "sound/BWAudioProcessorGraph.h"

juce::String BWStateText::chainToText (const BWAudioProcessorGraph* chain)
{
    if (chain == nullptr)
        return {};
    // saveState writes into this parent, so the parent element is the document's root.
    juce::XmlElement parent ("Effects");
    chain->saveState (&parent);
    return parent.toString();
}

namespace
{
std::unique_ptr<juce::XmlElement> parseChainText (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    // The same limits as isPlausibleChainText: 1 << 20 = 1048576 bytes and 16 nesting levels.
    return zib::parseXml (text, (size_t) BWStateText::maxChainTextBytes, BWStateText::maxChainTextNesting);
}
} // namespace

void BWStateText::applyChainText (BWAudioProcessorGraph& chain, const juce::String& text)
{
    const auto parsed = parseChainText (text);
    if (parsed != nullptr)
        chain.loadState (parsed.get());
    else
        chain.reset();
}

std::unique_ptr<BWAudioProcessorGraph::PreparedLoad> BWStateText::prepareChainText (const BWAudioProcessorGraph& chain,
                                                                                    const juce::String& text)
{
    // Text that does not parse gives a load without a chain: applying it resets.
    const auto parsed = parseChainText (text);
    return chain.prepareLoad (parsed.get());
}

bool BWStateText::isPlausibleChainText (const juce::String& text)
{
    return zib::isWithinXmlLimits (text, (size_t) maxChainTextBytes, maxChainTextNesting);
}

uint64_t BWStateText::hashChainText (const juce::String& text)
{
    const auto parsed = parseChainText (text);
    // Refused text hashes as a null description.
    return BWAudioProcessorGraph::hashDescription (parsed.get());
}
