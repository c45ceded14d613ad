#include "app/Main.h"

#include "app/ChoseMandant.h"
#include "app/ChoseProg.h"
#include "app/InfoDlg.h"
#include "database/MirkDbUpdater.h"
#include "database/MirkIBDataSet.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkPaths.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/FbFileLock.h"
#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/IBCConnection.h"
#include "platform/LinkLabel.h"
#include "platform/MessageBoxes.h"
#include "platform/QtTexts.h"
#include "tenants/TenantMgr.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <optional>

namespace {
const QString SectionSettings = QStringLiteral("Settings");
TRepairCopyRunner gRepairCopyRunner;

// Copies Source to Target (never over an existing file) on a worker thread, while the GUI
// thread goes on painting and handling events: a large database takes many seconds. Only
// the copy leaves the GUI thread; its error is raised here (EAbort when it was stopped).
void CopyWhileHandlingEvents(const QString& source, const QString& target)
{
    std::exception_ptr error;
    std::atomic<bool> ending{false};
    const std::function<bool()> aborted = [&ending] { return ending.load(); };
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            if (gRepairCopyRunner)
                gRepairCopyRunner(source, target, aborted);
            else
                ForceCopyFileAbortable(source, target, true, aborted);
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Only a request to end the program ends the loop before the copy: the copy stops at its
    // next block, so the program ends within moments even with a large database, and leaves
    // nothing under its name. It is waited for, so it never runs on beyond the dialog.
    ending = true;
    worker->wait();
    if (error)
        std::rethrow_exception(error);
}
}  // namespace

void SetRepairCopyRunner(TRepairCopyRunner runner)
{
    gRepairCopyRunner = std::move(runner);
}

void ShowApplicationError(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    MessageDlg(own ? own->Message() : QString::fromLocal8Bit(e.what()), TMsgDlgType::mtError, mbOK);
}

void PrepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Velmora Sorvik"));
    InstallQtGermanTexts();
}

TMainDlg::TMainDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MainDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    lDatabase = new QLabel(QStringLiteral("Mandantendatei"), this);
    eDatabase = new QLineEdit(this);
    eDatabase->setObjectName(QStringLiteral("eDatabase"));
    eDatabase->setMinimumWidth(409);
    lDatabase->setBuddy(eDatabase);
    btnChoseMandant = new QPushButton(QStringLiteral("Mandant auswählen..."), this);
    btnChoseMandant->setFixedWidth(168);
    btnChoseFile = new QPushButton(QStringLiteral("Datei auswählen..."), this);
    btnChoseFile->setFixedWidth(168);
    Label2 = new QLabel(QStringLiteral("Log"), this);
    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setReadOnly(true);
    // Tab leaves the read-only log like any other field.
    mLog->setTabChangesFocus(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(42);
    btnStart = new QPushButton(QStringLiteral("Start"), Panel1);
    btnStart->setDefault(true);
    btnStart->setAutoDefault(true);
    Button2 = new QPushButton(QStringLiteral("Beenden"), Panel1);
    Button2->setAutoDefault(false);
    LinkLabel1 = new TLinkLabel(Panel1);
    LinkLabel1->SetCaption(QStringLiteral("<a>Info über</a>"));
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(16, 8, 15, 8);
    bottom->addWidget(LinkLabel1);
    bottom->addStretch();
    bottom->addWidget(btnStart);
    bottom->addWidget(Button2);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 14, 15, 8);
    grid->setHorizontalSpacing(15);
    grid->setVerticalSpacing(6);
    grid->addWidget(lDatabase, 0, 0);
    grid->addWidget(eDatabase, 1, 0);
    grid->addWidget(btnChoseMandant, 1, 1);
    grid->addWidget(btnChoseFile, 2, 1);
    grid->addWidget(Label2, 2, 0, Qt::AlignBottom);
    grid->addWidget(mLog, 3, 0);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(grid, 1);
    root->addWidget(Panel1);

    setTabOrder(eDatabase, btnChoseMandant);
    setTabOrder(btnChoseMandant, btnChoseFile);
    setTabOrder(btnChoseFile, mLog);
    setTabOrder(mLog, btnStart);
    setTabOrder(btnStart, Button2);

    // The connection: a local file through the embedded engine as the administrator.
    // The embedded engine asks for no password, so none is kept here.
    DB = new TIBCConnection(this);
    DB->SetCharset(QStringLiteral("UTF8"));
    DB->SetUseUnicode(true);
    DB->SetPort(QStringLiteral("3050"));
    DB->SetUsername(QStringLiteral("SYSDBA"));
    QueryQuick = new TMirkQuery(this);
    QueryQuick->SetConnection(DB);
    QueryQuick->SetRefreshNeededMini(false);
    QueryQuick->SetRefreshNeeded(false);
    InfoDlg = new TInfoDlg(this);

    connect(btnChoseMandant, &QPushButton::clicked, this, &TMainDlg::btnChoseMandantClick);
    connect(btnChoseFile, &QPushButton::clicked, this, &TMainDlg::btnChoseFileClick);
    connect(btnStart, &QPushButton::clicked, this, &TMainDlg::btnStartClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    LinkLabel1->OnLinkClick = [this](QObject*, const QString&, TSysLinkType) { LinkLabel1LinkClick(); };

    resize(623, 441);
}

TMainDlg::~TMainDlg()
{
    if (!FLocalIni.isEmpty()) {
        try {
            TMirkIni ini(FLocalIni);
            ini.WriteString(SectionSettings, QStringLiteral("Database"), eDatabase->text());
        } catch (const Exception& e) {
            ShowApplicationError(e);
        }
    }
    DbUpdater.reset();
    FTenantMgr.reset();
}

void TMainDlg::setVisible(bool visible)
{
    // The preparation runs before the window first appears, so a program without a
    // chosen product never shows it.
    if (visible && !FShown) {
        FShown = true;
        bool chosen = true;
        // An error of the preparation reaches the default error box as an error of an
        // event does, and the window shows all the same.
        try {
            chosen = FormShow();
        } catch (const std::exception& e) {
            ShowApplicationError(e);
        }
        if (!chosen) {
            ApplicationTerminate();
            return;
        }
    }
    if (visible && Terminated())
        return;
    QDialog::setVisible(visible);
}

void TMainDlg::done(int r)
{
    // The window stays while a run works: the copy goes on on its worker thread, and the
    // run ends with the updater freed and the connection closed.
    if (FRunning)
        return;
    QDialog::done(r);
}

bool TMainDlg::Terminated() const
{
    return ApplicationTerminated();
}

bool TMainDlg::FormShow()
{
    PrepareForm(this);
    FLocalIni.clear();

    {
        TChoseProgDlg chooser;
        chooser.exec();
        FProgID = chooser.ProgID();
    }
    if (FProgID.isEmpty())
        return false;

    DB->SetClientLibrary(ExeDirFile(QStringLiteral("Firebird/libfbclient.so")));
    FTenantMgr = std::make_unique<TTenantMgr>();
    FTenantMgr->SetDB(DB);
    FTenantMgr->SetQueryQuick(QueryQuick);
    FTenantMgr->SetRegDlg(InfoDlg);

    QString vendor;
    {
        const QString programName = RemoveFileExt(ExtractFileName(ParamStr(0)));
        TMirkIni ini(ExeDirFile(programName + QStringLiteral("_") + FProgID + QStringLiteral(".ini")));
        FTenantMgr->SetProgName(ini.ReadString(SectionSettings, QStringLiteral("ProgName"), QString()));
        FTenantMgr->SetProgID(ini.ReadString(SectionSettings, QStringLiteral("ProgID"), QString()));
        FTenantMgr->SetDbFileExt(ini.ReadString(SectionSettings, QStringLiteral("DbFileExt"), QString()));
        FTenantMgr->SetDbMagicNo(ini.ReadString(SectionSettings, QStringLiteral("DbMagicNo"), QString()));
        vendor = ini.ReadString(SectionSettings, QStringLiteral("Vendor"), QString());
    }
    const QString progName = FTenantMgr->ProgName();

    FLocalIni = InfoDlg->GetPrivateAppDataDir(FTenantMgr->ProgID() + QStringLiteral("/Settings.ini"));
    // A settings folder that cannot be made costs only the stored file name: the error
    // box comes, and the caption, the filter and the tenant list are set all the same.
    try {
        ForceFolder(ExtractFilePath(FLocalIni));
    } catch (const Exception& e) {
        ShowApplicationError(e);
    }

    setWindowTitle(InfoDlg->AppAndVerFull() + QStringLiteral(" für ") + progName);
    QApplication::setApplicationDisplayName(windowTitle());

    FTenantMgr->SetIniName(IncludePath3(AppDataFile(QString(), QString()), vendor + QStringLiteral("/") + progName,
                                        QStringLiteral("Tenants.ini")));

    const QString ext = FTenantMgr->DbFileExt();
    OpenDlg.DefaultExt = ext;
    OpenDlg.Filter = progName + QStringLiteral("-Dateien (*") + ext + QStringLiteral(")|*") + ext;
    OpenDlg.Parent = this;

    {
        TMirkIni ini(FTenantMgr->IniName());
        bool imported = false;
        FTenantMgr->LoadTenants(ini, imported);
    }
    {
        TMirkIni ini(FLocalIni);
        eDatabase->setText(ini.ReadString(SectionSettings, QStringLiteral("Database"), QString()));
    }
    btnStart->setFocus();
    return true;
}

void TMainDlg::Log(quint8 Kind, const QString& Text)
{
    mLog->appendPlainText(Now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" ") + LogKindChar(Kind) +
                          QStringLiteral(": ") + Text);
}

// The choose buttons and the info link do nothing while a run works, whatever reaches them
// (a click queued before the run, a keyboard activation): their dialogs' event loops would
// hold the run, and the field must go on naming the file being repaired.
void TMainDlg::btnChoseFileClick()
{
    if (FRunning)
        return;
    OpenDialogForEdit(OpenDlg, eDatabase);
}

void TMainDlg::btnChoseMandantClick()
{
    if (!FTenantMgr || FRunning)
        return;
    TChoseMandantDlg dialog(*FTenantMgr, this);
    dialog.SetDatabaseFile(eDatabase->text());
    if (dialog.exec() == QDialog::Accepted)
        eDatabase->setText(dialog.DatabaseFile());
}

void TMainDlg::LinkLabel1LinkClick()
{
    if (FRunning)
        return;
    InfoDlg->ShowAboutDlg();
}

void TMainDlg::btnStartClick()
{
    // One run at a time. A run lets events through (its progress box), and a click on Start
    // that arrives then, whichever window was active, starts nothing.
    if (!FTenantMgr || FRunning)
        return;
    FRunning = true;
    // Nothing else in the window starts work or changes the file while the run works; the
    // log pane stays readable. Every way out enables it all again.
    const QList<QWidget*> controls = {eDatabase, btnChoseMandant, btnChoseFile, LinkLabel1, btnStart, Button2};
    for (QWidget* control : controls)
        control->setEnabled(false);
    const auto ready = qScopeGuard([this, controls] {
        for (QWidget* control : controls)
            control->setEnabled(true);
        FRunning = false;
    });

    Log(0, QStringLiteral("Start ") + Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The line and the disabled button show before the check and the copy take their time.
    repaint();
    const QString file = eDatabase->text();
    const QString copyName = UniqueFileName(file + QStringLiteral(".copy"), QStringLiteral("-"), 1, false);
    if (!FileExists(file)) {
        MessageDlg(Format(QStringLiteral("Die unter \"%s\" angegebene Datei \"%s\" existiert nicht."),
                          QVariantList{lDatabase->text(), file}),
                   TMsgDlgType::mtError, mbOK);
        return;
    }

    DB->SetDatabase(file);
    QString error;
    TRunResult result;
    {
        // Every way out of the check and the run frees the updater and closes the main
        // connection, before the outcome is shown.
        const auto release = qScopeGuard([this] {
            DbUpdater.reset();
            try {
                DB->Disconnect();
            } catch (...) {
            }
        });
        result = CheckAndRepair(file, copyName, error);
    }
    switch (result) {
    case TRunResult::Refused: break;
    case TRunResult::CheckFailed:
        LogRefusal(file, error);
        ShowApplicationError(Exception(error));
        break;
    case TRunResult::Failed: Log(2, error); break;
    case TRunResult::Done: MessageDlg(QStringLiteral("Fertig."), TMsgDlgType::mtInformation, mbOK); break;
    }
}

// A run refused before the copy (a file that is no database, one that another program
// holds, an engine that cannot start) leaves its reason in the log pane and in the log file
// as well as in the box, like an error of the run itself.
void TMainDlg::LogRefusal(const QString& file, const QString& error)
{
    Log(2, error);
    try {
        const TMirkLogger logger(InfoDlg->GetPrivateAppDataDir(QStringLiteral("Sorvik.log")));
        logger.Log(QString(78, QLatin1Char('-')));
        logger.Log(QStringLiteral("DB=") + file);
        logger.Log(error);
    } catch (const Exception&) {
        // The box still tells the user; a log file that cannot be written must not hide it.
    }
}

TMainDlg::TRunResult TMainDlg::CheckAndRepair(const QString& file, const QString& copyName, QString& error)
{
    // The copy is the backup that the pending-update message asks to put back: it is taken
    // while none of our attachments holds the file, and under the engine's own lock of it,
    // so no engine, ours or another program's, writes to the file while it is copied. A file
    // that another attachment holds is refused as the check refuses it, before any copy.
    std::optional<TFbFileLock> copyLock;
    try {
        if (!FTenantMgr->CheckMagicNo(FTenantMgr->ProgName(), FTenantMgr->DbMagicNo()))
            return TRunResult::Refused;
        DB->Disconnect();
        copyLock.emplace(file);
    } catch (const Exception& e) {
        error = e.Message();
        return TRunResult::CheckFailed;
    }

    TBusyCursor::Show();
    const auto idle = qScopeGuard([] { TBusyCursor::Hide(); });
    try {
        CopyWhileHandlingEvents(file, copyName);
        // The updater's engine opens the file next, which the lock would keep out.
        copyLock.reset();

        DbUpdater = std::make_unique<TMirkDbUpdater>();
        DbUpdater->Scripts().SetAutoLoadFile(
            ExeDirFile(QStringLiteral("Data/Sorvik") + FProgID + QStringLiteral(".sql")));
        DbUpdater->SetIsRepair(true);
        DbUpdater->SetTableSettings(QStringLiteral("SET_DB"));
        DbUpdater->SetDBConnectionInfo(DB->Database());
        DbUpdater->SetUseServer(false);
        DbUpdater->SetLogFileName(InfoDlg->GetPrivateAppDataDir(QStringLiteral("Sorvik.log")));
        DbUpdater->SetHostConnection(DB);
        if (!DbUpdater->IsCurrentVersion() && DbUpdater->CanUpdate()) {
            DbUpdater->AssignConnect(*DB);
            DbUpdater->Update();
        }
        return TRunResult::Done;
    } catch (const Exception& e) {
        error = e.Message();
        return TRunResult::Failed;
    }
}
