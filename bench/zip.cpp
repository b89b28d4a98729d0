// Packs: writing and extracting an archive of 200 one-megabyte samples, in MB/s
// and peak memory, beside the system's zip and unzip commands on the same files
// (stored entries on both sides). TAMBORIX_BENCH_QUICK=1 uses 20 samples.
#include "BenchSmoke.h"
#include "foundation/zib_ZipReader.h"
#include "foundation/zib_ZipWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Any smoke run takes 20 samples. Otherwise the variable decides by its first character: "1" gives
// 20, while unset, empty or "0" gives 200.
int sampleCount()
{
    const auto* quick = std::getenv ("TAMBORIX_BENCH_QUICK");
    const bool fewer = tamborix::bench::smokeRun() || (quick != nullptr && *quick != '\0' && *quick != '0');
    return fewer ? 20 : 200;
}

// 1048576 bytes, so a full run holds 200 MB and a quick one 20 MB.
constexpr int sampleBytes = 1 << 20;

// The samples, made once per run in a temporary folder and removed at exit.
struct Samples
{
    // Must stay declared before source, whose initialiser reads it.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tamborix-zip-bench", "", false);
    juce::File source = root.getChildFile ("pack");
    juce::Array<juce::File> files;
    juce::int64 totalBytes = 0;

    Samples()
    {
        source.createDirectory();
        // The fixed seed gives the same bytes in every run, so results can be compared between
        // runs.
        juce::Random random (42);
        juce::HeapBlock<char> data (sampleBytes);

        for (int i = 0; i < sampleCount(); ++i)
        {
            for (int b = 0; b < sampleBytes; ++b)
                data[b] = (char) random.nextInt (256);
            // Eight samples share a folder: sample 17 goes to "Kit 2", and 200 samples fill kits 0
            // to 24.
            auto f =
                source.getChildFile ("Samples/Kit " + juce::String (i / 8) + "/Sample " + juce::String (i) + ".wav");
            f.getParentDirectory().createDirectory();
            f.replaceWithData (data.get(), sampleBytes);
            files.add (f);
            totalBytes += sampleBytes;
        }
    }

    // Archives and extraction folders are also placed under root, so this removes them too.
    ~Samples() { root.deleteRecursively(); }
};

// Built on the first call. Each benchmark reaches this before its timed loop, so making the files
// is not measured.
Samples& samples()
{
    static Samples s;
    return s;
}

// Peak resident memory of this process since the last reset, in bytes.
void resetPeakMemory() { std::ofstream ("/proc/self/clear_refs") << "5"; }

// Finds the first line that starts with the field name, colon included. atof skips the blanks and
// stops at the unit, and the kernel counts in kB: "VmHWM: 2048 kB" gives 2097152. Without a match
// the result is 0.
double memoryField (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atof (line.c_str() + std::char_traits<char>::length (field)) * 1024.0;
    return 0.0;
}

// Runs a command and returns its exit status and its peak resident memory.
struct CommandResult
{
    // Stays -1 when the fork or the wait fails or a signal ends the child. 127 also stands for a
    // command that could not be executed.
    int status = -1;
    double peakBytes = 0.0;
};

CommandResult runCommand (const std::vector<std::string>& args)
{
    // The pointers borrow from args, which outlives the call. execvp needs the closing null
    // pointer.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const auto pid = ::fork();
    // The child leaves through _exit if execvp fails: a normal exit would run the static
    // destructors and could delete the parent's sample folder.
    if (pid == 0)
    {
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    CommandResult result;
    if (pid < 0)
        return result;

    int status = 0;
    struct rusage usage
    {};
    // wait4 reports the usage of this one child, where getrusage would give the maximum over all
    // children waited for so far. ru_maxrss is in kB on Linux.
    if (::wait4 (pid, &status, 0, &usage) == pid && WIFEXITED (status))
    {
        result.status = WEXITSTATUS (status);
        result.peakBytes = (double) usage.ru_maxrss * 1024.0;
    }
    return result;
}

bool haveCommand (const char* name)
{
    // "command -v" is built into the shell, hence sh. The name is pasted in unquoted, so pass
    // plain literals.
    return runCommand ({ "sh", "-c", std::string ("command -v ") + name + " >/dev/null 2>&1" }).status == 0;
}

void report (benchmark::State& state, double peakBytes)
{
    const auto mb = (double) samples().totalBytes / (1024.0 * 1024.0);
    // Each iteration handles the whole set: 3 iterations of 200 MB count as 600 MB.
    state.SetBytesProcessed ((int64_t) state.iterations() * samples().totalBytes);
    state.counters["MB"] = mb;
    state.counters["peak_MB"] = peakBytes / (1024.0 * 1024.0);
}

juce::File archiveFor (const char* name) { return samples().root.getChildFile (name); }

// Entry names are relative to the source folder, as in "Samples/Kit 0/Sample 0.wav", which matches
// what the zip command stores when run from there.
void writeOurs (const juce::File& archive)
{
    zib::ZipWriter writer;
    for (const auto& f : samples().files)
        writer.addFile (f, f.getRelativePathFrom (samples().source));
    // FileOutputStream continues at the end of an existing file, so the old archive has to go
    // first.
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    std::atomic<double> progress { 0.0 };
    if (! out.openedOk() || ! writer.writeToStream (out, &progress))
        std::abort();
}

void BM_ZipWriter_Write (benchmark::State& state)
{
    const auto archive = archiveFor ("ours.zip");
    samples();
    // Taken after archiveFor has built the samples, so growth_MB leaves out memory already
    // resident before the writing.
    const auto before = memoryField ("VmRSS:");
    double peak = 0.0;
    for (auto _ : state)
    {
        resetPeakMemory();
        writeOurs (archive);
        peak = std::max (peak, memoryField ("VmHWM:"));
    }
    report (state, peak);
    state.counters["growth_MB"] = (peak - before) / (1024.0 * 1024.0);
}

void BM_ZipCommand_Write (benchmark::State& state)
{
    if (! haveCommand ("zip"))
    {
        state.SkipWithError ("zip command missing: no comparison");
        // After SkipWithError the loop ends without running its body.
        for (auto _ : state)
        {
        }
        return;
    }
    const auto archive = archiveFor ("command.zip");
    samples();
    double peak = 0.0;
    for (auto _ : state)
    {
        // zip updates an archive that already exists, so each iteration starts without one.
        archive.deleteFile();
        const auto cmd = "cd '" + samples().source.getFullPathName().toStdString() + "' && exec zip -0 -q -r '"
            + archive.getFullPathName().toStdString() + "' Samples";
        // The shell execs zip, so the measured child is zip itself.
        const auto r = runCommand ({ "sh", "-c", cmd });
        if (r.status != 0)
        {
            state.SkipWithError ("zip failed");
            // SkipWithError does not leave a range-for loop by itself.
            break;
        }
        peak = std::max (peak, r.peakBytes);
    }
    report (state, peak);
}

void BM_ZipReader_Extract (benchmark::State& state)
{
    const auto archive = archiveFor ("ours.zip");
    // Written before the loop, untimed, so this benchmark also works when it is the only one
    // selected.
    writeOurs (archive);
    const auto dest = samples().root.getChildFile ("extracted-ours");
    const auto before = memoryField ("VmRSS:");
    double peak = 0.0;
    for (auto _ : state)
    {
        // Clearing the previous extraction is not timed, and each pass writes into a fresh folder.
        state.PauseTiming();
        dest.deleteRecursively();
        state.ResumeTiming();

        resetPeakMemory();
        // Opening the archive is timed here because the unzip command has to do it as well.
        zib::ZipReader reader (new juce::FileInputStream (archive), true);
        for (int i = 0; i < reader.getNumEntries(); ++i)
            if (! reader.extractEntryInto (i, dest))
                std::abort();
        peak = std::max (peak, memoryField ("VmHWM:"));
    }
    report (state, peak);
    state.counters["growth_MB"] = (peak - before) / (1024.0 * 1024.0);
    dest.deleteRecursively();
}

void BM_UnzipCommand_Extract (benchmark::State& state)
{
    if (! haveCommand ("unzip"))
    {
        state.SkipWithError ("unzip command missing: no comparison");
        for (auto _ : state)
        {
        }
        return;
    }
    // The same archive for both extractors: the one our writer made.
    const auto archive = archiveFor ("ours.zip");
    // Absent when neither benchmark that writes it has run, for example under a filter.
    if (! archive.existsAsFile())
        writeOurs (archive);
    const auto dest = samples().root.getChildFile ("extracted-command");
    double peak = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        dest.deleteRecursively();
        state.ResumeTiming();

        // No shell is involved, so spaces in the paths need no quoting. -o keeps unzip from
        // prompting.
        const auto r = runCommand ({ "unzip", "-q", "-o", archive.getFullPathName().toStdString(), "-d",
                                     dest.getFullPathName().toStdString() });
        if (r.status != 0)
        {
            state.SkipWithError ("unzip failed");
            break;
        }
        peak = std::max (peak, r.peakBytes);
    }
    report (state, peak);
    dest.deleteRecursively();
}
} // namespace

// Wall-clock time is used throughout because the commands work in child processes, whose CPU time
// is not counted as this process's.
BENCHMARK (BM_ZipWriter_Write)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ZipCommand_Write)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ZipReader_Extract)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_UnzipCommand_Extract)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
