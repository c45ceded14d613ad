#pragma once
// Acts on the next modal window that code under test opens and runs itself (exec):
// Drive gets the window once it shows; a window that Drive left open is cancelled
// afterwards (reject), so no test can hang on it. A window that never showed fails
// the test when the driver goes out of scope.
//
//     TModalDriver driver([](QDialog* dlg) { ...; QTest::mouseClick(okButton, Qt::LeftButton); });
//     const bool ok = InputQueryDlg(...);

#include <QTimer>

#include <functional>

class QDialog;

class TModalDriver {
public:
    explicit TModalDriver(std::function<void(QDialog*)> drive);
    ~TModalDriver();
    TModalDriver(const TModalDriver&) = delete;
    TModalDriver& operator=(const TModalDriver&) = delete;

    bool Ran() const { return FRan; }

private:
    std::function<void(QDialog*)> FDrive;
    QTimer FTimer;
    bool FRan = false;
};
