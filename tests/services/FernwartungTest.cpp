/*
 * Exercises the remote-support order dialog end to end against a local HTTPS server: required
 * fields and the terms box, copying the order text, posting the order, downloading the program
 * into a per-user folder, reusing a stored copy, starting it, and reporting every failure. The
 * fixture's routes read its fields (OrderStatus, ProgramStatus, Program, HeadLength) at request
 * time, so a test steers the server by changing them before or between calls. Tests either open
 * the dialog modally through the component with Show, or call DownloadRemoteSupport directly on a
 * dialog that has the fixture's component.
 */
#include "services/Fernwartung.h"
#include "services/RegMaster.h"

#include "foundation/MirkPaths.h"
#include "platform/TaskDialog.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedTaskDialogs.h"
#include "tests/services/MakerSite.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The program body the server hands out by default; stored files are compared with it byte for
// byte.
const QByteArray ProgramContent = "#!/bin/sh\nexit 0\n";

// Members are built in declaration order, so Site's registry roots and WebHost entry already exist
// when Reg is created and loaded. Shell records program starts and opened URLs, and Tasks records
// task dialogs and gives them scripted answers.
class Fernwartung : public ::testing::Test {
protected:
    MakerSite Site;
    TRecordingShell Shell;
    TScriptedTaskDialogs Tasks;
    std::unique_ptr<TRegMasterDlg> Reg = MakerSite::NewRegMaster();
    QByteArray Program = ProgramContent;
    // HTTP status of /tv for every method; anything but 200 makes both the size query and the
    // download fail.
    int ProgramStatus = 200;
    // Status of the order POST; 500 shows that a failed order does not stop the download.
    int OrderStatus = 200;
    // Whether the non-GET answer of /tv carries a Content-Length; false leaves the dialog with no
    // announced size to compare, so it must fetch again.
    bool HeadLength = true;

    void SetUp() override
    {
        // Every request to the order script gets the same answer; only the status varies, and its
        // text ends up in the error box.
        Site.Server.Route("/auftrag.php", [this](const TSeenRequest&) {
            return OrderStatus == 200 ? TReply::Text("OK") : TReply::Error(OrderStatus, "Internal Server Error");
        });
        // The checks run in order: a non-200 status wins for every method; a GET is redirected to
        // /files/tv over HTTPS, so each download takes two requests; other methods, such as the
        // size query, get Program itself, with its length only while HeadLength holds.
        Site.Server.Route("/tv", [this](const TSeenRequest& request) {
            if (ProgramStatus != 200)
                return TReply::Error(ProgramStatus, "Not Found");
            if (request.Method == "GET")
                return TReply::Redirect(302, Site.Https("/files/tv").toUtf8());
            TReply reply = TReply::Text(Program, "application/octet-stream");
            reply.SendLength = HeadLength;
            return reply;
        });
        // The redirect target always serves the current Program and ignores ProgramStatus.
        Site.Server.Route("/files/tv",
                          [this](const TSeenRequest&) { return TReply::Text(Program, "application/octet-stream"); });
        // Clearing the folder first stops a file from an earlier test from being taken as already
        // downloaded.
        QDir(Folder()).removeRecursively();
    }
    void TearDown() override { QDir(Folder()).removeRecursively(); }

    // The download folder under the local application-data folder; ProgramFile is the only file
    // name a finished download may leave in it.
    static QString Folder() { return IncludePath(GetSpecialFolder(Csidl::LocalAppData), QStringLiteral("Velmora")); }
    static QString ProgramFile() { return IncludePath(Folder(), QStringLiteral("VelmoraTeamViewer")); }
    // Hidden files are listed too, so a leftover temporary download would show up in the
    // comparisons.
    static QStringList FolderFiles() { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden); }

    // Sets every field the dialog requires and ticks the terms box. The fax keeps its surrounding
    // spaces, and ExpectedRequest keeps them too, so values are sent untrimmed.
    static void Fill(TFernwartungDlg& dlg)
    {
        dlg.eFirma1->setText(QStringLiteral("Müller & Söhne GmbH"));
        dlg.cbAnrede->setCurrentText(QStringLiteral("Frau"));
        dlg.eVorname->setText(QStringLiteral("Anna"));
        dlg.eName->setText(QStringLiteral("Müller"));
        dlg.eStrasse->setText(QStringLiteral("Hauptstr. 5 a"));
        dlg.ePLZ->setText(QStringLiteral("12345"));
        dlg.eOrt->setText(QStringLiteral("Velmstadt"));
        dlg.cbLand->setCurrentText(QStringLiteral("Deutschland"));
        dlg.eTelefon->setText(QStringLiteral("030 1234"));
        dlg.eEMail->setText(QStringLiteral("anna@mueller.example"));
        dlg.eFax->setText(QStringLiteral(" 030 1235 "));
        dlg.cbAGB->setChecked(true);
    }
    QString ExpectedRequest() const
    {
        // CRLF-separated lines: a version line, the terms sentence naming the server's host, an
        // empty line, then every addr. key in fixed order, empty ones included.
        return QStringLiteral("ver=1.0\r\nagb=Ich akzeptiere Ihre AGB (") + Site.Server.Host() +
               QStringLiteral("/agb.htm) und bin damit einverstanden, dass diese Software bei Zahlungsverzug gesperrt "
                              "wird.\r\n\r\naddr.kdnr=\r\naddr.firma1=Müller & Söhne GmbH\r\naddr.firma2=\r\n"
                              "addr.anrede=Frau\r\naddr.titel=\r\naddr.vorname=Anna\r\naddr.name=Müller\r\n"
                              "addr.zusatz=\r\naddr.strasse=Hauptstr. 5 a\r\naddr.plz=12345\r\naddr.ort=Velmstadt\r\n"
                              "addr.land=Deutschland\r\naddr.telefon=030 1234\r\naddr.fax= 030 1235 \r\n"
                              "addr.email=anna@mueller.example\r\naddr.webseite=\r\naddr.ustidnr=\r\n");
    }
    // Shows the dialog through the component and hands it to Drive.
    void Show(const std::function<void(TFernwartungDlg&)>& drive)
    {
        // The open callback blocks in the modal loop until drive has run and WithModal has closed
        // the dialog; an ASSERT_NE inside the lambda ends only the lambda, not the test.
        WithModal([&] { Reg->OpenRemoteSupportURL(); },
                  [&](QDialog* dlg) {
                      auto* form = qobject_cast<TFernwartungDlg*>(dlg);
                      ASSERT_NE(form, nullptr);
                      drive(*form);
                  });
    }
    QList<QByteArray> Programs() const
    {
        QList<QByteArray> paths;
        // Site.Paths gives "METHOD target" strings. Keeping those that end in /tv (GET /tv, HEAD
        // /tv, GET /files/tv) and the POSTs isolates the order and download traffic, and tests use
        // mid() to skip requests they have already checked.
        for (const QByteArray& path : Site.Paths())
            if (path.endsWith("/tv") || path.startsWith("POST"))
                paths.append(path);
        return paths;
    }
};
}  // namespace

TEST_F(Fernwartung, MissingFieldsAndTermsStopEverything)
{
    // Two scripted OK answers, one for each error box raised by the two refused attempts.
    Site.Boxes.Answer(mrOk).Answer(mrOk);
    Show([&](TFernwartungDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Fernwartung"));
        // eKdNr and the progress bar are hidden on a fresh dialog.
        EXPECT_FALSE(dlg.eKdNr->isVisible());
        EXPECT_FALSE(dlg.ProgressBar->isVisible());
        SaveScreenshot(&dlg, QStringLiteral("FernwartungDlg_Empty"));
        Fill(dlg);
        // Three spaces count as empty, so "Firma 1 *" is listed beside the cleared phone field in
        // the first message.
        dlg.eFirma1->setText(QStringLiteral("   "));
        dlg.eTelefon->clear();
        QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
        Fill(dlg);
        dlg.cbAGB->setChecked(false);
        // Clicking the heading also checks the form, so with the terms box unticked it raises the
        // second box and copies nothing.
        QTest::mouseClick(dlg.Label1, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
    });
    ASSERT_EQ(Site.Boxes.Shown.size(), 2);
    EXPECT_EQ(Site.Boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(Site.Boxes.Shown[0].Text,
              QStringLiteral("Bitte füllen Sie die folgenden Felder aus:\r\n\r\nFirma 1 *, Telefon *"));
    EXPECT_EQ(Site.Boxes.Shown[1].Text, QStringLiteral("Bitte akzeptieren Sie die AGB."));
    EXPECT_TRUE(Site.Paths().isEmpty());
    // Reloading shows no saved name, so neither refused action stored the address.
    Reg->LoadCustomerAddress();
    EXPECT_EQ(Reg->CustomerAddress().Name(), QString());  // nothing saved
}

TEST_F(Fernwartung, HeadingCopiesTheRequestAndSavesTheAddress)
{
    // Clearing the clipboard first keeps older text from matching by chance.
    QApplication::clipboard()->clear();
    Show([&](TFernwartungDlg& dlg) {
        Fill(dlg);
        // Clicking the heading copies the order text and saves the address without contacting the
        // server.
        QTest::mouseClick(dlg.Label1, Qt::LeftButton);
    });
    EXPECT_EQ(QApplication::clipboard()->text(), ExpectedRequest());
    EXPECT_TRUE(Site.Paths().isEmpty());

    // The next opening shows the saved address.
    auto again = MakerSite::NewRegMaster();
    // A second component reads the address back from the registry, terms flag included.
    again->LoadCustomerAddress();
    EXPECT_EQ(again->CustomerAddress().Name(), QStringLiteral("Müller"));
    EXPECT_TRUE(again->CustomerAddress().AGB());
    Show([&](TFernwartungDlg& dlg) {
        EXPECT_EQ(dlg.eFirma1->text(), QStringLiteral("Müller & Söhne GmbH"));
        EXPECT_EQ(dlg.cbAnrede->currentText(), QStringLiteral("Frau"));
        EXPECT_EQ(dlg.eFax->text(), QStringLiteral(" 030 1235 "));
        EXPECT_TRUE(dlg.cbAGB->isChecked());
        SaveScreenshot(&dlg, QStringLiteral("FernwartungDlg"));
    });
}

TEST_F(Fernwartung, OrdersDownloadsAndStarts)
{
    int result = -1;
    Show([&](TFernwartungDlg& dlg) {
        Fill(dlg);
        QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
        // Read inside drive, before WithModal could reject the dialog; the dialog accepted and
        // closed itself, so WithModal leaves it alone.
        result = dlg.result();
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    const QList<TSeenRequest> requests = Site.Server.Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests[0].Method, "POST");
    // prog carries the ProgID that NewRegMaster sets.
    EXPECT_EQ(requests[0].Target, "/auftrag.php?typ=fernwartung&prog=SVK");
    EXPECT_TRUE(requests[0].Tls);
    EXPECT_EQ(QString::fromUtf8(requests[0].Body), ExpectedRequest());
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(ReadAll(ProgramFile()), ProgramContent);
    // Only the final file remains; the temporary name used during the download is gone.
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("VelmoraTeamViewer")});
    // The folder must not be readable by group or others, and the program must be neither
    // executable by them nor writable by others.
    EXPECT_EQ(QFileInfo(Folder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(QFileInfo(ProgramFile()).permissions() & (QFile::ExeOther | QFile::ExeGroup | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_EQ(Shell.Started.size(), 1);
    EXPECT_EQ(Shell.Started[0].Program, ProgramFile());
    EXPECT_TRUE(Shell.Started[0].Arguments.isEmpty());
    EXPECT_TRUE(Tasks.Shown.isEmpty());
}

TEST_F(Fernwartung, AStoredProgramOfTheServersSizeIsReused)
{
    // Calling DownloadRemoteSupport directly needs only the component pointer; the dialog is never
    // shown.
    TFernwartungDlg dlg;
    dlg.RegMaster = Reg.get();
    QString error, file;
    ASSERT_TRUE(dlg.DownloadRemoteSupport(Site.Https("/tv"), error, file));
    // Nothing stored yet: no question first.
    EXPECT_EQ(Programs(), (QList<QByteArray>{"GET /tv", "GET /files/tv"}));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(file, ProgramFile());

    // Same size: only asked, not fetched again; the reserved temporary name is gone.
    EXPECT_TRUE(dlg.DownloadRemoteSupport(Site.Https("/tv"), error, file));
    // mid(2) skips the first download's two requests.
    EXPECT_EQ(Programs().mid(2), (QList<QByteArray>{"HEAD /tv"}));
    EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("VelmoraTeamViewer")});

    // Another size, or none announced: fetched again.
    Program = "#!/bin/sh\n# neu\nexit 0\n";
    // The new body is 23 bytes against the stored 17, so the size announced by HEAD differs and
    // the program is fetched again.
    EXPECT_TRUE(dlg.DownloadRemoteSupport(Site.Https("/tv"), error, file));
    HeadLength = false;
    // Without a Content-Length the sizes cannot be compared, so the call downloads again even
    // though the stored file already has the new content.
    EXPECT_TRUE(dlg.DownloadRemoteSupport(Site.Https("/tv"), error, file));
    EXPECT_EQ(Programs().mid(3),
              (QList<QByteArray>{"HEAD /tv", "GET /tv", "GET /files/tv", "HEAD /tv", "GET /tv", "GET /files/tv"}));
    EXPECT_EQ(ReadAll(ProgramFile()), Program);
    // Every successful call starts the program, the reused copy included: four calls, four starts.
    EXPECT_EQ(Shell.Started.size(), 4);
}

TEST_F(Fernwartung, FailedOrderIsReportedAndTheProgramStillComes)
{
    // The order fails, but the download and the start still go ahead.
    OrderStatus = 500;
    Site.Boxes.Answer(mrOk);
    Show([&](TFernwartungDlg& dlg) {
        Fill(dlg);
        QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
    });
    ASSERT_EQ(Site.Boxes.Shown.size(), 1);
    EXPECT_EQ(Site.Boxes.Shown[0].Text, QStringLiteral("Der Fernwartungsauftrag konnte nicht versendet werden.\r\n\r\n"
                                                       "HTTP/1.1 500 Internal Server Error"));
    EXPECT_EQ(Shell.Started.size(), 1);
}

TEST_F(Fernwartung, FailedDownloadOffersTheManualWays)
{
    // The 404 hits the size query and the download alike.
    ProgramStatus = 404;
    // Answers for the three clicks, in order: the second command button (open the download
    // folder), the first (the manual download page), then Cancel.
    Tasks.Answer(TaskDialogFirstButtonResult + 1).Answer(TaskDialogFirstButtonResult).Answer(mrCancel);
    Show([&](TFernwartungDlg& dlg) {
        Fill(dlg);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
        // After each failure the dialog stays open and usable, with its progress bar hidden again.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.isEnabled());
        EXPECT_FALSE(dlg.ProgressBar->isVisible());
    });
    ASSERT_EQ(Tasks.Shown.size(), 3);
    const TTaskDialog& task = Tasks.Shown[0];
    EXPECT_EQ(task.Caption, QStringLiteral("Bestätigen"));
    EXPECT_EQ(task.CommonButtons, unsigned(tcbCancel));
    EXPECT_TRUE(task.Flags & tfUseCommandLinks);
    EXPECT_EQ(task.Text,
              QStringLiteral("Die Fernwartung konnte nicht heruntergeladen werden.\r\n\r\nHTTP/1.1 404 Not Found"));
    ASSERT_EQ(task.Buttons.size(), 2);
    EXPECT_EQ(task.Buttons[0].Caption, QStringLiteral("Selbst aus dem Internet herunterladen"));
    EXPECT_EQ(task.Buttons[1].Caption, QStringLiteral("Download-Ordner öffnen"));
    // URLs are opened in the order of the answers: the folder with a trailing slash, then the page
    // on the server.
    EXPECT_EQ(Shell.Opened, (QList<QUrl>{QUrl::fromLocalFile(Folder() + u'/'), QUrl(Site.Https("/fernwartung.htm"))}));
    EXPECT_TRUE(Shell.Started.isEmpty());
    // A failed download leaves no file behind.
    EXPECT_EQ(FolderFiles(), QStringList());
}

TEST_F(Fernwartung, CutOffOrRefusedDownloadsLeaveNothing)
{
    // A second server whose certificate names another host.
    TLocalHttpServer wrongName(TTestCertificates::Get().WrongNameCert, TTestCertificates::Get().WrongNameKey);
    wrongName.Route("/tv", [](const TSeenRequest&) { return TReply::Text(ProgramContent); });
    // The GET announces 50000 bytes but sends only the 12-byte body, so the download ends short.
    // SendLength is off, so the added header is the only length header.
    Site.Server.Route("/cut", [](const TSeenRequest& request) {
        TReply reply = TReply::Text("#!/bin/sh\nrm", "application/octet-stream");
        reply.SendLength = false;
        if (request.Method == "GET")
            reply.Headers.append({QByteArray("Content-Length"), QByteArray("50000")});
        return reply;
    });
    // Redirects an HTTPS request to plain HTTP.
    Site.Server.Route("/to-http", [this](const TSeenRequest&) {
        return TReply::Redirect(302, Site.Server.Url(QStringLiteral("/files/tv")).toUtf8());
    });
    TFernwartungDlg dlg;
    dlg.RegMaster = Reg.get();
    // Four refused downloads: one cut short, one redirected to HTTP, one with a wrong certificate
    // name, and one plain HTTP address.
    for (const QString& url : {Site.Https("/cut"), Site.Https("/to-http"), wrongName.Url(QStringLiteral("/tv"), true),
                               Site.Server.Url(QStringLiteral("/tv"))}) {
        SCOPED_TRACE(url.toStdString());
        QString error, file;
        EXPECT_FALSE(dlg.DownloadRemoteSupport(url, error, file));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Die Fernwartung konnte nicht heruntergeladen werden.\r\n\r\n")))
            << error.toStdString();
        // file names the target path even when the call fails.
        EXPECT_EQ(file, ProgramFile());
        // No partial or temporary file is left.
        EXPECT_EQ(FolderFiles(), QStringList());
    }
    EXPECT_TRUE(Shell.Started.isEmpty());
}

TEST_F(Fernwartung, ASlowServerIsGivenUp)
{
    // The read time-out drops to one second for this test, below the three-second stall.
    ShortReadTimeout shortTimeout;
    Site.Server.Route("/slow", [](const TSeenRequest&) { return SlowReply(ProgramContent); });
    TFernwartungDlg dlg;
    dlg.RegMaster = Reg.get();
    QString error, file;
    EXPECT_FALSE(dlg.DownloadRemoteSupport(Site.Https("/slow"), error, file));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Fernwartung konnte nicht heruntergeladen werden.\r\n\r\n")));
    EXPECT_EQ(FolderFiles(), QStringList());
    EXPECT_TRUE(Shell.Started.isEmpty());
}

TEST_F(Fernwartung, AProgramThatDoesNotStartIsReported)
{
    // Split into two literals because a hex escape takes every following hex digit; written as one
    // literal, the escape would swallow the next letter. The body is stored but cannot be run.
    Program = "\x7f"
              "ELF, aber kaputt";
    TFernwartungDlg dlg;
    dlg.RegMaster = Reg.get();
    QString error, file;
    EXPECT_FALSE(dlg.DownloadRemoteSupport(Site.Https("/tv"), error, file));
    // A start failure gets its own message, different from the download failures, followed by the
    // file's path.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Fernwartung konnte nicht gestartet werden. Evtl. blockiert eine "
                                                "Virenscanner den Start oder es liegt ein anderer Grund vor.\r\n\r\n")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(ProgramFile()));
}

TEST_F(Fernwartung, AddMissingField)
{
    QString list;
    // Whitespace-only counts as missing, the non-empty Name is skipped, and a null string counts
    // as missing; entries are joined with ", ".
    TFernwartungDlg::AddMissingField(QStringLiteral("Firma 1 *"), QStringLiteral(" \t "), list);
    TFernwartungDlg::AddMissingField(QStringLiteral("Name *"), QStringLiteral("x"), list);
    TFernwartungDlg::AddMissingField(QStringLiteral("Ort *"), QString(), list);
    EXPECT_EQ(list, QStringLiteral("Firma 1 *, Ort *"));
}
