// The standalone program's audio device: the device types, a JACK server (a dummy
// one started here) chosen in the settings overlay and playing what the instance
// renders, the fall-back when the saved device is empty or gone, the message when
// nothing can sound, and pictures of the settings overlay of the program.

#include "engine/BWProcessor.h"
#include "foundation/zib_File.h"
#include "standalone/BWStandaloneApp.h"
#include "support/DummyJackServer.h"
#include "support/Popups.h"
#include "support/TestSupport.h"
#include "ui/editor/BWEditor.h"
#include "ui/performance/BWSettingsPanel.h"
#include "ui/sequencer/BWHeaderPanel.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using tamborix::test::TempDir;
using tamborix::test::pumpUntil;
using tamborix::test::writeGalleryImage;

namespace
{
// Sets an environment variable for one scope.
struct ScopedEnv
{
    ScopedEnv (const char* n, const juce::String& value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = juce::String (old);
        setenv (n, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        if (previous.has_value())
            setenv (name, previous->toRawUTF8(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    std::optional<juce::String> previous;
};

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin (const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd (const char* file, int line);
void ignoreReadsBegin() { AnnotateIgnoreReadsBegin (__FILE__, __LINE__); }
void ignoreReadsEnd() { AnnotateIgnoreReadsEnd (__FILE__, __LINE__); }
#else
void ignoreReadsBegin() {}
void ignoreReadsEnd() {}
#endif

// A JACK client of the test's own that listens to one port and keeps its peak.
struct JackProbe
{
    explicit JackProbe (const char* clientName)
    {
        jack_status_t status {};
        client = jack_client_open (clientName, JackNoStartServer, &status);
        if (client == nullptr)
            return;
        input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &JackProbe::process, this);
        jack_activate (client);
    }
    ~JackProbe()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackProbe*> (arg);
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (self.input, frames));
        float peak = 0.0f;
        // The port's buffer is the instance's output buffer in the server's shared memory,
        // handed over through the server process, which the thread sanitizer cannot follow.
        ignoreReadsBegin();
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        ignoreReadsEnd();
        if (peak > self.peak.load())
            self.peak = peak;
        return 0;
    }

    // The first output port of another client whose name ends with the suffix.
    juce::String findOutputPort (const juce::String& suffix, const juce::String& notOfClient) const
    {
        juce::String found;
        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (const char** p = ports; *p != nullptr; ++p)
            {
                const juce::String name (*p);
                if (name.endsWith (suffix) && ! name.startsWith (notOfClient + ":"))
                {
                    found = name;
                    break;
                }
            }
            jack_free (ports);
        }
        return found;
    }

    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    std::atomic<float> peak { 0.0f };
};

// A dummy JACK server of this test program's own name, so that nothing else on
// the machine is touched and parallel runs do not meet.
struct JackServer : ::testing::Test
{
    static inline pid_t pid = -1;
    static inline juce::String name;

    static void SetUpTestSuite()
    {
        // Not by the pid alone: in a PID namespace of its own every test program is 1.
        name = "tamborix-test-" + juce::String ((int) getpid()) + "-" + juce::Uuid().toString().substring (0, 8);
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        startServer();
    }

    static void startServer()
    {
        const auto jackd = tamborix::test::findTool ("jackd");
        if (jackd.isEmpty())
            return;
        pid = tamborix::test::startDummyJackServer (jackd, name);
    }

    static void TearDownTestSuite()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
            pid = -1;
        }
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    // Waits for the server to take clients. Servers that parallel test programs start
    // at the same moment share the JACK registry, and one may give up: it is started
    // again while the wait lasts.
    static bool serverRunning()
    {
        return pumpUntil (
            [] {
                jack_status_t status {};
                if (auto* c = jack_client_open ("tamborix-wait", JackNoStartServer, &status))
                {
                    jack_client_close (c);
                    return true;
                }
                int exitStatus = 0;
                if (pid > 0 && waitpid (pid, &exitStatus, WNOHANG) == pid)
                {
                    pid = -1;
                    startServer();
                }
                juce::Thread::sleep (50);
                return false;
            },
            30000);
    }

    static void writeSetup (const juce::File& folder, const juce::String& type, const juce::String& device)
    {
        juce::XmlElement xml ("DEVICESETUP");
        xml.setAttribute ("deviceType", type);
        xml.setAttribute ("audioOutputDeviceName", device);
        ASSERT_TRUE (folder.getChildFile ("standalone-audio.xml").replaceWithText (xml.toString()));
    }
};

// One second of a 440 Hz sine at half scale.
juce::File writeSine (const juce::File& folder)
{
    std::vector<float> samples (44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 44100.0f);
    auto file = folder.getChildFile ("sine.wav");
    EXPECT_TRUE (tamborix::test::writeWav (file, { samples, samples }));
    return file;
}

int itemOf (juce::ComboBox& box, BWSettingsPanel& panel, const juce::String& type, const juce::String& device)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == device && panel.typeNameOfItem (box.getItemId (i)) == type)
            return box.getItemId (i);
    return 0;
}
} // namespace

TEST (StandaloneAudio, TheDeviceTypesAreAlsaAndJack)
{
    TempDir home;
    BWStandaloneHolder holder (home.dir);
    juce::StringArray types;
    for (auto* type : holder.getDeviceManager().getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
}

TEST (StandaloneAudio, WithoutAnyOutputDeviceTheProgramSaysSoOnce)
{
    // No ALSA configuration and no JACK server: nothing lists an output device.
    TempDir home;
    const auto emptyConfig = home / "asound.conf";
    ASSERT_TRUE (emptyConfig.replaceWithText ("\n"));
    ScopedEnv alsa ("ALSA_CONFIG_PATH", emptyConfig.getFullPathName());
    ScopedEnv jack ("JACK_DEFAULT_SERVER", "tamborix-no-such-server");
    ScopedEnv noStart ("JACK_NO_START_SERVER", "1");

    BWStandaloneHolder holder (home.dir);
    EXPECT_EQ (holder.getDeviceManager().getCurrentAudioDevice(), nullptr);
    auto& m = holder.getProcessor().manager;
    tamborix::test::pumpFor (100);
    EXPECT_EQ (popupTypesOf (m), std::vector<BWPopupType> { BWPopupType::noAudioDevice });
    EXPECT_EQ (popupsOf (m).getNewestPopup()->getTitle(), "Error");
    closeAllPopups (m);
}

TEST_F (JackServer, ChosenInTheSettingsItPlaysWhatTheInstanceRenders)
{
    ASSERT_GT (pid, 0) << "jackd is missing (the setup script installs jackd2)";
    ASSERT_TRUE (serverRunning()) << "the dummy JACK server did not start";

    TempDir home;
    BWStandaloneHolder holder (home.dir);
    auto* editor = holder.getEditor();
    ASSERT_NE (editor, nullptr);
    auto& panel = *editor->settingsPanel;
    ASSERT_TRUE (panel.isStandaloneBuild());
    panel.refreshAudioDeviceList();
    auto& combo = *panel.audioDeviceCombo;
    const int id = itemOf (combo, panel, "JACK", "system");
    ASSERT_GT (id, 0) << "the JACK server's device is not listed";
    combo.setSelectedId (id, juce::sendNotificationSync);

    auto* device = holder.getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    ASSERT_TRUE (pumpUntil ([&holder] { return holder.getDeviceBlockCount() > 4; }, 5000)) << "no audio callback";

    // Listen to the program's first output port and play a sine through the preview.
    JackProbe probe ("tamborix-probe");
    ASSERT_NE (probe.client, nullptr);
    const auto out = probe.findOutputPort (":out_1", "system");
    ASSERT_TRUE (out.isNotEmpty()) << "the program registered no output port";
    ASSERT_EQ (jack_connect (probe.client, out.toRawUTF8(), jack_port_name (probe.input)), 0);
    EXPECT_LT (probe.peak.load(), 0.01f);

    auto& m = holder.getProcessor().manager;
    m.getSamplePlayer().play (zib::File (writeSine (home.dir)), "sine");
    EXPECT_TRUE (pumpUntil ([&probe] { return probe.peak.load() > 0.2f; }, 10000))
        << "peak on the port: " << probe.peak.load();
    m.getSamplePlayer().stop();

    // Back to the list: the open device is the one selected.
    panel.refreshAudioDeviceList();
    EXPECT_EQ (combo.getSelectedId(), id);
}

TEST_F (JackServer, AnEmptyOrVanishedSavedDeviceFallsBackToAPresentOne)
{
    ASSERT_GT (pid, 0) << "jackd is missing (the setup script installs jackd2)";
    ASSERT_TRUE (serverRunning());
    for (const char* saved : { "", "A device long gone" })
    {
        TempDir home;
        writeSetup (home.dir, "JACK", saved);
        BWStandaloneHolder holder (home.dir);
        auto* device = holder.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << "saved: '" << saved << "'";
        EXPECT_TRUE (device->isOpen());
        tamborix::test::pumpFor (50);
        EXPECT_TRUE (popupTypesOf (holder.getProcessor().manager).empty()) << saved;

        // What it saves now names the device it opened, so the next start opens it again.
        ASSERT_TRUE (holder.saveState());
        auto xml = juce::parseXML (home / "standalone-audio.xml");
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->getStringAttribute ("audioOutputDeviceName").isNotEmpty()) << saved;
    }
}

TEST_F (JackServer, AnOpenDeviceThatGoesAwayIsSaidOnceAndTheDefaultOpens)
{
    ASSERT_GT (pid, 0) << "jackd is missing (the setup script installs jackd2)";
    ASSERT_TRUE (serverRunning());
    // ALSA lists nothing here: the only devices are the JACK server's clients.
    TempDir home;
    const auto emptyConfig = home / "asound.conf";
    ASSERT_TRUE (emptyConfig.replaceWithText ("\n"));
    ScopedEnv alsa ("ALSA_CONFIG_PATH", emptyConfig.getFullPathName());

    BWStandaloneHolder holder (home.dir);
    auto& editor = *holder.getEditor();
    editor.setSize (1024, 768);
    auto& panel = *editor.settingsPanel;
    auto& combo = *panel.audioDeviceCombo;
    auto& m = holder.getProcessor().manager;
    auto& devices = holder.getDeviceManager();

    // A second client of the server, chosen as the output.
    auto target = std::make_unique<JackProbe> ("tamborix-target");
    ASSERT_NE (target->client, nullptr);
    panel.refreshAudioDeviceList();
    const int targetId = itemOf (combo, panel, "JACK", "tamborix-target");
    ASSERT_GT (targetId, 0) << "the second client is not listed";
    combo.setSelectedId (targetId, juce::sendNotificationSync);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (devices.getCurrentAudioDevice()->getName(), "tamborix-target");
    const auto blocks = holder.getDeviceBlockCount();
    ASSERT_TRUE (pumpUntil ([&] { return holder.getDeviceBlockCount() > blocks + 4; }, 5000)) << "no audio callback";
    ASSERT_TRUE (popupTypesOf (m).empty());

    // Each way of going: one popup naming the device, the list scanned again, the
    // default opened (or none left) and the box showing what is open.
    struct Case
    {
        const char* what;
        std::function<void()> makeItGo;
        const char* gone;
        const char* fallBack; // empty: nothing left to open
        const char* picture;
    };
    const Case cases[] = {
        { "the client quits", [&] { target.reset(); }, "tamborix-target", "system", "standalone-device-gone" },
        { "the server quits",
          [&] {
              kill (pid, SIGTERM);
              int status = 0;
              waitpid (pid, &status, 0);
              pid = -1;
          },
          "system", "", "standalone-device-gone-none-left" },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        k.makeItGo();
        ASSERT_TRUE (pumpUntil ([&] { return ! popupTypesOf (m).empty(); },
                                (int) BWStandaloneHolder::silentDeviceMs + 10000))
            << "nothing said";
        const auto message = popupsOf (m).getNewestPopup()->getMessage();
        EXPECT_TRUE (message.startsWith ("The audio output device stopped or is no longer present:\r\n"
                                         + juce::String (k.gone) + "\r\n"))
            << message;
        EXPECT_EQ (popupsOf (m).getNewestPopup()->getTitle(), "Error");

        auto* open = devices.getCurrentAudioDevice();
        EXPECT_EQ (itemOf (combo, panel, "JACK", k.gone), 0) << "the list still offers it";
        if (juce::String (k.fallBack).isEmpty())
        {
            EXPECT_EQ (open, nullptr);
            EXPECT_EQ (combo.getSelectedId(), 0);
            EXPECT_TRUE (combo.getText().isEmpty()) << combo.getText();
            EXPECT_TRUE (message.endsWith ("No audio output device could be opened.\r\n"
                                           "Choose one in the settings under Audio Device."))
                << message;
        }
        else
        {
            ASSERT_NE (open, nullptr);
            EXPECT_EQ (open->getTypeName(), "JACK");
            EXPECT_EQ (open->getName(), k.fallBack);
            EXPECT_GT (combo.getSelectedId(), 0);
            EXPECT_EQ (combo.getSelectedId(), itemOf (combo, panel, "JACK", k.fallBack));
            EXPECT_EQ (combo.getText(), k.fallBack);
            EXPECT_TRUE (message.endsWith ("Now playing through:\r\n" + juce::String (k.fallBack))) << message;
        }
        EXPECT_TRUE (writeGalleryImage (k.picture, editor.createComponentSnapshot (editor.getLocalBounds())));

        // Said once: nothing more while the fall-back plays (or nothing is open).
        const auto before = holder.getDeviceBlockCount();
        tamborix::test::pumpFor ((int) BWStandaloneHolder::silentDeviceMs + 1000);
        EXPECT_EQ (popupTypesOf (m), std::vector<BWPopupType> { BWPopupType::audioDeviceLost });
        if (open != nullptr)
        {
            EXPECT_GT (holder.getDeviceBlockCount(), before) << "the fall-back does not play";
        }
        closeAllPopups (m);
    }
    // The next test of this program finds its server again.
    startServer();
    EXPECT_TRUE (serverRunning());
}

TEST_F (JackServer, PicturesOfTheProgramsSettingsTabs)
{
    ASSERT_GT (pid, 0) << "jackd is missing (the setup script installs jackd2)";
    ASSERT_TRUE (serverRunning());
    TempDir home;
    BWStandaloneHolder holder (home.dir);
    auto& editor = *holder.getEditor();
    editor.setSize (1024, 768);
    editor.buttonClicked (&editor.header->getSettingsButton());
    tamborix::test::pumpFor (300);
    auto& panel = *editor.settingsPanel;
    EXPECT_EQ (panel.topLeftSection->title, "Audio Device");
    EXPECT_EQ (panel.midiTabs->getTabNames(),
               juce::StringArray (
                   { "MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs", "MIDI Import" }));
    EXPECT_EQ (panel.audioDeviceCombo->getText(), holder.getDeviceManager().getCurrentAudioDevice()->getName());

    const juce::StringArray files { "midi-inputs", "fixed-notes-inputs", "midi-outputs", "fixed-notes-outputs",
                                    "midi-import" };
    for (int tab = 0; tab < 5; ++tab)
    {
        panel.midiTabs->setCurrentTabIndex (tab);
        EXPECT_EQ (panel.lockButton->isVisible(), tab == 3) << tab;
        const int depth = panel.midiTabs->getTabBarDepth();
        EXPECT_EQ (
            panel.tabsLook.getTabButtonBestWidth (*panel.midiTabs->getTabbedButtonBar().getTabButton (tab), depth),
            (int) ((float) depth * 3.15f));
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        // The current tab is filled; the other tabs are not.
        auto& bar = panel.midiTabs->getTabbedButtonBar();
        const auto offset = panel.midiTabs->getPosition() + bar.getPosition();
        for (int other = 0; other < 5; ++other)
        {
            const auto area = bar.getTabButton (other)->getBoundsInParent() + offset;
            const auto selected = image.getPixelAt (area.getCentreX(), area.getBottom() - 2);
            EXPECT_EQ (selected.getRed() == 0x5d && selected.getGreen() == 0x40 && selected.getBlue() == 0x53,
                       other == tab)
                << tab << " " << other;
        }
        EXPECT_TRUE (writeGalleryImage ("settings-standalone-" + files[tab], image));
    }
}
