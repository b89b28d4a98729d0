#pragma once

#include <JuceHeader.h>

#include "model/BWTrackTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class BWPlayhead;
class BWTrack;
class BWUserNotifier;

namespace zib
{
class Reader;
class ThreadPool;
class Writer;
}

// What the preset and sample libraries reach above themselves. The manager that owns
// them implements it and hands it down; the library never includes the manager.
class BWLibraryContext
{
public:
    virtual ~BWLibraryContext() = default;

    // The newest version of the instance state that loadState reads.
    static constexpr uint8_t stateVersion = 3;

    virtual BWUserNotifier& userNotifier() noexcept = 0;
    virtual std::shared_ptr<zib::ThreadPool> workerPool() = 0;
    virtual juce::AudioFormatManager& audioFormats() noexcept = 0;
    virtual BWPlayhead& transport() noexcept = 0;

    virtual BWTrack* trackAt (int index) const noexcept = 0;
    virtual const std::array<BWTrack*, 8>& allTracks() const noexcept = 0;
    // Loads and swaps of samples take it before they touch a track the renderer reads.
    virtual const juce::CriticalSection& audioCallbackLock() const noexcept = 0;

    // A number in [0, bound) from the instance's shared generator.
    virtual int nextRandomInt (int bound) = 0;

    // Whether generation from presets runs (the A.I. flag the views show).
    virtual bool isAiActive() const noexcept = 0;
    virtual void setAiActive (bool active) = 0;

    // The instance state tree (host form or preset form).
    virtual void saveState (zib::Writer& writer, bool forPreset) = 0;
    virtual void loadState (zib::Reader& reader, bool forPreset, LoadingMode mode) = 0;

    // Writes a preset file of the current form for a preset of the previous major
    // version; fills its genre tags and complexity. False, leaving no file behind,
    // when the document is not such a preset or cannot be written.
    virtual bool convertLegacyPreset (const juce::XmlElement& legacyPreset, const juce::File& destination,
                                      std::array<uint8_t, 3>& genreTags, uint8_t& complexity) = 0;

    // One undo step over what it brackets; inside a step already open it opens none,
    // so library operations compose with the manager's.
    class UndoStep
    {
    public:
        explicit UndoStep (BWLibraryContext& c) : context (c), opened (c.openUndoStep()) {}
        ~UndoStep()
        {
            if (opened)
                context.closeUndoStep();
        }

    private:
        BWLibraryContext& context;
        const bool opened;
        JUCE_DECLARE_NON_COPYABLE (UndoStep)
    };

protected:
    // Opens a step unless one is open; true when it opened one.
    virtual bool openUndoStep() = 0;
    virtual void closeUndoStep() = 0;
};
