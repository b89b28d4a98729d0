// The sequencer area while the transport runs: one whole repaint of the eight
// rows (Steps and Pitch lanes) at the default editor size, and one 20 ms tick of
// the playing-step highlight, which repaints only the cells that change.

#include "BenchHome.h"
#include "../tests/support/TrackScenes.h"

#include "engine/BWProcessor.h"
#include "model/BWTrack.h"
#include "ui/sequencer/BWSequencerPanel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct Sequencer
{
    Sequencer()
    {
        processor = std::make_unique<BWProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        auto& m = processor->manager;
        for (int t = 0; t < 8; ++t)
            for (uint8_t s = 0; s < 32; ++s)
            {
                auto v = m.getTrack (t)->getStep (s);
                v.active = (uint8_t) ((s + t) % 3 == 0);
                v.pitch = (uint8_t) (48 + (s * 7 + t) % 30);
                m.getTrack (t)->setStep (s, v);
            }
        panel = std::make_unique<BWSequencerPanel> (m);
        panel->setBounds (0, 0, 1022, 414);
        image = juce::Image (juce::Image::ARGB, 1022, 414, true);
    }
    ~Sequencer()
    {
        panel.reset();
        processor->releaseResources();
    }
    void paintAll()
    {
        juce::Graphics g (image);
        panel->paintEntireComponent (g, true);
    }

    std::unique_ptr<BWProcessor> processor;
    std::unique_ptr<BWSequencerPanel> panel;
    juce::Image image;
};

// Built on first use and destroyed before the GUI shuts down.
std::unique_ptr<Sequencer> instance;
Sequencer& sequencer()
{
    if (instance == nullptr)
        instance = std::make_unique<Sequencer>();
    return *instance;
}

void BM_RepaintSequencerArea (benchmark::State& state)
{
    auto& s = sequencer();
    s.processor->manager.setSequencerMode (state.range (0) == 0 ? BWSequencerMode_Steps : BWSequencerMode_Pitch);
    for (auto _ : state)
    {
        s.paintAll();
        benchmark::DoNotOptimize (s.image.getPixelAt (10, 10));
    }
    state.SetLabel (state.range (0) == 0 ? "Steps lane" : "Pitch lane");
}
BENCHMARK (BM_RepaintSequencerArea)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One timer tick with the playing step advancing on every track: the rows move
// their highlight and the two changed cells of each row paint.
void BM_PlayingHighlightTick (benchmark::State& state)
{
    auto& s = sequencer();
    auto& m = s.processor->manager;
    m.setSequencerMode (BWSequencerMode_Steps);
    m.transport().playing = true;
    m.transport().position = 0;
    for (auto* t : m.getTracks())
        BWTrackPlayingStep::place (*t, true);
    uint8_t step = 0;
    for (auto _ : state)
    {
        step = (uint8_t) ((step + 1) % 32);
        for (auto* t : m.getTracks())
            BWTrackPlayingStep::place (*t, true, step);
        s.panel->timerCallback();
        // What the window would paint: the two cells of every row.
        juce::Graphics g (s.image);
        for (auto& row : s.panel->trackViews)
            for (int c : { (step + 31) % 32, (int) step })
            {
                auto& cell = *row->steps[(size_t) c];
                juce::Graphics::ScopedSaveState save (g);
                g.setOrigin (row->getPosition() + cell.getPosition());
                g.reduceClipRegion (cell.getLocalBounds());
                cell.paintEntireComponent (g, true);
            }
    }
    m.transport().playing = false;
    for (auto* t : m.getTracks())
        BWTrackPlayingStep::place (*t, false);
}
BENCHMARK (BM_PlayingHighlightTick)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    instance.reset();
    benchmark::Shutdown();
    return 0;
}
