/*
 * Holds one process-wide themed-drawing switch, on until set off.
 */
#include "platform/StyleServices.h"

namespace {
bool gEnabled = true;
}

bool StyleServicesEnabled()
{
    return gEnabled;
}

void SetStyleServicesEnabled(bool enabled)
{
    gEnabled = enabled;
}
