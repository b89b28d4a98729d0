/*
 * Collects components, nested layouts and plain rectangles as grid items, then places them all in
 * one call. Nested layouts and rectangles are no components, so a placeholder component stands in
 * for each; performLayout reads its bounds and passes them on. All results are therefore in the
 * same coordinates as the area given to the outermost layout.
 */
#include "ui/sequencer/BWGridLayout.h"

BWGridLayout::BWGridLayout()
{
    grid.columnGap = juce::Grid::Px (1);
    grid.rowGap = juce::Grid::Px (1);
    // Rows without a template share the height equally.
    grid.autoRows = juce::Grid::TrackInfo (juce::Grid::Fr (1));
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
}

// End lines are exclusive: 1, 1, 2, 3 covers row 1, columns 1 and 2.
void BWGridLayout::addComponent (juce::Component& c, juce::GridItem::Property rs, juce::GridItem::Property cs,
                                 juce::GridItem::Property re, juce::GridItem::Property ce)
{
    auto item = std::make_unique<Item>();
    item->item = juce::GridItem (c).withArea (rs, cs, re, ce);
    items.push_back (std::move (item));
}

void BWGridLayout::addComponent (juce::Component& c)
{
    auto item = std::make_unique<Item>();
    item->item = juce::GridItem (c);
    items.push_back (std::move (item));
}

BWGridLayout& BWGridLayout::addNested()
{
    auto item = std::make_unique<Item>();
    item->placeholder = std::make_unique<juce::Component>();
    item->nested = std::make_unique<BWGridLayout>();
    item->item = juce::GridItem (*item->placeholder);
    // The nested layout lives on the heap, so this reference stays good after items are added.
    auto& nested = *item->nested;
    items.push_back (std::move (item));
    return nested;
}

BWGridLayout& BWGridLayout::addNested (juce::GridItem::Property rs, juce::GridItem::Property cs,
                                       juce::GridItem::Property re, juce::GridItem::Property ce)
{
    auto& nested = addNested();
    items.back()->item = items.back()->item.withArea (rs, cs, re, ce);
    return nested;
}

void BWGridLayout::addRectangle (juce::Rectangle<int>& target, juce::GridItem::Property rs, juce::GridItem::Property cs,
                                 juce::GridItem::Property re, juce::GridItem::Property ce)
{
    auto item = std::make_unique<Item>();
    item->placeholder = std::make_unique<juce::Component>();
    // The address is kept and written at each layout, so the target must outlive this object.
    item->rectangle = &target;
    item->item = juce::GridItem (*item->placeholder).withArea (rs, cs, re, ce);
    items.push_back (std::move (item));
}

void BWGridLayout::performLayout (juce::Rectangle<int> area)
{
    // Without this a second layout would place every item twice.
    grid.items.clearQuick();
    for (auto& i : items)
        grid.items.add (i->item);
    grid.performLayout (area);
    for (auto& i : items)
    {
        if (i->rectangle != nullptr)
            *i->rectangle = i->placeholder->getBounds();
        if (i->nested != nullptr)
            i->nested->performLayout (i->placeholder->getBounds());
    }
}
