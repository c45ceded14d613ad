#pragma once
// The repair tool's application-information component: product "Sorvik" of the maker
// "Velmora", version 1.0, copyright year 2023, ProgID "SVK". It opens the about box.

#include "services/RegMaster.h"

class TInfoDlg : public TRegMasterDlg {
    Q_OBJECT
public:
    // Sets the tool's identity and calls Loaded.
    explicit TInfoDlg(QObject* owner = nullptr);

    // Shows the about box; true.
    bool Execute();
};
