#pragma once
// Qt's own texts (file dialog, context menus, its messages) in German like the rest of the
// program, from the translation Debian ships with Qt.

// Installs Qt's German translation into the application; without it Qt stays English.
void InstallQtGermanTexts();
