/*
 * Tests the online update assistant end to end against the test site's server, which answers
 * /updates.txt with the Versions text or an error Status and fails the download script by default.
 * UpdateAssistant wires the assistant to a registration dialog and replaces TerminateApplication
 * with a counter. Its Execute runs TMirkOnlineUpdate::Execute and hands the modal TOnlineUpdateDlg
 * to a callback. The tests cover a user-started check, a failed check and its retry, and the
 * download path at program exit. They also cover news messages, the feedback dialog shown instead
 * of a check, and the stored settings read back through OpenUpdateCheckIni.
 */
#include "services/MirkOnlineUpdateForm.h"

#include "services/MirkHtmlLabel.h"
#include "services/MirkLabel.h"
#include "services/Proxy.h"
#include "services/RegMaster.h"
#include "services/Wish.h"

#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/IniFiles.h"
#include "tests/common/EndRequest.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/services/MakerSite.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class UpdateAssistant : public ::testing::Test {
protected:
    MakerSite Site;
    TRecordingShell Shell;
    std::unique_ptr<TRegMasterDlg> Reg = MakerSite::NewRegMaster();
    TMirkOnlineUpdate Upd;
    // The text served for /updates.txt; tests replace it to offer a newer version, only the
    // current one, or news.
    QByteArray Versions = "SVK:2.0|1.0\r\nMSG\r\n";
    // Any status other than 200 makes the route answer with an error instead of Versions.
    int Status = 200;
    // Counts termination requests in place of ending the program.
    int Terminated = 0;

    void SetUp() override
    {
        Upd.SetRegDlg(Reg.get());
        Upd.TerminateApplication = [this] { ++Terminated; };
        Site.Server.Route("/updates.txt", [this](const TSeenRequest&) {
            return Status == 200 ? TReply::Text(Versions) : TReply::Error(Status, "Service Unavailable");
        });
        // The download script answers 404 unless a test routes it anew, so a download fails by
        // default.
        Site.Server.Route("/cgi-bin/load.cgi", [](const TSeenRequest&) { return TReply::Error(404, "Not Found"); });
    }
    // Restores the real clock after tests that fixed the time with SetNowFunction.
    void TearDown() override { SetNowFunction({}); }

    // Opens a fresh handle on the stored update-check settings; tests write through it before
    // Execute and read back after.
    std::unique_ptr<TCustomIniFile> State() { return Upd.OpenUpdateCheckIni(); }

    // Runs Execute and hands the assistant to Drive.
    void Execute(TUpdateCheckMode mode, const std::function<void(TOnlineUpdateDlg&)>& drive)
    {
        WithModal([&] { Upd.Execute(mode); },
                  [&](QDialog* dlg) {
                      // Fails the test when the modal dialog is not the update assistant, e.g. the
                      // feedback dialog.
                      auto* form = qobject_cast<TOnlineUpdateDlg*>(dlg);
                      ASSERT_NE(form, nullptr);
                      drive(*form);
                  });
    }
    // Lets the posted check run (it ends with the button enabled or the text changed).
    static void LetTheCheckRun(TOnlineUpdateDlg& dlg)
    {
        // Polls every 10 ms, at most 500 times (about five seconds), until lInfo gets text.
        for (int i = 0; i < 500 && dlg.lInfo->Text().isEmpty(); ++i)
            QTest::qWait(10);
    }
};
}  // namespace

TEST_F(UpdateAssistant, TheUserAsksAndANewVersionIsFound)
{
    State()->WriteString(QString(), QStringLiteral("Interval"), QStringLiteral("aaiDisabled"));
    Execute(ucmAlways, [&](TOnlineUpdateDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Velmora Sorvik 1.0 Update-Assistent"));
        EXPECT_EQ(dlg.UpdAction, uaCheckForUpdate);
        EXPECT_EQ(dlg.lInfo->Text(), QString());  // until the posted check starts
        EXPECT_FALSE(dlg.cbAutoUpdate->isVisible());
        // The collapsed height. Once the settings are shown, the height becomes the bottom of
        // lProxy plus the same 55 + 16.
        EXPECT_EQ(dlg.height(), 197 + 55 + 16);
        // A stored "disabled" has no item: the first one is shown.
        EXPECT_EQ(dlg.cbAutoUpdate->currentText(), QStringLiteral("Alle 2 Wochen"));
        LetTheCheckRun(dlg);
        EXPECT_TRUE(dlg.lInfo->Text().startsWith(QStringLiteral("Die <b>neue Version 2.0</b> ist verfügbar!")));
        EXPECT_TRUE(dlg.CallDownloadUpdate);
        EXPECT_EQ(dlg.btnUpdate->text(), QStringLiteral("Herunterladen && Installieren"));
        EXPECT_TRUE(dlg.btnUpdate->isEnabled());
        EXPECT_FALSE(dlg.ProgressBar1->isVisible());
        // Opening the settings shows the interval box and proxy link, hides the settings link and
        // grows the dialog.
        dlg.lSettingsClick();
        EXPECT_TRUE(dlg.cbAutoUpdate->isVisible());
        EXPECT_TRUE(dlg.lProxy->isVisible());
        EXPECT_GT(dlg.cbAutoUpdate->x(), dlg.lIntervall->x() + dlg.lIntervall->width());
        EXPECT_LE(dlg.cbAutoUpdate->x() + dlg.cbAutoUpdate->width(), dlg.width());
        EXPECT_FALSE(dlg.lSettings->isVisible());
        EXPECT_EQ(dlg.height(), dlg.lProxy->y() + dlg.lProxy->height() + 55 + 16);
        SaveScreenshot(&dlg, QStringLiteral("OnlineUpdateDlg_NewVersion"));
        // Item 2 is stored as aai8Weeks on close. The empty message section leaves LastMsgID at 0.
        dlg.cbAutoUpdate->setCurrentIndex(2);
        QTest::mouseClick(dlg.btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(State()->ReadString(QString(), QStringLiteral("Interval"), QString()), QStringLiteral("aai8Weeks"));
    EXPECT_EQ(State()->ReadInteger(QString(), QStringLiteral("LastMsgID"), -1), 0);
}

TEST_F(UpdateAssistant, ClosingWithADisabledIntervalStoresTwoWeeks)
{
    State()->WriteString(QString(), QStringLiteral("Interval"), QStringLiteral("aaiDisabled"));
    // Only the current version is offered, so the text reports it as up to date and the update
    // button stays off.
    Versions = "SVK:1.0\r\nMSG\r\n";
    Execute(ucmAlways, [&](TOnlineUpdateDlg& dlg) {
        LetTheCheckRun(dlg);
        EXPECT_EQ(dlg.lInfo->Text(), QStringLiteral("<br><br>Ihre Version ist <b>aktuell</b>.<br>"));
        EXPECT_FALSE(dlg.btnUpdate->isEnabled());
        EXPECT_FALSE(dlg.CallDownloadUpdate);
        SaveScreenshot(&dlg, QStringLiteral("OnlineUpdateDlg_Current"));
    });
    // Closing stores the interval box's shown item, which for a stored aaiDisabled is the first
    // one, two weeks.
    EXPECT_EQ(State()->ReadString(QString(), QStringLiteral("Interval"), QString()), QStringLiteral("aai2Weeks"));
}

TEST_F(UpdateAssistant, AFailedCheckCanBeRepeated)
{
    // The version file answers 503, so the check ends with the error badge and the button offers a
    // new check.
    Status = 503;
    Execute(ucmAlways, [&](TOnlineUpdateDlg& dlg) {
        LetTheCheckRun(dlg);
        EXPECT_TRUE(dlg.lInfo->Text().startsWith(TMirkOnlineUpdate::ErrorBadge())) << dlg.lInfo->Text().toStdString();
        EXPECT_TRUE(dlg.btnUpdate->isEnabled());
        EXPECT_EQ(dlg.btnUpdate->text(), QStringLiteral("Neue Version suchen"));
        SaveScreenshot(&dlg, QStringLiteral("OnlineUpdateDlg_Error"));
        // Status is back to 200 before the click, so the repeated check finds version 2.0 and
        // switches to download mode.
        Status = 200;
        QTest::mouseClick(dlg.btnUpdate, Qt::LeftButton);
        EXPECT_TRUE(dlg.CallDownloadUpdate);
    });
}

TEST_F(UpdateAssistant, AFoundUpdateOpensInDownloadModeAndAFailedDownloadIsShown)
{
    // Nothing stored: the check at exit is due at once.
    Execute(ucmAppExit, [&](TOnlineUpdateDlg& dlg) {
        EXPECT_EQ(dlg.UpdAction, uaHasUpdate);
        EXPECT_EQ(dlg.btnUpdate->text(), QStringLiteral("Herunterladen && Installieren"));
        // Counts version requests so far; clicking must go straight to the download, which the 404
        // script makes fail.
        const int checks = Site.Paths().count("GET /updates.txt");
        QTest::mouseClick(dlg.btnUpdate, Qt::LeftButton);
        EXPECT_EQ(Site.Paths().count("GET /updates.txt"), checks);  // no further check
        EXPECT_TRUE(
            dlg.lInfo->Text().startsWith(TMirkOnlineUpdate::ErrorBadge() +
                                         QStringLiteral("Das Installationsprogramm konnte nicht heruntergeladen")));
        EXPECT_TRUE(dlg.btnUpdate->isEnabled());
        EXPECT_TRUE(dlg.CallDownloadUpdate);
        EXPECT_FALSE(dlg.ProgressBar1->isVisible());
    });
    // A failed download requests no termination.
    EXPECT_EQ(Terminated, 0);
    EXPECT_FALSE(Upd.OnProgress);  // the dialog took its handlers back
}

// The installer started from the assistant at start-up, before the program's main loop
// runs: the assistant closes, the program is ending, and its main loop ends at once.
TEST_F(UpdateAssistant, AStartedInstallerEndsTheProgramAlsoBeforeItsMainLoop)
{
    // The script redirects to a small shell script served as binary data, so the download succeeds
    // and the installer is started through the recording shell.
    Site.Server.Route("/cgi-bin/load.cgi", [this](const TSeenRequest&) {
        return TReply::Redirect(302, Site.Https("/files/svksetup").toUtf8());
    });
    Site.Server.Route("/files/svksetup", [](const TSeenRequest&) {
        return TReply::Text("#!/bin/sh\nexit 0\n", "application/octet-stream");
    });
    // A fresh TMirkOnlineUpdate supplies the default TerminateApplication, replacing the fixture's
    // counter for this test only.
    Upd.TerminateApplication = TMirkOnlineUpdate().TerminateApplication;  // the real request
    // Makes sure the download folder exists before the download runs.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    bool stillOpen = true;
    Execute(ucmAppExit, [&](TOnlineUpdateDlg& dlg) {
        ASSERT_EQ(dlg.UpdAction, uaHasUpdate);
        QTest::mouseClick(dlg.btnUpdate, Qt::LeftButton);
        // The program is ending: a loop started now (as the assistant's own) runs no event.
        bool ran = false;
        QEventLoop loop;
        // A zero timer is the first event such a loop would run; ran stays false when the loop
        // returns without running events.
        QTimer::singleShot(0, &loop, [&] {
            ran = true;
            loop.quit();
        });
        loop.exec();
        stillOpen = ran;
    });
    // The installer is started once, the assistant is closed, and the program-wide ending flags
    // are set.
    EXPECT_EQ(Shell.Started.size(), 1);
    EXPECT_FALSE(stillOpen);
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_TRUE(MainLoopEndsAtOnce());
}

TEST_F(UpdateAssistant, NewsOpenItOnceAndClosingRemembersThem)
{
    // The clock is fixed so the dated message is judged against a known time.
    SetNowFunction([] { return QDateTime(QDate(2024, 7, 1), QTime(9, 0)); });
    // The current version plus one message with id 3, so the assistant opens only for the news.
    Versions = "SVK:1.0\r\nMSG\r\n3=2024-06-01|<b>Neu</b>\r\n";
    Execute(ucmAppExit, [&](TOnlineUpdateDlg& dlg) {
        EXPECT_EQ(dlg.UpdAction, uaHasMsgOnly);
        EXPECT_EQ(dlg.NewLastMsgID, 3);
        EXPECT_FALSE(dlg.CallDownloadUpdate);
    });
    // Closing stores the shown message id, so the same message is not offered again.
    EXPECT_EQ(State()->ReadInteger(QString(), QStringLiteral("LastMsgID"), 0), 3);
    // The next due check finds nothing new and shows nothing.
    State()->DeleteKey(QString(), QStringLiteral("LastCheck"));
    bool shown = false;
    // The zero timer closes any modal dialog open when it runs. With nothing new no dialog opens,
    // so it runs only after Execute returns and finds none.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() != nullptr;
        if (shown)
            QApplication::activeModalWidget()->close();
    });
    Upd.Execute(ucmAppExit);
    // Runs the pending timer here when no modal loop has run it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(UpdateAssistant, FeedbackInsteadOfACheck)
{
    {
        // The ini handle is released at the end of this block, before Execute reads the settings.
        auto ini = State();
        ini->WriteString(QString(), QStringLiteral("Interval"), QStringLiteral("aai1Year"));
        ini->WriteDateTime(QString(), QStringLiteral("LastCheck"), EncodeDate(2024, 1, 1));
        ini->WriteDate(QString(), QStringLiteral("FirstCheck"), EncodeDate(2024, 1, 1));
    }
    // Five months after the last check with a yearly interval, the first start shows the wish
    // dialog instead of the update assistant.
    SetNowFunction([] { return QDateTime(QDate(2024, 6, 1), QTime(9, 0)); });
    bool wish = false;
    WithModal([&] { Upd.Execute(ucmFirstStart); },
              [&](QDialog* dlg) { wish = qobject_cast<TWishDlg*>(dlg) != nullptr; });
    EXPECT_TRUE(wish);
}

TEST_F(UpdateAssistant, ProxySettingsAndPictureCredit)
{
    TOnlineUpdateDlg dlg;
    // The dialog is built by hand, without Execute, so its click handlers can be called directly.
    dlg.RegDlg = Reg.get();
    dlg.SetOnlineUpdate(&Upd);
    bool proxyShown = false;
    WithModal([&] { dlg.lProxyClick(); }, [&](QDialog* proxy) { proxyShown = qobject_cast<TProxyDlg*>(proxy); });
    EXPECT_TRUE(proxyShown);
    // The next message box is answered with OK; Image1Click shows the picture credit in it.
    Site.Boxes.Answer(mrOk);
    dlg.Image1Click();
    ASSERT_EQ(Site.Boxes.Shown.size(), 1);
    EXPECT_TRUE(Site.Boxes.Shown[0].Text.startsWith(QStringLiteral("Bildquelle: ")));
    // A progress length of 2^31 is refused with an exception.
    EXPECT_THROW(dlg.ProgressStart(nullptr, qint64(1) << 31), Exception);
}
