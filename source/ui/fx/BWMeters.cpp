/*
 * Polls audio peaks on a timer and turns them into level bars and compressor dots, repainting only
 * when the picture would change. A tick fetches the peaks, stores the new value and compares the
 * outcome with the earlier one; paint then works from the stored value and records what it drew
 * for the next tick. The strip meter leaves the source of its peaks to readPeaks, while the dots
 * find their compressor through the owner's chain. A meter goes to sleep only with the audio at
 * rest and nothing to show.
 */
#include "ui/fx/BWMeters.h"

#include "engine/BWProcessor.h"
#include "manager/BWManager.h"
#include "model/BWTrack.h"
#include "sound/BWAudioProcessorGraph.h"
#include "sound/effects/BWDynamics.h"
#include "ui/kit/BWViewRefresh.h"

#include <cmath>

//==============================================================================
BWStripLevelMeter::BWStripLevelMeter (BWManager& m, uint8_t index) : manager (m), trackIndex (index)
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

BWStripLevelMeter::~BWStripLevelMeter() { stopTimer(); }

void BWStripLevelMeter::barEnds (int& top, int& bottom) const
{
    // Silence on both bars draws nothing at all.
    if (topLevel < 0.01f && bottomLevel < 0.01f)
    {
        top = bottom = 0;
        return;
    }
    const float W = (float) getWidth();
    top = BWViewRefresh::toSubPixels (W * juce::jlimit (0.0f, 1.0f, topLevel));
    bottom = BWViewRefresh::toSubPixels (W * juce::jlimit (0.0f, 1.0f, bottomLevel));
}

void BWStripLevelMeter::timerCallback()
{
    const bool resting = BWViewRefresh::audioResting (manager);
    if (! BWViewRefresh::isShowing (*this))
    {
        // Rises from empty when it shows again.
        topLevel = bottomLevel = 0.0f;
        paintedTop = paintedBottom = 0;
        if (resting)
            sleepUntilWoken();
        return;
    }
    float top = 0.0f, bottom = 0.0f;
    if (! readPeaks (top, bottom))
        return;
    // Each tick halves the distance to the new peak: when a level of 1.0 falls silent the bar goes
    // 0.5, 0.25, 0.125 and drops below the 0.01 floor of barEnds on the seventh tick.
    topLevel -= (topLevel - top) * 0.5f;
    bottomLevel -= (bottomLevel - bottom) * 0.5f;

    int t = 0, b = 0;
    barEnds (t, b);
    // Empty with the audio at rest: nothing changes until it wakes.
    if (resting && t == 0 && b == 0 && paintedTop == 0 && paintedBottom == 0)
    {
        topLevel = bottomLevel = 0.0f;
        sleepUntilWoken();
        return;
    }
    if (t == paintedTop && b == paintedBottom)
        return;
    paintedTop = t;
    paintedBottom = b;
    ++repaintCount;
    repaint();
}

void BWStripLevelMeter::paint (juce::Graphics& g)
{
    int t = 0, b = 0;
    barEnds (t, b);
    paintedTop = t;
    paintedBottom = b;
    if (t == 0 && b == 0)
        return;
    const float H = (float) getHeight();
    g.setColour (barColour);
    g.fillRect (0.0f, 0.0f, (float) t / 256.0f, 0.3f * H);
    g.fillRect (0.0f, 0.7f * H, (float) b / 256.0f, 0.3f * H);
}

bool BWMasterLevelMeter::readPeaks (float& top, float& bottom) const
{
    auto* p = dynamic_cast<BWProcessor*> (&manager.getProcessor());
    if (p == nullptr)
        return false;
    bottom = p->outputLevels[0].load (std::memory_order_relaxed);
    // With a single output channel, channel 0 feeds both bars.
    top = p->getTotalNumOutputChannels() < 2 ? bottom : p->outputLevels[1].load (std::memory_order_relaxed);
    return true;
}

bool BWHorizontalLevelMeter::readPeaks (float& top, float& bottom) const
{
    auto* t = manager.getTrack (trackIndex);
    if (t == nullptr)
        return false;
    top = t->getPeakLevel (0);
    bottom = t->getPeakLevel (1);
    return true;
}

//==============================================================================
BWMeter::BWMeter (BWManager& m, uint8_t o) : manager (m), owner (o)
{
    setInterceptsMouseClicks (false, false);
    // The dots are built once in a space 12 wide and 1 high, each centred in its unit cell (0.246
    // + 0.508 + 0.246 = 1); paint scales them to the component.
    for (int i = 0; i < 12; ++i)
        dots.addEllipse ((float) i + 0.246f, 0.246f, 0.508f, 0.508f);
    startTimer (41);
}

BWMeter::~BWMeter() { stopTimer(); }

int BWMeter::boundaryIndex (float v) const
{
    const float span = rangeEnd - rangeStart;
    // rangeStart gives 12 and rangeEnd gives 0: with the range 0..1, 0.25 gives 9 and lights dots
    // 9 to 11. The result is not clamped, so a caller that needs 0..12 limits it.
    const float p = span != 0.0f ? (v - rangeStart) / span : 0.0f;
    return (int) std::nearbyint (12.0f - 12.0f * p);
}

float BWMeter::opacity() const
{
    if (owner > 7)
        return 1.0f;
    bool anySolo = false;
    for (auto* t : manager.getTracks())
        anySolo = anySolo || (t != nullptr && t->isSoloed());
    auto* own = manager.getTrack (owner);
    return anySolo && own != nullptr && ! own->isSoloed() ? 0.1f : 1.0f;
}

void BWMeter::timerCallback()
{
    if (! BWViewRefresh::isShowing (*this) || slot > 1)
    {
        // Hidden, it is painted whole when it shows again.
        if (BWViewRefresh::audioResting (manager))
            sleepUntilWoken();
        return;
    }

    // Stays 0 without a chain or a compressor in the slot. Otherwise it is the mean drop over both
    // channels: peaks of 0.8 and 0.8 in, 0.6 and 0.5 out give (0.2 + 0.3) / 2 = 0.25.
    float next = 0.0f;
    auto* chain = owner == BWAudioProcessorGraph::masterIndex ? manager.getMasterChain()
        : manager.getTrack (owner) != nullptr                 ? manager.getTrack (owner)->effects.get()
                                                              : nullptr;
    // Effects are replaced only on this thread, so the slot's object stays while it is read.
    if (chain != nullptr)
        if (auto* c = dynamic_cast<BWCompressor*> (chain->getSlotEffect (slot)))
            next = ((c->getInputPeak (0) - c->getOutputPeak (0)) + (c->getInputPeak (1) - c->getOutputPeak (1))) / 2.0f;

    const float previous = value;
    value = next;
    // Solo changes are noticed only by this comparison. The new value is already stored, so the
    // full repaint shows it too.
    const float alpha = opacity();
    if (alpha != paintedOpacity)
    {
        ++repaintCount;
        repaint();
        return;
    }
    if (next <= -0.1f)
        return;
    const int a = juce::jlimit (0, 12, boundaryIndex (previous)), b = juce::jlimit (0, 12, boundaryIndex (next));
    if (a == b)
        return;
    const float W = (float) getWidth();
    // Only the columns between the old and new boundary change colour: from 9 to 6 at a width of
    // 120 that is x 60 to 90. Rounding outwards keeps partly covered pixels.
    const int x0 = (int) std::floor ((float) juce::jmin (a, b) * W / 12.0f);
    const int x1 = (int) std::ceil ((float) juce::jmax (a, b) * W / 12.0f);
    ++repaintCount;
    repaint (juce::Rectangle<int> (x0, 0, x1 - x0, getHeight()).getIntersection (getLocalBounds()));
}

void BWMeter::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float alpha = opacity();
    paintedOpacity = alpha;
    const auto toMeter = juce::AffineTransform::scale (W / 12.0f, H);
    g.setColour (uiColour::text.withMultipliedAlpha (alpha));
    g.fillPath (dots, toMeter);
    // The dots before the boundary are painted over in dotColour; those from it onwards keep the
    // lit colour drawn above.
    const int b = boundaryIndex (value);
    if (b <= 0)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, (int) std::ceil ((float) b * W / 12.0f), (int) std::ceil (H));
    g.setColour (dotColour.withMultipliedAlpha (alpha));
    g.fillPath (dots, toMeter);
}
