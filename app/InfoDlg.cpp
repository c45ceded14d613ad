/*
 * Sets the tool's about-box identity on construction, calling Loaded after every setter, and
 * Execute only shows the about box and always returns true.
 */
#include "app/InfoDlg.h"

TInfoDlg::TInfoDlg(QObject* owner) : TRegMasterDlg(owner)
{
    SetProductName(QStringLiteral("Sorvik"));
    SetProductPrefix(QStringLiteral("Velmora"));
    SetVersion(QStringLiteral("1.0"));
    SetCopyrightYear(QStringLiteral("2023"));
    SetCopyrightYearAuto(false);
    SetProgID(QStringLiteral("SVK"));
    SetVendorID(QStringLiteral("Velmora"));
    SetProxyPort(0);
    SetProxyBasicAuthentication(false);
    Loaded();
}

bool TInfoDlg::Execute()
{
    ShowAboutDlg();
    return true;
}
