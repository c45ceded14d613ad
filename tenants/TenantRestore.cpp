/*
 * Restores tenants from a backup archive or from a single tenant database file through a two-page
 * wizard. Page one takes the source file and a target folder. ReadSource turns the source into
 * TRestoreTenant items owned by FItems, read from each Mandant N\Backup.ini manifest of an archive
 * or made from the file name, and FillList shows them for ticking on page two. StartRestore
 * resolves name clashes, then ExtractBackupTenants checks every archive entry before it writes
 * anything and removes the folders it created if it fails. Each restored tenant is copied into a
 * new TTenant and added to the manager's list.
 */
#include "tenants/TenantRestore.h"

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
#include "platform/Exceptions.h"
#include "platform/FileDialogs.h"
#include "platform/FileIO.h"
#include "platform/Help.h"
#include "platform/MessageBoxes.h"
#include "services/MirkMsgDlg.h"
#include "tenants/TenantBackup.h"
#include "tenants/TenantMgr.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Starting client size, applied by resize at the end of the constructor; the dialog stays
// resizable and maximizable.
constexpr int ClientWidth = 713;
constexpr int ClientHeight = 451;
// Ini sections for the recent entries of the two combo boxes, loaded in FormShow and saved in
// SaveOnClose.
const QString SectionSrcFile = QStringLiteral("TenantRestoreDlg.SrcFile");
const QString SectionDestDir = QStringLiteral("TenantRestoreDlg.DestDir");

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

void ErrorBox(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

QString JoinPath(const QString& Folder, const QString& Name)
{
    return IncludePath(Folder, Name);
}

// The file name of a stored path written on either system.
QString StoredFileName(const QString& Path)
{
    // Cuts after whichever separator comes last. With neither present, both lookups give -1 and
    // the whole string is kept. C:\Data\Nord.db gives Nord.db.
    const qsizetype cut = std::max(Path.lastIndexOf(u'/'), Path.lastIndexOf(u'\\'));
    return Path.mid(cut + 1);
}

// The ini text of a manifest: a byte-order mark decides, else the ANSI code page.
QStringList ManifestLines(const QByteArray& bytes)
{
    QString text;
    // The encoding is known only from a byte-order mark. ConvertInitialBom keeps that mark as
    // U+FEFF in the text, so it is stripped by hand below.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = AnsiToString(bytes);
    }
    // \r\n comes first in the alternation, so a Windows line end counts as one break, not two. A
    // final line end leaves an empty last line.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

[[noreturn]] void RaiseHostile(const QString& name, const QString& reason)
{
    // The promise that nothing was restored holds because every caller runs these checks before
    // the first file is written.
    throw Exception(Text("Die Datensicherung enthält den Eintrag \"%1\", %2. Aus Sicherheitsgründen wurde nichts "
                         "wiederhergestellt.")
                        .arg(name, reason));
}

void CheckEntryName(TMirkZipFile& zip, int index)
{
    const QString name = zip.FileName(index);
    // Matches a drive letter and colon at the start or right after a slash, as in C:x or a/C:/b.
    static const QRegularExpression driveLetter(QStringLiteral("(^|/)[A-Za-z]:"));
    const QStringList parts = name.split(u'/');
    // Refuses absolute names, drive letters, NUL characters and any .. segment. A plain . segment
    // passes here and is folded later by cleanPath.
    if (name.startsWith(u'/') || name.contains(driveLetter) || name.contains(QChar(0)) ||
        parts.contains(QStringLiteral("..")))
        RaiseHostile(name, Text("dessen Name aus dem Zielordner hinausführt"));
    // Link entries are refused whatever their name.
    if (zip.IsLink(index))
        RaiseHostile(name, Text("der eine Verknüpfung ist"));
}

// A folder on the way from Root down to Target that is a link would lead the file elsewhere.
void CheckNoLinkOnTheWay(const QString& Root, const QString& Target, const QString& entry)
{
    QString folder = QDir::cleanPath(Root);
    // Works only for a Target inside Root, which the caller has checked. A cleaned Root D:/T/Nord
    // and Target D:/T/Nord/a/b/f.db give the parts a, b and f.db.
    const QStringList parts = QDir::cleanPath(Target).mid(folder.size()).split(u'/', Qt::SkipEmptyParts);
    // Stops before the last part, the file itself, so only D:/T/Nord/a and D:/T/Nord/a/b are
    // checked; Root itself is not.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += u'/' + parts.at(i);
        if (QFileInfo(folder).isSymLink())
            RaiseHostile(entry, Text("dessen Zielordner \"%1\" eine Verknüpfung ist").arg(folder));
    }
}
// The outermost folder on the way to Folder that does not exist yet; empty when Folder exists.
QString FirstMissingFolder(const QString& Folder)
{
    QString missing;
    // Climbs until it meets an existing folder and keeps the last missing one: with D:/T existing,
    // D:/T/Nord/sub gives D:/T/Nord. A root whose parent is itself ends the loop.
    for (QString folder = QDir::cleanPath(Folder); !folder.isEmpty() && !QFileInfo::exists(folder);) {
        missing = folder;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return missing;
}

// The folders a run made, taken away again with what it wrote there when the run fails,
// so the next try finds the tenant's name free; folders that were there stay.
class TCreatedFolders {
public:
    // Call before the folder is created.
    void Note(const QString& Folder)
    {
        // Only the outermost missing folder is kept, because removing it removes everything made
        // below it. If called after creation, nothing is missing and nothing is noted.
        const QString missing = FirstMissingFolder(Folder);
        if (!missing.isEmpty() && !FFolders.contains(missing))
            FFolders.append(missing);
    }
    void Remove() const
    {
        for (const QString& folder : FFolders)
            if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
                QDir(folder).removeRecursively();
    }

private:
    QStringList FFolders;
};

// Temporary files that killed restores left in Folder and below it (stale ones only).
void SweepStaleTemps(const QString& Folder)
{
    RemoveStaleTempFiles(Folder);
    // Sweeps Folder itself first, then every subfolder, hidden ones included. NoSymLinks keeps the
    // walk out of linked folders.
    QDirIterator it(Folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        RemoveStaleTempFiles(it.next());
}
}  // namespace

// Gives the tenant number of a manifest entry: Mandant 12\Backup.ini gives 12. Mandant
// 3\sub\Backup.ini, Mandant 0\Backup.ini, a number too large for int and any other name all give
// 0.
int BackupManifestNumber(const QString& EntryNameWin)
{
    const qsizetype start = EntryNameWin.indexOf(QStringLiteral("Mandant "), 0, Qt::CaseInsensitive);
    if (start < 0)
        return 0;
    // 8 is the length of "Mandant " with its space.
    const qsizetype from = start + 8;
    const qsizetype end = EntryNameWin.indexOf(QStringLiteral("\\Backup.ini"), from, Qt::CaseInsensitive);
    if (end < 0)
        return 0;
    const QString number = EntryNameWin.mid(from, end - from);
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(number).hasMatch())
        return 0;
    bool ok = false;
    const int n = number.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// Builds one item per manifest, in archive order. Exceptions from the archive or from the size
// check reach the caller, which shows them.
TRestoreTenants ReadBackupTenants(const QString& ZipFileName, const QString& DestFolder,
                                  const std::function<QString(const QString&)>& TenantSubDir)
{
    TRestoreTenants result;
    TMirkZipFile zip;
    zip.Open(ZipFileName, zmRead);
    for (int i = 0; i < zip.FileCount(); ++i) {
        const int n = BackupManifestNumber(zip.GetFileNameWin(i));
        if (n <= 0)
            continue;
        auto tenant = std::make_unique<TRestoreTenant>();
        // The base path is rebuilt from the number; ExtractBackupTenants later matches it against
        // entry names, ignoring case.
        tenant->UnzipBasePath = QStringLiteral("Mandant ") + QString::number(n);
        // Manifests are small; a huge entry under that name is no manifest of ours.
        if (zip.UncompressedSize(i) > 1024 * 1024)
            throw Exception(Text("Der Eintrag \"%1\" der Datensicherung ist zu groß.").arg(zip.FileName(i)));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        zip.ExtractToStream(i, buffer);
        TMirkMemIniFile ini(QString{});
        ini.SetStrings(ManifestLines(buffer.data()));
        tenant->LoadFromIni(ini, QStringLiteral("Tenant"));
        // Without a TenantSubDir callback the tenant name is the subfolder: DestFolder D:/Data and
        // the name Nord give the folder Nord inside D:/Data.
        tenant->DestDir = JoinPath(DestFolder, TenantSubDir ? TenantSubDir(tenant->Name()) : tenant->Name());
        result.push_back(std::move(tenant));
    }
    zip.Close();
    return result;
}

// Works in two passes. First every entry is checked and mapped to a target, then the overwrite
// questions are asked and the accepted files are written.
void ExtractBackupTenants(const QString& ZipFileName, const QList<TRestoreTenant*>& Items,
                          const std::function<void(int Index, int Count)>& Progress)
{
    // Each folder is swept for a killed run's files once, not before each of its files.
    const TStaleTempSweepRun sweepRun;
    TMirkZipFile zip;
    zip.Open(ZipFileName, zmRead);
    const int count = zip.FileCount();

    // Every name first: a hostile archive writes nothing at all.
    struct TJob {
        int Index;
        QString Target;
    };
    std::vector<TJob> jobs;
    QSet<QString> names;
    QSet<QString> targets;
    for (int i = 0; i < count; ++i) {
        CheckEntryName(zip, i);
        const QString name = zip.FileName(i);
        // Exact duplicate names are refused. These checks run on every entry, including entries
        // that belong to no chosen tenant.
        if (names.contains(name))
            RaiseHostile(name, Text("der mehrfach vorhanden ist"));
        names.insert(name);
        // Folder entries and manifests are checked but never written.
        if (name.endsWith(u'/'))
            continue;
        const QString winName = zip.GetFileNameWin(i);
        if (ExtractFileName(name).compare(QStringLiteral("Backup.ini"), Qt::CaseInsensitive) == 0)
            continue;
        for (TRestoreTenant* item : Items) {
            const QString base = item->UnzipBasePath + u'\\';
            if (!(winName + u'\\').startsWith(base, Qt::CaseInsensitive))
                continue;
            const QString relative = name.mid(base.size());
            const QString target = QDir::cleanPath(JoinPath(item->DestDir, relative));
            // The target must lie strictly below the cleaned DestDir, which also catches a
            // relative part that cleanPath folds away entirely.
            if (relative.isEmpty() || !target.startsWith(QDir::cleanPath(item->DestDir) + u'/'))
                RaiseHostile(name, Text("dessen Name aus dem Zielordner hinausführt"));
            CheckNoLinkOnTheWay(item->DestDir, target, name);
            // Different names can meet after cleaning: Mandant 1/a/./f and Mandant 1/a/f give the
            // same target and are refused.
            if (targets.contains(target))
                RaiseHostile(name, Text("der mehrfach vorhanden ist"));
            targets.insert(target);
            jobs.push_back({i, target});
        }
    }

    // The questions first; then every file is written, flushed and renamed in one go, so
    // an interrupted restore leaves no file half written under its name.
    quint8 choice = 0;
    QList<QPair<int, QString>> files;
    TCreatedFolders created;
    try {
        for (const TJob& job : jobs) {
            // Noted before ForceFolder, as TCreatedFolders requires. The folder is made even when
            // its file is then declined.
            created.Note(ExtractFilePath(job.Target));
            ForceFolder(ExtractFilePath(job.Target));
            if (FileExists(job.Target) && !ConfirmOverwriteAll(job.Target, choice))
                continue;
            files.append({job.Index, job.Target});
        }
        if (!files.isEmpty())
            zip.ExtractToFiles(files, files.first().second.left(files.first().second.lastIndexOf(u'/')),
                               [&](int index) {
                                   if (Progress)
                                       Progress(index, count);
                               });
    } catch (...) {
        // Removes only the folders this run created, with everything written into them, then
        // rethrows. Files written into folders that existed before stay.
        created.Remove();
        throw;
    }
    // The caller's callback sets the bar range to 0 through count-1, so this last call fills it.
    if (Progress)
        Progress(count - 1, count);
    zip.Close();
}

bool ShowTenantRestoreDlg(TTenantMgr& Mgr)
{
    TTenantRestoreDlg dlg;
    // Target must be filled before exec, since FormShow reads it when the dialog first shows.
    TTenantRestoreTarget& target = dlg.Target;
    target.Tenants = &Mgr.Tenants();
    target.DbFileExt = Mgr.DbFileExt();
    target.IniName = Mgr.IniName();
    target.HelpContextBackup = Mgr.HelpContextBackup();
    // Without a name this is the base folder itself, the one new tenants are created in.
    target.DefaultDestDir = ExcludeTrailingBackslashKeepRoot(Mgr.GetDefLocalDBFileName(QString()));
    // Captures Mgr by reference; Mgr outlives dlg, which is local to this function.
    target.TenantSubDir = [&Mgr](const QString& name) { return Mgr.GetTenantSubDir(name); };
    dlg.exec();
    return dlg.MinOneRestored();
}

// ---- The dialog ---------------------------------------------------------------------------

TTenantRestoreDlg::TTenantRestoreDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    // Page 0 is step 1 and page 1 is step 2. PageChanged treats the last page as the one whose
    // Next button starts the restore.
    pcMain = new QStackedWidget;
    main->addWidget(pcMain, 1);

    // Step 1: source and target.
    tsStep1 = new QWidget;
    // pStep1 is in no layout, so resizeEvent and FormShow size it and place it within the page.
    pStep1 = new QWidget(tsStep1);
    auto* step1 = new QVBoxLayout(pStep1);
    step1->setContentsMargins(24, 0, 24, 0);
    step1->setSpacing(6);
    QFont bold = font();
    bold.setBold(true);
    lSrcFile = new QLabel(QStringLiteral("Datensicherungsdatei"));
    lSrcFile->setFont(bold);
    cbSrcFile = new QComboBox;
    cbSrcFile->setEditable(true);
    cbSrcFile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Button2 = new QPushButton(Text("Auswählen"));
    auto* srcRow = new QHBoxLayout;
    srcRow->addWidget(cbSrcFile, 1);
    srcRow->addWidget(Button2);
    step1->addWidget(lSrcFile);
    step1->addLayout(srcRow);
    step1->addSpacing(14);
    lDestDir = new QLabel(QStringLiteral("Zielordner"));
    lDestDir->setFont(bold);
    cbDestDir = new QComboBox;
    cbDestDir->setEditable(true);
    cbDestDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Button1 = new QPushButton(Text("Auswählen"));
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(cbDestDir, 1);
    destRow->addWidget(Button1);
    step1->addWidget(lDestDir);
    step1->addLayout(destRow);
    lHint = new QLabel(Text("In diesem Ordner wird automatisch ein Unterordner mit dem Mandantennamen angelegt."));
    lHint->setWordWrap(true);
    QPalette grey = lHint->palette();
    grey.setColor(QPalette::WindowText, ColorToQColor(clGrayText));
    lHint->setPalette(grey);
    step1->addWidget(lHint);
    Button3 = new QPushButton(QStringLiteral("Standard-Ordner eintragen"));
    btnOpenDestDir = new QPushButton(Text("Öffnen"));
    auto* destButtons = new QHBoxLayout;
    destButtons->addWidget(Button3);
    destButtons->addWidget(btnOpenDestDir);
    destButtons->addStretch(1);
    step1->addLayout(destButtons);
    lSrcFile->setBuddy(cbSrcFile);
    lDestDir->setBuddy(cbDestDir);
    pcMain->addWidget(tsStep1);

    // Step 2: the tenants found.
    tsStep2 = new QWidget;
    auto* step2 = new QVBoxLayout(tsStep2);
    step2->setContentsMargins(16, 12, 16, 12);
    step2->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Wiederherzustellende Mandanten auswählen"));
    heading->setFont(bold);
    lvTenants = NewTenantListView(QStringLiteral("Zielordner"), 220);
    AddTenantListHeader(step2, heading, lvTenants, cxButton1, cxButton2);
    step2->addWidget(lvTenants, 1);
    pcMain->addWidget(tsStep2);

    for (QPushButton* button : {Button1, Button2, Button3, btnOpenDestDir}) {
        button->setAutoDefault(false);
        button->setMinimumHeight(25);
    }

    QHBoxLayout* buttons = nullptr;
    // buttons starts null and is set by NewTenantDlgBottom, which also creates the bevel and the
    // progress bar.
    QWidget* bottom = NewTenantDlgBottom(MirkBevel2, ProgressBar1, buttons);
    btnPrev = new QPushButton(Text("< Zurück"));
    btnNext = new QPushButton(QStringLiteral("Weiter >"));
    btnCancel = new QPushButton(Text("Schließen"));
    btnHelp = new QPushButton(QStringLiteral("?"));
    for (QPushButton* button : {btnPrev, btnNext, btnCancel})
        button->setMinimumSize(75, 25);
    btnHelp->setFixedSize(32, 25);
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    main->addWidget(bottom);
    // Next is the only default button, so Enter advances the wizard; every other button has
    // autoDefault off.
    btnNext->setDefault(true);
    for (QPushButton* button : {btnPrev, btnCancel, btnHelp})
        button->setAutoDefault(false);

    connect(Button2, &QPushButton::clicked, this, [this] {
        TOpenDialog dialog;
        dialog.Parent = this;
        // %1 is the tenant file extension; with .dat the first choice lists *.zip;*.dat.
        dialog.Filter = Text("Unterstützte Dateien (*.zip;*%1)|*.zip;*%1|Datensicherung (*.zip)|*.zip|"
                             "Mandantendatei (*%1)|*%1|Alle Dateien|*.*")
                            .arg(Target.DbFileExt);
        OpenDialogForCombo(dialog, cbSrcFile);
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        BrowseFolderInto(cbDestDir, lDestDir->text());
        UpdateOpenButton();
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        cbDestDir->setEditText(Target.DefaultDestDir);
        UpdateOpenButton();
    });
    connect(btnOpenDestDir, &QPushButton::clicked, this, &TTenantRestoreDlg::btnOpenDestDirClick);
    connect(cbDestDir, &QComboBox::editTextChanged, this, [this] { UpdateOpenButton(); });
    connect(btnPrev, &QPushButton::clicked, this, &TTenantRestoreDlg::btnPrevClick);
    connect(btnNext, &QPushButton::clicked, this, &TTenantRestoreDlg::btnNextClick);
    // Closes through the overridden done, so the recent entries are saved.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrClose); });
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpShowTableOfContents(); });

    PrepareForm(this);
    pcMain->setCurrentIndex(0);
    PageChanged();
    resize(ClientWidth, ClientHeight);
}

TTenantRestoreDlg::~TTenantRestoreDlg() = default;

QList<TRestoreTenant*> TTenantRestoreDlg::ListedTenants() const
{
    QList<TRestoreTenant*> result;
    for (int i = 0; i < lvTenants->topLevelItemCount(); ++i)
        result.append(
            static_cast<TRestoreTenant*>(lvTenants->topLevelItem(i)->data(0, ItemObjectRole).value<TObject*>()));
    return result;
}

void TTenantRestoreDlg::showEvent(QShowEvent* event)
{
    // Only shows triggered by show or exec run FormShow, so a window-system show, such as
    // restoring a minimized window, does not reload the recent lists over the user's input.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TTenantRestoreDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // pStep1 is outside any layout, so it must be resized and placed again by hand after each
    // resize.
    pStep1->resize(tsStep1->width(), pStep1->sizeHint().height());
    PositionPanelVert(pStep1, tsStep1, 8, 0.3);
}

void TTenantRestoreDlg::FormShow()
{
    setWindowTitle(Text("Datenrücksicherung ") + QApplication::applicationDisplayName());
    btnHelp->setVisible(Target.HelpContextBackup != 0);
    // With an ini the recent lists are loaded, and the folder list gets DefaultDestDir as its
    // default. Without an ini the default is filled in only when the folder box is empty.
    if (!Target.IniName.isEmpty()) {
        TMirkIni ini(Target.IniName);
        LoadComboMRU(cbSrcFile, ini, SectionSrcFile, QString(), true);
        LoadComboMRU(cbDestDir, ini, SectionDestDir, Target.DefaultDestDir, true);
    } else if (cbDestDir->currentText().isEmpty()) {
        cbDestDir->setEditText(Target.DefaultDestDir);
    }
    UpdateOpenButton();
    pStep1->resize(tsStep1->width(), pStep1->sizeHint().height());
    PositionPanelVert(pStep1, tsStep1, 8, 0.3);
}

void TTenantRestoreDlg::PageChanged()
{
    const bool last = pcMain->currentIndex() == pcMain->count() - 1;
    btnPrev->setEnabled(pcMain->currentIndex() > 0);
    btnNext->setText(last ? QStringLiteral("Start") : QStringLiteral("Weiter >"));
}

void TTenantRestoreDlg::UpdateOpenButton()
{
    btnOpenDestDir->setEnabled(!cbDestDir->currentText().isEmpty());
}

void TTenantRestoreDlg::btnOpenDestDirClick()
{
    ExploreTargetFolder(cbDestDir->currentText());
}

void TTenantRestoreDlg::btnPrevClick()
{
    if (pcMain->currentIndex() > 0) {
        pcMain->setCurrentIndex(pcMain->currentIndex() - 1);
        PageChanged();
    }
}

void TTenantRestoreDlg::btnNextClick()
{
    // Page 0 moves on only when ReadSource succeeds; on page 1 the dialog stays where it is after
    // StartRestore.
    if (pcMain->currentIndex() == 0) {
        if (ReadSource()) {
            pcMain->setCurrentIndex(1);
            PageChanged();
        }
    } else {
        StartRestore();
    }
}

namespace {
bool IsArchive(const QString& FileName)
{
    return FileName.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}
}  // namespace

bool TTenantRestoreDlg::ReadSource()
{
    const QString source = cbSrcFile->currentText().trimmed();
    const QString destFolder = cbDestDir->currentText().trimmed();
    if (!FileExists(source)) {
        ErrorBox(Text("Die unter \"%1\" angegebene Datei \"%2\" existiert nicht.").arg(lSrcFile->text(), source));
        return false;
    }
    // A file that is not an archive must end with DbFileExt, compared ignoring case. With an empty
    // DbFileExt every such file is refused.
    if (!IsArchive(source) && (Target.DbFileExt.isEmpty() || !source.endsWith(Target.DbFileExt, Qt::CaseInsensitive))) {
        ErrorBox(Text("Die unter \"%1\" angegebene Datei \"%2\" muss die Dateiendung .zip oder %3 besitzen.")
                     .arg(lSrcFile->text(), source, Target.DbFileExt));
        return false;
    }
    if (!CheckFolderInput(destFolder, lDestDir->text(), QString(), true))
        return false;

    TBusyCursor::Show();
    try {
        // Stored before reading, so even a source that fails to read stays in the recent lists, at
        // most 8 entries each.
        ComboAddMRUText(cbSrcFile, source, 8);
        ComboAddMRUText(cbDestDir, destFolder, 8);
        // The list is cleared before FItems because its rows point to objects that FItems owns.
        lvTenants->clear();
        FItems.clear();
        if (IsArchive(source)) {
            // If reading throws, the assignment does not happen and FItems stays empty.
            FItems = ReadBackupTenants(source, destFolder, Target.TenantSubDir);
        } else {
            auto tenant = std::make_unique<TRestoreTenant>();
            // A single file gives one tenant named after it: D:/x/Nord.db becomes Nord.
            tenant->SetName(RemoveFileExt(ExtractFileName(source)));
            tenant->DestDir =
                JoinPath(destFolder, Target.TenantSubDir ? Target.TenantSubDir(tenant->Name()) : tenant->Name());
            FItems.push_back(std::move(tenant));
        }
    } catch (const Exception& e) {
        TBusyCursor::Hide();
        ErrorBox(e.Message());
        return false;
    } catch (const std::exception& e) {
        TBusyCursor::Hide();
        ErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
    FillList();
    // A lone tenant is ticked at once, so Start can be pressed without ticking.
    if (lvTenants->topLevelItemCount() == 1)
        lvTenants->topLevelItem(0)->setCheckState(0, Qt::Checked);
    TBusyCursor::Hide();
    return true;
}

void TTenantRestoreDlg::FillList()
{
    lvTenants->clear();
    std::vector<TRestoreTenant*> sorted;
    for (const auto& item : FItems)
        sorted.push_back(item.get());
    // By name ignoring case under every locale, as the login dialog sorts its list.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TRestoreTenant* a, const TRestoreTenant* b) {
        return CompareText(a->Name(), b->Name()) < 0;
    });
    for (TRestoreTenant* tenant : sorted) {
        // Server-only tenants show a note instead of a folder.
        const QString second =
            tenant->UseServer() ? QStringLiteral("(Nur Server-Einstellungen, keine Dateien)") : tenant->DestDir;
        auto* item = new QTreeWidgetItem(lvTenants, {tenant->Name(), second});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // The pointer in ItemObjectRole lets StartRestore and ListedTenants find the tenant behind
        // a row; it stays valid while FItems holds that tenant.
        item->setData(0, ItemObjectRole, QVariant::fromValue<TObject*>(tenant));
    }
}

// Asks for new names until the candidate is used by no tenant in the manager's list, by no other
// FItems entry (ignoring case), and by no existing target folder. A cancel throws and stops the
// whole restore. For example, if Nord exists and the user types Nord2, DestDir becomes the Nord2
// folder under the current target folder and the loop checks again.
void TTenantRestoreDlg::ResolveNameClash(TRestoreTenant& Item)
{
    const QString destFolder = cbDestDir->currentText().trimmed();
    QString candidate = Item.Name();
    for (;;) {
        if (DirectoryExists(Item.DestDir))
            SweepStaleTemps(Item.DestDir);
        bool clash = (Target.Tenants && Target.Tenants->IndexOfName(candidate) >= 0) || DirectoryExists(Item.DestDir);
        for (const auto& other : FItems)
            if (other.get() != &Item && other->Name().compare(candidate, Qt::CaseInsensitive) == 0)
                clash = true;
        if (!clash)
            break;
        QString value = candidate;
        if (!InputQueryDlg(Text("Der Mandantenname \"%1\" ist bereits vorhanden.\r\nBitte vergeben Sie einen neuen "
                                "Namen:")
                               .arg(candidate),
                           value, TMsgDlgType::mtConfirmation))
            throw Exception(Text("Sie haben keinen Mandantennamen angegeben, der noch nicht vergeben ist."));
        candidate = value;
        Item.DestDir = JoinPath(destFolder, Target.TenantSubDir ? Target.TenantSubDir(candidate) : candidate);
    }
    // The name changes only once a free one is found.
    Item.SetName(candidate);
}

void TTenantRestoreDlg::StartRestore()
{
    if (lvTenants->topLevelItemCount() == 0) {
        ErrorBox(Text("Die Datensicherung enthält keine Mandanten. Haben Sie eine gültige Datensicherungsdatei "
                      "ausgewählt?"));
        return;
    }
    if (!AnyItemChecked(lvTenants)) {
        ErrorBox(Text("Bitte wählen Sie mindestens einen Mandanten aus, der wiederhergestellt werden soll."));
        return;
    }
    // Collects the ticked tenants in list order. FillList rebuilds the list later, so these
    // pointers, not the rows, carry the ticks across.
    QList<TRestoreTenant*> ticked;
    for (int i = 0; i < lvTenants->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvTenants->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ticked.append(static_cast<TRestoreTenant*>(item->data(0, ItemObjectRole).value<TObject*>()));
    }
    const QString source = cbSrcFile->currentText().trimmed();
    // Copies a restored item into a new TTenant with its database path, and release hands it to
    // Tenants->Add. Without a list the copy is dropped, yet FMinOneRestored is still set.
    const auto append = [this](const TRestoreTenant& item, const QString& dbFile) {
        auto tenant = std::make_unique<TTenant>();
        tenant->Assign(&item);
        tenant->SetLocalDBFile(dbFile);
        if (Target.Tenants) {
            Target.Tenants->Add(tenant.release());
            Target.Tenants->SetChanged(true);
        }
        FMinOneRestored = true;
    };

    TBusyCursor::Show();
    // A range of 0 to 0 shows a busy bar until the first progress call sets the real range.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    QString error;
    // The name checks sweep the target folders; the extraction need not sweep them again.
    const TStaleTempSweepRun sweepRun;
    try {
        // All clashes are resolved first, so a cancelled name question stops the run before any
        // file is written.
        if (IsArchive(source)) {
            for (TRestoreTenant* item : ticked)
                ResolveNameClash(*item);
            ExtractBackupTenants(source, ticked, [this](int index, int count) {
                // std::max keeps the range valid for an archive with no entries.
                ProgressBar1->setRange(0, std::max(count - 1, 0));
                ProgressBar1->setValue(index);
            });
            // Tenants are added only after every file is written. The database path joins the
            // target folder with the file name of the stored path, whichever separator that path
            // uses.
            for (TRestoreTenant* item : ticked)
                append(*item, JoinPath(item->DestDir, StoredFileName(item->LocalDBFile())));
        } else {
            // A single file yields one item, and the check that something is ticked makes it the
            // ticked one.
            TRestoreTenant& item = *ticked.first();
            ResolveNameClash(item);
            const QString target = JoinPath(item.DestDir, ExtractFileName(source));
            // If overwriting is declined, nothing is copied or added and no error is shown.
            if (ConfirmOverwrite(target)) {
                TCreatedFolders created;
                created.Note(item.DestDir);
                try {
                    ForceCopyFile(source, target, false);
                } catch (...) {
                    created.Remove();
                    throw;
                }
                append(item, target);
            }
        }
    } catch (const Exception& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    ProgressBar1->hide();
    TBusyCursor::Hide();
    // Rebuilt because ResolveNameClash may have renamed items and moved their folders; the earlier
    // ticks are then put back by pointer.
    FillList();
    for (int i = 0; i < lvTenants->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvTenants->topLevelItem(i);
        if (ticked.contains(static_cast<TRestoreTenant*>(item->data(0, ItemObjectRole).value<TObject*>())))
            item->setCheckState(0, Qt::Checked);
    }
    if (!error.isEmpty()) {
        ErrorBox(Text("Die Datenrücksicherung konnte nicht abgeschlossen werden:\r\n\r\n") + error);
        return;
    }
    // FMinOneRestored stays true once set, so the close question also follows a later Start that
    // added nothing.
    if (FMinOneRestored &&
        MessageDlg(Text("Fertig!\r\n\r\nFenster schließen?"), TMsgDlgType::mtInformation, mbYesNo) == mrYes)
        done(mrClose);
}

void TTenantRestoreDlg::SaveOnClose()
{
    // Saves once per dialog, and only when an ini name is set.
    if (FSaved || Target.IniName.isEmpty())
        return;
    FSaved = true;
    TMirkIni ini(Target.IniName);
    // The tenant list holds enciphered passwords: rewritten, it is its owner's alone, also
    // when an older list was open to others.
    ini.SetPrivateFile(true);
    SaveComboMRU(cbSrcFile, ini, SectionSrcFile);
    SaveComboMRU(cbDestDir, ini, SectionDestDir);
}

// Every way of closing passes here, including Esc and the title-bar button, since QDialog::reject
// calls done.
void TTenantRestoreDlg::done(int result)
{
    SaveOnClose();
    QDialog::done(result);
}
