#pragma once

#include "ui/kit/BWPanelPlace.h"

#include <cstdint>

class BWManager;

// The per-track and master effect strips of the effects view. They stand empty
// until their views are written; see BWPanelPlace for how to replace them.
class BWLayerEffectsComponent : public BWPanelPlace
{
public:
    BWLayerEffectsComponent (BWManager&, uint8_t track)
        : BWPanelPlace ("layerEffects" + juce::String (track + 1)), trackIndex (track)
    {
    }

    // Editor contract: called when the effects view opens (icon, FX-on toggle,
    // slots and the solo-FX toggle from the model).
    void refreshFromModel() {}

    const uint8_t trackIndex;
};

class BWMasterEffectsComponent : public BWPanelPlace
{
public:
    explicit BWMasterEffectsComponent (BWManager&) : BWPanelPlace ("masterEffects") {}

    // Editor contract: called when the effects view opens (FX-on toggle and the
    // selected slot from the master chain).
    void refreshFromModel() {}
};
