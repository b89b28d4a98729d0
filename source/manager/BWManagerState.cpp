// The instance state tree: host form (the plug-in state) and preset form.

#include "manager/BWManager.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "library/BWPresetManager.h"
#include "sound/BWStateText.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include <algorithm>
#include <cmath>

using namespace zib::literals;

namespace
{
namespace ids = BWStateIds::instance;
using BWStateIds::trackElement;

// Editor sizes from a state that no screen could show are taken as unset.
int32_t plausibleEditorSize (int32_t value, int32_t fallback) { return (value >= 200 && value <= 16384) ? value : fallback; }
} // namespace

//==============================================================================
void BWManager::saveState (zib::Writer& writer, bool forPreset)
{
    for (int t = 0; t < 8; ++t)
    {
        auto w = writer.beginElement (trackElement (t));
        trackPointers[(size_t) t]->saveState (w);
        w.endElement();
    }

    writer.writeString (ids::masterEffects, BWStateText::chainToText (masterChain.get()));
    {
        auto w = writer.beginElement (ids::performance);
        performanceManager.saveState (w);
        w.endElement();
    }
    writer.writeBool (ids::performanceMode, playhead.performanceMode);
    {
        auto w = writer.beginElement (ids::snapshots);
        actionManager.encodePendingStores();
        actionManager.serializeSnapshots (w);
        w.endElement();
    }
    writer.writeFloat (ids::masterVolume, masterVolume);
    writer.writeUInt8 (ids::complexity, globalComplexityPercentage);

    if (! forPreset)
    {
        const bool plugin = controlsManager.isPlugin();
        if (plugin)
        {
            writer.writeBool (ids::lockMidiOutNotes, lockMidiOutputNotes);
            writer.writeBool (ids::isSync, playhead.syncToHost);
        }
        if (! playhead.syncToHost)
            writer.writeDouble (ids::tempo, playhead.bpm);
        writer.writeInt (ids::editorHeight, editorHeight);
        writer.writeInt (ids::editorWidth, editorWidth);
        writer.writeUInt8 (ids::selectedTrack, selectedTrack);
        writer.writeEnum (ids::sequencerMode, sequencerMode);
        writer.writeBool (ids::aiActive, aiActive);
        writer.writeString (ids::loadedPreset, presetManager != nullptr ? presetManager->currentPresetId : juce::String());
        writer.writeEnum (ids::diceMode, diceMode);
        writer.writeEnum (ids::generationSelection, generationSelection);
        writer.writeBool (ids::fxPanelVisible, fxPanelVisible);

        const auto genres = presetManager != nullptr ? presetManager->getSelectedGenres() : std::vector<uint8_t>();
        writer.writeIndexedList<uint8_t> (ids::genreTags, genres.size(), [&genres] (uint64_t i) { return std::tuple<uint8_t> (genres[(size_t) i]); });

        auto w = writer.beginElement (ids::midi);
        midiManager.saveState (w);
        w.endElement();
    }

    writer.writeString (ids::plugin, "Tamborix 4");
    writer.writeUInt8 (ids::stateVersion, stateVersion);
    writer.writeInt (ids::pluginVersion, pluginVersion);
}

//==============================================================================
struct BWManager::PreparedState
{
    std::array<BWTrack::StoredState, 8> tracks;
    std::unique_ptr<BWAudioProcessorGraph::PreparedLoad> master;
    std::unique_ptr<BWActionManager::SnapshotLoad> snapshots;
};

void BWManager::loadState (zib::Reader& reader, bool forPreset, LoadingMode mode)
{
    const auto version = reader.readUInt8 (ids::stateVersion);
    if (version > stateVersion)
    {
        popupController.addPopupMessage (10);
        return;
    }
    if ((int) mode > (int) LoadingMode_Preview)
        mode = LoadingMode_All;

    // Everything the load requires is looked up, read and built before anything
    // changes, so a damaged state is refused as a whole instead of leaving a
    // half-loaded kit; and all of that happens before the audio thread is kept out,
    // which then waits only while the prepared state is swapped in.
    PreparedState prepared;
    prepareState (reader, forPreset, mode, prepared);
    {
        const juce::ScopedLock cl (processor.getCallbackLock());
        applyPreparedState (reader, forPreset, mode, version, prepared);
    }
    // The effects and images the load replaced are freed here, outside the lock.
    // The chains snapshot recalls need are built again for what plays now.
    actionManager.schedulePrepareRecalls();
}

void BWManager::prepareState (zib::Reader& reader, bool forPreset, LoadingMode mode, PreparedState& prepared)
{
    if (! forPreset)
        reader.getChild (ids::midi);
    for (int t = 0; t < 8; ++t)
    {
        auto tr = reader.getChild (trackElement (t));
        auto& track = *trackPointers[(size_t) t];
        prepared.tracks[(size_t) t] = track.readStoredState (tr, mode);
        track.prepareEffects (prepared.tracks[(size_t) t], mode);
    }

    if (mode == LoadingMode_All || mode == LoadingMode_Preview)
    {
        if (masterChain != nullptr)
            prepared.master = BWStateText::prepareChainText (*masterChain, reader.readString (ids::masterEffects, juce::String()));
        // The host form forgets every slot first; the slots are read as they will be then.
        if (auto snaps = reader.tryGetChild (ids::snapshots))
            prepared.snapshots = actionManager.readSnapshots (*snaps, ! forPreset);
    }
}

void BWManager::restoreGenreChoice (zib::Reader& reader)
{
    if (presetManager == nullptr)
        return;

    std::vector<uint8_t> genres;
    if (reader.findElement (ids::genreTags).has_value())
    {
        try
        {
            reader.readList<uint8_t> (ids::genreTags, [&genres] (uint64_t, const std::tuple<uint8_t>& e) { genres.push_back (std::get<0> (e)); });
        }
        catch (const zib::SerializationElementTypeError&)
        {
            genres.clear(); // stored as something else: no genre chosen
        }
    }

    for (auto g : presetManager->getSelectedGenres())
        presetManager->toggleGenreRandomTag (g, false);
    for (auto g : genres)
        if (g < numGenres)
            presetManager->toggleGenreRandomTag (g, true);
}

void BWManager::applyPreparedState (zib::Reader& reader, bool forPreset, LoadingMode mode, uint8_t version, PreparedState& prepared)
{
    juce::String loadedPreset;
    if (! forPreset)
    {
        actionManager.reset();

        {
            auto m = reader.getChild (ids::midi);
            midiManager.loadState (m);
        }

        const auto selected = reader.readUInt8OrDefault (ids::selectedTrack, 0);
        setSelectedTrack (selected <= 8 ? selected : 0);
        const auto lane = reader.readEnumValue (ids::sequencerMode, 0);
        setSequencerMode ((BWSequencerMode) (lane <= BWSequencerMode_Pan ? lane : 0));
        // The genre choice first: choosing a genre switches the A.I. flag on,
        // which the stored flag and dice mode then override.
        restoreGenreChoice (reader);
        setAiActive (reader.readBool (ids::aiActive, false));
        editorHeight = plausibleEditorSize (reader.readInt (ids::editorHeight, 768), 768);
        editorWidth = plausibleEditorSize (reader.readInt (ids::editorWidth, 1024), 1024);
        loadedPreset = reader.readString (ids::loadedPreset, juce::String());
        const auto dm = reader.readEnumValue (ids::diceMode, 0);
        setDiceMode ((BWDiceMode) (dm <= BWDiceMode_Smart ? dm : 0));
        const auto gs = reader.readEnumValue (ids::generationSelection, 0);
        setGenerationSelection ((BWGenerationSelection) (gs <= BWGenerationSelection_Sounds ? gs : 0));

        if (controlsManager.isPlugin())
        {
            const bool sync = reader.readBool (ids::isSync, true);
            if (sync != playhead.syncToHost)
                playhead.setSyncToHost (sync);
        }
        if (! playhead.syncToHost)
        {
            const auto bpm = reader.readDouble (ids::tempo, 120.0);
            playhead.setTempo (std::isfinite (bpm) ? std::clamp (bpm, 20.0, 999.0) : 120.0);
        }
        playhead.setPerformanceMode (reader.readBool (ids::performanceMode, true));
        fxPanelVisible = reader.readBool (ids::fxPanelVisible, false);
    }

    for (int t = 0; t < 8; ++t)
    {
        auto tr = reader.getChild (trackElement (t));
        trackPointers[(size_t) t]->applyStoredState (prepared.tracks[(size_t) t], tr, mode, version);
    }

    if (mode == LoadingMode_All || mode == LoadingMode_Preview)
    {
        if (masterChain != nullptr && prepared.master != nullptr)
            masterChain->applyLoad (*prepared.master);

        const auto volume = reader.readFloat (ids::masterVolume, 0.9f);
        setMasterVolume (std::isfinite (volume) ? std::clamp (volume, 0.0f, 1.0f) : 0.9f, false);
        setGlobalComplexityPercentage ((uint8_t) std::min<int> (reader.readUInt8OrDefault (ids::complexity, 40), 100), true, true);

        if (controlsManager.isPlugin() && ! forPreset)
            setLockMidiOutputNotes (reader.readBool (ids::lockMidiOutNotes, false));

        if (auto perf = reader.tryGetChild (ids::performance))
            performanceManager.loadState (*perf);

        if (prepared.snapshots != nullptr)
            actionManager.applySnapshots (*prepared.snapshots);
        else
            performanceManager.clearAllSnapshots();
    }

    if (! forPreset && presetManager != nullptr)
        presetManager->readCurrentPresetInfo (loadedPreset);
}

//==============================================================================
juce::MemoryBlock BWManager::saveHostState()
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        auto root = zib::Writer::startStream (out);
        saveState (root, false);
        root.endElement();
    }
    return block;
}

bool BWManager::loadHostState (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    // The instance as it was, to go back to when the state turns out to be damaged
    // past what the checks before the load can see.
    const auto previousState = saveHostState();
    const auto previousHistory = actionManager.makeBackup();

    try
    {
        juce::MemoryInputStream in (data, size, false);
        zib::Reader reader (in);
        loadState (reader, false, LoadingMode_All);
        return true;
    }
    catch (const zib::SerializationError&)
    {
    }
    catch (const std::exception&)
    {
    }

    try
    {
        juce::MemoryInputStream in (previousState, false);
        zib::Reader reader (in);
        loadState (reader, false, LoadingMode_All);
    }
    catch (...)
    {
        jassertfalse; // our own state always reads back
    }
    actionManager.restoreBackup (*previousHistory);
    return false;
}
