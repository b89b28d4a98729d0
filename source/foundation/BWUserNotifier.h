#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

// Kind of a popup message: 0..17 and 19 errors, 20..27 questions, 28 and 29 progress.
using BWPopupType = juce::uint8;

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

    // The instance's channel, which must exist before (and without) any editor. Made by
    // the layer that shows popups: defined next to the popup controller.
    static std::unique_ptr<BWUserNotifier> create();
};
