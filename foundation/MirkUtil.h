#pragma once
// The foundation's helper routines: one header for all of them.

#include "foundation/MirkDates.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
