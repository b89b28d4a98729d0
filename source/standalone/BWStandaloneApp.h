#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>

class BWProcessor;
class BWEditor;
class BWManager;

// Connects one processor to the audio and MIDI hardware and keeps what the
// program must find again at its next start: the device state file "state.bwx"
// and, beside it, the instance itself and the audio device setup.
class BWStandaloneHolder
    : public juce::AudioIODeviceCallback
    , private juce::Timer
{
public:
    // The folder is where the files are kept (the application data folder).
    explicit BWStandaloneHolder (const juce::File& folder);
    ~BWStandaloneHolder() override;

    // Writes "state.bwx", the MIDI mapping file, the instance and the device setup.
    // False when any of them could not be written (the old files then stay).
    bool saveState();
    void loadState();

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String&) override {}

    BWProcessor& getProcessor() noexcept { return *processor; }
    BWEditor* getEditor() noexcept { return editor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }

    juce::File getStateFile() const { return stateFile; }
    // The instance (pattern, kit, effects, snapshots) as the host state holds it.
    juce::File getInstanceFile() const { return stateFile.getSiblingFile ("standalone-instance.bwst"); }
    // The audio device, rate and buffer size.
    juce::File getAudioSetupFile() const { return stateFile.getSiblingFile ("standalone-audio.xml"); }

    // Blocks the audio device has asked for since the start.
    uint64_t getDeviceBlockCount() const noexcept { return deviceBlocks.load (std::memory_order_relaxed); }

    // How often the instance and the devices are written while the program runs.
    static constexpr int autosaveIntervalMs = 3 * 60 * 1000;
    // An open device that asks for no block for this long has gone (a JACK client
    // or a card that went away leaves its device open and silent).
    static constexpr juce::uint32 silentDeviceMs = 3000;

private:
    void timerCallback() override;
    bool writeStateFile();
    bool writeInstanceFile();
    bool writeAudioSetupFile();
    void restoreInstance();
    int getNumOutputChannels() const;
    // Whether a stored setup names an output device that is present now.
    bool namesPresentOutputDevice (const juce::XmlElement& setup);
    void openDefaultDeviceIfNone();
    // Run a few times a second: an open device that stopped by itself or asks for no
    // more blocks is said once, the lists are scanned again and the default device
    // opens as at start.
    void checkOpenDevice();
    void fallBackFromLostDevice();

    struct DeviceWatch : juce::Timer
    {
        explicit DeviceWatch (BWStandaloneHolder& h) : holder (h) {}
        void timerCallback() override { holder.checkOpenDevice(); }
        BWStandaloneHolder& holder;
    };

    std::unique_ptr<BWProcessor> processor;
    std::unique_ptr<BWEditor> editor;
    BWManager* manager = nullptr;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::MidiMessageCollector& collector;
    juce::File stateFile;
    std::atomic<uint64_t> deviceBlocks { 0 };
    // Set when the device stops by itself (off the message thread: a JACK server quits).
    std::atomic<bool> deviceStoppedItself { false };
    juce::AudioIODevice* watchedDevice = nullptr;
    uint64_t watchedBlocks = 0;
    juce::uint32 lastBlockSeen = 0;
    // Devices that went away in this run: the fall-back does not open one again.
    juce::StringArray lostDevices;
    DeviceWatch deviceWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWStandaloneHolder)
};

// The program's one window: the editor, with its own title bar.
class BWStandaloneWindow : public juce::DocumentWindow
{
public:
    BWStandaloneWindow();
    ~BWStandaloneWindow() override;

    void closeButtonPressed() override;
    // A size the window system gives (a window manager, a tool) keeps the
    // editor's 4:3 ratio and limits as the editor's own corner resizer does.
    void resized() override;

    std::unique_ptr<BWStandaloneHolder> holder;

private:
    bool fittingEditor = false;
};

class BWStandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Tamborix 4"; }
    const juce::String getApplicationVersion() override { return "4.2.2"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override;

    std::unique_ptr<BWStandaloneWindow> mainWindow;

private:
    // Turns a termination signal into an ordinary quit, so that nothing is lost.
    struct SignalWatcher : juce::Timer
    {
        void timerCallback() override;
    } signalWatcher;
};

juce::JUCEApplicationBase* createBWStandaloneApp();
