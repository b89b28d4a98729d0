/*
 * Loads the single plug-in of a built VST3 bundle through JUCE's hosting and plays it against a
 * transport the caller can stop and rewind. load has to succeed first, because rendering, waiting
 * for sound and looking up parameters all go through the instance it creates. render moves the
 * play head on block by block, and waitUntilSounding rewinds it before each attempt. Two free
 * functions wrap a component state in the hosted XML form and take it out again.
 */
#include "HostedVst3.h"

#include <algorithm>

namespace tamborix::test
{
juce::File vst3Bundle()
{
    // A VST3 bundle keeps its binary in Contents and then an architecture folder, so the third
    // parent is the bundle itself.
    return juce::File (TAMBORIX_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::AudioBuffer<float> HostedVst3::render (int total, int blockSize, std::vector<MidiEvent>* midiOut)
{
    const int channels = instance->getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (channels, total), block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < total;)
    {
        const int n = std::min (blockSize, total - done);
        // The last block can be shorter: a total of 1000 in blocks of 512 gives 512, then 488. The
        // final true keeps the allocation when the size shrinks.
        block.setSize (channels, n, false, false, true);
        block.clear();
        // The plug-in writes its output into the same buffer, so leftovers would be fed back as
        // input and collected twice.
        midi.clear();
        instance->processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, done, block, c, 0, n);
        // Event positions count from the start of their block. Adding done makes them count from
        // the start of the render: sample 10 of the second 512 block becomes 522.
        if (midiOut != nullptr)
            for (const auto m : midi)
                midiOut->push_back ({ done + m.samplePosition, std::vector<uint8_t> (m.data, m.data + m.numBytes) });
        if (playHead.playing)
            playHead.position += n;
        done += n;
    }
    return out;
}

bool HostedVst3::waitUntilSounding()
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        // Stopped for a block and played from the start, as a host does: a track
        // that kept its place through range changes while playing (a triplet
        // quantisation automated on and off) begins its pattern again.
        playHead.playing = false;
        render (512, 512);
        playHead.playing = true;
        playHead.position = 0;
        // 8192 samples are about 170 ms at 48 kHz, and the left channel alone decides. The sleep
        // below gives the background loads time between attempts, 4 seconds in total at most.
        if (render (8192, 512).getMagnitude (0, 0, 8192) > 0.0f)
            return true;
        juce::Thread::sleep (20);
    }
    return false;
}

juce::String HostedVst3::load (int maxBlock)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    if (types.size() != 1)
        return "plug-ins in the bundle: " + juce::String (types.size());
    juce::String error;
    instance = format.createInstanceFromDescription (*types[0], 48000.0, maxBlock, error);
    // An empty return means success, so a failure without a message still needs a text.
    if (instance == nullptr)
        return error.isEmpty() ? juce::String ("no instance") : error;
    // The instance keeps a pointer to this member, so the struct must stay where it is after
    // loading.
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000.0, maxBlock);
    return {};
}

std::vector<juce::AudioProcessorParameter*> HostedVst3::ourParameters() const
{
    // A processor built in this program supplies the names and their order. The returned pointers
    // belong to the hosted instance and end with it.
    Host reference;
    std::vector<juce::AudioProcessorParameter*> params;
    for (auto* ours : reference->getParameters())
    {
        const auto name = ours->getName (100);
        const auto& all = instance->getParameters();
        const auto found = std::find_if (all.begin(), all.end(), [&] (auto* p) { return p->getName (100) == name; });
        if (found == all.end())
            return {};
        params.push_back (*found);
    }
    return params;
}

juce::MemoryBlock asHostedState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostedState)
{
    juce::MemoryBlock component;
    // Data that is not such XML, or lacks the child, gives an empty block.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize()))
        if (auto* c = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (c->getAllSubText());
    return component;
}
}
