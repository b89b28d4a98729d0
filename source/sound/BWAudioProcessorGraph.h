#pragma once

#include "foundation/zib_ListenerList.h"
#include "foundation/zib_RelaxedAtomic.h"
#include "sound/BWEffectSet.h"
#include "sound/BWEffectType.h"
#include "sound/BWProcessorBase.h"

#include <JuceHeader.h>

#include <atomic>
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
    // Audio thread: true when every slot that sounds holds a quiet effect (see
    // BWProcessorBase::isQuiet); a chain with none is quiet.
    bool isQuiet() noexcept;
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

    // A load split in two: everything that parses, builds and prepares effects
    // happens in prepareLoad, on the loading thread and without any lock the
    // audio thread waits for; applyLoad only swaps the result in. Together they
    // leave the chain as loadState (or reset) with the same description does.
    struct PreparedLoad
    {
        // False: the description held no chain, and applying resets the chain
        // (`effects` then holds no slot).
        bool hasChain = false;
        bool stackActive = true;
        juce::uint8 slotType[2] {};
        std::unique_ptr<juce::XmlElement> effects;
        std::unique_ptr<BWProcessorBase> effect[2];
        // The settings the effects were prepared with (unprepared: not prepared).
        bool prepared = false;
        double sampleRate = 0.0;
        int blockSize = 0;
        int numChannels = 0;
        // hashDescription of what this load describes.
        uint64_t hash = 0;
    };
    // `parent` is what loadState takes: an element holding an "Effects" child.
    std::unique_ptr<PreparedLoad> prepareLoad (const juce::XmlElement* parent) const;
    // Swaps the prepared chain in; the effects that leave end up in `load`, to be
    // destroyed by its owner once the audio thread may run again.
    void applyLoad (PreparedLoad& load);
    // The same swap for the audio thread: no allocation and no waiting. False (and
    // nothing changed) when the chain's lock is taken or the load was prepared for
    // other settings. Afterwards `load` describes and holds what the chain held.
    bool applyLoadRealtime (PreparedLoad& load, const juce::uint8 (&bypass)[2]);
    // The two bypass switches, for the audio thread (false when the lock is taken).
    bool setSlotsBypassedRealtime (const juce::uint8 (&bypass)[2]);
    // True when the load's effects were prepared for the settings the chain has now.
    bool matchesSettings (const PreparedLoad& load) const noexcept;
    // The description of a load as saveState writes a chain's.
    static void saveLoadState (const PreparedLoad& load, juce::XmlElement* parent);

    // A hash of the chain's description (its slot elements and the stack switch),
    // kept up to date by every change; equal hashes describe equal chains. Any thread.
    uint64_t getDescriptionHash() const noexcept { return descriptionHash.load(); }
    // The same hash of a description given as loadState takes it (no chain: the
    // hash of what a reset leaves).
    static uint64_t hashDescription (const juce::XmlElement* parent);

    // Builds the effects the slots' types call for; a new effect gets its slot's stored
    // parameters before it is published. Returns the slots (bit 0, bit 1) that got one.
    int updateGraph();
    void updateParameterForEffectNode (const juce::XmlElement* slotElement, bool notify);

    // Reading the chain.
    const juce::XmlElement& getEffectsElement() const noexcept { return effects; }
    const juce::XmlElement* getSlotElement (juce::uint8 slot) const;
    // A copy of a slot's description taken under the chain's lock, for the views: a
    // host's state load swaps the description on its own thread. Null for no slot.
    std::unique_ptr<juce::XmlElement> copySlotElement (juce::uint8 slot) const;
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
    static juce::XmlElement* findSlotElementIn (const juce::XmlElement& parent, juce::uint8 slot);
    void prepareEffect (BWProcessorBase& effect) const;
    RenderState makeRenderState() const;
    void publish (const RenderState& state);
    void renderChunk (const RenderState& state, juce::AudioBuffer<float>& chunk, juce::MidiBuffer& midi);
    void notifyChainChanged();
    void notifySelectedSlotChanged();
    static uint64_t hashSlots (bool stackActive, const juce::XmlElement& effects);
    void rehash();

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
    // A host's state load sets them under the lock while the views read them.
    zib::RelaxedAtomic<juce::uint8> slotType[2] {};
    zib::RelaxedAtomic<bool> slotBypassed[2] {};
    juce::uint8 selectedSlot = 0;
    zib::RelaxedAtomic<bool> stackActive { true };
    mutable juce::CriticalSection lock;
    std::atomic<uint64_t> descriptionHash { 0 };
    // Room for the changes a snapshot recall on the audio thread announces.
    zib::ListenerList<Listener> listeners { 64 };

    EffectFactory effectFactory { [] (int type, BWTempoSource& t) { return createEffect (type, t); } };
    int rewireCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWAudioProcessorGraph)
};
