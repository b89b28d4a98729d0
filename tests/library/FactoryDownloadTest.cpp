/*
 * Runs the factory soundset download end to end against a small web server on this machine. A test
 * starts the server, puts archives in its folder, points the factory address at one of them and
 * starts the import. It then pumps messages until the result arrives and checks the notices, the
 * popups and the files on disk. Import results collect in one list, so a test that downloads more
 * than once either clears that list or expects the earlier results in it. The last test calls the
 * download function alone, without a manager.
 */
#include "LibraryInstanceFixture.h"

#include "foundation/BWLibraryConstants.h"
#include "foundation/zib_Download.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_ZipWriter.h"
#include "library/BWPackFormat.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "support/ImportNotices.h"

#include <cmath>

using namespace tamborix::test;
using namespace zib::literals;

namespace
{
// A small HTTP server of our own on 127.0.0.1 only: the files of one folder;
// "/slow", which trickles out zeros for a long time; "/stall", which sends its
// headers and then nothing, and notes when the client has gone ("<name>.gone"
// beside the port file); "/trickle", a byte now and then; and redirects, one
// to this server's own files and one to a documentation address that nothing
// may connect to.
const char* serverScript = R"(import http.server, sys, time, select, os
port_file, root = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k): super().__init__(*a, directory=root, **k)
    def log_message(self, *a): pass
    def note(self, name):
        with open(port_file + '.' + name, 'w') as f: f.write('1')
    def do_GET(self):
        if self.path.startswith('/redirect-home'):
            self.send_response(302)
            self.send_header('Location', '/' + self.path.split('/')[-1])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/redirect-away'):
            self.send_response(302)
            self.send_header('Location', 'http://192.0.2.1:' + str(self.server.server_address[1]) + '/good.txpack')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/stall') or self.path.startswith('/trickle'):
            name = self.path.strip('/')
            self.send_response(200)
            self.send_header('Content-Length', str(1 << 30))
            self.end_headers()
            self.wfile.flush()
            self.note(name + '.asked')
            end = time.time() + 120
            while time.time() < end:
                try:
                    r, _, _ = select.select([self.connection], [], [], 0.05)
                    if r and not self.connection.recv(1, 0x40):
                        break
                    if name == 'trickle':
                        self.wfile.write(b'\0'); self.wfile.flush(); time.sleep(0.3)
                except Exception:
                    break
            self.note(name + '.gone')
            return
        if self.path.startswith('/slow'):
            self.send_response(200)
            self.send_header('Content-Length', str(65536 * 2000))
            self.end_headers()
            try:
                for i in range(2000):
                    self.wfile.write(b'\0' * 65536)
                    self.wfile.flush()
                    time.sleep(0.05)
            except Exception:
                pass
            return
        return super().do_GET()
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(port_file + '.part', 'w') as f: f.write(str(server.server_address[1]))
import os; os.rename(port_file + '.part', port_file)
server.serve_forever()
)";

// Runs the server script as a child process for the life of the object. A failed start leaves port
// at 0 and throws nothing, so a test has to check port before it uses url().
struct LocalServer
{
    explicit LocalServer (const juce::File& root)
    {
        // Script, port file and notes lie beside the served folder, not in it, so they can't be
        // fetched and the folder itself need not exist yet.
        const auto script = root.getSiblingFile ("server.py");
        portFile = root.getSiblingFile ("port");
        script.replaceWithText (serverScript);
        // The wait below takes the file's existence as the sign that the server is up, so an old
        // one must go before the process starts. The script writes the number under another name
        // and renames it, so the file is complete once it appears.
        portFile.deleteFile();
        const auto python = findTool ("python3");
        if (python.isEmpty()
            || ! process.start (juce::StringArray { python, script.getFullPathName(), portFile.getFullPathName(),
                                                    root.getFullPathName() },
                                0))
            return;
        // Stream flags of 0 above mean that no output is captured, since nothing here would read
        // it. The wait gives up after 20 seconds and leaves port at 0.
        if (pumpUntil ([&] { return portFile.existsAsFile(); }, 20000))
            port = portFile.loadFileAsString().getIntValue();
    }
    // The script serves forever and does not end by itself, so it has to be killed.
    ~LocalServer() { process.kill(); }

    juce::File portFile;

    // Adds the slash itself, so path comes without one: "stall" gives "/stall" on the server.
    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + "/" + path; }
    // Whether the server noted this ("stall.asked", "stall.gone", ...).
    bool noted (const juce::String& what) const
    {
        // The script builds the same name, such as "port.stall.asked". Notes are not removed while
        // the server lives, so a second request for the same path would find the first one's
        // notes.
        return portFile.getSiblingFile (portFile.getFileName() + "." + what).existsAsFile();
    }

    juce::ChildProcess process;
    int port = 0;
};

struct FactoryDownloadTest : LibraryInstanceTest
{
    juce::File served = temp / "served";
    ImportNotices notices;
    // Bound to the list inside notices, which therefore has to be declared first. It gains an
    // entry when an import reports its end: true if installed, false if not.
    std::vector<bool>& finished = notices.finished;

    FactoryDownloadTest()
    {
        served.createDirectory();
        presets().addListener (&notices);
    }
    ~FactoryDownloadTest() override
    {
        // A test may have destroyed the manager. Otherwise jobs must end and the listener must go
        // here, because notices is a member and dies before the base class, which holds the
        // manager.
        if (manager != nullptr)
        {
            waitForJobs();
            presets().removeListener (&notices);
        }
        // The address is held by packConstants, outside the fixture, so it would carry over into
        // the next test if it were not set back.
        packConstants::setFactorySoundsetUrl ({});
    }

    // A factory soundset of presetCount presets over two samples.
    juce::File writeSoundset (const juce::File& file, const juce::String& tag, int presetCount = 3,
                              const juce::String& name = packConstants::factorySoundsetName)
    {
        // The tag goes into the preset and sample names, so a file list shows which soundset a
        // file came from. With a name other than the default the archive is well formed but is not
        // the factory soundset.
        BWPackFormat::Manifest m;
        m.name = name;
        m.author = "Brindlewood";
        m.samples = { tag + "-kick.wav", tag + "-hat.wav" };
        zib::ZipWriter zip;
        // The block is captured by value and the stream keeps a copy of its own, so an entry can
        // still be read after the caller's block has gone out of scope.
        auto add = [&zip] (const juce::String& entry, juce::MemoryBlock data) {
            zip.addEntry ([data] { return std::make_unique<juce::MemoryInputStream> (data, true); }, entry, 0);
        };
        for (size_t j = 0; j < 2; ++j)
        {
            std::vector<float> s (2000);
            // The phase step is 0.05 for the first sample and 0.15 for the second, so the two
            // files differ in content as well as in name.
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = 0.4f * (float) std::sin ((double) i * (0.05 + 0.1 * (double) j));
            const auto wav = temp / ("s" + juce::String ((int) j) + ".wav");
            writeWav (wav, { s });
            juce::MemoryBlock data;
            wav.loadFileAsData (data);
            add (BWPackFormat::sampleEntryName (j), data);
        }
        for (int i = 0; i < presetCount; ++i)
        {
            // The numbers count samples from 1: the 1 in first place puts the kick on track 0 and
            // the 2 in second place puts the hat on track 1, as the first test checks after
            // loading.
            m.presets.push_back ({ tag + " " + juce::String (i), { 1, 2, 0, 0, 0, 0, 0, 0 } });
            add (BWPackFormat::presetEntryName ((size_t) i), presets().createPresetData ({ 1, 0, 0 }));
        }
        // The manifest goes in last because the loop above is what fills its preset list.
        m.numOfPresets = (uint16_t) presetCount;
        add (BWPackFormat::manifestEntry, BWPackFormat::writeManifest (m));
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns a file.
        EXPECT_TRUE (zip.writeToFile (file));
        return file;
    }

    juce::String factoryFiles()
    {
        juce::StringArray names;
        for (const auto& e : juce::RangedDirectoryIterator (presets().getFactoryFolder(), false))
            names.add (e.getFile().getFileName());
        for (const auto& e : juce::RangedDirectoryIterator (samples().getFactorySamplesFolder(), false))
            names.add ("samples/" + e.getFile().getFileName());
        // Directory order is not fixed, so the names are sorted. Case counts: capitals come before
        // "samples/", which keeps "Two 0.bwp" ahead of "samples/Two-hat.wav". Ignoring case would
        // swap them.
        names.sort (false);
        return names.joinIntoString (", ");
    }

    juce::File downloadFile() const
    {
        // Where the archive would be left behind. The tests use this path just to check that
        // nothing remains there.
        return appDataFolder.getChildFile (packConstants::factorySoundsetName + "." + packConstants::packExtension);
    }

    void download()
    {
        // Waits for the list to grow rather than to be non-empty, because earlier downloads in the
        // same test may have left entries. The notice may come before the job has ended, so the
        // jobs are waited for as well, before files are checked.
        const auto before = finished.size();
        presets().importFactory();
        EXPECT_TRUE (pumpUntil ([&] { return finished.size() > before; }, 60000));
        waitForJobs();
    }
};
} // namespace

TEST_F (FactoryDownloadTest, DownloadInstallsTheSoundsetAndASecondOneReplacesItWhole)
{
    LocalServer server (served);
    ASSERT_NE (server.port, 0);
    writeSoundset (served.getChildFile ("first.txpack"), "One");
    writeSoundset (served.getChildFile ("second.txpack"), "Two", 2);

    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("first.txpack")));
    download();
    EXPECT_EQ (finished, std::vector<bool> { true });
    EXPECT_TRUE (popupTypes().empty());
    EXPECT_EQ (factoryFiles(), "Empty.bwp, One 0.bwp, One 1.bwp, One 2.bwp, samples/One-hat.wav, samples/One-kick.wav");
    EXPECT_FALSE (downloadFile().exists());
    EXPECT_EQ (presets().getNumPacks(), 0u); // factory content is no pack
    // Factory presets are keyed by their name with an "F" in front, so "One 1" is found as "FOne
    // 1".
    EXPECT_EQ (presets().getFactoryPresets().count ("FOne 1"), 1u);
    EXPECT_DOUBLE_EQ (presets().importProgressValue(), 1.0);

    // The presets play the installed samples.
    presets().loadPreset ("FOne 0", LoadingMode_All);
    EXPECT_EQ (manager->getTrack (0)->sample.getReferencedFile().file,
               samples().getFactorySamplesFolder().getChildFile ("One-kick.wav"));
    EXPECT_EQ (manager->getTrack (1)->sample.getReferencedFile().file,
               samples().getFactorySamplesFolder().getChildFile ("One-hat.wav"));

    // The second soundset shares no file name with the first and has one preset fewer, so anything
    // merged instead of replaced would show up in the list.
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("second.txpack")));
    download();
    // The list was not cleared, so the first download's result is still in front.
    EXPECT_EQ (finished, (std::vector<bool> { true, true }));
    EXPECT_EQ (factoryFiles(), "Empty.bwp, Two 0.bwp, Two 1.bwp, samples/Two-hat.wav, samples/Two-kick.wav");
    EXPECT_EQ (presets().getFactoryPresets().count ("FOne 1"), 0u);
}

TEST_F (FactoryDownloadTest, FailedDownloadsLeaveTheInstalledContentAndReportFailure)
{
    LocalServer server (served);
    ASSERT_NE (server.port, 0);
    writeSoundset (served.getChildFile ("good.txpack"), "Old");
    served.getChildFile ("broken.txpack").replaceWithText ("this is no archive");
    // A readable archive that fails by the name in its manifest alone.
    writeSoundset (served.getChildFile ("foreign.txpack"), "Foreign", 1, "Somebody's Pack");
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("good.txpack")));
    download();
    const auto installed = factoryFiles();
    ASSERT_EQ (installed, "Empty.bwp, Old 0.bwp, Old 1.bwp, Old 2.bwp, samples/Old-hat.wav, samples/Old-kick.wav");

    using T = BWPopupType;
    struct Case
    {
        const char* path;
        std::vector<BWPopupType> popups;
    };
    // A missing file fails in the download itself and gives one popup. The other two arrive whole
    // and are refused by the import, so its popup comes first and the download's follows.
    for (const auto& c : { Case { "missing.txpack", { T::factoryDownloadFailed } },
                           Case { "broken.txpack", { T::packImportFailed, T::factoryDownloadFailed } },
                           Case { "foreign.txpack", { T::packImportFailed, T::factoryDownloadFailed } } })
    {
        ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url (c.path)));
        // Both the results and, further down, the popups are cleared in each round, so that a case
        // is compared with its own outcome alone.
        finished.clear();
        download();
        EXPECT_EQ (finished, std::vector<bool> { false }) << c.path;
        EXPECT_EQ (popupTypes(), c.popups) << c.path;
        closeAllPopups (*manager);
        EXPECT_EQ (factoryFiles(), installed) << c.path;
        EXPECT_TRUE (presets().getShouldDownloadFactory()) << c.path; // offered again next time
    }
}

TEST_F (FactoryDownloadTest, CancelStopsARunningDownloadWithoutWaitingForIt)
{
    LocalServer server (served);
    ASSERT_NE (server.port, 0);
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("slow")));
    presets().importFactory();
    // The job changes this number on another thread while it is read here, hence the atomic_ref.
    // The server needs at least 100 seconds for its 2000 blocks, so progress above zero means the
    // download is still under way.
    ASSERT_TRUE (
        pumpUntil ([this] { return std::atomic_ref<double> (presets().importProgressValue()).load() > 0.0; }, 20000));

    presets().cancelFactoryImport (true);
    // The job is still on its way out: the call did not wait for it.
    EXPECT_GT (manager->workerPool()->getNumJobs(), 0);
    // Cancelling with true also turns the offer off, unlike a failed download, after which it
    // stays on.
    EXPECT_FALSE (presets().getShouldDownloadFactory());
    waitForJobs();
    // A cancelled import still reports its end, once and as not installed, but shows no popup.
    EXPECT_EQ (finished, std::vector<bool> { false });
    EXPECT_TRUE (popupTypes().empty());
    EXPECT_FALSE (downloadFile().exists());
    EXPECT_EQ (factoryFiles(), "Empty.bwp");

    // Skipping is kept in the library index.
    manager.reset();
    // The old manager is destroyed first because the assignment alone would build the new one
    // while the old still existed. The answer can then come only from what was stored.
    manager = std::make_unique<BWManager> (processor, playhead);
    EXPECT_FALSE (presets().getShouldDownloadFactory());
}

// A server that sends its headers and then nothing, or a byte now and then: a
// cancel reaches the download within moments, not after the connection's
// timeout, and the panel hears once that nothing was installed.
TEST_F (FactoryDownloadTest, ACancelReachesADownloadWhoseServerStallsOrTrickles)
{
    LocalServer server (served);
    ASSERT_NE (server.port, 0);
    // The two cases differ for a read timeout: "stall" sends nothing after its headers, while
    // "trickle" sends a byte about every 0.3 seconds and so keeps such a timeout from expiring.
    for (const juce::String path : { "stall", "trickle" })
    {
        ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url (path)));
        finished.clear();
        presets().importFactory();
        ASSERT_TRUE (pumpUntil ([&] { return server.noted (path + ".asked"); }, 20000)) << path;
        // The note is written once the headers are out; the pause gives the client time to settle
        // into waiting for the body.
        pumpFor (200);

        presets().cancelFactoryImport (true);
        // The server holds the connection for up to 120 seconds, so a job that ends within 5 was
        // ended by the cancel and not by the server.
        EXPECT_TRUE (pumpUntil ([this] { return manager->workerPool()->getNumJobs() == 0; }, 5000))
            << path << ": the job waited for its server";
        // The server writes this note when its connection closes, but also when its 120 seconds
        // run out, so the short limit is part of the check.
        EXPECT_TRUE (pumpUntil ([&] { return server.noted (path + ".gone"); }, 5000))
            << path << ": the connection stayed open";
        // Leaves time for a second notice to arrive, which the exact comparison below would catch.
        pumpFor (200);
        EXPECT_EQ (finished, std::vector<bool> { false }) << path;
        EXPECT_TRUE (popupTypes().empty()) << path;
        EXPECT_FALSE (downloadFile().exists()) << path;
    }
}

// Closing the instance stops its download and waits for it: nothing of the job
// runs once the instance has gone.
TEST_F (FactoryDownloadTest, ClosingAnInstanceDuringAStalledDownloadLeavesNothingRunning)
{
    LocalServer server (served);
    ASSERT_NE (server.port, 0);
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("stall")));
    presets().importFactory();
    ASSERT_TRUE (pumpUntil ([&] { return server.noted ("stall.asked"); }, 20000));
    pumpFor (200);

    manager.reset();
    // The manager is already gone here, so the closed connection is seen from the server's side.
    EXPECT_TRUE (pumpUntil ([&] { return server.noted ("stall.gone"); }, 3000)) << "the download outlived its instance";
    EXPECT_FALSE (downloadFile().exists());
    EXPECT_TRUE (appDataFolder->findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());
    manager = std::make_unique<BWManager> (processor, playhead);
}

// Redirects are followed one at a time, each target checked first: https, or
// plain http to this machine only. Nothing connects to an address the rule refuses.
TEST_F (FactoryDownloadTest, RedirectsAreFollowedOnlyWhereTheAddressRuleAllows)
{
    LocalServer server (served);
    ASSERT_NE (server.port, 0);
    writeSoundset (served.getChildFile ("good.txpack"), "Good");

    // Holds each address the downloader reports as it connects, in order, so a refused target
    // shows by its absence.
    std::vector<juce::String> connected;
    zib::DownloadOptions options;
    options.isAllowed = packConstants::isAllowedDownloadAddress;
    options.onConnect = [&connected] (const juce::URL& u) { connected.push_back (u.toString (false)); };
    // Called directly first, to see the connections; the same address then goes through the
    // import, to see what the user is told.
    const auto r = zib::downloadToFile (juce::URL (server.url ("redirect-away")), temp / "away", options);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (connected, std::vector<juce::String> { server.url ("redirect-away") });
    EXPECT_FALSE ((temp / "away").exists());

    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("redirect-away")));
    download();
    EXPECT_EQ (finished, std::vector<bool> { false });
    EXPECT_EQ (popupTypes(), std::vector<BWPopupType> { BWPopupType::factoryDownloadFailed });
    EXPECT_EQ (factoryFiles(), "Empty.bwp");
    closeAllPopups (*manager);

    // To this machine, even by a relative address, the redirect is followed.
    connected.clear();
    // The server answers with the last part of the path, here "/good.txpack", which has no host
    // and is resolved against the address just asked. Two connections are therefore expected.
    EXPECT_TRUE (zib::downloadToFile (juce::URL (server.url ("redirect-home/good.txpack")), temp / "home", options).ok);
    EXPECT_EQ (connected,
               (std::vector<juce::String> { server.url ("redirect-home/good.txpack"), server.url ("good.txpack") }));
    ASSERT_TRUE (packConstants::setFactorySoundsetUrl (server.url ("redirect-home/good.txpack")));
    download();
    // The false is from the refused redirect above; the list was not cleared in between.
    EXPECT_EQ (finished, (std::vector<bool> { false, true }));
    EXPECT_EQ (presets().getFactoryPresets().count ("FGood 1"), 1u);
}

TEST_F (FactoryDownloadTest, APickedPackThatClaimsTheFactoryNameIsAnOrdinaryPack)
{
    // Built with the default name, so its manifest matches a real factory soundset. What differs
    // is the way in: importPack instead of importFactory.
    const auto archive = writeSoundset (temp / "claims.txpack", "Claim");
    presets().importPack (juce::URL (archive), {}, {});
    waitForJobs();
    ASSERT_EQ (presets().getNumPacks(), 1u);
    EXPECT_EQ (presets().getPack (0)->name, packConstants::factorySoundsetName);
    EXPECT_TRUE (presets()
                     .getImportedFolder()
                     .getChildFile (packConstants::factorySoundsetName)
                     .getChildFile ("Claim 0.bwp")
                     .existsAsFile());
    EXPECT_EQ (factoryFiles(), "Empty.bwp");
}

TEST (Download, RefusesWhatIsNotCompleteAndKeepsTheOldFile)
{
    TempDir temp;
    // The folder is created after the server has started, which works because the script turns to
    // it only when a request comes in.
    LocalServer server (temp / "root");
    (temp / "root").createDirectory();
    ASSERT_NE (server.port, 0);
    (temp / "root").getChildFile ("x").replaceWithText ("payload");
    const auto target = temp / "target";
    target.replaceWithText ("old");

    // The 404 reply has a body of its own, an error page, which must not end up in the target.
    auto r = zib::downloadToFile (juce::URL (server.url ("nothing")), target, {});
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.statusCode, 404);
    EXPECT_EQ (target.loadFileAsString(), "old");

    zib::DownloadOptions small;
    // "payload" is 7 bytes, over the limit of 3. The same address succeeds below without the
    // limit, so the limit is what made this one fail.
    small.maxBytes = 3;
    EXPECT_FALSE (zib::downloadToFile (juce::URL (server.url ("x")), target, small).ok);
    EXPECT_EQ (target.loadFileAsString(), "old");

    r = zib::downloadToFile (juce::URL (server.url ("x")), target, {});
    EXPECT_TRUE (r.ok) << r.error;
    EXPECT_EQ (target.loadFileAsString(), "payload");
}
