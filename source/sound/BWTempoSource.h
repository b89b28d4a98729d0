#pragma once

#include <JuceHeader.h>

// The bar length that tempo-synced effects follow. The instance's transport
// implements it; effects hold only this.
class BWTempoSource
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // Message thread, after the bar length changed.
        virtual void tempoChanged (double bpm) = 0;
    };

    virtual ~BWTempoSource() = default;

    // Samples in one bar at the current tempo and rate.
    virtual double getSamplesPerBar() const noexcept = 0;
    // Recomputes the bar length from the current tempo and rate.
    virtual void refreshBarLength() = 0;

    // Message thread.
    virtual void addTempoListener (Listener*) = 0;
    virtual void removeTempoListener (Listener*) = 0;
};
