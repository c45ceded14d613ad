#pragma once
// The "Bitte warten..." box: two lines of text, shown only after a delay so that short
// work finishes without it. The user creates it, starts the delay, does the work (letting
// events run now and then) and frees it; freed before the delay ends, it never shows.
// The delay is measured on the clock seam (Now), so tests can drive it.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

class TWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit TWaitDlg(QWidget* AOwner = nullptr);
    ~TWaitDlg() override;

    QLabel* Label1;
    QLabel* Label2;
    QTimer* Timer1;

    QString Caption1() const;
    void SetCaption1(const QString& Value);
    QString Caption2() const;
    void SetCaption2(const QString& Value);

    // Shows the box modelessly once MSec milliseconds (0 or more) have passed.
    void StartShowTimer(int MSec);
    // The timer's handler: shows the box when the delay is over, else waits for the rest.
    void Timer1Timer();

private:
    void FitWaitWidth();

    QDateTime FShowAt;
};
