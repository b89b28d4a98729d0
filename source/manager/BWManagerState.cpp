// The instance state tree: host form (the plug-in state) and preset form.

#include "manager/BWManager.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/BWStateIds.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_FieldTable.h"
#include "foundation/zib_NotificationBatch.h"
#include "manager/BWManagerStoredState.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "library/BWPresetManager.h"
#include "sound/BWStateText.h"
#include "model/BWPlayhead.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

using namespace zib::literals;

namespace
{
namespace ids = BWStateIds::instance;
using BWStateIds::trackElement;
using S = BWManager::StoredState;
} // namespace

// The table's order is the order written, with the elements between the groups. A
// load applies the instance's values in three stretches: the host values before the
// tracks (the genre choice between the lane and the A.I. flag), the kit's values after
// them, and the preset's name last.
const zib::FieldTable<BWManager::StoredState, BWManager>& BWManager::storedFields()
{
    using M = BWManager;
    using zib::field;
    using zib::OutOfRange;
    using zib::Stored;
    static const zib::FieldTable<S, M> fields {
        { field<Stored::string, &S::masterEffects> (ids::masterEffects, S::chainGroup), 20,
          [] (M& m, const S& s) {
              if (m.masterChain != nullptr && s.preparedMaster != nullptr)
                  m.masterChain->applyLoad (*s.preparedMaster);
          } },
        { field<Stored::boolean, &S::performanceMode> (ids::performanceMode, S::performanceGroup), 12,
          [] (M& m, const S& s) { m.playhead.setPerformanceMode (s.performanceMode); } },
        { field<Stored::float32, &S::masterVolume, 0.0, 1.0> (ids::masterVolume, S::kitGroup), 21,
          [] (M& m, const S& s) { m.setMasterVolume (s.masterVolume, false); } },
        { field<Stored::uint8, &S::complexity, 0.0, 100.0> (ids::complexity, S::kitGroup), 21,
          [] (M& m, const S& s) { m.setGlobalComplexityPercentage (s.complexity, true, true); } },
        { field<Stored::boolean, &S::lockMidiOutNotes> (ids::lockMidiOutNotes, S::pluginKitGroup), 21,
          [] (M& m, const S& s) { m.setLockMidiOutputNotes (s.lockMidiOutNotes); } },
        { field<Stored::boolean, &S::isSync> (ids::isSync, S::pluginHostGroup), 10,
          [] (M& m, const S& s) {
              if (s.isSync != m.playhead.syncToHost)
                  m.playhead.setSyncToHost (s.isSync);
          } },
        { field<Stored::float64, &S::tempo, 20.0, 999.0> (ids::tempo, S::ownTempoGroup), 11,
          [] (M& m, const S& s) { m.playhead.setTempo (s.tempo); } },
        { field<Stored::int32, &S::editorHeight, 200.0, 16384.0, OutOfRange::fallBack> (ids::editorHeight,
                                                                                        S::hostGroup),
          4, [] (M& m, const S& s) { m.setEditorSize (s.editorWidth, s.editorHeight); } },
        { field<Stored::int32, &S::editorWidth, 200.0, 16384.0, OutOfRange::fallBack> (ids::editorWidth, S::hostGroup),
          4, zib::AppliedWith { ids::editorHeight } },
        { field<Stored::uint8, &S::selectedTrack, 0.0, 8.0, OutOfRange::fallBack> (ids::selectedTrack, S::hostGroup), 1,
          [] (M& m, const S& s) { m.setSelectedTrack (s.selectedTrack); } },
        { field<Stored::enumeration, &S::sequencerMode, 0.0, (double) BWSequencerMode_Pan, OutOfRange::fallBack> (
              ids::sequencerMode, S::hostGroup),
          2, [] (M& m, const S& s) { m.setSequencerMode (s.sequencerMode); } },
        // After the genre choice: choosing a genre switches the A.I. flag on, which the
        // stored flag and dice mode then override.
        { field<Stored::boolean, &S::aiActive> (ids::aiActive, S::hostGroup), 3,
          [] (M& m, const S& s) { m.setAiActive (s.aiActive); } },
        // Looked up once the kit it names is in place.
        { field<Stored::string, &S::loadedPreset> (ids::loadedPreset, S::hostGroup), 30,
          [] (M& m, const S& s) {
              // It reads the preset's file: after the audio callback lock.
              const auto read = [&m, id = s.loadedPreset] {
                  if (m.presetManager != nullptr)
                      m.presetManager->readCurrentPresetInfo (id);
              };
              if (! zib::NotificationBatch::deferIfCollecting (read))
                  read();
          } },
        { field<Stored::enumeration, &S::diceMode, 0.0, (double) BWDiceMode_Smart, OutOfRange::fallBack> (ids::diceMode,
                                                                                                          S::hostGroup),
          5, [] (M& m, const S& s) { m.setDiceMode (s.diceMode); } },
        { field<Stored::enumeration, &S::generationSelection, 0.0, (double) BWGenerationSelection_Sounds,
                OutOfRange::fallBack> (ids::generationSelection, S::hostGroup),
          5, [] (M& m, const S& s) { m.setGenerationSelection (s.generationSelection); } },
        { field<Stored::boolean, &S::fxPanelVisible> (ids::fxPanelVisible, S::hostGroup), 13,
          [] (M& m, const S& s) { m.setFxPanelVisible (s.fxPanelVisible); } },
        // The writer's name and versions: the load checks the state version first.
        { field<Stored::string, &S::plugin> (ids::plugin, S::identityGroup), zib::NotApplied {} },
        { field<Stored::uint8, &S::stateVersion> (ids::stateVersion, S::identityGroup), zib::NotApplied {} },
        { field<Stored::int32, &S::pluginVersion> (ids::pluginVersion, S::identityGroup), zib::NotApplied {} },
    };
    return fields;
}

// The stretches of the apply walk (see the steps above).
namespace
{
constexpr uint8_t hostStepsBeforeGenres = 2, firstHostStepAfterGenres = 3, lastHostStepBeforeSync = 5;
constexpr uint8_t firstHostStepAfterTempo = 12, lastHostStep = 19;
} // namespace

//==============================================================================
void BWManager::saveState (zib::Writer& writer, bool forPreset)
{
    S st;
    st.masterEffects = BWStateText::chainToText (masterChain.get());
    st.performanceMode = playhead.performanceMode;
    st.masterVolume = values.masterVolume;
    st.complexity = values.globalComplexityPercentage;
    st.lockMidiOutNotes = values.lockMidiOutputNotes;
    st.isSync = playhead.syncToHost;
    st.tempo = playhead.bpm;
    const auto editorSize = values.editorSize.load();
    st.editorHeight = editorSizeHeight (editorSize);
    st.editorWidth = editorSizeWidth (editorSize);
    st.selectedTrack = values.selectedTrack;
    st.sequencerMode = values.sequencerMode;
    st.aiActive = values.aiActive;
    st.loadedPreset = presetManager != nullptr ? presetManager->getCurrentPresetId() : juce::String();
    st.diceMode = values.diceMode;
    st.generationSelection = values.generationSelection;
    st.fxPanelVisible = isFxPanelVisible();
    const auto& fields = storedFields();

    for (int t = 0; t < 8; ++t)
    {
        auto w = writer.beginElement (trackElement (t));
        trackPointers[(size_t) t]->saveState (w);
        w.endElement();
    }

    zib::writeFields (writer, fields, st, S::chainGroup);
    {
        auto w = writer.beginElement (ids::performance);
        performanceManager.saveState (w);
        w.endElement();
    }
    zib::writeFields (writer, fields, st, S::performanceGroup);
    {
        auto w = writer.beginElement (ids::snapshots);
        actionManager.encodePendingStores();
        actionManager.serializeSnapshots (w);
        w.endElement();
    }
    zib::writeFields (writer, fields, st, S::kitGroup);

    if (! forPreset)
    {
        int groups = S::hostGroup;
        if (controlsManager.isPlugin())
            groups |= S::pluginKitGroup | S::pluginHostGroup;
        if (! playhead.syncToHost)
            groups |= S::ownTempoGroup;
        zib::writeFields (writer, fields, st, (uint8_t) groups);

        const auto genres = presetManager != nullptr ? presetManager->getSelectedGenres() : std::vector<uint8_t>();
        writer.writeIndexedList<uint8_t> (ids::genreTags, genres.size(),
                                          [&genres] (uint64_t i) { return std::tuple<uint8_t> (genres[(size_t) i]); });

        auto w = writer.beginElement (ids::midi);
        midiManager.saveState (w);
        w.endElement();
    }

    zib::writeFields (writer, fields, st, S::identityGroup);
}

//==============================================================================
struct BWManager::PreparedState
{
    uint8_t version = 0;
    std::array<BWTrack::StoredState, 8> tracks;
    // The master chain's text and the chain built from it.
    S chain;
    std::unique_ptr<BWActionManager::SnapshotLoad> snapshots;
    // The host form's own values, and the kit's.
    S host, kit;
    // The tempo is applied only while the playhead (then) follows no host: a damaged
    // one stops the load only then.
    std::exception_ptr tempoError;
    std::vector<uint8_t> genres;
    BWMidiManager::StoredRouting midi;
    std::optional<BWPerformanceManager::StoredOptions> performance;
};

void BWManager::loadState (zib::Reader& reader, bool forPreset, LoadingMode mode)
{
    const auto version = reader.readUInt8 (ids::stateVersion);
    if (version > stateVersion)
    {
        popupController.addPopupMessage (BWPopupType::newerVersion);
        return;
    }
    if ((int) mode > (int) LoadingMode_Preview)
        mode = LoadingMode_All;

    // Everything the load requires is looked up, read and built before anything
    // changes, so a damaged state is refused as a whole instead of leaving a
    // half-loaded kit; and all of that happens before the audio thread is kept out,
    // which then waits only while the prepared state is swapped in.
    PreparedState prepared;
    prepared.version = version;
    prepareState (reader, forPreset, mode, prepared);
    // The notices the setters raise, and what they hand to the pool and the views,
    // wait until the lock is released.
    zib::NotificationBatch batch;
    {
        const juce::ScopedLock cl (processor.getCallbackLock());
        const zib::NotificationBatch::Collect collect (batch);
        applyPreparedState (forPreset, mode, prepared);
    }
    batch.raise();
    // The effects and images the load replaced are freed here, outside the lock.
    // The chains snapshot recalls need are built again for what plays now.
    actionManager.schedulePrepareRecalls();
}

void BWManager::prepareState (zib::Reader& reader, bool forPreset, LoadingMode mode, PreparedState& prepared)
{
    const auto& fields = storedFields();
    if (! forPreset)
    {
        {
            auto m = reader.getChild (ids::midi);
            prepared.midi = midiManager.readStoredRouting (m);
        }
        zib::readFields (reader, fields, prepared.host, (uint8_t) (S::hostGroup | S::performanceGroup));
        if (controlsManager.isPlugin())
            zib::readFields (reader, fields, prepared.host, S::pluginHostGroup);
        try
        {
            zib::readFields (reader, fields, prepared.host, S::ownTempoGroup);
        }
        catch (...)
        {
            prepared.tempoError = std::current_exception();
        }
        if (presetManager != nullptr)
            prepared.genres = readGenreChoice (reader);
    }
    for (int t = 0; t < 8; ++t)
    {
        auto tr = reader.getChild (trackElement (t));
        auto& track = *trackPointers[(size_t) t];
        prepared.tracks[(size_t) t] = track.readStoredState (tr, mode, prepared.version);
        track.prepareApply (prepared.tracks[(size_t) t], mode);
    }

    if (mode == LoadingMode_All || mode == LoadingMode_Preview)
    {
        if (masterChain != nullptr)
        {
            zib::readFields (reader, fields, prepared.chain, S::chainGroup);
            prepared.chain.preparedMaster = BWStateText::prepareChainText (*masterChain, prepared.chain.masterEffects);
        }
        const bool pluginHostState = controlsManager.isPlugin() && ! forPreset;
        zib::readFields (reader, fields, prepared.kit,
                         (uint8_t) (S::kitGroup | (pluginHostState ? S::pluginKitGroup : 0)));
        if (auto perf = reader.tryGetChild (ids::performance))
            prepared.performance = BWPerformanceManager::readOptions (*perf);
        // The host form forgets every slot first; the slots are read as they will be then.
        if (auto snaps = reader.tryGetChild (ids::snapshots))
            prepared.snapshots = actionManager.readSnapshots (*snaps, ! forPreset);
    }
}

std::vector<uint8_t> BWManager::readGenreChoice (zib::Reader& reader)
{
    std::vector<uint8_t> genres;
    if (reader.findElement (ids::genreTags).has_value())
    {
        try
        {
            reader.readList<uint8_t> (ids::genreTags, [&genres] (uint64_t, const std::tuple<uint8_t>& e) {
                genres.push_back (std::get<0> (e));
            });
        }
        catch (const zib::SerializationElementTypeError&)
        {
            genres.clear(); // stored as something else: no genre chosen
        }
    }
    return genres;
}

void BWManager::restoreGenreChoice (const std::vector<uint8_t>& genres)
{
    if (presetManager == nullptr)
        return;
    for (auto g : presetManager->getSelectedGenres())
        presetManager->toggleGenreRandomTag (g, false);
    for (auto g : genres)
        if (g < numGenres)
            presetManager->toggleGenreRandomTag (g, true);
}

void BWManager::applyPreparedState (bool forPreset, LoadingMode mode, PreparedState& prepared)
{
    const auto& fields = storedFields();
    const auto& host = prepared.host;
    if (! forPreset)
    {
        actionManager.reset();

        midiManager.applyStoredRouting (prepared.midi);

        constexpr auto parts = (uint8_t) (S::hostGroup | S::performanceGroup);
        zib::applyFields (fields, *this, host, parts, 0, hostStepsBeforeGenres);
        restoreGenreChoice (prepared.genres);
        zib::applyFields (fields, *this, host, parts, firstHostStepAfterGenres, lastHostStepBeforeSync);

        if (controlsManager.isPlugin())
            zib::applyFields (fields, *this, host, S::pluginHostGroup);
        if (! playhead.syncToHost)
        {
            if (prepared.tempoError != nullptr)
                std::rethrow_exception (prepared.tempoError);
            zib::applyFields (fields, *this, host, S::ownTempoGroup);
        }
        zib::applyFields (fields, *this, host, parts, firstHostStepAfterTempo, lastHostStep);
    }

    for (int t = 0; t < 8; ++t)
        trackPointers[(size_t) t]->applyStoredState (prepared.tracks[(size_t) t], mode);

    if (mode == LoadingMode_All || mode == LoadingMode_Preview)
    {
        zib::applyFields (fields, *this, prepared.chain, S::chainGroup);

        const bool pluginHostState = controlsManager.isPlugin() && ! forPreset;
        zib::applyFields (fields, *this, prepared.kit,
                          (uint8_t) (S::kitGroup | (pluginHostState ? S::pluginKitGroup : 0)));

        if (prepared.performance.has_value())
            performanceManager.applyOptions (*prepared.performance);

        if (prepared.snapshots != nullptr)
            actionManager.applySnapshots (*prepared.snapshots);
        else
            performanceManager.clearAllSnapshots();
    }

    // The preset's name, once its kit is in place.
    if (! forPreset)
        zib::applyFields (fields, *this, host, S::hostGroup, lastHostStep + 1);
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
        controlsManager.stateRestored();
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
