// The instance state tree: host form (the plug-in state) and preset form.

#include "manager/BWManager.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/zib_FieldTable.h"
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

// The instance's own values of its element; the tracks, the performance options, the
// snapshots, the genre choice and the MIDI settings are elements of their own.
struct StoredState
{
    juce::String masterEffects;
    bool performanceMode = true;
    float masterVolume = 0.9f;
    uint8_t complexity = 40;
    bool lockMidiOutNotes = false;
    bool isSync = true;
    double tempo = 120.0;
    // Editor sizes from a state that no screen could show are taken as unset.
    int32_t editorHeight = 768, editorWidth = 1024;
    uint8_t selectedTrack = 0;
    BWSequencerMode sequencerMode = BWSequencerMode_Steps;
    bool aiActive = false;
    juce::String loadedPreset;
    BWDiceMode diceMode = BWDiceMode_Random;
    BWGenerationSelection generationSelection = BWGenerationSelection_All;
    bool fxPanelVisible = false;
    juce::String plugin { "Tamborix 4" };
    uint8_t stateVersion = BWManager::stateVersion;
    int32_t pluginVersion = BWManager::pluginVersion;
};

// Groups of fields written and read under the same condition; the table's order is the
// order written, with the elements between the groups.
constexpr uint8_t chainGroup = 1;       // written always, read with the kit
constexpr uint8_t performanceGroup = 2; // written always, read with the host values
constexpr uint8_t kitGroup = 4;         // written always, read with the kit
constexpr uint8_t pluginKitGroup = 8;   // a plug-in's host state only, read with the kit
constexpr uint8_t pluginHostGroup = 16; // a plug-in's host state only
constexpr uint8_t ownTempoGroup = 32;   // host state, while not following the host's tempo
constexpr uint8_t hostGroup = 64;       // host state
constexpr uint8_t identityGroup = 128;  // written always; the version is read on its own

const std::vector<zib::Field<StoredState>>& storedFields()
{
    using S = StoredState;
    using zib::field;
    using zib::OutOfRange;
    using zib::Stored;
    static const std::vector<zib::Field<S>> fields {
        field<Stored::string, &S::masterEffects> (ids::masterEffects, chainGroup),
        field<Stored::boolean, &S::performanceMode> (ids::performanceMode, performanceGroup),
        field<Stored::float32, &S::masterVolume, 0.0, 1.0> (ids::masterVolume, kitGroup),
        field<Stored::uint8, &S::complexity, 0.0, 100.0> (ids::complexity, kitGroup),
        field<Stored::boolean, &S::lockMidiOutNotes> (ids::lockMidiOutNotes, pluginKitGroup),
        field<Stored::boolean, &S::isSync> (ids::isSync, pluginHostGroup),
        field<Stored::float64, &S::tempo, 20.0, 999.0> (ids::tempo, ownTempoGroup),
        field<Stored::int32, &S::editorHeight, 200.0, 16384.0, OutOfRange::fallBack> (ids::editorHeight, hostGroup),
        field<Stored::int32, &S::editorWidth, 200.0, 16384.0, OutOfRange::fallBack> (ids::editorWidth, hostGroup),
        field<Stored::uint8, &S::selectedTrack, 0.0, 8.0, OutOfRange::fallBack> (ids::selectedTrack, hostGroup),
        field<Stored::enumeration, &S::sequencerMode, 0.0, (double) BWSequencerMode_Pan, OutOfRange::fallBack> (ids::sequencerMode, hostGroup),
        field<Stored::boolean, &S::aiActive> (ids::aiActive, hostGroup),
        field<Stored::string, &S::loadedPreset> (ids::loadedPreset, hostGroup),
        field<Stored::enumeration, &S::diceMode, 0.0, (double) BWDiceMode_Smart, OutOfRange::fallBack> (ids::diceMode, hostGroup),
        field<Stored::enumeration, &S::generationSelection, 0.0, (double) BWGenerationSelection_Sounds, OutOfRange::fallBack> (ids::generationSelection, hostGroup),
        field<Stored::boolean, &S::fxPanelVisible> (ids::fxPanelVisible, hostGroup),
        field<Stored::string, &S::plugin> (ids::plugin, identityGroup),
        field<Stored::uint8, &S::stateVersion> (ids::stateVersion, identityGroup),
        field<Stored::int32, &S::pluginVersion> (ids::pluginVersion, identityGroup),
    };
    return fields;
}
} // namespace

//==============================================================================
void BWManager::saveState (zib::Writer& writer, bool forPreset)
{
    StoredState st;
    st.masterEffects = BWStateText::chainToText (masterChain.get());
    st.performanceMode = playhead.performanceMode;
    st.masterVolume = masterVolume;
    st.complexity = globalComplexityPercentage;
    st.lockMidiOutNotes = lockMidiOutputNotes;
    st.isSync = playhead.syncToHost;
    st.tempo = playhead.bpm;
    st.editorHeight = editorHeight;
    st.editorWidth = editorWidth;
    st.selectedTrack = selectedTrack;
    st.sequencerMode = sequencerMode;
    st.aiActive = aiActive;
    st.loadedPreset = presetManager != nullptr ? presetManager->currentPresetId : juce::String();
    st.diceMode = diceMode;
    st.generationSelection = generationSelection;
    st.fxPanelVisible = fxPanelVisible;
    const auto& fields = storedFields();

    for (int t = 0; t < 8; ++t)
    {
        auto w = writer.beginElement (trackElement (t));
        trackPointers[(size_t) t]->saveState (w);
        w.endElement();
    }

    zib::writeFields (writer, fields, st, chainGroup);
    {
        auto w = writer.beginElement (ids::performance);
        performanceManager.saveState (w);
        w.endElement();
    }
    zib::writeFields (writer, fields, st, performanceGroup);
    {
        auto w = writer.beginElement (ids::snapshots);
        actionManager.encodePendingStores();
        actionManager.serializeSnapshots (w);
        w.endElement();
    }
    zib::writeFields (writer, fields, st, kitGroup);

    if (! forPreset)
    {
        int groups = hostGroup;
        if (controlsManager.isPlugin())
            groups |= pluginKitGroup | pluginHostGroup;
        if (! playhead.syncToHost)
            groups |= ownTempoGroup;
        zib::writeFields (writer, fields, st, (uint8_t) groups);

        const auto genres = presetManager != nullptr ? presetManager->getSelectedGenres() : std::vector<uint8_t>();
        writer.writeIndexedList<uint8_t> (ids::genreTags, genres.size(), [&genres] (uint64_t i) { return std::tuple<uint8_t> (genres[(size_t) i]); });

        auto w = writer.beginElement (ids::midi);
        midiManager.saveState (w);
        w.endElement();
    }

    zib::writeFields (writer, fields, st, identityGroup);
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
        {
            StoredState chain;
            zib::readFields (reader, storedFields(), chain, chainGroup);
            prepared.master = BWStateText::prepareChainText (*masterChain, chain.masterEffects);
        }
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

        StoredState st;
        zib::readFields (reader, storedFields(), st, (uint8_t) (hostGroup | performanceGroup));
        setSelectedTrack (st.selectedTrack);
        setSequencerMode (st.sequencerMode);
        // The genre choice first: choosing a genre switches the A.I. flag on,
        // which the stored flag and dice mode then override.
        restoreGenreChoice (reader);
        setAiActive (st.aiActive);
        editorHeight = st.editorHeight;
        editorWidth = st.editorWidth;
        loadedPreset = st.loadedPreset;
        setDiceMode (st.diceMode);
        setGenerationSelection (st.generationSelection);

        if (controlsManager.isPlugin())
        {
            zib::readFields (reader, storedFields(), st, pluginHostGroup);
            if (st.isSync != playhead.syncToHost)
                playhead.setSyncToHost (st.isSync);
        }
        if (! playhead.syncToHost)
        {
            zib::readFields (reader, storedFields(), st, ownTempoGroup);
            playhead.setTempo (st.tempo);
        }
        playhead.setPerformanceMode (st.performanceMode);
        fxPanelVisible = st.fxPanelVisible;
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

        StoredState st;
        const bool pluginHostState = controlsManager.isPlugin() && ! forPreset;
        zib::readFields (reader, storedFields(), st, (uint8_t) (kitGroup | (pluginHostState ? pluginKitGroup : 0)));

        setMasterVolume (st.masterVolume, false);
        setGlobalComplexityPercentage (st.complexity, true, true);

        if (pluginHostState)
            setLockMidiOutputNotes (st.lockMidiOutNotes);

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
