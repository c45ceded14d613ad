#pragma once
// The foundation's helper routines: one header for all of them.

#include "foundation/MirkCmdLine.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkDates.h"
#include "foundation/MirkDebug.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkIniSections.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
