#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Kind of a popup message: 0..19, 31 and 32 messages, 20..27 and 30 questions, 28 and 29 progress.
// The numbers are the system's own (the popup texts are listed by them): never
// renumber.
enum class BWPopupType : juce::uint8
{
    presetSystemFailed = 0,
    imageLoadFailed = 1,
    packImportFailed = 2,
    packExportFailed = 3,
    packNameExists = 4,
    packImageFailed = 5,
    presetLoadFailed = 6,
    presetSaveFailed = 7,
    presetNameExists = 8,
    factoryPresetNameExists = 9,
    newerVersion = 10,
    libraryLocationFailed = 11,
    missingSamples = 12,
    packExportedWithoutSamples = 13,
    userSampleImportFailed = 14,
    exportFailed = 15,
    customFolderRefused = 16,
    factoryDownloadFailed = 17,
    settingsSaveFailed = 18,
    libraryTargetOccupied = 19,
    overwritePreset = 20,
    deletePreset = 21,
    removePack = 22,
    removeFolder = 23,
    deleteAllExportedLoops = 24,
    moveLibrary = 25,
    convertToFlac = 26,
    deleteExportedLoop = 27,
    libraryTransfer = 28,
    exporting = 29,
    resetMidiMappings = 30,
    noAudioDevice = 31,
    audioDeviceLost = 32,
};

// A question waits for YES, NO or CANCEL; a progress message stays open until removed.
constexpr bool isPopupQuestion (BWPopupType t) noexcept
{
    return (t >= BWPopupType::overwritePreset && t <= BWPopupType::deleteExportedLoop)
        || t == BWPopupType::resetMidiMappings;
}
constexpr bool isPopupProgress (BWPopupType t) noexcept
{
    return t == BWPopupType::libraryTransfer || t == BWPopupType::exporting;
}

// How the sound, the model and the manager tell the user about a problem, ask a
// question or show long work, without knowing what shows it. The popup controller
// of the editor's kit implements it; lower layers hold only this.
class BWUserNotifier
{
public:
    // Answers handed to a popup's callback.
    static constexpr int resultOk = 0;
    static constexpr int resultYes = 1;
    static constexpr int resultNo = 0;
    static constexpr int resultCancel = -1;

    virtual ~BWUserNotifier() = default;

    // Any thread. Off the message thread the request is posted and this returns at once.
    virtual void addPopupMessage (BWPopupType type, juce::String text = {},
                                  std::function<void (int)> callback = nullptr, double* progress = nullptr) = 0;
    // Any thread. Closes the newest open popup of the type, calling its callback with result.
    virtual void removePopupMessage (BWPopupType type, int result) = 0;

    // The instance's channel, which must exist before (and without) any editor: made by
    // the factory that the layer showing popups hands down (the plug-in, the standalone
    // program and the test programs install it before they make an instance), else a
    // BWHeadlessNotifier.
    using Factory = std::unique_ptr<BWUserNotifier> (*)();
    static void setFactory (Factory factory) noexcept;
    static std::unique_ptr<BWUserNotifier> create();
};

// The channel of an instance with nobody to show popups to (a headless render, a
// tool): it keeps what it was told, answers each message and question at once, as
// a closed box would (Ok, Cancel), and keeps progress open until it is removed.
class BWHeadlessNotifier : public BWUserNotifier
{
public:
    struct Message
    {
        BWPopupType type = BWPopupType::presetSystemFailed;
        juce::String text;
    };

    ~BWHeadlessNotifier() override;
    void addPopupMessage (BWPopupType type, juce::String text = {}, std::function<void (int)> callback = nullptr,
                          double* progress = nullptr) override;
    void removePopupMessage (BWPopupType type, int result) override;

    // Everything it was told, oldest first.
    std::vector<Message> messages() const;

private:
    struct Open
    {
        BWPopupType type = BWPopupType::presetSystemFailed;
        std::function<void (int)> callback;
    };
    void answer (std::function<void (int)> callback, int result);

    mutable std::mutex mutex;
    std::vector<Message> told;
    std::vector<Open> open;
    // Answers are posted to the message thread; they never reach a notifier gone.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
