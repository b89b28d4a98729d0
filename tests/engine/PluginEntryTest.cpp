/*
 * Checks that creating a plug-in of a given wrapper type hands that type to the new processor and
 * leaves none behind for the next one, even when creation throws. The global allocation functions
 * are replaced so that a test can set a countdown, let the creation run into std::bad_alloc, and
 * then build a bare processor to read the type the thread still holds.
 */
#include "sound/BWProcessorBase.h"
#include "EngineTestSupport.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// Allocation failure injected on this thread: the allocation after `failAfter`
// further ones throws, as a full heap would.
namespace
{
thread_local int failAfter = -1;

void* allocate (std::size_t n)
{
    // The throw itself takes the counter to -1, so a failure fires once: with 2, two allocations
    // pass, the third throws, and later ones succeed.
    if (failAfter >= 0 && failAfter-- == 0)
        throw std::bad_alloc();
    // malloc (0) may return null, which would look like a full heap.
    if (auto* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t n) { return allocate (n); }
void* operator new[] (std::size_t n) { return allocate (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace tamborix::test;

namespace
{
// A plain processor: whatever wrapper type the thread holds when one is built.
// The effect base answers every processor question neutrally.
using PlainProcessor = BWProcessorBase;

juce::AudioProcessor::WrapperType typeOfNextProcessor() { return PlainProcessor().wrapperType; }
} // namespace

TEST (PluginEntry, BuildsAProcessorThatReadsItsWrapperTypeFromItsConstructorOn)
{
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_AAX })
    {
        auto processor = juce::createPluginFilterOfType (type);
        ASSERT_NE (processor, nullptr);
        auto* bw = dynamic_cast<BWProcessor*> (processor.get());
        ASSERT_NE (bw, nullptr);
        EXPECT_EQ (bw->wrapperType, type);
        EXPECT_TRUE (bw->isMidiOutBuild());
        EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), type);
        // A plug-in follows its host's transport.
        EXPECT_TRUE (bw->playhead.syncToHost);
        // A type left behind would show up in this unrelated processor.
        EXPECT_EQ (typeOfNextProcessor(), juce::AudioProcessor::wrapperType_Undefined);
    }
}

TEST (PluginEntry, AFailedConstructionLeavesNoWrapperTypeForTheNextProcessor)
{
    // The type is kept per thread, so start from a known one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    for (int failAt : { 1, 2, 6 })
    {
        failAfter = failAt;
        EXPECT_THROW (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST3), std::bad_alloc)
            << failAt;
        // Disarm before gtest or the next processor allocates, in case the countdown was not used
        // up.
        failAfter = -1;
        EXPECT_EQ (typeOfNextProcessor(), juce::AudioProcessor::wrapperType_Undefined) << failAt;
    }
    // And the next creation works as usual.
    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_VST3);
}
