#include "ui/kit/BWViewRefresh.h"

bool BWViewRefresh::isShowing (const juce::Component& c) noexcept
{
    const juce::Component* top = &c;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        top = p;
    }
    return top->isOnDesktop();
}
