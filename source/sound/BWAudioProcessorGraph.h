#pragma once

#include "foundation/zib_ListenerList.h"
#include "sound/BWEffectSet.h"
#include "sound/BWEffectType.h"
#include "sound/BWProcessorBase.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>

class BWTempoSource;

// The two-slot effect chain of a track, of the master output and of an export
// render track: input -> slot 0 -> slot 1 -> output.
//
// The "Effects" element is the chain's persistent description and the only
// place where effect parameters are kept; the effect objects get them from it.
// The owner runs audio through process() on the audio thread; every other
// operation runs on the message thread (or, for an export's private chains, on
// the thread that builds the export).
//
// The audio thread renders from a small render state (the prepared effects in
// slot order, which of them sound, the channel count). The message thread builds
// and prepares effects first and then swaps the state in under a spin lock that
// the audio thread holds while it renders; an effect that leaves a slot is
// destroyed only after that swap, when no render can still be using it.
class BWAudioProcessorGraph
{
public:
    using EffectFactory = std::function<std::unique_ptr<BWProcessorBase> (int type, BWTempoSource&)>;

    static constexpr juce::uint8 masterIndex = 255;

    struct Listener
    {
        virtual ~Listener() = default;
        // The slot is read from the chain when the call is delivered.
        virtual void selectedSlotChanged (BWAudioProcessorGraph*, juce::uint8 /*slot*/) {}
        // Slot effects, bypass state or effect parameters changed.
        virtual void effectChainChanged (BWAudioProcessorGraph*) {}
    };

    BWAudioProcessorGraph (BWTempoSource& tempo, juce::uint8 index);
    ~BWAudioProcessorGraph();

    void prepareToPlay (double sampleRate, int blockSize, int numChannels);
    void releaseResources();
    void initialiseNodes();

    // Audio thread. Runs the buffer through the sounding slots in order, in place;
    // a bypassed slot or an inactive stack leaves it untouched. Blocks longer than
    // the prepared size are processed in pieces of that size. Allocates nothing.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Clears the effects' tails and running state (parameters stay).
    void resetEffects();

    void setSlotEffectType (juce::uint8 slot, juce::uint8 type, bool select);
    void setSlotBypassed (juce::uint8 slot, bool bypassed);
    void setSelectedSlot (juce::uint8 slot);
    void setStackEffectActive (bool active);
    void swapSlots();
    void setEffectParameter (juce::uint8 slot, const juce::String& name, float value);
    void loadSlotState (const juce::XmlElement* slotElement, juce::uint8 slot);

    void saveState (juce::XmlElement* parent) const;
    void loadState (const juce::XmlElement* parent);
    void reset();

    void updateGraph();
    void updateParameterForEffectNode (const juce::XmlElement* slotElement, bool notify);

    // Reading the chain.
    const juce::XmlElement& getEffectsElement() const noexcept { return effects; }
    const juce::XmlElement* getSlotElement (juce::uint8 slot) const;
    juce::uint8 getSlotType (juce::uint8 slot) const;
    bool isSlotBypassed (juce::uint8 slot) const;
    juce::uint8 getSelectedSlot() const noexcept { return selectedSlot; }
    bool isStackEffectActive() const noexcept { return stackActive; }
    juce::uint8 getIndex() const noexcept { return index; }
    // The effect in a slot; nullptr for an empty slot. The audio thread may read it
    // only while it holds getLock().
    BWProcessorBase* getSlotEffect (juce::uint8 slot) const;
    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    juce::CriticalSection& getLock() noexcept { return lock; }

    // Counts structural changes: slot effects created or removed.
    int getRewireCount() const noexcept { return rewireCount; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    // Replaces how slot effects are built (createEffect by default); set before
    // any slot holds an effect.
    void setEffectFactory (EffectFactory factory) { effectFactory = std::move (factory); }

private:
    // What the audio thread renders from: plain values, copied under renderLock.
    struct RenderState
    {
        BWProcessorBase* effect[2] {};
        bool sounding[2] {};
        int numChannels = 0;
        int maxBlock = 0;
        juce::AudioBuffer<float>* spare = nullptr; // for buffers with fewer channels than the chain
    };

    juce::XmlElement* findSlotElement (juce::uint8 slot) const;
    void prepareEffect (BWProcessorBase& effect) const;
    RenderState makeRenderState() const;
    void publish (const RenderState& state);
    void renderChunk (const RenderState& state, juce::AudioBuffer<float>& chunk, juce::MidiBuffer& midi);
    void notifyChainChanged();
    void notifySelectedSlotChanged();

    juce::XmlElement effects { "Effects" };
    BWTempoSource& tempo;
    const juce::uint8 index;
    std::unique_ptr<BWProcessorBase> slotEffect[2];
    std::unique_ptr<juce::AudioBuffer<float>> spareBuffer;
    juce::SpinLock renderLock;
    RenderState renderState; // guarded by renderLock
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;
    bool prepared = false;
    juce::uint8 slotType[2] {};
    bool slotBypassed[2] {};
    juce::uint8 selectedSlot = 0;
    bool stackActive = true;
    juce::CriticalSection lock;
    zib::ListenerList<Listener> listeners;

    EffectFactory effectFactory { [] (int type, BWTempoSource& t) { return createEffect (type, t); } };
    int rewireCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWAudioProcessorGraph)
};
