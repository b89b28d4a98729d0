#pragma once

#include "manager/BWManager.h"

#include <cstdint>

// What only the views keep per instance: values that outlive the editor (it is closed
// and opened again while the instance lives) but that no model object, stored state
// or audio code reads. The manager holds it without knowing its members; it is made
// on first use.
class BWEditorViewState : public BWManager::ViewState
{
public:
    // The instance's view state. Message thread.
    static BWEditorViewState& of (BWManager& manager);

    // The sequencer panel's scroll positions and zoom.
    struct SequencerView
    {
        int64_t first = 0;
        int64_t second = 0;
        double zoom = 1.0;
    };

    // The sequencer panel's custom-steps toggle, read by the track rows' mouse editing.
    bool customStepsActive = false;
    SequencerView sequencerView;
};
