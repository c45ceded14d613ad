/*
 * Implements the update check and the installer download behind the update assistant. Execute
 * calls CheckForUpdates unless the user asked directly, then opens TOnlineUpdateDlg or the
 * feedback dialog according to the resulting action, and afterwards stores the chosen interval and
 * the highest news id. CheckForUpdates decides from the stored state whether a check is due,
 * fetches the version list, and builds the markup message from the program's line and the news
 * lines. Download, started from the dialog, uses the addresses that a due check expanded, and
 * reports transfer progress through OnProgressStart and OnProgress. The members that use identity,
 * proxy or stores go through FRegDlg, which must be set beforehand.
 */
#include "services/MirkOnlineUpdate.h"

#include "services/MirkHtmlLabel.h"
#include "services/MirkOnlineUpdateForm.h"
#include "services/MirkWebServer.h"
#include "services/RegMaster.h"
#include "services/uGetKnownFolderPath.h"

#include "foundation/MirkCmdLine.h"
#include "foundation/MirkDates.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkHttp.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/HttpClient.h"
#include "platform/IniFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cmath>

namespace {
const QString Br = QStringLiteral("<br>");
const QString BrBr = QStringLiteral("<br><br>");
const QString UpdateCheckKey = QStringLiteral("UpdateCheck");
const QString KeyInterval = QStringLiteral("Interval");
const QString KeyLastCheck = QStringLiteral("LastCheck");
const QString KeyFirstCheck = QStringLiteral("FirstCheck");
const QString KeyLastMsgID = QStringLiteral("LastMsgID");
const QString KeyWishShown = QStringLiteral("WishShown");
// A news item older than this many days is not shown.
constexpr int NewsDays = 180;
// The feedback dialog comes this many days after the first check.
constexpr int WishDays = 112;

// The table backs both name conversions, so the names stored under "Interval" must match these
// spellings exactly. An unknown name falls back to the caller's default.
const std::pair<TAutoUpdateInterval, const char*> IntervalNames[] = {
    {aaiDisabled, "aaiDisabled"}, {aai2Weeks, "aai2Weeks"}, {aai4Weeks, "aai4Weeks"},
    {aai8Weeks, "aai8Weeks"},     {aai1Year, "aai1Year"},
};

TDateTime Today()
{
    // Cutting off the fractional part of the date-time value leaves midnight of the current day,
    // so day arithmetic below compares whole days.
    return std::floor(NowDateTime());
}

// The lines of a text as a string list splits them: at CR LF, LF or CR, without an empty
// last line for a final line break.
QStringList TextLines(const QString& text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    // Only one trailing empty entry is dropped: "a\nb\n" gives two lines, "a\n\n" still gives "a"
    // and one empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Text before and after the first Sep; all of Text and nothing when there is none.
void SplitAt(const QString& text, QChar sep, QString& before, QString& after)
{
    const qsizetype pos = text.indexOf(sep);
    before = pos < 0 ? text : text.left(pos);
    after = pos < 0 ? QString() : text.mid(pos + 1);
}

// The first-check day, written as today when none was stored; the value read is returned.
TDateTime ReadFirstCheck(TCustomIniFile& ini)
{
    // A stored value of 0 means never checked. The caller gets that 0 back even though today has
    // just been written, which is how the very first start is recognised.
    const TDateTime first = ini.ReadDate(QString(), KeyFirstCheck, 0);
    if (first == 0)
        ini.WriteDate(QString(), KeyFirstCheck, Today());
    return first;
}

// The "NeedsUpdateCheck" flag of Except.ini for this program, reset when it was set.
bool ReadNeedsUpdateCheck(const QString& vendorID)
{
    // The section is the running executable's file name, so each program sharing the vendor folder
    // has its own flag.
    TMirkIni ini(ExceptIniFile(vendorID));
    const QString section = ExtractFileName(ParamStr(0));
    if (!ini.ReadBool(section, QStringLiteral("NeedsUpdateCheck"), false))
        return false;
    // The flag is cleared as soon as it is read, so it forces exactly one check.
    ini.WriteBool(section, QStringLiteral("NeedsUpdateCheck"), false);
    return true;
}
}  // namespace

int AutoUpdateIntervalDays(TAutoUpdateInterval value)
{
    switch (value) {
    case aaiDisabled: return 0;
    case aai2Weeks: return 14;
    case aai4Weeks: return 28;
    case aai8Weeks: return 56;
    case aai1Year: return 365;
    }
    // Reached only for a value outside the enum; it counts as disabled.
    return 0;
}

QString AutoUpdateIntervalToStr(TAutoUpdateInterval value)
{
    for (const auto& [interval, name] : IntervalNames)
        if (interval == value)
            return QLatin1String(name);
    return {};
}

TAutoUpdateInterval StrToAutoUpdateIntervalDef(const QString& text, TAutoUpdateInterval def)
{
    for (const auto& [interval, name] : IntervalNames)
        if (text == QLatin1String(name))
            return interval;
    return def;
}

// ---- TMirkOnlineUpdate --------------------------------------------------------------------

TMirkOnlineUpdate::TMirkOnlineUpdate(QObject* owner) : QObject(owner)
{
    // Tests or hosts can replace this so that a successful download does not end the process.
    TerminateApplication = [] { ApplicationTerminate(); };
}

TMirkOnlineUpdate::~TMirkOnlineUpdate() = default;

QString TMirkOnlineUpdate::ErrorBadge()
{
    return QStringLiteral("<fc:clWhite><bc:clRed><b> Fehler </b></bc></fc> ");
}

QString TMirkOnlineUpdate::AltDownloadLink() const
{
    if (FUrlProgDownload.isEmpty())
        return {};
    return HtmlLink(FUrlProgDownload, QStringLiteral("Alternative Download-Möglichkeit öffnen"));
}

QString TMirkOnlineUpdate::ExpandUrlPlaceholders(const QString& url) const
{
    QString result = url;
    // ProgID is lower-cased before insertion; the version goes in as returned.
    result.replace(QStringLiteral("##PROG##"), LowerText(FRegDlg->ProgID()), Qt::CaseInsensitive);
    result.replace(QStringLiteral("##VER##"), FRegDlg->Version(), Qt::CaseInsensitive);
    return result;
}

std::unique_ptr<TCustomIniFile> TMirkOnlineUpdate::OpenUpdateCheckIni() const
{
    return FRegDlg->CreateRegistryCommon(UpdateCheckKey);
}

void TMirkOnlineUpdate::PrepareClient(THttpClient& http)
{
    // The stored proxy settings are re-read before every transfer, so changes made in the proxy
    // dialog take effect on the next request.
    FRegDlg->ReadProxySettings();
    PrepareSSLHandler(http);
    http.HandleRedirects = true;
    FRegDlg->SetProxySettings(http);
}

void TMirkOnlineUpdate::Execute(TUpdateCheckMode checkMode)
{
    QString msg;
    TUpdateAction action = uaCheckForUpdate;
    int newLastMsgID = 0;
    // For ucmAlways no check runs here: action stays uaCheckForUpdate, and the dialog starts the
    // check itself once it is shown.
    if (checkMode != ucmAlways)
        CheckForUpdates(msg, action, checkMode, newLastMsgID);
    switch (action) {
    case uaShowWishDlg: FRegDlg->ShowWishDlg(); break;
    case uaError:
    case uaCheckForUpdate:
    case uaHasUpdate:
    case uaHasMsgOnly: {
        // The interval and LastMsgID are written back after the dialog closes, whatever button
        // closed it. uaNone and uaNoUpdate open no dialog and write nothing here.
        const std::unique_ptr<TCustomIniFile> ini = OpenUpdateCheckIni();
        TOnlineUpdateDlg dlg;
        dlg.AutoUpdateInterval =
            StrToAutoUpdateIntervalDef(ini->ReadString(QString(), KeyInterval, QString()), aai2Weeks);
        dlg.NewLastMsgID = newLastMsgID;
        dlg.SetOnlineUpdate(this);
        dlg.UpdMessage = msg;
        dlg.UpdAction = action;
        dlg.RegDlg = FRegDlg;
        dlg.exec();
        ini->WriteString(QString(), KeyInterval, AutoUpdateIntervalToStr(dlg.AutoUpdateInterval));
        ini->WriteInteger(QString(), KeyLastMsgID, dlg.NewLastMsgID);
        break;
    }
    case uaNone:
    case uaNoUpdate: break;
    }
}

bool TMirkOnlineUpdate::CheckForUpdates(QString& msg, TUpdateAction& action, TUpdateCheckMode checkMode,
                                        int& newLastMsgID)
{
    if (!FRegDlg)
        throw EAssertionFailed(QStringLiteral("Assertion fehlgeschlagen"));
    action = uaNone;
    msg.clear();
    bool result = true;
    QString news;

    const std::unique_ptr<TCustomIniFile> ini = OpenUpdateCheckIni();
    // A check is due when the user asked, when Except.ini forces it, on the very first start in
    // ucmFirstStart mode, or when the interval has passed.
    bool due = checkMode == ucmAlways;
    if (!due)
        due = ReadNeedsUpdateCheck(FRegDlg->VendorID());
    const TDateTime firstCheck = ReadFirstCheck(*ini);
    if (!due && checkMode == ucmFirstStart && firstCheck == 0)
        due = true;
    if (!due) {
        const int days = AutoUpdateIntervalDays(
            StrToAutoUpdateIntervalDef(ini->ReadString(QString(), KeyInterval, QString()), aai2Weeks));
        // Without a stored LastCheck the default 2000-01-01 makes any enabled interval already
        // passed. Example: with 14 days and a last check on the 1st, the check is due from the
        // 15th on. With aaiDisabled, days is 0 and nothing is due.
        const TDateTime last = ini->ReadDateTime(QString(), KeyLastCheck, EncodeDate(2000, 1, 1));
        due = last > 0 && days > 0 && last + days <= Today();
    }
    newLastMsgID = ini->ReadInteger(QString(), KeyLastMsgID, 0);
    // The stored id is kept apart because newLastMsgID rises while news lines are read, and only
    // ids above the old value count as new.
    const int storedLastMsgID = newLastMsgID;

    if (due) {
        // With the built-in addresses on, every due check overwrites the five URLs, including any
        // set through the setters.
        if (FVelmoraURLs) {
            FUrlVersionFile = MakerWebURL(QLatin1String(MakerWeb::VersionList));
            FUrlProgDownload = MakerWebURL(QLatin1String(MakerWeb::ManualDownload));
            FUrlProgDownloadDirect = MakerWebURL(QLatin1String(MakerWeb::Installer));
            FUrlProgChanges = MakerWebURL(QLatin1String(MakerWeb::Changes));
            FUrlShop = MakerWebURL(QLatin1String(MakerWeb::Shop));
        }
        // Placeholders are expanded before the fetch, so links built into the messages and the
        // later download use final addresses.
        FUrlProgDownload = ExpandUrlPlaceholders(FUrlProgDownload);
        FUrlProgDownloadDirect = ExpandUrlPlaceholders(FUrlProgDownloadDirect);
        FUrlProgChanges = ExpandUrlPlaceholders(FUrlProgChanges);
        FUrlShop = ExpandUrlPlaceholders(FUrlShop);

        THttpClient http;
        QStringList lines;
        bool fetched = false;
        try {
            PrepareClient(http);
            if (FUrlVersionFile.isEmpty())
                throw Exception(
                    QStringLiteral("Versionsdatei-URL nicht angegeben. Wenden Sie sich an den Hersteller."));
            lines = TextLines(http.Get(FUrlVersionFile));
            fetched = true;
        } catch (const std::exception& e) {
            result = false;
            action = uaError;
            QString text;
            HttpErrorText(&http, e, text,
                          QStringLiteral("Die Proxy-Einstellungen finden Sie unter \"Einstellungen | "
                                         "Proxy-Einstellungen\"."));
            // Only CR LF pairs become breaks; a bare LF in the error text stays as it is.
            msg = ErrorBadge() + text.replace(QStringLiteral("\r\n"), Br);
            msg = ConcatSep(BrBr, msg, AltDownloadLink());
            // A run with the "debug" switch also shows the address that failed.
            if (HasCmdSwitch(QStringLiteral("debug")))
                msg += QStringLiteral("\r\n") + FUrlVersionFile;
        }

        if (fetched) {
            const QString progID = FRegDlg->ProgID();
            const QString version = FRegDlg->Version();
            const TDateTime newsFrom = Today() - NewsDays;
            bool found = false;
            bool newsMode = false;
            for (const QString& line : lines) {
                if (!newsMode) {
                    // The first line starting with "MSG" switches to news mode for the rest of the
                    // list, so program lines after it are read as news.
                    if (line.size() >= 3 && SameText(line.left(3), QStringLiteral("MSG"))) {
                        newsMode = true;
                        continue;
                    }
                    // A program line matches only when ProgID has exactly three characters and the
                    // line starts with them in any case. The character at index 3 is skipped, and
                    // the rest splits at '|', so "ABC:2.1|2.0" gives newest "2.1" and freeFrom
                    // "2.0".
                    if (progID.size() != 3 || line.size() < 3 || !SameText(line.left(3), progID))
                        continue;
                    found = true;
                    QString newest, freeFrom;
                    SplitAt(line.mid(4), u'|', newest, freeFrom);
                    if (IsNewerVersion(version, newest)) {
                        action = uaHasUpdate;
                        // Free means the installed version equals freeFrom or passes
                        // IsNewerVersion against it, with the same argument order that tested
                        // newest above.
                        FUpdateIsFree = IsNewerVersion(freeFrom, version) || version == freeFrom;
                        QString offer;
                        if (FUpdateIsFree)
                            offer = QStringLiteral("<li>Sie können die neue Version ohne weitere Kosten nutzen.<br>");
                        else if (!FUrlShop.isEmpty())
                            offer = QStringLiteral("<li>Um die neue Version nutzen zu können, ") +
                                    HtmlLink(FUrlShop, QStringLiteral("bestellen Sie bitte ein Update im Shop")) +
                                    QStringLiteral(".<br>");
                        else
                            offer = QStringLiteral(
                                "<li>Um die neue Version nutzen zu können, bestellen Sie bitte ein Update.<br>");
                        if (!FUrlProgChanges.isEmpty())
                            offer +=
                                QStringLiteral("<li>") + HtmlLink(FUrlProgChanges, QStringLiteral("Was ist neu")) + Br;
                        msg = QStringLiteral("Die <b>neue Version ") + newest +
                              QStringLiteral("</b> ist verfügbar!<br><br>Bitte klicken Sie auf \"Herunterladen & "
                                             "Installieren\" oder:<br><br>") +
                              offer;
                    } else {
                        // Text is appended here rather than assigned, so each further matching
                        // line adds the sentence again.
                        action = uaNoUpdate;
                        msg += QStringLiteral("Ihre Version ist <b>aktuell</b>.<br>");
                    }
                    continue;
                }
                // A blank line carries no news.
                if (line.trimmed().isEmpty())
                    continue;
                QString number, rest, dateText, text;
                // A news line reads "id=date|text": "7=date|Hello" gives id 7. A non-numeric id
                // becomes 0 and so never counts as new. A malformed date raises the parser's error
                // out of this method.
                SplitAt(line, u'=', number, rest);
                SplitAt(rest, u'|', dateText, text);
                int id = 0;
                if (!TryStrToInt(number, id))
                    id = 0;
                const TDateTime date = StrToDateTimeFmt(IniDatePattern, dateText, 2000);
                // Only news newer than 180 days before today is shown. An unseen id raises the
                // action to uaHasMsgOnly unless an update was already found, which ranks higher.
                if (date > newsFrom) {
                    if (id > storedLastMsgID && action != uaHasUpdate)
                        action = uaHasMsgOnly;
                    news += QStringLiteral("<li><b>") + FormatDateTime(QStringLiteral("dd/mm/yyyy"), date) +
                            QStringLiteral("</b><br>") + text + BrBr;
                    newLastMsgID = qMax(newLastMsgID, id);
                }
            }
            // No matching program line overrides any earlier action with uaError, even when news
            // was found.
            if (!found) {
                msg += QStringLiteral("Der Update-Assistent unterstützt dieses Programm zur Zeit noch nicht. Bitte "
                                      "informieren Sie den Hersteller. Code ") +
                       progID;
                action = uaError;
            }
        }
        if (!news.isEmpty()) {
            RemoveSuffix(news, BrBr);
            news = QStringLiteral("<b>Neuigkeiten</b><br>") + news;
        }
        // The check time is stored after every due check, including a failed fetch, so the next
        // automatic check waits a full interval.
        ini->WriteDateTime(QString(), KeyLastCheck, NowDateTime());
    } else if (firstCheck > 0 && Today() - firstCheck > WishDays && !ini->ReadBool(QString(), KeyWishShown, false)) {
        ini->WriteBool(QString(), KeyWishShown, true);
        action = uaShowWishDlg;
    }

    // An up-to-date message with no news below it gets two leading breaks, which keeps the short
    // text lower down in the assistant's area.
    if (action == uaNoUpdate && news.isEmpty())
        msg = BrBr + msg;
    msg = ConcatSep(Br, msg, news);
    return result;
}

void TMirkOnlineUpdate::HttpWorkBegin(qint64 workCountMax)
{
    if (OnProgressStart)
        OnProgressStart(this, workCountMax);
}

void TMirkOnlineUpdate::HttpWork(qint64 workCount)
{
    if (OnProgress)
        OnProgress(this, workCount);
}

bool TMirkOnlineUpdate::Download(QString& errorMsg)
{
    // This text is preset so that any failure before the installer runs reports a download error.
    // It is replaced once the file is in place.
    errorMsg = ErrorBadge() + QStringLiteral("Das Installationsprogramm konnte nicht heruntergeladen werden.");
    bool result = true;
    QString tempFile;
    try {
        const QString folder = IfEmpty(GetKnownFolderPath(FOLDERID_Downloads), GetTempFolder());
        // The installer is a program: it comes only over a verified encrypted connection.
        if (!FUrlProgDownloadDirect.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Die Adresse \"%1\" ist keine gesicherte Verbindung (HTTPS).")
                                .arg(FUrlProgDownloadDirect));
        // The temporary name is made unique in the target folder, so an existing ".tmp" file of
        // the same name is not reused.
        tempFile = UniqueFileName(IncludePath(folder, FRegDlg->ProgID() + QStringLiteral(".tmp")), QString(), 1, true);

        THttpClient http;
        PrepareClient(http);
        http.OnWorkBegin = [this](qint64 max) { HttpWorkBegin(max); };
        http.OnWork = [this](qint64 count) { HttpWork(count); };
        {
            // Creating the file with NewOnly fails if the name already exists, so the download
            // never writes into a file someone else placed there.
            QFile reserve(tempFile);
            if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw EFCreateError(FileCreateErrorText(tempFile) + reserve.errorString());
        }
        http.Get(FUrlProgDownloadDirect, tempFile);
        QFile::setPermissions(tempFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The file takes its name from the address the download ended at.
        const QString name = ExtractFileName(QUrl(http.Response().URL).path(QUrl::FullyDecoded));
        // The final name comes from the decoded path of the last redirect target. An empty path or
        // a dot segment would give no usable file name.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            throw Exception(QStringLiteral("Die Adresse \"%1\" nennt keinen Dateinamen.").arg(http.Response().URL));
        TTempFileRenamer renamer(IncludePath(folder, name), false);
        renamer.SetTempFileName(tempFile);
        // With overwriting off, an existing installer of that name is kept, and UsedRealFileName
        // reports the name actually chosen.
        renamer.SetOverwriteRealFile(false);
        if (!renamer.Rename())
            throw Exception(QStringLiteral("Die Datei \"%1\" konnte nicht umbenannt werden.").arg(tempFile));
        // Clearing tempFile stops the error handler below from deleting the file that now carries
        // the real name.
        tempFile.clear();
        const QString target = renamer.UsedRealFileName();

        errorMsg = ErrorBadge() +
                   QStringLiteral("Das Installationsprogramm konnte nicht gestartet werden. Evtl. blockiert eine "
                                  "Virenscanner den Start oder es liegt ein anderer Grund vor.");
        const int code = ShellRunFile(target);
        // Result codes up to 32 are treated as failure, as the shell's run-file convention defines
        // them.
        if (code <= 32)
            throw Exception(ShellErrorText(code, target));
        errorMsg.clear();
        if (TerminateApplication)
            TerminateApplication();
    } catch (const std::exception& e) {
        // The platform's exceptions carry their message in Message(); other standard exceptions
        // fall back to what(), read as UTF-8.
        const auto* own = dynamic_cast<const Exception*>(&e);
        errorMsg += BrBr + (own ? own->Message() : QString::fromUtf8(e.what()));
        result = false;
        // Nothing of a failed download stays behind.
        if (!tempFile.isEmpty())
            QFile::remove(tempFile);
    }
    // The alternative download link is appended in both outcomes, when there is one.
    errorMsg = ConcatSep(BrBr, errorMsg, AltDownloadLink());
    return result;
}
