#include "ui/kit/BWEditorViewState.h"

BWEditorViewState& BWEditorViewState::of (BWManager& manager)
{
    // A plug-in wrapper may build the editor on the host's thread while it holds the
    // message thread's lock.
    jassert (juce::MessageManager::existsAndIsLockedByCurrentThread());
    if (manager.getViewState() == nullptr)
        manager.setViewState (std::make_unique<BWEditorViewState>());
    // Only this class makes the manager's view state.
    return static_cast<BWEditorViewState&> (*manager.getViewState());
}
