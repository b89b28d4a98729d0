#include "ui/kit/BWEditorViewState.h"

BWEditorViewState& BWEditorViewState::of (BWManager& manager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (manager.getViewState() == nullptr)
        manager.setViewState (std::make_unique<BWEditorViewState>());
    // Only this class makes the manager's view state.
    return static_cast<BWEditorViewState&> (*manager.getViewState());
}
