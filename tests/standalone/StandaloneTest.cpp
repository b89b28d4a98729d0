// The standalone program: its device holder and files in process, and the built
// program itself started headless and quit by a signal.

#include "engine/BWProcessor.h"
#include "support/TrackScenes.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "manager/BWActionManager.h"
#include "model/BWTrack.h"
#include "standalone/BWStandaloneApp.h"
#include "support/TestSupport.h"
#include "ui/editor/BWEditor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tamborix::test::TempDir;
using namespace zib::literals;

namespace
{
struct StateFile
{
    int version = -1;
    juce::String audioDevice;
    std::vector<juce::String> midiInputs;
    bool hasMidiManager = false;
};

StateFile readStateFile (const juce::File& f)
{
    StateFile s;
    juce::FileInputStream in (f);
    zib::Reader reader (in);
    s.version = reader.readUInt8 ("standaloneFileVersion"_id);
    s.audioDevice = reader.readString ("audio-device"_id);
    reader.readStringList ("MIDI-Inputs"_id, [&s] (uint64_t, const juce::String& id) { s.midiInputs.push_back (id); });
    s.hasMidiManager = reader.findElement ("midiManager"_id).has_value();
    return s;
}
} // namespace

TEST (StandaloneHolder, FirstStartHasDefaultsOnlyTheMainOutputAndAnEditor)
{
    TempDir home;
    BWStandaloneHolder holder (home.dir);
    auto& p = holder.getProcessor();
    EXPECT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    for (int t = 1; t <= 8; ++t)
        EXPECT_FALSE (p.getBus (false, t)->isEnabled()) << t;
    ASSERT_NE (holder.getEditor(), nullptr);
    EXPECT_EQ (p.getActiveEditor(), holder.getEditor());
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        EXPECT_FALSE (holder.getDeviceManager().isMidiInputDeviceEnabled (input.identifier));
    EXPECT_FALSE (holder.getStateFile().exists());
}

TEST (StandaloneHolder, TheStateFileHoldsTheDeviceTypeInputsAndMidiState)
{
    TempDir home;
    {
        BWStandaloneHolder holder (home.dir);
        ASSERT_TRUE (holder.saveState());
    }
    const auto s = readStateFile (home / "state.bwx");
    EXPECT_EQ (s.version, 1);
    EXPECT_TRUE (s.midiInputs.empty());
    EXPECT_TRUE (s.hasMidiManager);
    // The ids are those of the file's table.
    EXPECT_EQ ("standaloneFileVersion"_id, 0xFD7EC41Cu);
    EXPECT_EQ ("audio-device"_id, 0x54CBB636u);
    EXPECT_EQ ("MIDI-Inputs"_id, 0x0BD12A5Eu);
    EXPECT_EQ ("midiManager"_id, 0xEF98A0FBu);
    auto setup = juce::parseXML (home / "standalone-audio.xml");
    ASSERT_NE (setup, nullptr);
    EXPECT_TRUE (setup->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), s.audioDevice);
}

TEST (StandaloneHolder, QuittingLosesNothingOfTheInstance)
{
    TempDir home;
    {
        BWStandaloneHolder holder (home.dir);
        auto& m = holder.getProcessor().manager;
        editPattern (*m.getTrack (2), [] (BWTrackBase::Pattern& steps) {
            for (int i = 0; i < 32; ++i)
                steps[(size_t) i].active = (uint8_t) (i % 5 == 0);
        });
        m.getTrack (2)->setIconName ("nounamplifier20452");
        m.getActionManager().captureState (true, 4);
        m.setSelectedTrack (3);
        editStep (*m.getTrack (2), 1)->active = 1;
        ASSERT_TRUE (holder.saveState());
    }
    BWStandaloneHolder again (home.dir);
    auto& m = again.getProcessor().manager;
    const auto& steps = m.getTrack (2)->getPattern();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (steps[(size_t) i].active != 0, i % 5 == 0 || i == 1) << i;
    EXPECT_EQ (m.getTrack (2)->getIconName(), "nounamplifier20452");
    EXPECT_TRUE (m.getActionManager().isSnapshotFilled (4));
    EXPECT_FALSE (m.getActionManager().isSnapshotFilled (5));
}

TEST (StandaloneHolder, ANewerOrDamagedStateFileLeavesTheDefaults)
{
    for (const char* kind : { "newer", "damaged", "folder" })
    {
        TempDir home;
        {
            BWStandaloneHolder holder (home.dir);
            ASSERT_TRUE (holder.saveState());
        }
        auto file = home / "state.bwx";
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const juce::String k (kind);
        if (k == "newer")
        {
            // Rewrite the version byte: the first small value after the root header.
            juce::MemoryOutputStream out;
            auto root = zib::Writer::startStream (out);
            root.writeUInt8 ("standaloneFileVersion"_id, 2);
            root.writeString ("audio-device"_id, "NoSuchType");
            root.endElement();
            file.replaceWithData (out.getData(), out.getDataSize());
        }
        else if (k == "damaged")
        {
            bytes.setSize (bytes.getSize() / 2);
            static_cast<char*> (bytes.getData())[6] ^= 0x5a;
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }
        else
        {
            file.deleteFile();
            file.createDirectory();
        }
        BWStandaloneHolder holder (home.dir);
        auto* type = holder.getDeviceManager().getCurrentDeviceTypeObject();
        EXPECT_TRUE (type == nullptr || type->getTypeName() != "NoSuchType") << kind;
        EXPECT_NE (holder.getEditor(), nullptr) << kind;
        // Quitting again writes a good file in its place.
        EXPECT_TRUE (holder.saveState()) << kind;
        EXPECT_EQ (readStateFile (home / "state.bwx").version, 1) << kind;
    }
}

// A size the window system sets (a window manager, `xdotool windowsize`) reaches
// the window as a plain resize: the editor inside keeps 4:3 and its limits.
TEST (StandaloneWindow, AnExternalResizeKeepsTheEditorsRatio)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
    BWStandaloneWindow window;
    auto* editor = window.holder->getEditor();
    ASSERT_NE (editor, nullptr);
    const int frameW = window.getWidth() - editor->getWidth(), frameH = window.getHeight() - editor->getHeight();
    struct Case
    {
        int width, height;
    };
    for (auto [width, height] : { Case { 1400, 700 }, Case { 700, 1000 }, Case { 1100, 900 }, Case { 200, 150 } })
    {
        window.setSize (width, height);
        const int w = editor->getWidth(), h = editor->getHeight();
        EXPECT_LE (std::abs (w * 3 - h * 4), 4) << width << " x " << height << ": " << w << " x " << h;
        // Never larger than the room offered, unless the editor's smallest size is larger.
        if (width > 500 && height > 400)
        {
            EXPECT_LE (w, width) << width << " x " << height;
            EXPECT_LE (h, height) << width << " x " << height;
            EXPECT_TRUE (w == width - frameW || h == height - frameH)
                << width << " x " << height << ": " << w << " x " << h;
        }
        // The window wraps the editor it shows.
        EXPECT_EQ (window.getWidth() - w, frameW) << width << " x " << height;
        EXPECT_EQ (window.getHeight() - h, frameH) << width << " x " << height;
    }
}

// The audio setup file nested 40000 deep, or larger than any setup: the default device.
TEST (StandaloneHolder, AHostileAudioSetupFileGivesTheDefaultDevice)
{
    for (const auto& text :
         { "<DEVICESETUP deviceType=\"NoSuchType\">" + juce::String::repeatedString ("<a>", 40000)
               + juce::String::repeatedString ("</a>", 40000) + "</DEVICESETUP>",
           "<DEVICESETUP deviceType=\"NoSuchType\" x=\"" + juce::String::repeatedString ("x", 2 << 20) + "\"/>" })
    {
        TempDir home;
        ASSERT_TRUE ((home / "standalone-audio.xml").replaceWithText (text));
        BWStandaloneHolder holder (home.dir);
        auto* type = holder.getDeviceManager().getCurrentDeviceTypeObject();
        EXPECT_TRUE (type == nullptr || type->getTypeName() != "NoSuchType");
        EXPECT_NE (holder.getEditor(), nullptr);
    }
}

//==============================================================================
namespace
{
// The started program. It alone holds the child's pid, and forgets it once the child
// has been reaped: a signal to a pid of 0 or less would reach a whole process group,
// or (as root, -1) every process on the machine.
class Program
{
public:
    explicit Program (const juce::File& home)
    {
        pid = ::fork();
        if (pid == 0)
        {
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("XDG_CONFIG_HOME");
            const char* path = TAMBORIX_STANDALONE_BINARY;
            ::execl (path, path, (char*) nullptr);
            ::_exit (127);
        }
    }

    Program (const Program&) = delete;
    Program& operator= (const Program&) = delete;

    // The exit status, or -1 while it runs after the wait.
    int waitFor (int ms)
    {
        if (! running())
            return exitStatus;
        for (int waited = 0; waited <= ms; waited += 20)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                return exitStatus;
            }
            juce::Thread::sleep (20);
        }
        return -1;
    }

    // Waits until the program has its handler for `sig` in place (its start can take
    // many seconds in a sanitizer build on a busy machine); false if it ended or the
    // wait ran out.
    bool catches (int sig, int ms)
    {
        for (int waited = 0; waited <= ms && running(); waited += 20)
        {
            const auto status = juce::File ("/proc/" + juce::String ((int) pid) + "/status").loadFileAsString();
            for (const auto& line : juce::StringArray::fromLines (status))
                if (line.startsWith ("SigCgt:")
                    && ((line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() >> (sig - 1)) & 1) != 0)
                    return true;
            if (waitFor (0) != -1)
                return false;
            juce::Thread::sleep (20);
        }
        return false;
    }

    // False, signalling nothing, when the program was never started or has been reaped.
    bool signal (int sig) { return running() && ::kill (pid, sig) == 0; }

    ~Program()
    {
        if (signal (SIGKILL))
            ::waitpid (pid, nullptr, 0);
    }

private:
    bool running() const noexcept { return pid > 0; }

    pid_t pid = -1;
    int exitStatus = -1;
};

juce::File stateFolder (const juce::File& home) { return home.getChildFile (".config/Brindlewood/Tamborix 4"); }
} // namespace

// The tests of this program start ours and signal it: they run in a PID namespace
// of their own (the test command's wrapper), where this program is the first process
// and a signal to a wrong pid reaches nothing else on the machine.
TEST (StandaloneProgram, TheTestsRunInAPidNamespaceOfTheirOwn)
{
    EXPECT_EQ (::getpid(), 1) << "started outside scripts/in-own-pid-namespace.sh";
}

// FIFOs in the place of every file the program reads at its start: it starts,
// and a signal still quits it.
TEST (StandaloneProgram, StartsAndQuitsWithFifosWhereItsFilesBelong)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
    }
    TempDir home;
    const auto folder = stateFolder (home.dir);
    const juce::File fifos[] = { folder.getChildFile ("state.bwx"),
                                 folder.getChildFile ("standalone-audio.xml"),
                                 folder.getChildFile ("standalone-instance.bwst"),
                                 folder.getChildFile ("settings.bwx"),
                                 folder.getChildFile ("MidiMappings.bwx"),
                                 folder.getChildFile ("slibrary.bwx"),
                                 folder.getChildFile ("Presets/library.bwx"),
                                 folder.getChildFile ("Presets/User/Pipe.bwp") };
    for (const auto& f : fifos)
    {
        ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0) << f.getFullPathName();
    }

    Program program (home.dir);
    ASSERT_TRUE (program.catches (SIGTERM, 120000)) << "the program ended or never got going";
    EXPECT_EQ (program.waitFor (4000), -1) << "the program ended on its own";
    EXPECT_TRUE (program.signal (SIGTERM));
    EXPECT_EQ (program.waitFor (20000), 0) << "the program did not quit";
    // Its files were not written over the FIFOs.
    for (const auto& f : fifos)
    {
        struct stat info
        {};
        EXPECT_TRUE (::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            << f.getFullPathName();
    }
}

TEST (StandaloneProgram, StartsHeadlessWithoutASoundCardAndQuitsKeepingItsFiles)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        GTEST_SKIP() << "needs an X display (the suite runs under xvfb-run)";
    }
    TempDir home;
    // Two at once: more than one instance is allowed.
    Program first (home.dir), second (home.dir);
    ASSERT_TRUE (first.catches (SIGTERM, 120000) && second.catches (SIGTERM, 120000));
    EXPECT_EQ (first.waitFor (4000), -1) << "the program ended on its own";
    EXPECT_EQ (second.waitFor (0), -1);

    EXPECT_TRUE (first.signal (SIGTERM));
    EXPECT_TRUE (second.signal (SIGTERM));
    EXPECT_EQ (first.waitFor (20000), 0);
    EXPECT_EQ (second.waitFor (20000), 0);

    const auto folder = stateFolder (home.dir);
    EXPECT_EQ (readStateFile (folder.getChildFile ("state.bwx")).version, 1);
    EXPECT_GT (folder.getChildFile ("standalone-instance.bwst").getSize(), 100);
    EXPECT_TRUE (folder.getChildFile ("standalone-audio.xml").existsAsFile());
    // Nothing half-written is left behind.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());

    // The next start finds them and quits again.
    Program third (home.dir);
    ASSERT_TRUE (third.catches (SIGTERM, 120000));
    EXPECT_EQ (third.waitFor (3000), -1);
    EXPECT_TRUE (third.signal (SIGTERM));
    EXPECT_EQ (third.waitFor (20000), 0);
}
