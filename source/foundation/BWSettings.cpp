#include "foundation/BWSettings.h"

BWSettings& BWSettings::getInstance()
{
    static BWSettings settings;
    return settings;
}
