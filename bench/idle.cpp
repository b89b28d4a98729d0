// What the idle program costs, view by view: the standalone program's instance
// with its audio device open (a dummy JACK server of this program's own, when
// jackd is installed), a kit of eight samples with an EQ and a delay on every
// track and reverb and limiter on the master, the transport stopped and nothing
// sounding. Each case shows one view in the window on the desktop and reads the
// process's CPU time (all its threads: message, timer, audio, pools) over the
// wall time, in percent of one core; the figure is the median of the case's
// iterations. jackd's own time is not counted: it is another process, as a
// sound server is. Run it under a display (xvfb-run).
//
// The first case, toolkitFloor, runs before the program exists: a bare toolkit
// window of the editor's size on the desktop and the same dummy JACK device with
// a callback that only clears its outputs. It is what any window and open device
// cost in this toolkit, so the views' figures can be read against it.

#include "BenchHome.h"
#include "BenchSmoke.h"
#include "DenseKitSamples.h"
#include "../tests/support/DummyJackServer.h"
#include "../tests/support/XServerSetup.h"

#include "engine/BWProcessor.h"
#include "standalone/BWStandaloneApp.h"
#include "ui/editor/BWEditor.h"
#include "ui/editor/BWFactoryPanel.h"
#include "ui/sequencer/BWControlPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

} // namespace

namespace juce
{
// The toolkit's own wait for the next event, as the program's event loop runs it:
// runDispatchLoopUntil would poll every millisecond instead and be measured.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop for the time, waking only for events and the end.
void pump (int ms)
{
    struct End : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } end;
    const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
    end.startTimer (juce::jmax (1, ms));
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        if (! end.isTimerRunning())
            end.startTimer (juce::jmax (1, (int) (until - juce::Time::getMillisecondCounterHiRes())));
        juce::dispatchNextMessageOnSystemQueue (false);
    }
}

juce::String findJackd()
{
    for (auto dir : juce::StringArray::fromTokens ("/usr/bin:/bin:/usr/local/bin:"
                                                       + juce::SystemStats::getEnvironmentVariable ("PATH", {}),
                                                   ":", {}))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile ("jackd").existsAsFile())
            return juce::File (dir).getChildFile ("jackd").getFullPathName();
    return {};
}

// A dummy JACK server named for this program alone, stopped at the end.
struct JackServer
{
    JackServer()
    {
        const auto jackd = findJackd();
        if (jackd.isEmpty())
            return;
        name = "tamborix-idle-" + juce::String ((int) getpid()) + "-" + juce::Uuid().toString().substring (0, 8);
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        pid = tamborix::test::startDummyJackServer (jackd, name);
        // Up once its device is listed.
        std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        for (int i = 0; i < 100 && type != nullptr; ++i)
        {
            type->scanForDevices();
            if (type->getDeviceNames (false).contains ("system"))
            {
                running = true;
                break;
            }
            juce::Thread::sleep (100);
        }
    }

    ~JackServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
        }
    }

    juce::String name;
    pid_t pid = -1;
    bool running = false;
};

// What both the floor and the program run on, for the whole run.
struct Setting
{
    tamborix::test::XServerSetup xServer;
    juce::ScopedJuceInitialiser_GUI gui;
    JackServer jack;
};

Setting* setting = nullptr;

juce::XmlElement jackSetup()
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    return setup;
}

// The pointer rests off the window, as a musician's does while the program idles
// behind another: over it, the toolkit's tooltip window polls it.
void pointerOffTheWindow() { juce::Desktop::setMousePosition ({ 1590, 1190 }); }

struct Program
{
    JackServer& jack = setting->jack;
    juce::File folder = tamborix::bench::benchHome().getChildFile ("program");
    std::unique_ptr<BWStandaloneHolder> holder;

    Program()
    {
        folder.createDirectory();
        if (jack.running)
            folder.getChildFile ("standalone-audio.xml").replaceWithText (jackSetup().toString());
        holder = std::make_unique<BWStandaloneHolder> (folder);
        auto& m = holder->getProcessor().manager;
        for (int t = 0; t < 8; ++t)
        {
            auto& track = *m.getTrack (t);
            setUpDenseTrack (track, folder, t, false);
            track.effects->setSlotEffectType (0, BWEffectEQ, false);
            track.effects->setSlotEffectType (1, BWEffectDelay, false);
        }
        m.getMasterChain()->setSlotEffectType (0, BWEffectReverb, false);
        m.getMasterChain()->setSlotEffectType (1, BWEffectLimiter, false);

        auto& e = editor();
        if (e.factoryPanel != nullptr)
            e.factoryPanel->skip();
        e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        e.setVisible (true);
        pointerOffTheWindow();
        pump (2000);
    }

    ~Program()
    {
        holder.reset();
        pump (50);
    }

    BWEditor& editor() { return *holder->getEditor(); }
    bool deviceOpen() { return holder->getDeviceManager().getCurrentAudioDevice() != nullptr; }
};

// Made by the first view's case, after the floor's, and ended by main with the
// toolkit rather than left to the exit.
std::unique_ptr<Program> running;
Program& program()
{
    if (running == nullptr)
        running = std::make_unique<Program>();
    return *running;
}

// Percent of one core the whole process takes while the message loop waits,
// one figure per iteration; the median goes to the case's counter.
void measureIdle (benchmark::State& state)
{
    const int ms = tamborix::bench::smokeRun() ? 20 : 2000;
    std::vector<double> percents;
    for (auto _ : state)
    {
        const auto cpu0 = processCpuSeconds();
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        pump (ms);
        const auto cpu = processCpuSeconds() - cpu0;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        state.SetIterationTime (cpu);
        percents.push_back (100.0 * cpu / wall);
    }
    std::sort (percents.begin(), percents.end());
    state.counters["core_percent"] = percents.empty() ? 0.0 : percents[percents.size() / 2];
}

// The toolkit alone: a window that paints one colour and a device whose callback
// clears its outputs, as the program's window and device are opened. Case 1 adds
// one hidden text field: every one the toolkit makes registers a global mouse
// listener for its lifetime, and the desktop polls the pointer while any exists.
void toolkitFloor (benchmark::State& state)
{
    struct Silence : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOut; ++c)
                if (out[c] != nullptr)
                    juce::FloatVectorOperations::clear (out[c], numSamples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } silence;
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } window;
    juce::TextEditor field;
    if (state.range (0) == 1)
        window.addChildComponent (field);

    juce::AudioDeviceManager devices;
    if (setting->jack.running)
    {
        const auto setup = jackSetup();
        devices.initialise (0, 2, &setup, false);
    }
    devices.addAudioCallback (&silence);
    window.setOpaque (true);
    window.setSize (1024, 768);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    pointerOffTheWindow();
    pump (tamborix::bench::smokeRun() ? 100 : 3000);
    measureIdle (state);
    const auto label = juce::String (state.range (0) == 1 ? "window with a hidden text field" : "bare window")
                     + ", 1024x768, "
                     + (devices.getCurrentAudioDevice() != nullptr ? "JACK device open" : "no device");
    state.SetLabel (label.toStdString());
    devices.removeAudioCallback (&silence);
    devices.closeAudioDevice();
    window.removeFromDesktop();
    pump (tamborix::bench::smokeRun() ? 50 : 500);
}

struct View
{
    std::function<void (BWEditor&)> open, close;
};

View viewFor (int index)
{
    const auto click = [] (juce::Button& (*button) (BWEditor&)) {
        return [button] (BWEditor& e) { e.buttonClicked (&button (e)); };
    };
    const auto panel = [] (BWEditorPanel p) { return [p] (BWEditor& e) { e.manager.setCurrentEditorPanel (p); }; };
    switch (index)
    {
        case 1: return { click ([] (BWEditor& e) -> juce::Button& { return e.controlPanel->getEffectsButton(); }),
                         click ([] (BWEditor& e) -> juce::Button& { return e.controlPanel->getEffectsButton(); }) };
        case 2: return { panel (BWEditorPanel_Mixer), panel (BWEditorPanel_None) };
        case 3: return { panel (BWEditorPanel_SampleEditor), panel (BWEditorPanel_None) };
        case 8: // the keyboard panel is part of the main view: a key previews a track, which then decays
            return { [] (BWEditor& e) {
                        e.manager.getTrack (0)->setPreviewed (true, 60, 1.0f);
                        pump (300);
                        e.manager.getTrack (0)->setPreviewed (false, 60, 1.0f);
                    },
                     [] (BWEditor&) {} };
        case 4: return { click ([] (BWEditor& e) -> juce::Button& { return e.header->getSettingsButton(); }),
                         click ([] (BWEditor& e) -> juce::Button& { return e.header->getSettingsButton(); }) };
        case 5: return { click ([] (BWEditor& e) -> juce::Button& { return e.header->getMidiLearnButton(); }),
                         click ([] (BWEditor& e) -> juce::Button& { return e.header->getMidiLearnButton(); }) };
        case 6: return { click ([] (BWEditor& e) -> juce::Button& { return e.controlPanel->getExportButton(); }),
                         click ([] (BWEditor& e) -> juce::Button& { return e.controlPanel->getExportButton(); }) };
        case 7: return { click ([] (BWEditor& e) -> juce::Button& { return e.header->getPresetNameButton(); }),
                         click ([] (BWEditor& e) -> juce::Button& { return e.header->getPresetNameButton(); }) };
        default: return { [] (BWEditor&) {}, [] (BWEditor&) {} };
    }
}

const char* const viewNames[] = { "main",       "effects", "mixer",   "sample editor", "settings",
                                  "MIDI learn", "export",  "library", "keyboard" };

bool resting (Program& p) { return p.holder->getProcessor().isResting(); }

void idleView (benchmark::State& state)
{
    auto& p = program();
    const auto view = viewFor ((int) state.range (0));
    view.open (p.editor());
    // Slides, first paints and the tails of what the view started die away first.
    pump (tamborix::bench::smokeRun() ? 100 : 3000);
    for (int waited = 0; waited < 120000 && ! tamborix::bench::smokeRun() && ! resting (p); waited += 500)
        pump (500);
    measureIdle (state);
    const bool audioResting = resting (p);
    const auto label = juce::String (viewNames[state.range (0)]) + ", " + juce::String (p.editor().getWidth()) + "x"
                     + juce::String (p.editor().getHeight()) + (p.deviceOpen() ? ", JACK device open" : ", no device")
                     + (audioResting ? ", audio resting" : ", audio rendering");
    state.SetLabel (label.toStdString());
    view.close (p.editor());
    pump (tamborix::bench::smokeRun() ? 50 : 1000);
}
} // namespace

BENCHMARK (toolkitFloor)
    ->DenseRange (0, 1)
    ->Iterations (tamborix::bench::iterations (5))
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (idleView)
    ->DenseRange (0, 8)
    ->Iterations (tamborix::bench::iterations (5))
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    {
        Setting s;
        setting = &s;
        benchmark::RunSpecifiedBenchmarks();
        running.reset();
        setting = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
