#pragma once
// The platform's style services: whether controls draw themed (the desktop's style) or
// in the classic look. Qt always draws with a style, so themed drawing is on unless a
// program or a test switches it off.

bool StyleServicesEnabled();
void SetStyleServicesEnabled(bool enabled);
