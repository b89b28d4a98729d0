#pragma once

#include <JuceHeader.h>

#include <functional>
#include <unordered_map>

namespace zib
{
// Runs small per-component animations from one 20 ms timer (message thread),
// which runs only while an animation is stored.
// A step is called once per tick and returns true to be called again, false
// when finished. An entry goes away when its step returns false or its
// component is deleted (the step is then not called).
class Animator : private juce::Timer
{
public:
    using Step = std::function<bool()>;

    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        Step step;
        juce::uint64 generation = 0; // tells a replaced step from the one that ran
    };

    Animator();
    ~Animator() override;

    // Stores the step for the component, replacing any step stored for it.
    // A null component gives an entry that the next tick drops uncalled.
    void animate (juce::Component* component, Step step);

    // Whether a step is stored for the component.
    bool isAnimating (juce::Component* component) const;
    size_t getNumEntries() const noexcept { return entries.size(); }
    // Whether the timer runs: only while steps are stored (or until the tick that
    // finds none).
    bool isTicking() const noexcept { return isTimerRunning(); }

    void timerCallback() override;

private:
    // Keyed by the component's address when animate() was called. The entry's
    // weak reference tells whether that component still lives, so an address
    // reused by a new component never inherits a dead component's step.
    std::unordered_map<juce::Component*, Entry> entries;
    juce::uint64 nextGeneration = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Animator)
};
} // namespace zib
