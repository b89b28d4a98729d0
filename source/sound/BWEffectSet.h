#pragma once

#include "sound/BWEffectType.h"

#include <JuceHeader.h>

#include <memory>
#include <vector>

class BWTempoSource;
class BWProcessorBase;

// One parameter of an effect: the attribute it is stored under, how its text is
// read, the value a new effect runs with, and the range the editor's pages send.
struct BWEffectParameter
{
    enum class Kind
    {
        number, // read as double, kept as float
        integer, // leading decimal integer (atoi)
        boolean // true when the text begins with 1, t, T, y or Y
    };

    juce::String id;
    Kind kind;
    float defaultValue;
    float minValue;
    float maxValue;
};

// The parameters of an effect type in the order the effect reads them; empty for
// type 0 and for values outside the set.
const std::vector<BWEffectParameter>& getEffectParameters (int type);
const BWEffectParameter* findEffectParameter (int type, const juce::String& id);

// The processor name of each type ("EMPTY" for 0, empty text outside 0..11).
juce::String getEffectTypeName (int type);

// Builds a new effect of a type with its construction values; null for 0 and for
// values outside the set. The delay follows the instance's tempo.
std::unique_ptr<BWProcessorBase> createEffect (int type, BWTempoSource& tempo);

// Text of a float attribute value that reads back through getDoubleValue to
// exactly the same float (juce::String (float) keeps only 6 significant digits).
juce::String floatToAttributeText (float value);
