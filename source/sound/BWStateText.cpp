#include "sound/BWStateText.h"

#include "sound/BWAudioProcessorGraph.h"

juce::String BWStateText::chainToText (const BWAudioProcessorGraph* chain)
{
    if (chain == nullptr)
        return {};
    juce::XmlElement parent ("Effects");
    chain->saveState (&parent);
    return parent.toString();
}

namespace
{
std::unique_ptr<juce::XmlElement> parseChainText (const juce::String& text)
{
    if (text.isNotEmpty() && BWStateText::isPlausibleChainText (text))
        return juce::parseXML (text);
    return {};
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
    if (text.getNumBytesAsUTF8() > (size_t) maxChainTextBytes)
        return false;

    // Counts open elements the way the parser will see them; quoted attribute
    // values may hold '>' and "/>". Stray closing tags never make room for more.
    int depth = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;
        const auto c = *p;
        if (c == '!')
            return false;
        if (c == '?')
            continue; // the declaration: no nesting
        const bool closing = c == '/';
        juce::juce_wchar quote = 0, last = 0;
        while (! p.isEmpty())
        {
            const auto ch = p.getAndAdvance();
            if (quote != 0)
            {
                if (ch == quote)
                    quote = 0;
            }
            else if (ch == '"' || ch == '\'')
                quote = ch;
            else if (ch == '>')
                break;
            last = ch;
        }
        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (last != '/' && ++depth > maxChainTextNesting)
            return false;
    }
    return true;
}

uint64_t BWStateText::hashChainText (const juce::String& text)
{
    const auto parsed = parseChainText (text);
    return BWAudioProcessorGraph::hashDescription (parsed.get());
}
