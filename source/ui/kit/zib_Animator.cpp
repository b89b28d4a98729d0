#include "ui/kit/zib_Animator.h"

#include <vector>

namespace zib
{
Animator::Animator() = default;

Animator::~Animator()
{
    stopTimer();
    entries.clear();
}

void Animator::animate (juce::Component* component, Step step)
{
    auto& entry = entries[component];
    entry.component = component;
    entry.step = std::move (step);
    entry.generation = nextGeneration++;
    // Ticks only while something animates, so an idle window is not woken for nothing.
    if (! isTimerRunning())
        startTimer (20);
}

bool Animator::isAnimating (juce::Component* component) const
{
    const auto it = entries.find (component);
    return it != entries.end() && it->second.component.get() == component && component != nullptr;
}

void Animator::timerCallback()
{
    // Steps may start, replace or end animations (their own included) and may
    // delete components, so walk a snapshot of the keys and look each up again.
    std::vector<juce::Component*> keys;
    keys.reserve (entries.size());
    for (const auto& [key, entry] : entries)
        keys.push_back (key);

    for (auto* key : keys)
    {
        auto it = entries.find (key);
        if (it == entries.end())
            continue;

        if (it->second.component.get() == nullptr || ! it->second.step)
        {
            entries.erase (it);
            continue;
        }

        const auto generation = it->second.generation;
        const auto step = it->second.step; // a copy: the step may replace itself while running
        const bool again = step();

        if (! again)
        {
            it = entries.find (key);
            if (it != entries.end() && it->second.generation == generation)
                entries.erase (it);
        }
    }

    if (entries.empty())
        stopTimer();
}
} // namespace zib
