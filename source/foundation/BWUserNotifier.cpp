/*
 * Chooses the notifier an instance gets: the installed factory's, or a headless one when none is
 * set. The headless one records each message in told, answers questions with cancel and other
 * plain messages with ok, and keeps progress messages in open until removePopupMessage() supplies
 * their result. The mutex guards both lists and is released before an answer is posted.
 */
#include "foundation/BWUserNotifier.h"

#include <atomic>

namespace
{
// Set once by the top layer before any instance exists; read by every instance made.
std::atomic<BWUserNotifier::Factory> installedFactory { nullptr };
} // namespace

void BWUserNotifier::setFactory (Factory factory) noexcept { installedFactory.store (factory); }

std::unique_ptr<BWUserNotifier> BWUserNotifier::create()
{
    if (auto factory = installedFactory.load())
        return factory();
    return std::make_unique<BWHeadlessNotifier>();
}

//==============================================================================
BWHeadlessNotifier::~BWHeadlessNotifier()
{
    // Destroying the channel answers nobody.
    alive.reset();
}

void BWHeadlessNotifier::addPopupMessage (BWPopupType type, juce::String text, std::function<void (int)> callback,
                                          double*)
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        told.push_back ({ type, text });
        if (isPopupProgress (type))
        {
            open.push_back ({ type, std::move (callback) });
            return;
        }
    }
    answer (std::move (callback), isPopupQuestion (type) ? resultCancel : resultOk);
}

void BWHeadlessNotifier::removePopupMessage (BWPopupType type, int result)
{
    std::function<void (int)> callback;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Searches from the newest entry, so of two open messages of one type the later is closed
        // first.
        for (auto it = open.rbegin(); it != open.rend(); ++it)
        {
            if (it->type != type)
                continue;
            callback = std::move (it->callback);
            // A reverse iterator's base() is one element further on, hence the step with std::next
            // before erasing.
            open.erase (std::next (it).base());
            break;
        }
    }
    answer (std::move (callback), result);
}

std::vector<BWHeadlessNotifier::Message> BWHeadlessNotifier::messages() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return told;
}

void BWHeadlessNotifier::answer (std::function<void (int)> callback, int result)
{
    if (callback == nullptr)
        return;
    // As a box closed by a click: on the message thread, after the call that raised it.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<bool> (alive), callback = std::move (callback), result] {
        // Tested when the posted call runs, so an answer still waiting when the notifier is
        // destroyed is dropped.
        if (weak.lock() != nullptr)
            callback (result);
    });
}
