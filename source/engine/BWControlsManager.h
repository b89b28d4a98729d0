#pragma once

#include <JuceHeader.h>

#include "foundation/zib_RealtimeUpdater.h"

#include <cstdint>
#include <vector>

class BWManager;

// Host parameters of an instance. In the plug-ins every change of an exposed value is
// told to the host through setValueNotifyingHost; the standalone program has none.
class BWControlsManager : private zib::RealtimeUpdater
{
public:
    explicit BWControlsManager (BWManager& manager);
    ~BWControlsManager() override;

    // True in the plug-in builds: the processor was created by a plug-in wrapper.
    bool isPlugin() const noexcept { return plugin; }

    // Tells the host the new normalised value of one parameter. On the message thread
    // at once; from any other thread the call is handed to the message thread.
    void setValueNotifyingHost (int parameterIndex, float value);

    BWManager& manager;

private:
    struct PendingValue
    {
        int index;
        float value;
    };

    void handleAsyncUpdate() override;
    void applyNow (int parameterIndex, float value);

    bool plugin;
    juce::SpinLock pendingLock;
    std::vector<PendingValue> pending;
    std::vector<PendingValue> delivering;
};
