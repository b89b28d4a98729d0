#pragma once

#include <JuceHeader.h>

#include "ui/kit/BWLookAndFeels.h"
#include "ui/kit/BWProgressBar.h"

#include "foundation/BWUserNotifier.h"
#include "ui/kit/BWButtons.h"

#include <functional>
#include <memory>
#include <vector>

// The one channel through which the model tells the user about errors, asks
// questions and shows long work. It lives with the manager, so requests made
// while no editor is open wait here and show up once an editor adopts it.
class BWPopupController
    : public juce::Component
    , public BWUserNotifier
{
public:
    struct FileListLAF : public juce::LookAndFeel_V4
    {
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        juce::CaretComponent* createCaretComponent (juce::Component* owner) override
        {
            return new BWFocusCaret (owner);
        }
    };

    // One open message box.
    class Popup : public juce::Component
    {
    public:
        struct Button
        {
            juce::String caption;
            int result = 0;
        };

        Popup (BWPopupController&, BWPopupType, const juce::String& text, std::function<void (int)> callback,
               double* progress);
        ~Popup() override;

        BWPopupType getType() const noexcept { return type; }
        juce::String getTitle() const;
        const juce::String& getMessage() const noexcept { return message; }
        // The list of file lines (the missing-file lists and the library move question); empty for other types.
        juce::String getListText() const;
        bool hasList() const noexcept { return fileList != nullptr; }
        bool hasProgressBar() const noexcept { return progressBar != nullptr; }
        const std::vector<Button>& getButtons() const noexcept { return buttons; }
        // The component of the button with this caption, or null.
        BWTextButton* getButtonComponent (const juce::String& caption) const { return findButton (caption); }
        juce::TextEditor* getFileList() const noexcept { return fileList.get(); }
        juce::ProgressBar* getProgressBar() const noexcept { return progressBar.get(); }
        juce::Rectangle<float> getMessageArea() const noexcept { return messageArea; }
        const juce::AttributedString& getMessageText() const noexcept { return messageText; }

        // Presses the button with this caption, as a click would. False when there is none.
        bool pressButton (const juce::String& caption);

        void resized() override;
        void paint (juce::Graphics&) override;

    private:
        friend class BWPopupController;

        void initTextButton (const juce::String& caption, bool roundBottomLeft, bool roundBottomRight, int result,
                             const juce::KeyPress& shortcut);
        BWTextButton* findButton (const juce::String& caption) const;
        int getControllerHeight() const;

        BWPopupController& controller;
        BWPopupType type;
        std::function<void (int)> callback;
        std::unique_ptr<juce::TextEditor> fileList;
        juce::String listText;
        juce::String message;
        std::vector<Button> buttons;
        std::vector<std::unique_ptr<BWTextButton>> buttonComponents;
        juce::AttributedString messageText;
        juce::Rectangle<float> messageArea;
        int rowHeight = 0;
        double progressValue = 0.0; // bar target while no progress value is given
        std::unique_ptr<BWProgressBar> progressBar;
        bool closing = false; // its callback is running; searches skip it

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
    };

    // The pack removal question's two ways to remove (its third answer is resultCancel).
    static constexpr int resultRemovePackAndContent = 0;
    static constexpr int resultRemoveOnlyPack = 1;

    BWPopupController();
    ~BWPopupController() override;

    // Any thread. Off the message thread the request is posted and this returns at once.
    void addPopupMessage (BWPopupType type, juce::String text = {}, std::function<void (int)> callback = nullptr,
                          double* progress = nullptr) override;
    // Any thread. Closes the newest open popup of the type, calling its callback with result.
    void removePopupMessage (BWPopupType type, int result) override;

    // Message thread.
    void showPopup (BWPopupType type, const juce::String& text, std::function<void (int)> callback, double* progress);
    void closePopup (BWPopupType type, int result);
    void updatePopupLayout();

    // Open popups, oldest first.
    int getNumPopups() const noexcept { return (int) popups.size(); }
    Popup* getPopup (int index) const noexcept;
    Popup* getNewestPopup() const noexcept;

    static juce::String getTitleForType (BWPopupType);
    static juce::String getMessageForType (BWPopupType, const juce::String& text);
    // Each line of a popup's text as shown: a long path keeps its start and its file
    // name (a word-wrapped editor lays out one long word in quadratic time).
    static juce::String shortenForDisplay (const juce::String& text);
    static bool typeHasList (BWPopupType t) noexcept { return joinsFileList (t) || t == BWPopupType::moveLibrary; }
    // The missing-file lists: a new one joins the list already open.
    static bool joinsFileList (BWPopupType t) noexcept
    {
        return t == BWPopupType::missingSamples || t == BWPopupType::packExportedWithoutSamples;
    }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    friend class Popup;

    void buttonPressed (Popup&, int result);
    void removePopup (Popup&);
    juce::Rectangle<int> getPopupBounds (const Popup&) const;

    FileListLAF fileListLAF;
    std::vector<std::unique_ptr<Popup>> popups;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BWPopupController)
};
