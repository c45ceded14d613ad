/*
 * Exercises TMirkOnlineUpdate against a local HTTPS test site whose /updates.txt route serves the
 * fixture's mutable Versions bytes. Each test sets the registration dialog, optionally seeds the
 * update-check ini through State(), pins the clock with SetNow, calls CheckForUpdates or Download,
 * and then checks the action, the HTML message, the stored schedule keys and the requests the site
 * saw. The clock hook and command-line parameters are process-wide, so TearDown resets both. The
 * download fixture adds a recording shell, a wiped downloads folder and hooks that count
 * termination and record progress.
 */
#include "services/MirkOnlineUpdate.h"

#include "services/MirkHtmlLabel.h"
#include "services/uGetKnownFolderPath.h"

#include "foundation/MirkIni.h"
#include "foundation/MirkPaths.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "tests/common/RecordingShell.h"
#include "tests/services/MakerSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
// Prefix every error message must start with; tests compare with startsWith so the reason after it
// can vary.
const QString Badge = QStringLiteral("<fc:clWhite><bc:clRed><b> Fehler </b></bc></fc> ");

// Replaces the clock with a fixed moment, 10:00 unless given; TearDown restores the real clock.
void SetNow(int y, int m, int d, int h = 10, int n = 0)
{
    SetNowFunction([=] { return QDateTime(QDate(y, m, d), QTime(h, n)); });
}

class OnlineUpdate : public ::testing::Test {
protected:
    MakerSite Site;
    // Supplies program ID and version to the checker; by default the version is 1.0 and the ID
    // lowercases to svk, as the expected addresses show.
    std::unique_ptr<TRegMasterDlg> Reg = MakerSite::NewRegMaster();
    TMirkOnlineUpdate Upd;
    // Latest version 1.0 equals the installed 1.0, so a check that goes online reports uaNoUpdate
    // unless a test changes this.
    QByteArray Versions = "SVK:1.0|1.0\r\n";

    void SetUp() override
    {
        Upd.SetRegDlg(Reg.get());
        // The route reads Versions at request time, so a test may reassign it just before a check.
        Site.Server.Route("/updates.txt", [this](const TSeenRequest&) { return TReply::Text(Versions); });
    }
    void TearDown() override
    {
        // Both hooks are global; without this a pinned date or /debug would leak into later tests.
        SetNowFunction({});
        SetCommandLineParams({});
    }
    // Opens a new handle on the same ini the checker uses, so tests can seed or read its schedule
    // keys.
    std::unique_ptr<TCustomIniFile> State() { return Upd.OpenUpdateCheckIni(); }

    struct TResult {
        bool Ok;
        QString Msg;
        TUpdateAction Action;
        int NewLastMsgID;
    };
    // ucmAlways skips the schedule, as the "the user asks" case in Schedule shows, so a plain
    // Check() always fetches the list.
    TResult Check(TUpdateCheckMode mode = ucmAlways)
    {
        TResult r{};
        r.Ok = Upd.CheckForUpdates(r.Msg, r.Action, mode, r.NewLastMsgID);
        return r;
    }
    // Counts version-list fetches among all requests the site has seen; a difference of zero
    // proves a check stayed offline.
    int VersionListRequests() const
    {
        int n = 0;
        for (const QByteArray& path : Site.Paths())
            n += path == "GET /updates.txt";
        return n;
    }
    QString Link(const char* path, const QString& text) const { return HtmlLink(Site.Https(path), text); }
    // The link appended to messages, built from the download address with svk and 1.0 filled in.
    QString AltLink() const
    {
        return Link("/update.php?prog=svk&ver=1.0", U("Alternative Download-Möglichkeit öffnen"));
    }
};
}  // namespace

// Each name round-trips through both converters, and the day counts are fixed: 14, 28, 56 and 365,
// disabled being 0.
TEST(OnlineUpdateNames, Intervals)
{
    const std::tuple<TAutoUpdateInterval, const char*, int> cases[] = {
        {aaiDisabled, "aaiDisabled", 0}, {aai2Weeks, "aai2Weeks", 14}, {aai4Weeks, "aai4Weeks", 28},
        {aai8Weeks, "aai8Weeks", 56},    {aai1Year, "aai1Year", 365},
    };
    for (const auto& [value, name, days] : cases) {
        EXPECT_EQ(AutoUpdateIntervalToStr(value), QLatin1String(name));
        // The default always differs from the expected value, so a passing case proves the name
        // was parsed rather than the default returned.
        EXPECT_EQ(StrToAutoUpdateIntervalDef(QLatin1String(name), aai1Year == value ? aaiDisabled : aai1Year), value);
        EXPECT_EQ(AutoUpdateIntervalDays(value), days);
    }
    // An unknown name or an empty one yields the given default.
    EXPECT_EQ(StrToAutoUpdateIntervalDef(QStringLiteral("aai3Weeks"), aai4Weeks), aai4Weeks);
    EXPECT_EQ(StrToAutoUpdateIntervalDef(QString(), aai2Weeks), aai2Weeks);
}

TEST_F(OnlineUpdate, Placeholders)
{
    // Placeholders are matched without regard to case; the program ID is lowercased ("SvK" becomes
    // "svk") while the version keeps its case ("2.1b").
    Reg->SetProgID(QStringLiteral("SvK"));
    Reg->SetVersion(QStringLiteral("2.1b"));
    EXPECT_EQ(Upd.ExpandUrlPlaceholders(QStringLiteral("/u?p=##PROG##&v=##ver##&q=##Prog##")),
              QStringLiteral("/u?p=svk&v=2.1b&q=svk"));
    // A token missing its last '#' is left as it stands.
    EXPECT_EQ(Upd.ExpandUrlPlaceholders(QStringLiteral("/##PROG#")), QStringLiteral("/##PROG#"));
}

TEST_F(OnlineUpdate, BuiltInAddressesAreSetAtADueCheck)
{
    // The addresses are filled in during a check, which is why the download fixture runs one in
    // SetUp.
    Check();
    EXPECT_EQ(Upd.UrlVersionFile(), Site.Https("/updates.txt"));
    EXPECT_EQ(Upd.UrlProgDownload(), Site.Https("/update.php?prog=svk&ver=1.0"));
    EXPECT_EQ(Upd.UrlProgDownloadDirect(), Site.Https("/cgi-bin/load.cgi?svk.exe"));
    EXPECT_EQ(Upd.UrlProgChanges(), Site.Https("/svkchg"));
    EXPECT_EQ(Upd.UrlShop(), Site.Https("/shop.php?group=svk"));
    EXPECT_EQ(Upd.AltDownloadLink(), AltLink());

    // Without the built-in addresses the own ones are used, their placeholders expanded.
    TMirkOnlineUpdate own;
    own.SetRegDlg(Reg.get());
    // With the built-in addresses off, only the addresses set here exist: the shop address gets
    // its placeholder expanded, and with no download address there is no alternative link.
    own.SetVelmoraURLs(false);
    own.SetUrlVersionFile(Site.Https("/updates.txt"));
    own.SetUrlShop(QStringLiteral("https://shop.example/##PROG##"));
    QString msg;
    TUpdateAction action;
    int id;
    EXPECT_TRUE(own.CheckForUpdates(msg, action, ucmAlways, id));
    EXPECT_EQ(own.UrlShop(), QStringLiteral("https://shop.example/svk"));
    EXPECT_EQ(own.AltDownloadLink(), QString());
}

TEST_F(OnlineUpdate, Schedule)
{
    struct Case {
        const char* Name;
        const char* Interval;   // nullptr: not stored
        bool LastCheck;         // 2024-03-01 15:00 stored
        bool FirstCheck;        // 2024-02-01 stored
        bool NeedsUpdateCheck;  // Except.ini
        TUpdateCheckMode Mode;
        int Day;  // of March 2024
        bool Due;
    };
    // Last check is 2024-03-01 15:00 and the check runs at 10:30. Two weeks end 2024-03-15 15:00,
    // so day 15 is not due and day 16 is; four weeks end 2024-03-29 15:00, so 28 is not due and 30
    // is. Disabled checks only on the very first start; Except.ini or ucmAlways force a check even
    // on day 2.
    const Case cases[] = {
        {"two weeks not yet", "aai2Weeks", true, true, false, ucmAppExit, 15, false},
        {"two weeks over", "aai2Weeks", true, true, false, ucmAppExit, 16, true},
        {"no interval means two weeks", nullptr, true, true, false, ucmFirstStart, 15, false},
        {"four weeks", "aai4Weeks", true, true, false, ucmAppExit, 28, false},
        {"four weeks over", "aai4Weeks", true, true, false, ucmAppExit, 30, true},
        {"nothing stored at exit", nullptr, false, false, false, ucmAppExit, 2, true},
        {"disabled", "aaiDisabled", true, true, false, ucmAppExit, 30, false},
        {"disabled, not the first start", "aaiDisabled", false, true, false, ucmFirstStart, 30, false},
        {"disabled, very first start", "aaiDisabled", false, false, false, ucmFirstStart, 30, true},
        {"disabled, first start but at exit", "aaiDisabled", false, false, false, ucmAppExit, 30, false},
        {"forced by Except.ini", "aaiDisabled", true, true, true, ucmAppExit, 2, true},
        {"the user asks", "aaiDisabled", true, true, false, ucmAlways, 2, true},
    };
    // The forcing flag lives in a section named after the running executable's file name.
    const QString exceptIni = ExceptIniFile(QStringLiteral("Velmora"));
    const QString section = ExtractFileName(ParamStr(0));
    // The folder may not exist yet; TMirkIni needs it to write the file.
    QDir().mkpath(ExtractFilePath(exceptIni));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts without any stored schedule keys, so leftovers from the previous case
        // cannot change the decision.
        State()->EraseSection(QString());
        {
            auto ini = State();
            for (const QString& name : {QStringLiteral("Interval"), QStringLiteral("LastCheck"),
                                        QStringLiteral("FirstCheck"), QStringLiteral("WishShown")})
                ini->DeleteKey(QString(), name);
            if (c.Interval)
                ini->WriteString(QString(), QStringLiteral("Interval"), QLatin1String(c.Interval));
            if (c.LastCheck)
                ini->WriteDateTime(QString(), QStringLiteral("LastCheck"), EncodeDate(2024, 3, 1) + 15.0 / 24);
            if (c.FirstCheck)
                ini->WriteDate(QString(), QStringLiteral("FirstCheck"), EncodeDate(2024, 2, 1));
        }
        // Only cases with NeedsUpdateCheck set get an Except.ini at all.
        QFile::remove(exceptIni);
        if (c.NeedsUpdateCheck) {
            TMirkIni ini(exceptIni);
            ini.WriteBool(section, QStringLiteral("NeedsUpdateCheck"), true);
        }
        // At 10:30, a due check must store the date plus 10.5 / 24.
        SetNow(2024, 3, c.Day, 10, 30);
        const int before = VersionListRequests();
        const TResult r = Check(c.Mode);
        EXPECT_TRUE(r.Ok);
        // A due check fetches the list exactly once; a check that is not due fetches nothing and
        // returns uaNone while still reporting success.
        EXPECT_EQ(VersionListRequests() - before, c.Due ? 1 : 0);
        EXPECT_EQ(r.Action, c.Due ? uaNoUpdate : uaNone);
        auto ini = State();
        if (c.Due) {
            EXPECT_EQ(ini->ReadDateTime(QString(), QStringLiteral("LastCheck"), 0),
                      EncodeDate(2024, 3, c.Day) + 10.5 / 24);
        }
        // The first reading stores today as the first check.
        EXPECT_EQ(ini->ReadDate(QString(), QStringLiteral("FirstCheck"), 0),
                  c.FirstCheck ? EncodeDate(2024, 2, 1) : EncodeDate(2024, 3, c.Day));
        if (c.NeedsUpdateCheck) {
            TMirkIni except(exceptIni);
            // The read default is true, so this only passes if the forced check wrote false back,
            // not if the key vanished.
            EXPECT_FALSE(except.ReadBool(section, QStringLiteral("NeedsUpdateCheck"), true));
        }
    }
}

// A list line pairs the ID with the newest version and, after '|', a version from which the update
// is free; installed 1.0 or 1.1 gets "ohne weitere Kosten", 0.9 must order. ID case and a space
// instead of ':' still match; installed 1.2 or 1.3 is current. Lines for other IDs and an SVK
// entry inside the MSG block do not count, and a list without a usable SVK line yields uaError
// with "Code SVK" while CheckForUpdates still returns true.
TEST_F(OnlineUpdate, VersionsAndPrices)
{
    const QString newVersion =
        U("Die <b>neue Version 1.2</b> ist verfügbar!<br><br>Bitte klicken Sie auf \"Herunterladen & Installieren\" "
          "oder:<br><br>");
    // The "Was ist neu" item only appears when a changes address exists, which without the
    // built-in addresses it does not.
    const QString changes = QStringLiteral("<li>") + Link("/svkchg", QStringLiteral("Was ist neu")) + "<br>";
    struct Case {
        const char* List;
        const char* Installed;
        bool Shop;
        TUpdateAction Action;
        bool Free;
        QString Msg;
    };
    const Case cases[] = {
        {"ABC:9.9\r\nSVK:1.2|1.0\r\n", "1.0", true, uaHasUpdate, true,
         newVersion + U("<li>Sie können die neue Version ohne weitere Kosten nutzen.<br>") + changes},
        {"svk 1.2|1.0\n", "1.1", true, uaHasUpdate, true,
         newVersion + U("<li>Sie können die neue Version ohne weitere Kosten nutzen.<br>") + changes},
        {"SVK:1.2\r\n", "1.1", true, uaHasUpdate, true,
         newVersion + U("<li>Sie können die neue Version ohne weitere Kosten nutzen.<br>") + changes},
        {"SVK:1.2|1.0\r\n", "0.9", true, uaHasUpdate, false,
         newVersion + U("<li>Um die neue Version nutzen zu können, ") +
             Link("/shop.php?group=svk", QStringLiteral("bestellen Sie bitte ein Update im Shop")) + ".<br>" + changes},
        {"SVK:1.2|1.0\r\n", "0.9", false, uaHasUpdate, false,
         newVersion + U("<li>Um die neue Version nutzen zu können, bestellen Sie bitte ein Update.<br>")},
        {"SVK:1.2|1.0\r\n", "1.2", true, uaNoUpdate, false,
         QStringLiteral("<br><br>Ihre Version ist <b>aktuell</b>.<br>")},
        {"SVK:1.2|1.0\r\n", "1.3", true, uaNoUpdate, false,
         QStringLiteral("<br><br>Ihre Version ist <b>aktuell</b>.<br>")},
        {"ABC:1.2\r\nMSG\r\n1=2024-01-01|SVK:9.0\r\n", "1.0", true, uaError, false,
         U("Der Update-Assistent unterstützt dieses Programm zur Zeit noch nicht. Bitte informieren Sie den "
           "Hersteller. Code SVK")},
        {"", "1.0", true, uaError, false,
         U("Der Update-Assistent unterstützt dieses Programm zur Zeit noch nicht. Bitte informieren Sie den "
           "Hersteller. Code SVK")},
        {"\x01\xff\xfe<html>\0\0\0SV", "1.0", true, uaError, false,
         U("Der Update-Assistent unterstützt dieses Programm zur Zeit noch nicht. Bitte informieren Sie den "
           "Hersteller. Code SVK")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.List);
        Versions = QByteArray(c.List);
        Reg->SetVersion(QLatin1String(c.Installed));
        TMirkOnlineUpdate upd;
        upd.SetRegDlg(Reg.get());
        // Without built-in addresses there is neither a shop link nor a changes item, only the
        // plain request to order.
        if (!c.Shop) {
            upd.SetVelmoraURLs(false);
            upd.SetUrlVersionFile(Site.Https("/updates.txt"));
        }
        QString msg;
        TUpdateAction action;
        // Preset to -1 so the assertion below proves the check writes 0 when there are no news.
        int id = -1;
        EXPECT_TRUE(upd.CheckForUpdates(msg, action, ucmAlways, id));
        EXPECT_EQ(action, c.Action);
        EXPECT_EQ(upd.UpdateIsFree(), c.Free);
        EXPECT_EQ(msg, c.Msg);
        EXPECT_EQ(id, 0);
    }
}

TEST_F(OnlineUpdate, ProgIDsOfAnotherLengthNeverMatch)
{
    // Even the exact lines "SV:2.0" and "SVKX:2.0" are not taken for the IDs SV and SVKX; the
    // error code names the ID that was asked for.
    for (const char* progID : {"SV", "SVKX"}) {
        Reg->SetProgID(QLatin1String(progID));
        Versions = "SV\r\nSVKX:2.0\r\nSV:2.0\r\n";
        const TResult r = Check();
        EXPECT_EQ(r.Action, uaError);
        EXPECT_TRUE(r.Msg.endsWith(QStringLiteral("Code ") + QLatin1String(progID))) << r.Msg.toStdString();
    }
}

TEST_F(OnlineUpdate, News)
{
    // News lines follow the msg header as "id=YYYY-MM-DD|text"; empty lines are skipped, dates are
    // shown as dd.mm.yyyy in list order, and an entry without a numeric ID is still shown.
    SetNow(2024, 7, 1);
    // 179 days before 2024-07-01 is 2024-01-04; 180 days is 2024-01-03.
    Versions = "SVK:1.0\r\n"
               "msg\r\n"
               "7=2024-06-30|<b>Neu:</b> Sicherung\r\n"
               "\r\n"
               "5=2024-01-04|Grenze noch drin\r\n"
               "9=2024-01-03|zu alt\r\n"
               "x=2024-05-01|ohne Nummer\r\n";
    {
        const TResult r = Check();
        // News newer than the stored LastMsgID, with no new version, give uaHasMsgOnly.
        EXPECT_EQ(r.Action, uaHasMsgOnly);
        // ID 9 is dated exactly 180 days back and is dropped, so the highest shown ID is 7, not 9.
        EXPECT_EQ(r.NewLastMsgID, 7);
        EXPECT_EQ(r.Msg, U("Ihre Version ist <b>aktuell</b>.<br><br><b>Neuigkeiten</b><br>"
                           "<li><b>30.06.2024</b><br><b>Neu:</b> Sicherung<br><br>"
                           "<li><b>04.01.2024</b><br>Grenze noch drin<br><br>"
                           "<li><b>01.05.2024</b><br>ohne Nummer"));
    }
    // News already presented are shown again but do not open the assistant by themselves.
    State()->WriteInteger(QString(), QStringLiteral("LastMsgID"), 7);
    {
        const TResult r = Check();
        EXPECT_EQ(r.Action, uaNoUpdate);
        EXPECT_EQ(r.NewLastMsgID, 7);
        EXPECT_TRUE(r.Msg.startsWith(QStringLiteral("Ihre Version ist <b>aktuell</b>.<br><br><b>Neuigkeiten</b>")));
    }
    // With a new version the news follow the offer and the action stays.
    Versions.replace("SVK:1.0", "SVK:2.0");
    // LastMsgID 1 makes the news new again, yet the update offer keeps uaHasUpdate rather than
    // uaHasMsgOnly.
    State()->WriteInteger(QString(), QStringLiteral("LastMsgID"), 1);
    {
        const TResult r = Check();
        EXPECT_EQ(r.Action, uaHasUpdate);
        EXPECT_TRUE(r.Msg.contains(QStringLiteral("<br><b>Neuigkeiten</b><br><li><b>30.06.2024</b>")));
    }
}

TEST_F(OnlineUpdate, MalformedNewsDateStopsTheCheck)
{
    // A last check long ago makes the check due, so the assertion below shows the failure happens
    // before LastCheck is written.
    State()->WriteDateTime(QString(), QStringLiteral("LastCheck"), EncodeDate(2020, 1, 1));
    Versions = "SVK:1.0\r\nMSG\r\n1=gestern|Text\r\n";
    // The bad date escapes as EConvertError instead of becoming an error message; MessageOf
    // catches it and returns its text.
    const QString message = MessageOf<EConvertError>([this] { Check(); });
    EXPECT_TRUE(message.endsWith(QStringLiteral(" Erwartetes Format: YYYY-MM-DD"))) << message.toStdString();
    EXPECT_EQ(State()->ReadDateTime(QString(), QStringLiteral("LastCheck"), 0), EncodeDate(2020, 1, 1));
}

// Each failing source (404, 500, a body cut short, a redirect to plain HTTP, a certificate for
// another host name, no address at all) must make CheckForUpdates return false with uaError and a
// message that starts with Badge, names the reason and ends with the alternative link built from
// this checker's own download address.
TEST_F(OnlineUpdate, FailedFetches)
{
    TLocalHttpServer wrongName(TTestCertificates::Get().WrongNameCert, TTestCertificates::Get().WrongNameKey);
    Site.Server.Route("/gone", [](const TSeenRequest&) { return TReply::Error(404, "Not Found", "weg"); });
    Site.Server.Route("/broken", [](const TSeenRequest&) { return TReply::Error(500, "Internal Server Error"); });
    Site.Server.Route("/cut", [](const TSeenRequest&) {
        // The body stops partway through the news block; SendLength is off and Content-Length
        // claims 5000 bytes, so the reply ends early.
        TReply reply = TReply::Text("SVK:9.0|1.0\r\nMSG\r\n1=20");
        reply.SendLength = false;
        reply.Headers.append({QByteArray("Content-Length"), QByteArray("5000")});
        return reply;
    });
    Site.Server.Route("/to-http", [this](const TSeenRequest&) {
        return TReply::Redirect(302, Site.Server.Url(QStringLiteral("/updates.txt")).toUtf8());
    });
    struct Case {
        QString Url;
        const char* Contains;
    };
    const Case cases[] = {
        {Site.Https("/gone"), "HTTP/1.1 404 Not Found."},
        {Site.Https("/broken"), "HTTP/1.1 500 Internal Server Error."},
        {Site.Https("/cut"), ""},
        {Site.Https("/to-http"), "nicht erlaubt"},
        {wrongName.Url(QStringLiteral("/updates.txt"), true), ""},
        {QString(), "Versionsdatei-URL nicht angegeben. Wenden Sie sich an den Hersteller."},
    };
    SetNow(2024, 5, 5, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        // Removing LastCheck first lets the assertion below prove each failure still stores the
        // time.
        State()->DeleteKey(QString(), QStringLiteral("LastCheck"));
        TMirkOnlineUpdate upd;
        upd.SetRegDlg(Reg.get());
        upd.SetVelmoraURLs(false);
        upd.SetUrlVersionFile(c.Url);
        upd.SetUrlProgDownload(QStringLiteral("https://www.example/dl?##PROG##"));
        QString msg;
        TUpdateAction action;
        int id;
        EXPECT_FALSE(upd.CheckForUpdates(msg, action, ucmAlways, id));
        EXPECT_EQ(action, uaError);
        EXPECT_TRUE(msg.startsWith(Badge)) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QLatin1String(c.Contains))) << msg.toStdString();
        EXPECT_TRUE(msg.endsWith(QStringLiteral("<br><br>") + HtmlLink(QStringLiteral("https://www.example/dl?svk"),
                                                                       U("Alternative Download-Möglichkeit öffnen"))))
            << msg.toStdString();
        // A line break only appears in /debug mode, as in the proxy test, so none may show up
        // here.
        EXPECT_FALSE(msg.contains(QStringLiteral("\r\n")));
        // The next automatic check waits for the interval all the same.
        EXPECT_EQ(State()->ReadDateTime(QString(), QStringLiteral("LastCheck"), 0), EncodeDate(2024, 5, 5) + 8.0 / 24);
    }
}

TEST_F(OnlineUpdate, ASlowServerIsGivenUp)
{
    // Shortens the read timeout for this test only, so the slow reply ends the fetch with an error
    // rather than waiting.
    ShortReadTimeout shortTimeout;
    Site.Server.Route("/updates.txt", [](const TSeenRequest&) { return SlowReply("SVK:9.0\r\n"); });
    const TResult r = Check();
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Action, uaError);
    EXPECT_TRUE(r.Msg.startsWith(Badge)) << r.Msg.toStdString();
}

TEST_F(OnlineUpdate, FailedFetchThroughAProxyNamesIt)
{
    Reg->SetProxySettingsRead(true);
    Reg->SetProxyType(ptManual);
    Reg->SetProxyServer(QStringLiteral("127.0.0.1"));
    // Port 1 on localhost has no listener, so the connection through the proxy fails at once.
    Reg->SetProxyPort(1);  // nothing listens there
    // /debug makes the message end with CRLF and the version-file address; TearDown clears this
    // parameter again.
    SetCommandLineParams({ParamStr(0), QStringLiteral("/debug")});
    const TResult r = Check();
    EXPECT_EQ(r.Action, uaError);
    EXPECT_TRUE(r.Msg.contains(
        U("<br><br>Ist Ihre Proxy-Server-Einstellung 127.0.0.1:1 korrekt? Die Proxy-Einstellungen finden Sie unter "
          "\"Einstellungen | Proxy-Einstellungen\".<br><br>")))
        << r.Msg.toStdString();
    EXPECT_TRUE(r.Msg.endsWith(AltLink() + QStringLiteral("\r\n") + Site.Https("/updates.txt"))) << r.Msg.toStdString();
}

TEST_F(OnlineUpdate, FeedbackOnceAfterSixteenWeeks)
{
    {
        // A one-year interval with the last check on 2024-01-01 keeps the version check from
        // becoming due, so only the feedback rule can act.
        auto ini = State();
        ini->WriteString(QString(), QStringLiteral("Interval"), QStringLiteral("aai1Year"));
        ini->WriteDateTime(QString(), QStringLiteral("LastCheck"), EncodeDate(2024, 1, 1));
        ini->WriteDate(QString(), QStringLiteral("FirstCheck"), EncodeDate(2024, 1, 1));
    }
    // 2024 is a leap year: January 31 + February 29 + March 31 = 91 days to April 1, plus 21 gives
    // 112 days, exactly 16 weeks, still too early.
    SetNow(2024, 4, 22);  // 112 days after the first check
    EXPECT_EQ(Check(ucmAppExit).Action, uaNone);
    SetNow(2024, 4, 23);
    const TResult r = Check(ucmAppExit);
    // One day later the wish dialog is requested with an empty message, and WishShown is stored so
    // it is offered only once.
    EXPECT_EQ(r.Action, uaShowWishDlg);
    EXPECT_EQ(r.Msg, QString());
    EXPECT_TRUE(State()->ReadBool(QString(), QStringLiteral("WishShown"), false));
    EXPECT_EQ(Check(ucmAppExit).Action, uaNone);
    // No step went online; the feedback decision is made from the ini alone.
    EXPECT_EQ(VersionListRequests(), 0);
}

// ---- Download --------------------------------------------------------------------------------

namespace {
// Adds the download side to the check fixture: load.cgi redirects to /files/svksetup, which serves
// Program, and the hooks replace ending the application and record progress.
class OnlineUpdateDownload : public OnlineUpdate {
protected:
    TRecordingShell Shell;
    QString Downloads;
    // A valid shell script; a test may replace it before Download to make the start fail.
    QByteArray Program = "#!/bin/sh\nexit 0\n";
    int Terminated = 0;
    // Start events are stored as the negated maximum, so one list shows both the start and the
    // later counts in order.
    QList<qint64> Progress;

    void SetUp() override
    {
        OnlineUpdate::SetUp();
        Downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Wiped and recreated so every test starts with an empty downloads folder and Files() can
        // be compared exactly.
        QDir(Downloads).removeRecursively();
        QDir().mkpath(Downloads);
        Site.Server.Route("/cgi-bin/load.cgi", [this](const TSeenRequest&) {
            return TReply::Redirect(302, Site.Https("/files/svksetup").toUtf8());
        });
        Site.Server.Route("/files/svksetup",
                          [this](const TSeenRequest&) { return TReply::Text(Program, "application/octet-stream"); });
        // A due check fills in the built-in addresses, including the direct download address that
        // leads to load.cgi.
        Check();  // sets the addresses
        Upd.TerminateApplication = [this] { ++Terminated; };
        Upd.OnProgressStart = [this](TMirkOnlineUpdate*, qint64 max) { Progress.append(-max); };
        Upd.OnProgress = [this](TMirkOnlineUpdate*, qint64 n) { Progress.append(n); };
    }
    void TearDown() override
    {
        QDir(Downloads).removeRecursively();
        OnlineUpdate::TearDown();
    }
    // Hidden files are listed too, so a leftover partial download would show up.
    QStringList Files() const { return QDir(Downloads).entryList(QDir::Files | QDir::Hidden); }
};
}  // namespace

TEST_F(OnlineUpdateDownload, KnownFolder)
{
    // The known-folder lookup must agree with Qt's download location once the path is normalised.
    EXPECT_EQ(GetKnownFolderPath(FOLDERID_Downloads), QDir::cleanPath(Downloads));
    // A folder ID that is not known gives an empty string.
    EXPECT_EQ(GetKnownFolderPath(QUuid(QStringLiteral("{00000000-1111-2222-3333-444444444444}"))), QString());
}

TEST_F(OnlineUpdateDownload, StartsTheInstallerAndEnds)
{
    QString error = QStringLiteral("vorher");
    // On success the error text is overwritten with the alternative link, replacing the "vorher"
    // preset.
    EXPECT_TRUE(Upd.Download(error));
    EXPECT_EQ(error, AltLink());
    const QString target = IncludePath(Downloads, QStringLiteral("svksetup"));
    // The file is named after the redirect's target, svksetup, not after load.cgi.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("svksetup")});
    EXPECT_EQ(ReadAll(target), Program);
    const QFile::Permissions permissions = QFileInfo(target).permissions();
    // The owner may read, write and run the installer; group and others get no rights at all.
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther));
    ASSERT_EQ(Shell.Started.size(), 1);
    EXPECT_EQ(Shell.Started[0].Program, target);
    EXPECT_EQ(Shell.Started[0].Arguments, QStringList());
    EXPECT_EQ(Terminated, 1);
    // One start with the full size as maximum and one progress step reaching it, for a body this
    // small.
    EXPECT_EQ(Progress, (QList<qint64>{-Program.size(), Program.size()}));

    // A second download keeps the first file and takes a free name.
    EXPECT_TRUE(Upd.Download(error));
    // An existing file is never overwritten; the next free name gets the suffix _Kopie1.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("svksetup"), QStringLiteral("svksetup_Kopie1")}));
    EXPECT_EQ(Shell.Started.last().Program, IncludePath(Downloads, QStringLiteral("svksetup_Kopie1")));
}

TEST_F(OnlineUpdateDownload, FailuresLeaveNothingAndStartNothing)
{
    TLocalHttpServer wrongName(TTestCertificates::Get().WrongNameCert, TTestCertificates::Get().WrongNameKey);
    wrongName.Route("/setup", [this](const TSeenRequest&) { return TReply::Text(Program); });
    Site.Server.Route("/gone", [](const TSeenRequest&) { return TReply::Error(404, "Not Found"); });
    Site.Server.Route("/broken", [](const TSeenRequest&) { return TReply::Error(500, "Internal Server Error"); });
    Site.Server.Route("/cut", [](const TSeenRequest&) {
        // The partial script must not remain on disk; Files() being empty after this case proves
        // the cut body is discarded.
        TReply reply = TReply::Text("#!/bin/sh\nrm -rf", "application/octet-stream");
        reply.SendLength = false;
        reply.Headers.append({QByteArray("Content-Length"), QByteArray("100000")});
        return reply;
    });
    Site.Server.Route("/to-http", [this](const TSeenRequest&) {
        return TReply::Redirect(302, Site.Server.Url(QStringLiteral("/files/svksetup")).toUtf8());
    });
    // Every failed download message must begin with this head and end with the alternative link.
    const QString head =
        Badge + QStringLiteral("Das Installationsprogramm konnte nicht heruntergeladen werden.<br><br>");
    const QString urls[] = {
        Site.Https("/gone"),
        Site.Https("/broken"),
        Site.Https("/cut"),
        Site.Https("/to-http"),
        wrongName.Url(QStringLiteral("/setup"), true),
        Site.Server.Url(QStringLiteral("/files/svksetup")),  // plain HTTP is refused before anything is fetched
    };
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        Upd.SetUrlProgDownloadDirect(url);
        QString error;
        EXPECT_FALSE(Upd.Download(error));
        EXPECT_TRUE(error.startsWith(head)) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("<br><br>") + AltLink()));
        EXPECT_EQ(Files(), QStringList());
    }
    // No failing case may start anything or end the application.
    EXPECT_TRUE(Shell.Started.isEmpty());
    EXPECT_EQ(Terminated, 0);
}

TEST_F(OnlineUpdateDownload, AStartThatFailsIsReported)
{
    // A body that is downloaded correctly but cannot be started.
    Program = "\x7f"
              "ELF, aber kaputt";
    QString error;
    EXPECT_FALSE(Upd.Download(error));
    EXPECT_TRUE(error.startsWith(Badge + U("Das Installationsprogramm konnte nicht gestartet werden. Evtl. blockiert "
                                           "eine Virenscanner den Start oder es liegt ein anderer Grund vor.<br><br>")))
        << error.toStdString();
    // The message names the saved file so the user can find it.
    EXPECT_TRUE(error.contains(IncludePath(Downloads, QStringLiteral("svksetup"))));
    EXPECT_EQ(Terminated, 0);
}

TEST_F(OnlineUpdateDownload, WithoutADownloadsFolderTheTemporaryFolderIsUsed)
{
    // Removing the downloads folder makes Download fall back to the temporary folder.
    QDir(Downloads).removeRecursively();
    QString error;
    EXPECT_TRUE(Upd.Download(error));
    const QString target = IncludePath(GetTempFolder(), QStringLiteral("svksetup"));
    EXPECT_EQ(ReadAll(target), Program);
    // TearDown only cleans the downloads folder, so the file in the temporary folder is removed
    // here.
    QFile::remove(target);
}
