#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tamborix::test
{
// Runs the message loop until pred() holds or the timeout passes; returns pred().
bool pumpUntil (const std::function<bool()>& pred, int timeoutMs = 5000);

// Runs the message loop for the given time.
void pumpFor (int ms);

// Delivers everything already posted to the message thread.
void flushMessages();

// The message loop on a thread of its own, as JUCE's VST3 wrapper runs it for a plug-in
// on Linux until an editor opens: while it lives, the thread that made it is a host
// thread like any other. When it goes, that thread is the message thread again.
class PluginMessageThread
{
public:
    PluginMessageThread();
    ~PluginMessageThread();

    PluginMessageThread (const PluginMessageThread&) = delete;
    PluginMessageThread& operator= (const PluginMessageThread&) = delete;

private:
    std::thread thread;
    std::atomic<bool> stop { false };
};

// A fresh folder under the test's HOME, removed with the object.
struct TempDir
{
    TempDir();
    ~TempDir();
    juce::File dir;
    juce::File operator/ (const juce::String& name) const { return dir.getChildFile (name); }
};

// Runs a program and collects its standard output and error; exitCode is -1
// when it could not be started or did not finish in time.
struct ProcessResult
{
    int exitCode = -1;
    juce::String output;
};
ProcessResult runProcess (const juce::StringArray& args, int timeoutMs = 60000);

// Full path of a system tool (searched in /usr/bin, /bin, then PATH), or an
// empty string when it is missing.
juce::String findTool (const juce::String& name);

// Writes an image as gallery/<name>.png in the build folder, for a reviewer to
// look at; false when it could not be written.
bool writeGalleryImage (const juce::String& name, const juce::Image&);

// 144 bytes of a 16-bit stereo WAV file: 25 frames of data, while the header
// of its data chunk claims 2 GiB.
juce::MemoryBlock wavClaimingMoreThanItHolds();

// Writes a 16-bit WAV file of the given channels (each the same length).
bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate = 44100.0,
               int bits = 16);

// A WAV file as read back: its format, its description fields and its samples
// (empty when the file cannot be read as a WAV).
struct WavFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bits = 0;
    int channels = 0;
    juce::StringPairArray metadata;
};
WavFile readWav (const juce::File& file);
}
