#pragma once
// The foundation's helper routines: one header for all of them.

#include "foundation/MirkStrings.h"
