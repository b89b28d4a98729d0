// Feeds arbitrary bytes to the whole host-state load of a prepared instance, as a
// host hands over a project: setStateInformation, one block, then a save, whose
// result must load again. A crash, a sanitizer report, a hang, non-finite audio or
// a saved state that does not load is a finding.
//
// The seeds name samples in a fixed folder that the target fills before it runs.
// With TAMBORIX_FUZZ_WRITE_SEEDS=<folder> it writes fresh seeds there and exits.

#include "engine/RichState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const char* const sampleFolder = "/tmp/tamborix-fuzz/samples";

tamborix::test::Host* host = nullptr;

void writeSeed (const juce::File& file, const juce::MemoryBlock& state)
{
    if (! file.replaceWithData (state.getData(), state.getSize()))
        std::abort();
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    for (uint32_t seed : { 5u, 6u, 7u })
    {
        tamborix::test::Host rich;
        rich.prepare (48000.0, 512);
        tamborix::test::makeRichInstance (rich, juce::File (sampleFolder), seed);
        writeSeed (folder.getChildFile ("rich-" + juce::String (seed) + ".bwst"), rich.state());
    }
    tamborix::test::Host plain;
    writeSeed (folder.getChildFile ("new-instance.bwst"), plain.state());

    // Samples that were loaded and then went away: the state keeps their paths.
    const auto gone = juce::File ("/tmp/tamborix-fuzz/gone");
    {
        tamborix::test::Host missing;
        missing.prepare (48000.0, 512);
        tamborix::test::makeRichInstance (missing, gone, 8);
        gone.deleteRecursively();
        writeSeed (folder.getChildFile ("missing-samples.bwst"), missing.state());
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Nothing of the instance's per-user files may touch the real user's.
    const auto home = juce::File ("/tmp/tamborix-fuzz/home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    // Kept for the whole process: shutting the toolkit down from an exit handler would
    // delete its singletons after other statics that refer to them are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
    if (const char* seeds = getenv ("TAMBORIX_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (seeds));
        std::exit (0);
    }

    // The samples the seeds name, written the same way each time.
    tamborix::test::Host samples;
    tamborix::test::makeRichInstance (samples, juce::File (sampleFolder));

    host = new tamborix::test::Host();
    host->prepare (48000.0, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto outcome = tamborix::test::loadRenderSave (*host, data, size, 1024);
    if (! outcome.finite)
        std::abort();

    // What was saved must load as a whole: a refused load would keep the old state.
    if (! (*host)->manager.loadHostState (outcome.saved.getData(), outcome.saved.getSize()))
        std::abort();
    return 0;
}
