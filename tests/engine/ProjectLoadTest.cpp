// A DAW opening a project: for every track of the project a new instance, which at
// once gets its saved state (a kit of factory samples), is prepared and plays its
// first block, all on the host's loading thread while the plug-in runs its own
// message loop. None of that may wait without bound, however busy the machine.

#include "EngineTestSupport.h"

#include "library/BWPresetManager.h"
#include "model/BWTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <numeric>

using namespace tamborix::test;

namespace
{
constexpr int instancesToOpen = 300;
// Far above what an open takes even in a sanitizer build on a loaded machine: this
// catches a wait that never ends, not a slow one.
constexpr double limitPerOpenMs = 60000.0;
// A project keeps its instances open; the oldest are closed as new ones come.
constexpr size_t instancesKept = 8;

// A kit drawn from the factory soundset, its samples loaded.
juce::MemoryBlock factoryKitState()
{
    Host maker;
    maker.prepare (48000.0, 512);
    maker->manager.getControlsManager().randomize (0, false, BWDiceMode_Random, BWGenerationSelection_All, true);
    for (int t = 0; t < 8; ++t)
    {
        EXPECT_TRUE (maker->manager.getTrack (t)->sample.getReferencedFile().file.existsAsFile()) << t;
        waitForSample (*maker, t, 60000);
    }
    return maker.state();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

TEST (ProjectLoad, ThreeHundredInstancesOpenWithTheirStateOneAfterAnother)
{
    const PresetLibraryRemover removeLibraryAfterwards;
    {
        Host installer;
        ASSERT_TRUE (
            installFactorySoundset (*installer->manager.getPresetManager(), juce::File (TAMBORIX_FACTORY_PACK)));
    }
    const auto state = factoryKitState();

    std::vector<double> openMs, closeMs;
    {
        // The host's loading thread is this one; the plug-in's message loop runs on another.
        const PluginMessageThread messageThread;
        std::deque<std::unique_ptr<Host>> open;
        for (int i = 0; i < instancesToOpen; ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto host = std::make_unique<Host>();
            (*host)->setStateInformation (state.getData(), (int) state.getSize());
            host->prepare (48000.0, 512);
            host->render (512, { 512 });
            openMs.push_back (juce::Time::getMillisecondCounterHiRes() - start);
            EXPECT_LT (openMs.back(), limitPerOpenMs) << i;
            EXPECT_EQ (host->state(), state) << i;
            open.push_back (std::move (host));

            if (open.size() > instancesKept)
            {
                const auto closing = juce::Time::getMillisecondCounterHiRes();
                open.pop_front();
                closeMs.push_back (juce::Time::getMillisecondCounterHiRes() - closing);
                EXPECT_LT (closeMs.back(), limitPerOpenMs) << i;
            }
            if (::testing::Test::HasFailure())
                break;
        }
        while (! open.empty())
            open.pop_front();
    }
    flushMessages();

    ASSERT_FALSE (openMs.empty());
    std::cout << "[ project ] " << openMs.size() << " opens: median " << median (openMs) << " ms, worst "
              << *std::max_element (openMs.begin(), openMs.end()) << " ms; closes: median " << median (closeMs)
              << " ms, worst " << (closeMs.empty() ? 0.0 : *std::max_element (closeMs.begin(), closeMs.end()))
              << " ms" << std::endl;
}
