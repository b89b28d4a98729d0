// Exports of the loop as audio and MIDI, and turning a dropped MIDI file into steps.
#include "foundation/zib_SafeFile.h"

#include "manager/BWManager.h"

#include "manager/BWOfflineProcessor.h"
#include "model/BWTrack.h"

#include <cmath>

namespace
{
constexpr int exportTicksPerQuarter = 960;
// A dropped MIDI file is read whole into memory; anything this large is no pattern.
constexpr int64_t maxDroppedFileBytes = 16 * 1024 * 1024;
} // namespace

void BWManager::exportAudio (uint8_t track, const juce::File& destination, std::function<void (bool)> onFinished)
{
    offlineProcessor->renderToFile (track, destination, std::move (onFinished));
}

bool BWManager::exportMidiFile (const juce::File& destination, uint8_t track)
{
    // Every failed export is told, as a failed audio export is.
    const auto failed = [this] {
        popupController.addPopupMessage (BWPopupType::exportFailed);
        return false;
    };
    if (track > 8 || destination == juce::File())
        return failed();

    juce::MidiMessageSequence sequence;
    {
        const juce::ScopedLock cl (processor.getCallbackLock());

        const double tempo = playhead.bpm.load();
        const double bpm = tempo > 0.0 && std::isfinite (tempo) ? tempo : 120.0;
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60000000.0 / bpm)), 0.0);

        if (track > 0)
        {
            trackPointers[(size_t) (track - 1)]->exportMidiSequence (sequence);
        }
        else
        {
            for (auto* t : trackPointers)
            {
                if (t == nullptr || t->isMuted())
                    continue;
                juce::MidiMessageSequence own;
                t->exportMidiSequence (own);
                sequence.addSequence (own, 0.0);
            }
            sequence.sort();
            sequence.updateMatchedPairs();
        }
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote (exportTicksPerQuarter);
    file.addTrack (sequence);

    // Written next to the destination and moved over it only when complete, so a
    // failed export leaves any earlier file in place; a device, FIFO or folder at
    // the destination is never replaced.
    if (! zib::writeFileSafely (
            destination, [&] (juce::OutputStream& out) { return file.writeTo (out, track == 0 ? 1 : 0); }, 32768))
        return failed();
    return true;
}

bool BWManager::importDroppedFile (const juce::File& droppedFile)
{
    const BWActionManager::ScopedAction action (actionManager);
    const auto data = zib::readRegularFile (droppedFile, maxDroppedFileBytes);
    if (! data)
        return false;

    juce::MidiFile midi;
    {
        juce::MemoryInputStream in (*data, false);
        if (! midi.readFrom (in, true))
            return false;
    }
    const int division = midi.getTimeFormat();
    if (division <= 0)
        return false; // time-code division

    // Below 4 ticks per quarter a sixteenth has no whole number of ticks; the step
    // is then taken from the exact fraction instead of dividing by zero.
    const int ticksPerSixteenth = division / 4;

    std::array<BWTrackBase::Pattern, 8> patterns;
    for (auto& p : patterns)
        p = BWTrackBase::defaultPattern();

    std::array<uint8_t, 8> importNotes {};
    for (int t = 0; t < 8; ++t)
        importNotes[(size_t) t] = midiManager.getImportNote (t);

    for (int m = 0; m < midi.getNumTracks(); ++m)
    {
        const auto* seq = midi.getTrack (m);
        if (seq == nullptr)
            continue;
        for (int e = 0; e < seq->getNumEvents(); ++e)
        {
            const auto* holder = seq->getEventPointer (e);
            const auto& msg = holder->message;
            if (! msg.isNoteOn() || msg.getVelocity() == 0 || holder->noteOffObject == nullptr)
                continue;

            int target = -1;
            for (int t = 0; t < 8 && target < 0; ++t)
                if (msg.getNoteNumber() == importNotes[(size_t) t])
                    target = t;
            if (target < 0)
                continue;

            const double ticks = msg.getTimeStamp();
            const double step = ticksPerSixteenth > 0 ? std::floor ((float) ticks / (float) ticksPerSixteenth)
                                                      : std::floor (ticks * 4.0 / division);
            if (! (step >= 0.0 && step < 32.0))
                continue;
            auto& s = patterns[(size_t) target][(size_t) step];
            s.active = 1;
            s.volume = (uint8_t) juce::jlimit (0, 127, (int) msg.getVelocity());
        }
    }

    // One undo step, so an accidental drop can be taken back.
    actionManager.startAction();
    for (int t = 0; t < 8; ++t)
    {
        auto* track = trackPointers[(size_t) t];
        if (track == nullptr || track->isTrackLocked())
            continue;
        track->reset();
        const auto& p = patterns[(size_t) t];
        for (uint8_t i = 0; i < numSteps; ++i)
        {
            const auto& want = p[i];
            const auto have = track->getStep (i);
            if (have.active != want.active || have.density != want.density || have.pitch != want.pitch
                || have.flam != want.flam || have.volume != want.volume || have.pan != want.pan
                || have.lock != want.lock)
                track->setStep (i, want);
        }
        if (values.lockMidiOutputNotes)
        {
            const int pitch = track->dice.getFixedValue (BWSequencerMode_Pitch);
            if (pitch >= 0 && pitch <= 127)
                for (uint8_t i = 0; i < numSteps; ++i)
                    if (track->getStep (i).lock == 0)
                        track->setStepPitch (i, (uint8_t) pitch);
        }
    }
    actionManager.endAction();
    return true;
}
