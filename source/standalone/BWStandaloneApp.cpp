#include "standalone/BWStandaloneApp.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include "engine/BWProcessor.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWUserNotifier.h"
#include "foundation/zib_SafeFile.h"
#include "foundation/zib_Reader.h"
#include "foundation/zib_Writer.h"
#include "library/BWPresetManager.h"
#include "library/BWSampleManager.h"
#include "manager/BWManager.h"
#include "manager/BWMidiLearnManager.h"
#include "ui/editor/BWEditor.h"
#include "ui/kit/BWPopupController.h"
#include "ui/performance/BWSettingsPanel.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

using namespace zib::literals;

namespace
{
namespace ids
{
constexpr uint32_t standaloneFileVersion = "standaloneFileVersion"_id;
constexpr uint32_t audioDevice = "audio-device"_id;
constexpr uint32_t midiInputs = "MIDI-Inputs"_id;
constexpr uint32_t midiManager = "midiManager"_id;
} // namespace ids

constexpr uint8_t fileVersion = 1;

// What the program's own files may hold at most; anything larger in their place
// is not theirs. The instance file holds a whole instance with its snapshots.
constexpr size_t maxSetupFileBytes = 1 << 20;
constexpr juce::int64 maxStateFileBytes = 16 << 20;
constexpr juce::int64 maxInstanceFileBytes = juce::int64 (1) << 30;

// Writes a file of ours, making its folder first; false leaves the old one.
bool writeInFolder (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    return target.getParentDirectory().createDirectory() && zib::writeFileSafely (target, write);
}

std::atomic<bool> quitSignalled { false };

extern "C" void onQuitSignal (int) { quitSignalled = true; }
} // namespace

//==============================================================================
BWStandaloneHolder::BWStandaloneHolder (const juce::File& folder)
    : collector (player.getMidiMessageCollector()), stateFile (folder.getChildFile ("state.bwx"))
{
    processor.reset (dynamic_cast<BWProcessor*> (
        juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone).release()));
    jassert (processor != nullptr);
    manager = &processor->manager;

    // Only the main output sounds in the program.
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    deviceManager.addAudioCallback (this);
    loadState();
    player.setProcessor (processor.get());

    editor.reset (dynamic_cast<BWEditor*> (processor->createEditorIfNeeded()));
    if (editor != nullptr)
        editor->settingsPanel->setAudioDeviceManager (&deviceManager, &player);

    // Said once: without it the transport would seem to play while nothing sounds.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        manager->userNotifier().addPopupMessage (BWPopupType::noAudioDevice);

    startTimer (autosaveIntervalMs);
    deviceWatch.startTimer (250);
}

BWStandaloneHolder::~BWStandaloneHolder()
{
    deviceWatch.stopTimer();
    stopTimer();
    for (const auto& input : juce::MidiInput::getAvailableDevices())
    {
        deviceManager.setMidiInputDeviceEnabled (input.identifier, false);
        deviceManager.removeMidiInputDeviceCallback (input.identifier, &player);
    }
    // The editor tells the processor it goes.
    editor.reset();

    deviceManager.removeAudioCallback (this);
    player.setProcessor (nullptr);
    deviceManager.closeAudioDevice();
    processor.reset();
}

int BWStandaloneHolder::getNumOutputChannels() const
{
    if (auto* bus = processor->getBus (false, 0))
        return bus->getNumberOfChannels();
    return 2;
}

bool BWStandaloneHolder::namesPresentOutputDevice (const juce::XmlElement& setup)
{
    const auto typeName = setup.getStringAttribute ("deviceType");
    const auto deviceName = setup.getStringAttribute ("audioOutputDeviceName");
    if (deviceName.isEmpty())
        return false;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (typeName.isNotEmpty() && type->getTypeName() != typeName)
            continue;
        type->scanForDevices();
        if (type->getDeviceNames (false).contains (deviceName))
            return true;
    }
    return false;
}

void BWStandaloneHolder::openDefaultDeviceIfNone()
{
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;
    deviceManager.initialise (0, getNumOutputChannels(), nullptr, true);
    // The first type's default may not open (an ALSA name without a card behind it):
    // then the default device of each other type that lists one.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (deviceManager.getCurrentAudioDevice() != nullptr)
            return;
        type->scanForDevices();
        if (! type->getDeviceNames (false).isEmpty())
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
    }
}

void BWStandaloneHolder::checkOpenDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto blocks = getDeviceBlockCount();
    const auto now = juce::Time::getMillisecondCounter();
    if (device != watchedDevice || blocks != watchedBlocks)
    {
        watchedDevice = device;
        watchedBlocks = blocks;
        lastBlockSeen = now;
    }
    const bool stopped = deviceStoppedItself.exchange (false);
    if (device != nullptr && (stopped || now - lastBlockSeen >= silentDeviceMs))
        fallBackFromLostDevice();
}

void BWStandaloneHolder::fallBackFromLostDevice()
{
    auto* lost = deviceManager.getCurrentAudioDevice();
    const auto lostName = lost->getName();
    lostDevices.addIfNotAlreadyThere (lost->getTypeName() + "\n" + lostName);
    deviceManager.closeAudioDevice();
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();
    openDefaultDeviceIfNone();
    // A default that went away before (listed, but never sounding) is not tried again:
    // it would be said every few seconds.
    if (auto* opened = deviceManager.getCurrentAudioDevice())
        if (lostDevices.contains (opened->getTypeName() + "\n" + opened->getName()))
            deviceManager.closeAudioDevice();
    watchedDevice = nullptr;

    if (editor != nullptr)
        editor->settingsPanel->refreshAudioDeviceList();
    auto* opened = deviceManager.getCurrentAudioDevice();
    const auto outcome = opened != nullptr
                             ? "Now playing through:\r\n" + opened->getName()
                             : BWPopupController::getMessageForType (BWPopupType::noAudioDevice, {});
    manager->userNotifier().addPopupMessage (BWPopupType::audioDeviceLost, lostName + "\r\n\r\n" + outcome);
}

void BWStandaloneHolder::loadState()
{
    // No device (a machine without a sound card) is not an error: the program then
    // shows its window, says so once and plays nothing.
    // A damaged, deeply nested or foreign setup file (or a FIFO or device in its
    // place) gives the default device, and so does one that names no output device
    // or one that is gone: it would open nothing, at this start and every later one.
    auto setup = zib::readXmlFile (getAudioSetupFile(), maxSetupFileBytes);
    if (setup != nullptr && (! setup->hasTagName ("DEVICESETUP") || ! namesPresentOutputDevice (*setup)))
        setup.reset();
    deviceManager.initialise (0, getNumOutputChannels(), setup.get(), true);
    openDefaultDeviceIfNone();

    try
    {
        const auto data = zib::readRegularFile (stateFile, maxStateFileBytes);
        if (! data)
            return restoreInstance();
        juce::MemoryInputStream in (*data, false);
        zib::Reader reader (in);
        if (reader.readUInt8 (ids::standaloneFileVersion) >= 2)
            return restoreInstance();

        manager->setLockMidiOutputNotes (false);

        auto* type = deviceManager.getCurrentDeviceTypeObject();
        const auto currentType = type != nullptr ? type->getTypeName() : juce::String();
        const auto storedType = reader.readString (ids::audioDevice, currentType);
        if (storedType != currentType && storedType.isNotEmpty())
        {
            deviceManager.setCurrentAudioDeviceType (storedType, true);
            openDefaultDeviceIfNone();
        }

        const auto available = juce::MidiInput::getAvailableDevices();
        if (reader.findElement (ids::midiInputs).has_value())
            reader.readStringList (ids::midiInputs, [&] (uint64_t, const juce::String& identifier) {
                for (const auto& input : available)
                    if (input.identifier == identifier)
                    {
                        deviceManager.setMidiInputDeviceEnabled (identifier, true);
                        deviceManager.addMidiInputDeviceCallback (identifier, &player);
                    }
            });

        if (auto midi = reader.tryGetChild (ids::midiManager))
            manager->getMidiManager().loadState (*midi);
    }
    catch (...)
    {
        // A damaged file keeps the defaults from where it failed on.
    }
    restoreInstance();
}

void BWStandaloneHolder::restoreInstance()
{
    const auto data = zib::readRegularFile (getInstanceFile(), maxInstanceFileBytes);
    if (data && data->getSize() > 0)
        processor->setStateInformation (data->getData(), (int) data->getSize());
}

bool BWStandaloneHolder::writeStateFile()
{
    // A folder in the file's place would block it for good.
    if (stateFile.isDirectory())
        stateFile.deleteRecursively();
    return writeInFolder (stateFile, [this] (juce::OutputStream& out) {
        auto root = zib::Writer::startStream (out);
        root.writeUInt8 (ids::standaloneFileVersion, fileVersion);
        auto* type = deviceManager.getCurrentDeviceTypeObject();
        root.writeString (ids::audioDevice, type != nullptr ? type->getTypeName() : juce::String());

        std::vector<juce::String> enabled;
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            if (deviceManager.isMidiInputDeviceEnabled (input.identifier))
                enabled.push_back (input.identifier);
        size_t next = 0;
        root.writeStringList (ids::midiInputs, [&] (juce::String& entry) -> std::tuple<bool, bool> {
            if (next >= enabled.size())
                return { false, false };
            entry = enabled[next++];
            return { true, next < enabled.size() };
        });

        auto midi = root.beginElement (ids::midiManager);
        manager->getMidiManager().saveState (midi);
        midi.endElement();
        root.endElement();
        return true;
    });
}

bool BWStandaloneHolder::writeInstanceFile()
{
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    if (data.getSize() == 0)
        return false;
    return writeInFolder (getInstanceFile(),
                          [&data] (juce::OutputStream& out) { return out.write (data.getData(), data.getSize()); });
}

bool BWStandaloneHolder::writeAudioSetupFile()
{
    auto xml = deviceManager.createStateXml();
    if (xml == nullptr)
    {
        // Nothing chosen beyond the defaults: the default device, rate and buffer size.
        xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        juce::AudioDeviceManager::AudioDeviceSetup current;
        deviceManager.getAudioDeviceSetup (current);
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
            xml->setAttribute ("deviceType", type->getTypeName());
        xml->setAttribute ("audioOutputDeviceName", current.outputDeviceName);
        if (current.sampleRate > 0)
            xml->setAttribute ("audioDeviceRate", current.sampleRate);
        if (current.bufferSize > 0)
            xml->setAttribute ("audioDeviceBufferSize", current.bufferSize);
    }
    const auto text = xml->toString();
    return writeInFolder (getAudioSetupFile(),
                          [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, "\n"); });
}

bool BWStandaloneHolder::saveState()
{
    bool ok = writeStateFile();
    ok = manager->getMidiLearnManager().writeStateToFile() && ok;
    ok = writeInstanceFile() && ok;
    ok = writeAudioSetupFile() && ok;
    return ok;
}

void BWStandaloneHolder::timerCallback()
{
    writeInstanceFile();
    writeAudioSetupFile();
    writeStateFile();
}

void BWStandaloneHolder::audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out,
                                                           int numOut, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    deviceBlocks.fetch_add (1, std::memory_order_relaxed);
    player.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, numSamples, context);
}

void BWStandaloneHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
    if (auto* output = deviceManager.getDefaultMidiOutput())
        player.setMidiOutput (output);
}

void BWStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    // The program stops its devices on the message thread; a device that stops on
    // another (a JACK server quitting) stopped by itself.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        deviceStoppedItself = true;
}

//==============================================================================
BWStandaloneWindow::BWStandaloneWindow()
    : juce::DocumentWindow ("Tamborix 4", juce::Colour (0xff252533),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setTitleBarHeight (26);
    setUsingNativeTitleBar (false);
    setResizeLimits (128, 128, 32768, 32768);

    holder = std::make_unique<BWStandaloneHolder> (appDataFolder.get());
    if (auto* editor = holder->getEditor())
        setContentNonOwned (editor, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

BWStandaloneWindow::~BWStandaloneWindow()
{
    clearContentComponent();
    holder.reset();
}

void BWStandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    auto* editor = holder != nullptr ? holder->getEditor() : nullptr;
    if (editor == nullptr || fittingEditor || getContentComponent() != editor)
        return;
    // The content area the window now offers, filled by the largest editor the
    // editor's own limits allow inside it; the window then follows the editor.
    const int w = editor->getWidth(), h = editor->getHeight();
    if (std::abs (w * 3 - h * 4) <= 4)
        return; // 4:3 to the pixel: a size the editor chose itself
    auto fitted = juce::Rectangle<int> (0, 0, juce::jmin (w, h * 4 / 3), juce::jmin (h, w * 3 / 4));
    if (auto* editorLimits = editor->getConstrainer())
        editorLimits->checkBounds (fitted, editor->getBounds().withZeroOrigin(), {}, false, false, true, true);
    if (fitted.getWidth() == w && fitted.getHeight() == h)
        return;
    const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
    editor->setSize (fitted.getWidth(), fitted.getHeight());
}

void BWStandaloneWindow::closeButtonPressed() { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

//==============================================================================
void BWStandaloneApp::initialise (const juce::String&)
{
    // Before the instance is built, which can take seconds: a quit asked for meanwhile
    // is kept and carried out as soon as the window exists, with the usual save.
    std::signal (SIGTERM, onQuitSignal);
    std::signal (SIGINT, onQuitSignal);
    std::signal (SIGHUP, onQuitSignal);
    mainWindow = std::make_unique<BWStandaloneWindow>();
    signalWatcher.startTimer (200);
}

void BWStandaloneApp::shutdown()
{
    signalWatcher.stopTimer();
    if (mainWindow != nullptr && mainWindow->holder != nullptr)
        mainWindow->holder->saveState();
    mainWindow.reset();
}

void BWStandaloneApp::systemRequestedQuit()
{
    const int modal = juce::ModalComponentManager::getInstance()->getNumModalComponents();
    if (modal == 0)
    {
        quit();
        return;
    }
    for (int i = modal; --i >= 0;)
        if (auto* c = juce::ModalComponentManager::getInstance()->getModalComponent (i))
            c->exitModalState (0);
    juce::Timer::callAfterDelay (100, [] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}

void BWStandaloneApp::resumed()
{
    if (mainWindow == nullptr || mainWindow->holder == nullptr)
        return;
    auto& manager = mainWindow->holder->getProcessor().manager;
    if (manager.getPresetManager() != nullptr)
        manager.getPresetManager()->updateContent();
    if (manager.getSampleManager() != nullptr)
        manager.getSampleManager()->updateContent();
}

void BWStandaloneApp::SignalWatcher::timerCallback()
{
    if (quitSignalled.exchange (false))
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
}

juce::JUCEApplicationBase* createBWStandaloneApp()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    return new BWStandaloneApp();
}
