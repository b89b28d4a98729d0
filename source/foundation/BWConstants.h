#pragma once

// Every shared constant table in one include.

#include "foundation/BWEffectIds.h"
#include "foundation/BWLibraryConstants.h"
#include "foundation/BWMusicalTables.h"
#include "foundation/BWUiTexts.h"
