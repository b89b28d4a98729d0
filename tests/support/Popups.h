#pragma once

#include "manager/BWManager.h"
#include "ui/kit/BWPopupController.h"

// The popup controller behind an instance's notifier, for tests that look at what it shows.
inline BWPopupController& popupsOf (BWManager& m) { return dynamic_cast<BWPopupController&> (m.popupController); }
