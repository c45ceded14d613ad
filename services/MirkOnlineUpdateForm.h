#pragma once
// The update assistant: shows the outcome of an update check, lets the user check again,
// download and start the new installer, choose the automatic check interval and open the
// proxy settings. TMirkOnlineUpdate::Execute fills and shows it, then stores the chosen
// interval and the highest news number shown.

#include "services/MirkOnlineUpdate.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TMirkBevel;
class TMirkHtmlLabel;
class TMirkLabel;
class TRegMasterDlg;

class TOnlineUpdateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOnlineUpdateDlg(QWidget* parent = nullptr);
    // Takes its progress handlers back from the online update.
    ~TOnlineUpdateDlg() override;

    TRegMasterDlg* RegDlg = nullptr;
    // The online update the dialog works with; forgotten when it is freed.
    TMirkOnlineUpdate* OnlineUpdate() const { return FOnlineUpdate; }
    void SetOnlineUpdate(TMirkOnlineUpdate* value) { FOnlineUpdate = value; }
    QString UpdMessage;
    TUpdateAction UpdAction = uaNone;
    TAutoUpdateInterval AutoUpdateInterval = aai2Weeks;
    int NewLastMsgID = 0;
    // The main button downloads instead of checking.
    bool CallDownloadUpdate = false;

    QLabel* Image1;
    QScrollArea* scMain;
    TMirkHtmlLabel* lInfo;
    QProgressBar* ProgressBar1;
    QLabel* lIntervall;
    QComboBox* cbAutoUpdate;
    TMirkLabel* lProxy;
    QWidget* pBottom;
    TMirkBevel* MirkBevel1;
    TMirkLabel* lSettings;
    QPushButton* btnUpdate;
    QPushButton* btnClose;

    void CheckNow();
    void DownloadUpdate();
    void SwitchToDownload();
    void ProgressStart(QObject* sender, qint64 size);
    void ProgressStep(QObject* sender, qint64 bytes);
    void lSettingsClick();
    void lProxyClick();
    void Image1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;

private:
    void FormShow();
    void btnUpdateClick();
    void Repaint();

    QPointer<TMirkOnlineUpdate> FOnlineUpdate;
};

// The text on the picture's source.
QString UpdatePictureCredit();
