#pragma once

#include "foundation/BWUserNotifier.h"
#include "manager/BWManager.h"

#include <ostream>
#include <vector>

// What an instance told its user, for tests of the layers below the views (no ui is
// installed there, so the instance's notifier is the headless one).
inline std::vector<BWHeadlessNotifier::Message> noticesOf (BWManager& m)
{
    return dynamic_cast<BWHeadlessNotifier&> (m.userNotifier()).messages();
}

// Popup kinds print as their numbers in a failed expectation.
inline void PrintTo (BWPopupType type, std::ostream* out) { *out << (int) type; }
