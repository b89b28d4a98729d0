#pragma once

#include "manager/BWManager.h"
#include "support/Notices.h"
#include "ui/kit/BWPopupController.h"

#include <vector>

// The popup controller behind an instance's notifier, for tests that look at what it shows.
inline BWPopupController& popupsOf (BWManager& m) { return dynamic_cast<BWPopupController&> (m.userNotifier()); }

// The types of the popups an instance shows, oldest first.
inline std::vector<BWPopupType> popupTypesOf (BWManager& m)
{
    std::vector<BWPopupType> types;
    for (int i = 0; i < popupsOf (m).getNumPopups(); ++i)
        types.push_back (popupsOf (m).getPopup (i)->getType());
    return types;
}

// Closes every popup an instance shows.
inline void closeAllPopups (BWManager& m)
{
    while (popupsOf (m).getNumPopups() > 0)
        popupsOf (m).closePopup (popupsOf (m).getPopup (0)->getType(), 0);
}
