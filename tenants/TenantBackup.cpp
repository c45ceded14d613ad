/*
 * Backs up a product's tenants into one zip archive and offers this through a dialog.
 * ShowTenantBackupDlg fills the dialog's Source from the tenant manager and runs it modally.
 * btnOKClick checks the ticked tenants and the target folder, closes the open tenant and builds
 * one manifest per tenant. WriteTenantBackupArchive then writes the manifests, the local database
 * folders and the settings folders into a temporary file, tests it and renames it to the final
 * archive name. On success every backed-up tenant gets the start time as its LastBackup and the
 * list is marked changed; the folder history and the auto-backup setting are saved once, when the
 * dialog closes.
 */
#include "tenants/TenantBackup.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkMemIni.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkZipFile.h"
#include "platform/AnsiCodec.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/Help.h"
#include "platform/MessageBoxes.h"
#include "platform/TextEncoding.h"
#include "services/RegMaster.h"
#include "tenants/TenantMgr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int ClientWidth = 607;
constexpr int ClientHeight = 528;
// Ini section that holds the most recently used target folders of the combo box.
const QString SectionBackupPath = QStringLiteral("BackupPath");

// The German texts are UTF-8 literals; this turns them into QString so that their umlauts survive.
QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

void ErrorBox(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

QPushButton* FlatButton(const QString& caption)
{
    auto* button = new QPushButton(caption);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* GreyLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColorToQColor(clGrayText));
    label->setPalette(palette);
    return label;
}

// Each list row keeps its tenant as a TObject pointer under ItemObjectRole, set in FormShow; the
// cast back relies on that.
TTenant* ItemTenant(QTreeWidgetItem* item)
{
    return static_cast<TTenant*>(item->data(0, ItemObjectRole).value<TObject*>());
}
}  // namespace

// Example: folder "D:\Bak", program "Mirk", version "5.1", 2024-03-07 and time "142530" give
// "D:\Bak\Mirk 2024-03-07 142530 (5.1).zip". The time comes in as text so the dialog can show a
// placeholder before a run.
QString TenantBackupArchiveName(const QString& Folder, const QString& ProgName, const QString& ProgVer,
                                const QDate& Date, const QString& TimeText)
{
    return IncludePath(Folder, ProgName + u' ' + Date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + TimeText +
                                   QStringLiteral(" (") + ProgVer + QStringLiteral(").zip"));
}

// The tenant's sixteen keys, passwords enciphered as SaveToIni writes them, plus the two settings
// paths and their type names, all in one section "Tenant" of an in-memory ini.
QByteArray TenantBackupManifest(TTenant& Tenant, const QString& SettingsAll, const QString& SettingsAllType,
                                const QString& SettingsThis, const QString& SettingsThisType)
{
    TMirkMemIniFile ini(QString{});
    const QString section = QStringLiteral("Tenant");
    Tenant.SaveToIni(ini, section);
    ini.WriteString(section, QStringLiteral("SettingsAll"), SettingsAll);
    ini.WriteString(section, QStringLiteral("SettingsAllType"), SettingsAllType);
    ini.WriteString(section, QStringLiteral("SettingsThis"), SettingsThis);
    ini.WriteString(section, QStringLiteral("SettingsThisType"), SettingsThisType);
    QStringList lines;
    ini.GetStrings(lines);
    // Trailing empty lines are dropped so the text ends after its last key with exactly one CRLF.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // ANSI as ever while every character fits, so readers of older archives read it as
    // before; a name beyond the code page is kept whole as UTF-8 with its byte-order mark.
    const QByteArray ansi = StringToAnsi(text);
    // The round trip back from ANSI equals the text only when every character is in the code page;
    // any character that is lost or replaced sends the text to the UTF-8 branch.
    if (AnsiToString(ansi) == text)
        return ansi;
    return TEncoding::UTF8()->GetPreamble() + TEncoding::UTF8()->GetBytes(text);
}

// Polls up to 20 times with 250 ms pauses, so it waits about five seconds at most; events are
// processed meanwhile so the window stays responsive. The result is a fresh check made after the
// loop.
bool WaitTillFileReleased(const QString& FileName)
{
    for (int round = 0; round < 20 && IsFileLocked(FileName); ++round) {
        QApplication::processEvents();
        QThread::msleep(250);
    }
    return !IsFileLocked(FileName);
}

namespace {
[[noreturn]] void RaiseInUse(const QString& DbFile)
{
    throw Exception(Text("Die Datenbank \"%1\" wird noch von einem anderen Programm verwendet. Beenden Sie "
                         "alle Programme, die diesen Mandanten geöffnet haben, und starten Sie die "
                         "Datensicherung erneut.")
                        .arg(DbFile));
}
}  // namespace

// Throws Exception on every failure, and the temporary file is deleted before the exception
// leaves. Step is called once per item and five more times, which matches the progress bar's range
// in btnOKClick.
void WriteTenantBackupArchive(const QString& ArchiveName, const QList<TTenantBackupItem>& Items,
                              const QString& PrivateDataDir, const QString& ProgSettingsDir,
                              const std::function<void()>& Step,
                              const std::function<bool(const QString& DbFile)>& WaitReleased)
{
    // The archive is written under a temporary name until it passed the test: a fresh one
    // of our own each time, which no one can plant beforehand in a shared folder.
    const QString temp = TempNameBeside(ArchiveName);
    // What killed backups left in this folder goes first.
    RemoveStaleTempFiles(ExtractFilePath(ArchiveName));
    // Step may be empty; this wrapper makes each call site skip it then.
    const auto step = [&] {
        if (Step)
            Step();
    };
    try {
        QStringList dbFiles;
        {
            // The zip object lives in its own block so it is gone before the finished file is
            // tested and renamed.
            TMirkZipFile zip;
            zip.Open(temp, zmWrite);
            int n = 0;
            for (const TTenantBackupItem& item : Items) {
                // Each tenant goes under its own folder "Mandant 1", "Mandant 2"..., numbered by
                // its position in Items, with its manifest as Backup.ini.
                const QString prefix = QStringLiteral("Mandant ") + QString::number(++n);
                zip.Add(item.Manifest, prefix + QStringLiteral("/Backup.ini"));
                // A server tenant contributes only its manifest; its database cannot be read from
                // here.
                if (!item.Tenant->UseServer()) {
                    const QString dbFile = item.Tenant->LocalDBFile();
                    // The wait is asked for only when the database file exists and a waiter was
                    // given; a missing file is still listed and its folder still backed up.
                    if (FileExists(dbFile) && WaitReleased && !WaitReleased(dbFile))
                        RaiseInUse(dbFile);
                    dbFiles.append(dbFile);
                    const QString folder = ExtractFilePath(dbFile);
                    if (!DirectoryExists(folder))
                        throw Exception(Text("Der Ordner \"%1\" des Mandanten \"%2\" existiert nicht.")
                                            .arg(folder, item.Tenant->Name()));
                    // The whole folder of the database goes in, so any other files that lie beside
                    // it are backed up too.
                    zip.AddDir(folder, prefix, QStringLiteral("*"));
                }
                step();
            }
            // Settings folders go under fixed names, SettingsAppData and SettingsProg; an empty or
            // missing folder is left out, but its progress step is still taken.
            if (!PrivateDataDir.isEmpty() && DirectoryExists(PrivateDataDir))
                zip.AddDir(PrivateDataDir, QStringLiteral("SettingsAppData"), QStringLiteral("*"));
            step();
            if (!ProgSettingsDir.isEmpty() && DirectoryExists(ProgSettingsDir))
                zip.AddDir(ProgSettingsDir, QStringLiteral("SettingsProg"), QStringLiteral("*"));
            step();
            // The files are read while the archive is closed: no database may be held now.
            for (const QString& dbFile : dbFiles)
                if (FileExists(dbFile) && IsFileLocked(dbFile))
                    RaiseInUse(dbFile);
            zip.Close();
            step();
        }
        // The closed archive is tested before it may replace anything under the final name.
        if (!TMirkZipFile::IsValid(temp))
            throw Exception(Text("Die Sicherungsdatei ist beschädigt."));
        step();
        // The final file appears only through this rename, so an archive under the final name is
        // always one that passed the test.
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(ArchiveName).constData()) != 0)
            throw Exception(Text("Die Sicherungsdatei \"%1\" kann nicht angelegt werden.").arg(ArchiveName));
    } catch (...) {
        // Catches everything, including the rename and test failures above, so no half-written
        // temporary file stays behind.
        QFile::remove(temp);
        throw;
    }
}

// Returns whether at least one tenant was taken into a run. The callbacks capture Mgr by
// reference, which holds because the dialog ends before this function returns.
bool ShowTenantBackupDlg(TTenantMgr& Mgr, bool AutoStart)
{
    TTenantBackupDlg dlg;
    TTenantBackupSource& source = dlg.Source;
    source.Tenants = &Mgr.Tenants();
    source.ProgName = Mgr.ProgName();
    source.ProgVer = Mgr.ProgVer();
    source.IniName = Mgr.IniName();
    source.AutoBackup = Mgr.AutoBackup();
    source.HelpContextBackup = Mgr.HelpContextBackup();
    source.ProgSettingsDir = ExeDirFile(QStringLiteral("Settings"));
    // The false is passed on to the manager's CloseTenant as it stands.
    source.CloseTenant = [&Mgr] { Mgr.CloseTenant(false); };
    // Without a registration dialog there is no private data folder and no LocalIni, so the
    // manifests get empty settings paths.
    if (Mgr.RegDlg()) {
        source.PrivateDataDir = ExtractFilePath(Mgr.RegDlg()->GetIniName());
        // The type starts as sdDBDir and is reported as text after GetLocalIni may have changed
        // it.
        source.LocalIni = [&Mgr](const TTenant* tenant, bool all, QString& typeName) {
            TSettingsDirType type = sdDBDir;
            const QString result = Mgr.GetLocalIni(tenant, all, type);
            typeName = SettingsDirTypeName(type);
            return result;
        };
    }
    source.SaveSettingAutoBackup = [&Mgr](TMirkIni& ini, bool value) {
        Mgr.SetAutoBackup(value);
        Mgr.SaveSettingAutoBackup(ini);
    };
    dlg.AutoStart = AutoStart;
    dlg.exec();
    // The manager takes the checkbox state whether the dialog was closed by OK or by Close.
    Mgr.SetAutoBackup(dlg.AutoBackup());
    return dlg.BackupDone();
}

// All and None are handed back so the dialog can keep them as cxButton1 and cxButton2.
void AddTenantListHeader(QBoxLayout* Layout, QLabel* Caption, QTreeWidget* List, QPushButton*& All, QPushButton*& None)
{
    auto* head = new QHBoxLayout;
    head->addWidget(Caption);
    head->addStretch(1);
    head->addWidget(new QLabel(Text("Auswählen:")));
    All = FlatButton(QStringLiteral("Alle"));
    None = FlatButton(QStringLiteral("Keine"));
    head->addWidget(All);
    head->addWidget(None);
    Layout->addLayout(head);
    QObject::connect(All, &QPushButton::clicked, List, [List] { CheckAllItems(List, false); });
    QObject::connect(None, &QPushButton::clicked, List, [List] { UncheckAllItems(List, false); });
}

QTreeWidget* NewTenantListView(const QString& SecondColumn, int FirstWidth)
{
    auto* list = new QTreeWidget;
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Mandant"), SecondColumn});
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 0 gets a fixed width; the last column takes the remaining room.
    list->header()->resizeSection(0, FirstWidth);
    list->header()->setStretchLastSection(true);
    return list;
}

void ExploreTargetFolder(const QString& Folder)
{
    if (DirectoryExists(Folder))
        ExploreFolder(Folder);
    else
        ErrorBox(Text("Der Ordner \"%1\" existiert nicht.").arg(Folder));
}

// Bevel, Bar and Buttons are returned through the references; the bar starts hidden and the caller
// appends its buttons after the stretch, so they sit at the right.
QWidget* NewTenantDlgBottom(TMirkBevel*& Bevel, QProgressBar*& Bar, QHBoxLayout*& Buttons)
{
    auto* bottom = new QWidget;
    bottom->setFixedHeight(44);
    SetWidgetColor(bottom, clBtnFace);
    Bevel = new TMirkBevel(bottom);
    Bevel->SetShape(TBevelShape::bsTopLine);
    // A width of 4000 lets the top line span the bottom strip at any dialog width without a resize
    // handler.
    Bevel->setGeometry(0, 0, 4000, 2);
    Buttons = new QHBoxLayout(bottom);
    Buttons->setContentsMargins(16, 9, 16, 8);
    Bar = new QProgressBar;
    Bar->setTextVisible(false);
    Bar->setFixedWidth(220);
    Bar->hide();
    Buttons->addWidget(Bar);
    Buttons->addStretch(1);
    return bottom;
}

// ---- The dialog ---------------------------------------------------------------------------

TTenantBackupDlg::TTenantBackupDlg(QWidget* parent) : QDialog(parent)
{
    // A dialog with title, close and maximise buttons and no context help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(6);

    lTenant = new QLabel(QStringLiteral("Zu sichernde Mandanten"));
    QFont bold = lTenant->font();
    bold.setBold(true);
    lTenant->setFont(bold);
    lvTenants = NewTenantListView(QStringLiteral("Datei"), 200);
    AddTenantListHeader(body, lTenant, lvTenants, cxButton1, cxButton2);
    body->addWidget(lvTenants, 1);
    body->addSpacing(8);

    lPath = new QLabel(QStringLiteral("Zielordner"));
    lPath->setFont(bold);
    body->addWidget(lPath);
    auto* pathRow = new QHBoxLayout;
    cbPath = new QComboBox;
    cbPath->setEditable(true);
    cbPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Button1 = new QPushButton(QStringLiteral("..."));
    Button1->setAutoDefault(false);
    Button1->setFixedWidth(32);
    btnOpenDestDir = new QPushButton(Text("Öffnen"));
    btnOpenDestDir->setAutoDefault(false);
    pathRow->addWidget(cbPath, 1);
    pathRow->addWidget(Button1);
    pathRow->addWidget(btnOpenDestDir);
    body->addLayout(pathRow);
    lPath->setBuddy(cbPath);

    lFileName = GreyLabel(QString());
    lFileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lHint = GreyLabel(Text("Sichern Sie diese Datei regelmäßig auf einem externen Datenträger wie z.B. USB-Stick"));
    cbAutoBackup = new QCheckBox(Text("Datensicherung beim Beenden des Programms ausführen"));
    body->addWidget(lFileName);
    body->addWidget(lHint);
    body->addSpacing(6);
    body->addWidget(cbAutoBackup);
    main->addLayout(body, 1);

    QHBoxLayout* buttons = nullptr;
    QWidget* bottom = NewTenantDlgBottom(MirkBevel2, ProgressBar1, buttons);
    btnOK = new QPushButton(QStringLiteral("OK"));
    btnCancel = new QPushButton(Text("Schließen"));
    btnHelp = new QPushButton(QStringLiteral("?"));
    for (QPushButton* button : {btnOK, btnCancel})
        button->setMinimumSize(75, 25);
    btnHelp->setFixedSize(32, 25);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    main->addWidget(bottom);
    btnOK->setDefault(true);
    btnCancel->setAutoDefault(false);
    btnHelp->setAutoDefault(false);

    // Single-shot 500 ms delay used by AutoStart so the dialog is visible before the backup
    // starts.
    TimerAutostart = new QTimer(this);
    TimerAutostart->setInterval(500);
    TimerAutostart->setSingleShot(true);

    connect(Button1, &QPushButton::clicked, this, [this] {
        BrowseFolderInto(cbPath, lPath->text());
        UpdateOpenButton();
    });
    connect(btnOpenDestDir, &QPushButton::clicked, this, &TTenantBackupDlg::btnOpenDestDirClick);
    connect(cbPath, &QComboBox::editTextChanged, this, [this] { UpdateOpenButton(); });
    connect(btnOK, &QPushButton::clicked, this, &TTenantBackupDlg::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpShowTableOfContents(); });
    // Stopped explicitly before the run, since btnOKClick processes events while it waits.
    connect(TimerAutostart, &QTimer::timeout, this, [this] {
        TimerAutostart->stop();
        btnOKClick();
    });

    PrepareForm(this);
    // Room for a long archive path on two lines.
    lFileName->setMinimumHeight(2 * lFileName->fontMetrics().lineSpacing() + 2);
    resize(ClientWidth, ClientHeight);
}

TTenantBackupDlg::~TTenantBackupDlg() = default;

// Only non-spontaneous shows, the ones the program itself causes such as exec(), refill the
// dialog; a show sent by the window system, for example on restore, leaves ticks and path as the
// user set them.
void TTenantBackupDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TTenantBackupDlg::FormShow()
{
    setWindowTitle(QStringLiteral("Datensicherung ") + QApplication::applicationDisplayName());

    // Every tenant of the list is shown and ticked; the rows hold pointers into Source.Tenants,
    // which must outlive the dialog.
    lvTenants->clear();
    QList<TTenant*> tenants;
    if (Source.Tenants)
        for (int i = 0; i < Source.Tenants->Count(); ++i)
            tenants.append(Source.Tenants->Items(i));
    // By name ignoring case under every locale, as the login dialog sorts its list.
    std::stable_sort(tenants.begin(), tenants.end(),
                     [](const TTenant* a, const TTenant* b) { return CompareText(a->Name(), b->Name()) < 0; });
    for (TTenant* tenant : tenants) {
        auto* item = new QTreeWidgetItem(lvTenants, {tenant->Name(), tenant->GetConnectionInfo()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        item->setData(0, ItemObjectRole, QVariant::fromValue<TObject*>(tenant));
    }

    // The folder history comes from the product's ini; without an ini name the combo box keeps
    // whatever it holds.
    if (!Source.IniName.isEmpty()) {
        TMirkIni ini(Source.IniName);
        LoadComboMRU(cbPath, ini, SectionBackupPath, QString(), true);
    }
    // A preview of the archive name with today's date; "UHRZEIT" stands where the time of the run
    // will be.
    lFileName->setText(QStringLiteral("Sicherungsdatei: ") +
                       TenantBackupArchiveName(cbPath->currentText(), Source.ProgName, Source.ProgVer, Now().date(),
                                               QStringLiteral("UHRZEIT")));
    // A zero help context means the product has no backup help, so the button is hidden.
    btnHelp->setVisible(Source.HelpContextBackup != 0);
    UpdateOpenButton();
    cbAutoBackup->setChecked(Source.AutoBackup);
    if (AutoStart)
        TimerAutostart->start();
}

void TTenantBackupDlg::UpdateOpenButton()
{
    btnOpenDestDir->setEnabled(!cbPath->currentText().isEmpty());
}

void TTenantBackupDlg::btnOpenDestDirClick()
{
    ExploreTargetFolder(cbPath->currentText());
}

// Steps in order: guard, at least one tick, target folder check, closing the open tenant, folder
// input check, then the run with a progress bar and a summary message.
void TTenantBackupDlg::btnOKClick()
{
    // A run waits for databases with window messages processed; a second OK meanwhile is ignored.
    if (FRunning)
        return;
    if (!AnyItemChecked(lvTenants)) {
        ErrorBox(Text("Bitte wählen Sie unter \"%1\" mindesten einen Mandanten aus.").arg(lTenant->text()));
        return;
    }
    const QString folder = cbPath->currentText().trimmed();
    // All rows are checked here, ticked or not, so no local tenant's database folder can be chosen
    // as target.
    for (int i = 0; i < lvTenants->topLevelItemCount(); ++i) {
        const TTenant* tenant = ItemTenant(lvTenants->topLevelItem(i));
        if (!tenant->UseServer() && !tenant->LocalDBFile().isEmpty() &&
            SameFolder(folder, ExtractFilePath(tenant->LocalDBFile()))) {
            ErrorBox(Text("Die Datensicherung kann nicht in einen Mandantenordner erstellt werden. Bitte wählen Sie "
                          "unter \"%1\" einen anderen Ordner aus.")
                         .arg(lPath->text()));
            return;
        }
    }
    // The open tenant is closed before the archive is written so that its database file is not
    // held.
    if (Source.CloseTenant)
        Source.CloseTenant();
    // Taken before the folder check, so the archive's time and the LastBackup stamp mark the start
    // of the run.
    const QDateTime started = Now();
    if (!CheckFolderInput(folder, lPath->text(), Text("Die Datensicherung konnte nicht ausgeführt werden."), true)) {
        cbPath->setFocus();
        return;
    }

    FRunning = true;
    const int itemCount = lvTenants->topLevelItemCount();
    // Example with 3 rows, 2 ticked: the start step 1, 1 for the unticked row, 2 for the ticked
    // rows, 4 inside the writer, and the final step 1 make 9, that is 3 + 6.
    ProgressBar1->setRange(0, itemCount + 6);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    const auto step = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
    TBusyCursor::Show();
    step();
    ComboAddMRUText(cbPath, folder, 8);

    const QString archive = TenantBackupArchiveName(folder, Source.ProgName, Source.ProgVer, Now().date(),
                                                    started.toString(QStringLiteral("HHmmss")));
    QList<TTenant*> processed;
    QStringList serverLines;
    QString error;
    try {
        QList<TTenantBackupItem> items;
        for (int i = 0; i < itemCount; ++i) {
            QTreeWidgetItem* item = lvTenants->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            TTenant* tenant = ItemTenant(item);
            processed.append(tenant);
            // The number matches the folder prefix WriteTenantBackupArchive gives this tenant,
            // since both count ticked rows in list order.
            BakPrePath = QStringLiteral("Mandant ") + QString::number(processed.size());
            QString allType, thisType, all, own;
            if (Source.LocalIni) {
                all = Source.LocalIni(tenant, true, allType);
                own = Source.LocalIni(tenant, false, thisType);
            }
            items.append({tenant, TenantBackupManifest(*tenant, all, allType, own, thisType)});
            // Server tenants are collected for the warning that lists the files to back up by
            // hand.
            if (tenant->UseServer())
                serverLines.append(tenant->Name() + QStringLiteral(") ") + tenant->GetConnectionInfo());
        }
        // The bar steps once per list item, ticked or not.
        for (int i = items.size(); i < itemCount; ++i)
            step();
        WriteTenantBackupArchive(archive, items, Source.PrivateDataDir, Source.ProgSettingsDir, step,
                                 WaitTillFileReleased);
    } catch (const Exception& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    step();
    if (!processed.isEmpty())
        FBackupDone = true;
    TBusyCursor::Hide();
    ProgressBar1->hide();
    FRunning = false;

    // After a failure nothing is stamped, the archive name is not kept and the dialog stays open
    // for another try.
    if (!error.isEmpty()) {
        ErrorBox(ConcatSep(QStringLiteral(" "),
                           Text("Die Datensicherung konnte nicht erfolgreich durchgeführt werden."), error));
        return;
    }
    FArchiveFileName = archive;
    const TDateTime stamp = QDateTimeToDateTime(started);
    // Server tenants are stamped too, although only their manifest is in the archive.
    for (TTenant* tenant : processed)
        tenant->SetLastBackup(stamp);
    // The stamps are only in memory; marking the list changed tells its users to write it back.
    if (Source.Tenants)
        Source.Tenants->SetChanged(true);
    const QString closing =
        Text(" Mandanten wurden gesichert.\r\n\r\nÜberprüfen Sie die Korrektheit der Sicherungsdatei \"%1\".")
            .arg(archive);
    if (!serverLines.isEmpty()) {
        QString lines;
        for (const QString& line : serverLines)
            lines += line + QStringLiteral("\r\n");
        // Example: 5 tenants, 2 on a server, give "3 von 5 Mandanten wurden gesichert", followed
        // by the two server lines.
        MessageDlg(QStringLiteral("%1 von %2").arg(processed.size() - serverLines.size()).arg(processed.size()) +
                       closing + QStringLiteral("\r\n\r\n") +
                       Text("Die Datenbank folgender Mandanten konnte nicht gesichert werden, da sich deren Datenbank "
                            "auf einem Server befindet. ") +
                       Text("Aus Sicherheitsgründen ist von diesem Gerät kein direkter Zugriff auf die "
                            "Datenbankdatei möglich. Sichern Sie daher die folgenden Dateien manuell auf dem "
                            "Server:") +
                       QStringLiteral("\r\n\r\n") + lines,
                   TMsgDlgType::mtWarning, mbOK);
    } else if (!AutoStart) {
        // An automatic run without server tenants ends without any message.
        MessageDlg(Text("Alle ausgewählten") + closing, TMsgDlgType::mtInformation, mbOK);
    }
    accept();
}

// Runs once per dialog through FSaved, however often done is called; the checkbox value is kept in
// Source even when there is no ini to write to.
void TTenantBackupDlg::SaveOnClose()
{
    if (FSaved)
        return;
    FSaved = true;
    Source.AutoBackup = cbAutoBackup->isChecked();
    if (Source.IniName.isEmpty())
        return;
    TMirkIni ini(Source.IniName);
    // The tenant list holds enciphered passwords: rewritten, it is its owner's alone, also
    // when an older list was open to others.
    ini.SetPrivateFile(true);
    SaveComboMRU(cbPath, ini, SectionBackupPath);
    if (Source.SaveSettingAutoBackup)
        Source.SaveSettingAutoBackup(ini, Source.AutoBackup);
}

// Closing is refused while a run is in progress, including Escape and the title bar's close
// button; every other close saves the settings first, by OK as well as by Close.
void TTenantBackupDlg::done(int result)
{
    if (FRunning)
        return;
    SaveOnClose();
    QDialog::done(result);
}
