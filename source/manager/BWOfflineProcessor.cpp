/*
 * Exports the loop to a WAV file from copies of the live tracks and master effects. On the message
 * thread, renderToFile takes the copies, builds what the render needs, opens the output and starts
 * the thread. The thread mixes and writes block by block, closes the writer and posts an async
 * update, which commits the file and reports the outcome. The playhead's rendering flag marks the
 * whole span from start to release, so a new render is accepted only after the last one has been
 * freed.
 */
#include "manager/BWOfflineProcessor.h"

#include "foundation/BWUserNotifier.h"
#include "manager/BWManager.h"
#include "foundation/zib_File.h"
#include "manager/BWRenderTrack.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"

#include <algorithm>

namespace
{
constexpr int outputBufferBytes = 32768;
}

BWOfflineProcessor::BWOfflineProcessor (BWManager& m, BWPlayhead& ph)
    : juce::Thread ("brindlewood.tamborix4_Render"), manager (m), playhead (ph), transport (m.getProcessor())
{
}

BWOfflineProcessor::~BWOfflineProcessor()
{
    cleanUp();
    cancelPendingUpdate();
}

// Works in stages: copy under the callback lock, build outside it, open the file, then start the
// thread. The first check uses report rather than fail, because fail would release the render that
// is already running. The later exits use fail, which frees whatever had been built by then.
bool BWOfflineProcessor::renderToFile (uint8_t track, const juce::File& target, std::function<void (bool)> onFinished)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A second export never runs over the first: it is refused, the first goes on.
    if (isRendering() || track > 8 || target == juce::File())
        return report (std::move (onFinished));

    juce::XmlElement masterState ("Master");
    bool masterBypassed[2] {};
    bool hasMaster = false;
    std::vector<std::unique_ptr<BWRenderTrack>> tracks;
    {
        // The copy is consistent with what plays: no block runs while it is taken.
        const juce::ScopedLock cl (manager.getProcessor().getCallbackLock());
        keepTails = manager.getKeepTails();
        transport.sampleRate = playhead.sampleRate;
        transport.bpm = playhead.bpm.load();
        transport.updateStepLengths();
        transport.position = 0;
        transport.playing = true;

        if (auto* chain = manager.getMasterChain())
        {
            chain->saveState (&masterState);
            for (juce::uint8 s = 0; s < 2; ++s)
                masterBypassed[s] = chain->isSlotBypassed (s);
            hasMaster = true;
        }

        bool anySolo = false;
        // A soloed track counts here even if it is muted or has no sample. If the only soloed
        // track has no sample, nothing is chosen for the mix and the export is refused.
        for (int t = 0; t < 8; ++t)
            if (auto* live = manager.getTrack (t); live != nullptr && (track == 0 || t == track - 1))
                anySolo = anySolo || live->isSoloed();

        for (int t = 0; t < 8; ++t)
        {
            auto* live = manager.getTrack (t);
            if (live == nullptr || ! live->sampleLoaded())
                continue;
            // With tracks 1 and 3 soloed and 3 also muted, the mix contains track 1 alone.
            // Choosing track 3 by number renders it regardless.
            const bool chosen = track > 0 ? t == track - 1 : (! live->isMuted() && (live->isSoloed() || ! anySolo));
            if (! chosen)
                continue;
            const auto hold = live->holdLock();
            tracks.push_back (std::make_unique<BWRenderTrack> (transport, *live, renderTrackPointers, keepTails));
        }
    }

    // Building the samples and effects takes time: outside the lock.
    renderTracks = std::move (tracks);
    int64_t length = 0;
    for (auto& rt : renderTracks)
    {
        renderTrackPointers.push_back (rt.get());
        if (! rt->prepare (manager, maxBlock))
            return fail (std::move (onFinished));
        // The longest track sets the length: 48000 and 96000 samples give a render of 96000.
        length = std::max (length, rt->getRenderLength());
    }
    if (renderTracks.empty())
        return fail (std::move (onFinished));

    if (hasMaster)
    {
        masterChain = std::make_unique<BWAudioProcessorGraph> (manager.transport(), BWAudioProcessorGraph::masterIndex);
        masterChain->prepareToPlay (transport.sampleRate, maxBlock, 2);
        masterChain->loadState (&masterState);
        // The bypass flags were read separately from the saved state and are applied after
        // loadState, so loading cannot override them.
        for (juce::uint8 s = 0; s < 2; ++s)
            if (masterBypassed[s])
                masterChain->setSlotBypassed (s, true);
        masterChain->updateGraph();
    }

    // Written beside the destination and moved over it when complete; a folder,
    // device, FIFO or socket at the destination is never replaced.
    if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return fail (std::move (onFinished));
    temporary = std::make_unique<zib::FileReplacement> (target);
    auto out = temporary->createStream (outputBufferBytes);
    if (out == nullptr)
        return fail (std::move (onFinished));
    const auto metadata = juce::WavAudioFormat::createBWAVMetadata ("Sample created with Brindlewood Tamborix 4", {},
                                                                    {}, juce::Time::getCurrentTime(), 0, {});
    // The stream still belongs to out here, so it is freed if no writer can be made. Once the
    // writer exists it owns the stream, and the raw pointer is kept only to read the stream's
    // status at the end.
    writer.reset (format.createWriterFor (out.get(), transport.sampleRate, 2, 24, metadata, 0));
    if (writer == nullptr)
        return fail (std::move (onFinished));
    stream = out.release();

    // The thread reads these fields, so they are set before it starts. The callback is stored only
    // now because each failure exit above needs it for its own report.
    destination = target;
    totalLength = length;
    done = false;
    writeFailed = false;
    finishedCallback = std::move (onFinished);
    playhead.renderPosition = 0;
    playhead.rendering = true;
    ++renderNumber;
    startThread();
    return true;
}

bool BWOfflineProcessor::fail (std::function<void (bool)> onFinished)
{
    release();
    return report (std::move (onFinished));
}

bool BWOfflineProcessor::report (std::function<void (bool)> onFinished)
{
    manager.userNotifier().addPopupMessage (BWPopupType::exportFailed);
    // The callback is posted, not called directly, so renderToFile has returned false to its
    // caller before onFinished runs.
    if (onFinished != nullptr)
        juce::MessageManager::callAsync ([cb = std::move (onFinished)] { cb (false); });
    return false;
}

void BWOfflineProcessor::run()
{
    const int64_t total = totalLength.load();
    while (! threadShouldExit() && ! done)
    {
        if (beforeBlock != nullptr)
            beforeBlock (transport.position, total);
        // The last block is shortened to fit: a total of 300 gives blocks of 128, 128 and 44. A
        // total of 0 gives one empty pass that writes nothing and sets done.
        const int n = (int) std::clamp<int64_t> (total - transport.position, 0, maxBlock);
        juce::AudioBuffer<float> mix (mixBuffer.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> own (trackBuffer.getArrayOfWritePointers(), 2, n);
        mix.clear();
        gate.clear();

        // Every track plans the block before any renders it: a choke then starts at
        // its hit whichever track it comes from.
        for (auto& rt : renderTracks)
            rt->planBlock (juce::AudioSourceChannelInfo (&own, 0, n));
        for (auto& rt : renderTracks)
        {
            own.clear();
            rt->renderBlock (juce::AudioSourceChannelInfo (&own, 0, n));
            const auto events = rt->lastBlockEvents();
            // The gate is told about each track, including those that left their buffer silent,
            // because the master chain's note timing is computed from all of them.
            gate.addTrack (rt->getIndex(), events.soundingAtStart, events.firstHit, events.firstEnd);
            if (! own.hasBeenCleared())
            {
                mix.addFrom (0, 0, own, 0, 0, n);
                mix.addFrom (1, 0, own, 1, 0, n);
            }
        }

        if (masterChain != nullptr && n > 0)
        {
            gate.compute (n);
            BWNoteGate::runChain (*masterChain, mix, emptyMidi, gate.firstOn, gate.firstOff);
        }

        transport.position += n;
        playhead.renderPosition = transport.position;
        if (transport.position >= total)
        {
            // Without tails the loop ends in silence rather than a cut.
            if (! keepTails)
                for (int ch = 0; ch < 2; ++ch)
                    mix.applyGainRamp (ch, 0, n, 1.0f, 0.0f);
            done = true;
        }

        if (n > 0 && ! writer->writeFromFloatArrays (mix.getArrayOfReadPointers(), 2, n))
        {
            // On the last block done is already true at this point, so success needs both flags to
            // be checked.
            writeFailed = true;
            break;
        }
    }

    if (done && ! writeFailed)
    {
        // Flushing first makes a late write error, such as a full disk, show in the stream's
        // status. A cancelled render skips this, as its file is discarded.
        writer->flush();
        writeFailed = stream->getStatus().failed();
    }
    // Deleting the writer finishes and closes the file, which has to happen before
    // handleAsyncUpdate moves it into place.
    writer.reset();
    stream = nullptr;
    triggerAsyncUpdate();
}

void BWOfflineProcessor::handleAsyncUpdate()
{
    // The thread posts this as the last thing it does.
    waitForThreadToExit (-1);
    // A folder that appeared at the destination meanwhile is left alone.
    const bool ok = done && ! writeFailed && temporary != nullptr && ! destination.isDirectory() && temporary->commit();
    // The callback is taken out of the member first, and the render is released before the
    // callback runs, so onFinished may start another export without its state being overwritten.
    auto onFinished = std::move (finishedCallback);
    finishedCallback = nullptr;
    if (ok)
    {
        release();
        if (onFinished != nullptr)
            onFinished (true);
    }
    else
    {
        fail (std::move (onFinished));
    }
}

void BWOfflineProcessor::cleanUp()
{
    if (! isRendering())
        return;
    signalThreadShouldExit();
    // The wait comes before cancelPendingUpdate because the thread posts its update as it ends.
    // Cancelling first could leave that late update to run after the release.
    waitForThreadToExit (-1);
    cancelPendingUpdate();
    finishedCallback = nullptr;
    release();
}

void BWOfflineProcessor::release()
{
    // The writer goes before the temporary file, so the stream is closed by the time the partial
    // file is removed. The rendering flag is cleared last, once everything is free.
    writer.reset();
    stream = nullptr;
    // Removes the partial file, if any; the destination stays as it was.
    temporary.reset();
    renderTrackPointers.clear();
    renderTracks.clear();
    masterChain.reset();
    playhead.rendering = false;
}
