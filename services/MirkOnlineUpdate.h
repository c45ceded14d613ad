#pragma once
// The online update: decides when the program looks for a newer version, fetches the
// maker's version list "updates.txt" over HTTPS, compares the versions, collects the
// maker's news and opens the update assistant when there is something to show; from there
// the user downloads and starts the new installer. Once, after some months of use, the
// feedback dialog is shown instead.
//
// The check state lives in the key "UpdateCheck" of the application-information
// component's Common store: "Interval", "LastCheck", "FirstCheck", "LastMsgID",
// "WishShown". The file "Except.ini" in the vendor's folder of the user's application
// data can force the next check ("NeedsUpdateCheck").
//
// Messages are texts in the HTML label's markup: <b>, <br>, <li>, <fc:clWhite>...</fc>,
// <bc:clRed>...</bc> and links written <a:"address">text</a>.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TCustomIniFile;
class THttpClient;
class TRegMasterDlg;

enum TAutoUpdateInterval { aaiDisabled, aai2Weeks, aai4Weeks, aai8Weeks, aai1Year };
// 0, 14, 28, 56, 365.
int AutoUpdateIntervalDays(TAutoUpdateInterval value);
// The value's name ("aai2Weeks").
QString AutoUpdateIntervalToStr(TAutoUpdateInterval value);
// The value of that name (exact spelling), else Default.
TAutoUpdateInterval StrToAutoUpdateIntervalDef(const QString& text, TAutoUpdateInterval def);

// The outcome of a check.
enum TUpdateAction { uaNone, uaError, uaCheckForUpdate, uaHasUpdate, uaNoUpdate, uaHasMsgOnly, uaShowWishDlg };
// Who asked: the user (open the assistant without a check first), the program's start
// (the very first start always checks) or its exit.
enum TUpdateCheckMode { ucmAlways, ucmFirstStart, ucmAppExit };

class TMirkOnlineUpdate : public QObject {
    Q_OBJECT
public:
    explicit TMirkOnlineUpdate(QObject* owner = nullptr);
    ~TMirkOnlineUpdate() override;

    // The application-information component (identity, proxy, stores); forgotten when it
    // is freed.
    TRegMasterDlg* RegDlg() const { return FRegDlg; }
    void SetRegDlg(TRegMasterDlg* value) { FRegDlg = value; }
    // The last update found costs nothing for the installed version.
    bool UpdateIsFree() const { return FUpdateIsFree; }
    // Use the maker's built-in addresses, set at every due check.
    bool VelmoraURLs() const { return FVelmoraURLs; }
    void SetVelmoraURLs(bool value) { FVelmoraURLs = value; }
    const QString& UrlVersionFile() const { return FUrlVersionFile; }
    void SetUrlVersionFile(const QString& value) { FUrlVersionFile = value; }
    // The page addresses may hold "##PROG##" and "##VER##".
    const QString& UrlProgDownload() const { return FUrlProgDownload; }
    void SetUrlProgDownload(const QString& value) { FUrlProgDownload = value; }
    const QString& UrlProgDownloadDirect() const { return FUrlProgDownloadDirect; }
    void SetUrlProgDownloadDirect(const QString& value) { FUrlProgDownloadDirect = value; }
    const QString& UrlProgChanges() const { return FUrlProgChanges; }
    void SetUrlProgChanges(const QString& value) { FUrlProgChanges = value; }
    const QString& UrlShop() const { return FUrlShop; }
    void SetUrlShop(const QString& value) { FUrlShop = value; }

    // A download starts with this expected size, and the bytes received so far.
    std::function<void(TMirkOnlineUpdate* sender, qint64 progressMax)> OnProgressStart;
    std::function<void(TMirkOnlineUpdate* sender, qint64 progress)> OnProgress;

    // Ends the program after the installer started: the application's terminate request
    // (ApplicationTerminate) unless replaced.
    std::function<void()> TerminateApplication;

    // The whole sequence: check when due, then the update assistant or the feedback dialog.
    void Execute(TUpdateCheckMode checkMode);
    // Decides, fetches and evaluates; false only when the version list could not be
    // fetched. A news line with a malformed date raises the date parser's error.
    bool CheckForUpdates(QString& msg, TUpdateAction& action, TUpdateCheckMode checkMode, int& newLastMsgID);
    // Downloads the installer into the Downloads folder, starts it and ends the program;
    // on failure false with the reason (markup) in ErrorMsg.
    bool Download(QString& errorMsg);

    // A link to UrlProgDownload "Alternative Download-Möglichkeit öffnen"; empty without it.
    QString AltDownloadLink() const;
    // The red error badge, followed by a blank.
    static QString ErrorBadge();
    // Every "##PROG##" (ProgID in lower case) and "##VER##" (the version), any case.
    QString ExpandUrlPlaceholders(const QString& url) const;
    // The Common store's key "UpdateCheck".
    std::unique_ptr<TCustomIniFile> OpenUpdateCheckIni() const;

private:
    void HttpWorkBegin(qint64 workCountMax);
    void HttpWork(qint64 workCount);
    // The client of every transfer: TLS, redirects, the stored proxy.
    void PrepareClient(THttpClient& http);

    QPointer<TRegMasterDlg> FRegDlg;
    bool FUpdateIsFree = false;
    bool FVelmoraURLs = true;
    QString FUrlVersionFile;
    QString FUrlProgDownload;
    QString FUrlProgDownloadDirect;
    QString FUrlProgChanges;
    QString FUrlShop;
};
