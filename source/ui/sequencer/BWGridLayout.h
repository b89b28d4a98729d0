#pragma once

#include <JuceHeader.h>

#include <memory>
#include <vector>

// A juce::Grid whose cells may hold a component, a nested grid laid out in the
// cell, or a rectangle that receives the cell's bounds.
class BWGridLayout
{
public:
    BWGridLayout();

    void addComponent (juce::Component& c, juce::GridItem::Property rowStart, juce::GridItem::Property columnStart,
                       juce::GridItem::Property rowEnd, juce::GridItem::Property columnEnd);
    void addComponent (juce::Component& c);
    BWGridLayout& addNested();
    BWGridLayout& addNested (juce::GridItem::Property rowStart, juce::GridItem::Property columnStart,
                             juce::GridItem::Property rowEnd, juce::GridItem::Property columnEnd);
    void addRectangle (juce::Rectangle<int>& target, juce::GridItem::Property rowStart,
                       juce::GridItem::Property columnStart, juce::GridItem::Property rowEnd,
                       juce::GridItem::Property columnEnd);

    void performLayout (juce::Rectangle<int> area);

    juce::Grid grid;

private:
    struct Item
    {
        juce::GridItem item;
        std::unique_ptr<juce::Component> placeholder;
        std::unique_ptr<BWGridLayout> nested;
        juce::Rectangle<int>* rectangle = nullptr;
    };
    std::vector<std::unique_ptr<Item>> items;
};
