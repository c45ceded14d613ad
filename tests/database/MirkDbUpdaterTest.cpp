// The database updater against real embedded Firebird databases: repair and normal runs,
// the pending-update protocol, script selection, the confirmation, the log file and the
// progress box.

#include "database/MirkDbUpdater.h"
#include "database/MirkDbUpdaterConfirm.h"
#include "foundation/ProgressDlg.h"
#include "platform/AnsiCodec.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

namespace {
// The exact message the updater is expected to throw when the settings row's UpdatePending is
// already true. Tests compare it verbatim, including each CR LF, so any change to the wording has
// to be copied here.
const QString PendingText =
    U("Ein Zugriff auf die Datenbank ist nicht möglich. Dies hat EINEN der folgenden Gründe:\r\n\r\n"
      "Falls die Aktualisierung der Datenbankstruktur gerade von einem anderen Gerät ausgefürt wird: Die "
      "Aktualisierung muss erst vollständig abgeschlossen sein, damit ein Zugriff möglich ist. Versuchen Sie es "
      "später noch ein mal.\r\n\r\nODER\r\n\r\n"
      "Falls die Aktualisierung der Datenbankstruktur nicht von einem anderen Gerät ausgefürt wird: Die "
      "Aktualisierung der Datenbankstruktur wurde nicht vollständig abgeschlossen. Stellen Sie die Datensicherung "
      "wieder her, die Sie vor der Aktualisierung der Datenbankstruktur angelegt haben und versuchen es damit "
      "erneut.");

// 150 '=' characters that open every entry of the index file. Entry puts it in front of each
// script, so concatenated entries read as separate scripts.
const QString Separator(150, QLatin1Char('='));

// One script of an index file: its header lines (after Name) and its SQL.
QString Entry(const QString& name, const QString& headers, const QString& sql)
{
    // For example, Entry("A", "MaxVer=8\r\n", "x;") gives the separator, then "Name=A",
    // "MaxVer=8", "[SQL]" and "x;", each ending in CR LF. Callers must therefore end every header
    // line with CR LF themselves.
    return Separator + QStringLiteral("\r\nName=") + name + QStringLiteral("\r\n") + headers +
           QStringLiteral("[SQL]\r\n") + sql + QStringLiteral("\r\n");
}

// Answers the confirmation dialog whenever it shows: with "Ja" after typing "ja" when
// Yes, else with "Nein". Polls on a timer, so a dialog that should not come still
// cannot block a test.
class TConfirmAnswerer {
public:
    // A zero-interval timer fires on every pass of the event loop, including the modal loop the
    // updater runs for the dialog, so the dialog is answered from inside that loop.
    TConfirmAnswerer()
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Only the confirmation dialog qualifies. Any other modal widget, such as a message
            // box, casts to null and is left alone.
            auto* dlg = qobject_cast<TMirkDbUpdaterConfirmDlg*>(QApplication::activeModalWidget());
            // A dialog that exists but is not yet shown is skipped, so its fields are read only
            // once it is visible.
            if (!dlg || !dlg->isVisible())
                return;
            // Shown only grows, so tests compare before-and-after counts when one fixture runs
            // several updaters.
            ++Shown;
            ShownDb = dlg->eDB->text();
            // isVisibleTo(dlg) judges the server panel relative to the dialog, independent of
            // whether the dialog itself is still on screen.
            ShownServer = dlg->pServer->isVisibleTo(dlg);
            // The backup button is clicked before the answer, so OnBackup fires while the dialog
            // is still open. NormalRun expects exactly one call, with the dialog as sender.
            if (PressBackup)
                QTest::mouseClick(dlg->Button3, Qt::LeftButton);
            if (Yes) {
                // The text "ja" is typed before Button1 is clicked; the tests rely on that order
                // for a confirmed run.
                dlg->eYes->setText(QStringLiteral("ja"));
                QTest::mouseClick(dlg->Button1, Qt::LeftButton);
            } else {
                QTest::mouseClick(dlg->Button2, Qt::LeftButton);
            }
        });
        FTimer.start();
    }

    // Both default to false: an unconfigured test refuses the confirmation and never presses the
    // backup button.
    bool Yes = false;
    bool PressBackup = false;
    int Shown = 0;
    QString ShownDb;
    bool ShownServer = false;

private:
    QTimer FTimer;
};

// The three values are spliced unquoted into the insert, so each must be an SQL literal: "null"
// yields NULL, and ProgVer carries its own quotes.
struct TSettingsRow {
    QString DbVersion = QStringLiteral("7");
    QString UpdatePending = QStringLiteral("false");
    QString ProgVer = QStringLiteral("'3.1'");
};

class MirkDbUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed clock makes the log's start line and the LastUpdate date predictable; both show
        // 2024-03-05.
        SetNowFunction([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
        // The answer given to any message box a test has not scripted.
        Boxes.DefaultAnswer = mrNone;
    }
    void TearDown() override
    {
        // The clock and the command line are process-wide, so they are reset here; otherwise later
        // tests, such as the TenantCopyFile cases, would inherit them.
        SetNowFunction({});
        SetCommandLineParams({});
    }

    // A product database with its settings table and two user tables.
    std::unique_ptr<TIBCConnection> MakeDb(const QString& name, const TSettingsRow& row = {})
    {
        // Loops within one test pass distinct names, so every case gets a fresh database file in
        // the test directory.
        auto db = NewTestDatabase(Dir.File(name));
        MakeTables(*db, row);
        return db;
    }
    // Static so that the server test can build the same tables over a server connection.
    static void MakeTables(TIBCConnection& db, const TSettingsRow& row = {})
    {
        // The tables are committed before the insert, which uses them. The row's UpdateCount 4,
        // LastUpdate 2020-01-02 and MagicNo 4711 are the baseline that SettingsRow results are
        // compared against.
        ExecScript(db, QStringLiteral("create table SET_DB (DbVersion integer, UpdatePending boolean, "
                                      "UpdateCount integer, LastUpdate date, ProgVer varchar(40), MagicNo integer);"
                                      "create table KUNDE (ID integer not null primary key, NAME varchar(60));"
                                      "create table LOGBUCH (NR integer, TEXT varchar(60)); commit;"
                                      "insert into SET_DB values (%1, %2, 4, '2020-01-02', %3, 4711); commit;")
                           .arg(row.DbVersion, row.UpdatePending, row.ProgVer));
    }
    // Replaces Db; the unique_ptr releases the previous connection.
    void MakeHost(const TSettingsRow& row = {}, const QString& name = QStringLiteral("kunde.fdb"))
    {
        Db = MakeDb(name, row);
    }

    // Returns an invalid QVariant when the query yields no row, else the first column of the first
    // row.
    QVariant Value(const QString& sql) const
    {
        TIBCQuery query;
        query.SetConnection(Db.get());
        query.SetSQL(sql);
        query.Open();
        return query.IsEmpty() ? QVariant() : query.Fields(0).Value();
    }
    // One string per row of the query's result, taken from the shown helper QueryColumn on the
    // host connection.
    QStringList Column(const QString& sql) const { return QueryColumn(*Db, sql); }
    // Joins DbVersion, UpdatePending, UpdateCount, LastUpdate and ProgVer with '|', writing NULL
    // as "null"; MagicNo is left out. The untouched baseline reads "7|false|4|2020-01-02|3.1".
    QString SettingsRow() const
    {
        TIBCQuery query;
        query.SetConnection(Db.get());
        query.SetSQL(QStringLiteral("select DbVersion, UpdatePending, UpdateCount, LastUpdate, ProgVer from SET_DB"));
        query.Open();
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i)
            values.append(query.Fields(i).IsNull() ? QStringLiteral("null") : query.Fields(i).Value().toString());
        return values.join(QLatin1Char('|'));
    }

    // Every call overwrites the same Data/Reparatur.sql and returns its path. A script's FileName
    // is looked up in that Data directory, as the missing-file message in ScriptsFromFiles shows.
    QString WriteScripts(const QString& text) const
    {
        return Dir.Write(QStringLiteral("Data/Reparatur.sql"), text.toUtf8());
    }
    // The updater is given this path through SetLogFileName; several tests check that it does not
    // exist after a run that stopped early.
    QString LogFile() const { return Dir.File(QStringLiteral("DBUpdate.log")); }
    QStringList LogLines() const
    {
        // The log is decoded from the ANSI code page and split on CR LF. The empty string left
        // after the final CR LF is dropped, so the list holds exactly the written lines.
        QStringList lines = AnsiToString(ReadAll(LogFile())).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // An updater as the hosts set it up; normal mode when NewVersion is given.
    std::unique_ptr<TMirkDbUpdater> NewUpdater(const QString& scriptFile, int newVersion = -1)
    {
        // Each updater is a fresh object on the current Db, so a test can build a second one to
        // see what a later start would find.
        auto updater = std::make_unique<TMirkDbUpdater>();
        updater->SetHostConnection(Db.get());
        updater->SetTableSettings(QStringLiteral("SET_DB"));
        updater->SetDBConnectionInfo(Db->Database());
        updater->SetUseServer(false);
        updater->SetLogFileName(LogFile());
        // An empty scriptFile leaves the script list empty, for tests that fill it themselves.
        updater->Scripts().SetAutoLoadFile(scriptFile);
        // Any negative newVersion means repair mode, in which the tests expect NewVersion to be
        // CurrentVersion + 1 (7 gives 8).
        updater->SetIsRepair(newVersion < 0);
        if (newVersion >= 0) {
            updater->SetNewVersion(newVersion);
            // The program version string that a normal run stores in ProgVer. Its quotes check
            // that it is stored as a value.
            updater->SetRegDlg([] { return U("3.2 'Beta'"); });
        }
        return updater;
    }
    // The hosts' calling order; false when no update was due or it was not confirmed.
    bool Run(TMirkDbUpdater& updater)
    {
        // The short-circuit matters: when the database is current, CanUpdate and its confirmation
        // dialog are never reached. Exceptions from CanUpdate or Update propagate to the test.
        if (updater.IsCurrentVersion() || !updater.CanUpdate())
            return false;
        // AssignConnect must come before Update. TheVersionIsReadFromTheDatabaseToUpdate shows
        // that Update refuses a connection to a database other than the one checked.
        updater.AssignConnect(*Db);
        return updater.Update();
    }

    // Members are destroyed in reverse order, so Db closes its connection before Dir removes the
    // directory that holds the database file.
    TTestDir Dir;
    TScriptedMessageBoxes Boxes;
    TConfirmAnswerer Confirm;
    std::unique_ptr<TIBCConnection> Db;
};

// The nine lines every started run writes before its first script line. The pending mark is
// committed in a transaction of its own, and a second transaction is then started for the scripts.
QStringList Head(const QString& db, int current, int next)
{
    return {QString(78, QLatin1Char('-')),
            QStringLiteral("Starte DB Update 2024-03-05 14:07:09"),
            QStringLiteral("DB=") + db,
            QStringLiteral("CurrentVersion=%1").arg(current),
            QStringLiteral("NewVersion=%1").arg(next),
            QStringLiteral("StartTransaction"),
            QStringLiteral("UpdatePending=T"),
            QStringLiteral("Commit"),
            QStringLiteral("StartTransaction")};
}
}  // namespace

// The third script is marked as template-only and kunde.fdb is not a template database, so it
// neither runs nor appears in the log.
TEST_F(MirkDbUpdaterTest, RepairRunRunsTheScriptsAndOnlyClearsTheMark)
{
    MakeHost();
    const QString file = WriteScripts(
        Entry(QStringLiteral("Kunde anlegen"), {}, U("insert into KUNDE values (1, 'Müller');")) +
        Entry(U("Kunden für Bäcker"), {},
              QStringLiteral("insert into LOGBUCH values (1, 'eins');\r\ninsert into LOGBUCH values (2, 'zwei');")) +
        Entry(QStringLiteral("Nur Vorlage"), QStringLiteral("ForEmptyOrExampleDB=1\r\n"),
              QStringLiteral("insert into LOGBUCH values (99, 'Vorlage');")));
    auto updater = NewUpdater(file);

    // The version is read as 7 from SET_DB; in repair mode NewVersion follows as 7 + 1 = 8.
    EXPECT_FALSE(updater->IsCurrentVersion());
    EXPECT_EQ(updater->CurrentVersion(), 7);
    EXPECT_EQ(updater->NewVersion(), 8);
    EXPECT_TRUE(updater->CanUpdate());
    EXPECT_FALSE(updater->UpdateDone());
    updater->AssignConnect(*Db);
    EXPECT_TRUE(updater->Update());
    EXPECT_TRUE(updater->UpdateDone());
    // Repair mode asks nothing and shows no message box.
    EXPECT_EQ(Confirm.Shown, 0);
    EXPECT_TRUE(Boxes.Shown.isEmpty());

    EXPECT_EQ(Column(QStringLiteral("select NAME from KUNDE")), QStringList{U("Müller")});
    EXPECT_EQ(Column(QStringLiteral("select TEXT from LOGBUCH order by NR")),
              (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));
    // Repair leaves DbVersion, UpdateCount, LastUpdate and ProgVer as they were. Only the mark is
    // set and then cleared, ending false as it started.
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));

    QStringList expected = Head(Db->Database(), 7, 8);
    expected << QStringLiteral("Execute Script Kunde anlegen") << U("Execute Script Kunden für Bäcker")
             << QStringLiteral("UpdatePending=F") << QStringLiteral("Commit");
    EXPECT_EQ(LogLines(), expected);
    // One line per step in the ANSI code page.
    const QByteArray bytes = ReadAll(LogFile());
    // The literal is split after the escape because "\xe4c" would be read as a single hex escape.
    // It checks the code-page bytes of the umlaut script name.
    EXPECT_TRUE(bytes.contains("Execute Script Kunden f\xfcr B\xe4"
                               "cker\r\nUpdatePending=F\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\nCommit\r\n"));
}

TEST_F(MirkDbUpdaterTest, NormalRunSelectsByMaxVerAndVersionsAndStoresTheVersion)
{
    // The database is at version 8, and this run moves it to 10.
    MakeHost({QStringLiteral("8"), QStringLiteral("false"), QStringLiteral("'3.0'")});
    auto updater = NewUpdater({}, 10);
    // A list filled by the host: Versions exist only there.
    TMirkSqlScripts& scripts = updater->Scripts();
    // With the database at 8, the expected result shows the selection rule: a script runs when its
    // MaxVer is 8 or higher, when its MaxVer is -1, or when its Versions list names 8. "Alt" (7)
    // and "Alt, 6 und 9" (5, without 8) are left out.
    const struct {
        const char* name;
        int maxVer;
        const char* versions;
    } list[] = {
        {"Alt", 7, ""},                // below the database version
        {"Alt, aber auch 8", 5, "8"},  // named by Versions
        {"Alt, 6 und 9", 5, "6,9"},    // Versions without 8
        {"Genau", 8, ""},
        {"Neu", 9, ""},
        {"Immer", -1, ""},
    };
    // NR follows list order, so the ordered column shows which scripts ran.
    int nr = 0;
    for (const auto& s : list) {
        // Versions applies to the scripts added after it, so it is set anew before each Add,
        // including to empty.
        scripts.SetVersionForAdd(QString::fromUtf8(s.versions));
        TMirkSqlScript* script = scripts.Add(
            QString::fromUtf8(s.name),
            QStringLiteral("insert into LOGBUCH values (%1, '%2');").arg(++nr).arg(QString::fromUtf8(s.name)));
        script->SetMaxVer(s.maxVer);
    }
    Confirm.Yes = true;
    Confirm.PressBackup = true;
    int backups = 0;
    // The handler counts calls and checks that the sender is the confirmation dialog.
    updater->OnBackup = [&backups](QObject* sender) {
        EXPECT_NE(qobject_cast<TMirkDbUpdaterConfirmDlg*>(sender), nullptr);
        ++backups;
    };

    EXPECT_FALSE(updater->IsCurrentVersion());
    EXPECT_TRUE(updater->CanUpdate());
    // In normal mode the confirmation shows inside CanUpdate, before Update is called, exactly
    // once.
    EXPECT_EQ(Confirm.Shown, 1);
    EXPECT_EQ(Confirm.ShownDb, Db->Database());
    EXPECT_FALSE(Confirm.ShownServer);
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(updater->UpdateDone());
    updater->AssignConnect(*Db);
    EXPECT_TRUE(updater->Update());

    EXPECT_EQ(Column(QStringLiteral("select TEXT from LOGBUCH order by NR")),
              (QStringList{QStringLiteral("Alt, aber auch 8"), QStringLiteral("Genau"), QStringLiteral("Neu"),
                           QStringLiteral("Immer")}));
    // The version is stored as a value, quotes included.
    EXPECT_EQ(SettingsRow(), U("10|false|5|2024-03-05|3.2 'Beta'"));
    QStringList expected = Head(Db->Database(), 8, 10);
    expected << QStringLiteral("Execute Script Alt, aber auch 8") << QStringLiteral("Execute Script Genau")
             << QStringLiteral("Execute Script Neu") << QStringLiteral("Execute Script Immer")
             << QStringLiteral("SetDbVersion") << QStringLiteral("Commit");
    EXPECT_EQ(LogLines(), expected);

    // A new updater reads version 10, equal to NewVersion, so it is current and cannot update.
    auto again = NewUpdater({}, 10);
    EXPECT_TRUE(again->IsCurrentVersion());
    EXPECT_FALSE(again->CanUpdate());
}

TEST_F(MirkDbUpdaterTest, RefusedConfirmationChangesNothing)
{
    MakeHost({QStringLiteral("8"), QStringLiteral("false"), QStringLiteral("'3.0'")});
    const QString file = WriteScripts(Entry(QStringLiteral("Neu"), QStringLiteral("MaxVer=8\r\n"),
                                            QStringLiteral("insert into KUNDE values (1, 'x');")));
    auto updater = NewUpdater(file, 9);
    // Confirm.Yes keeps its default false, so the dialog is answered with "Nein" and Run returns
    // false.
    EXPECT_FALSE(Run(*updater));
    EXPECT_EQ(Confirm.Shown, 1);
    EXPECT_FALSE(updater->UpdateDone());
    EXPECT_EQ(SettingsRow(), QStringLiteral("8|false|4|2020-01-02|3.0"));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from KUNDE")).toInt(), 0);
    // The log file is first written only by Update, which a refused confirmation never reaches.
    EXPECT_FALSE(QFile::exists(LogFile()));
}

TEST_F(MirkDbUpdaterTest, TenantCopyFileSwitchConfirmsWithoutAsking)
{
    const struct {
        QStringList params;
        bool asks;
    } cases[] = {
        {{QStringLiteral("prog"), QStringLiteral("/TenantCopyFile=/tmp/kopie/KUNDE.FDB")}, false},
        {{QStringLiteral("prog"), QStringLiteral("-tenantcopyfile=\"/x/kunde.fdb\"")}, false},
        {{QStringLiteral("prog"), QStringLiteral("/TenantCopyFile=/tmp/kopie/andere.fdb")}, true},
        {{QStringLiteral("prog"), QStringLiteral("/TenantCopyFile=")}, true},
        {{QStringLiteral("prog")}, true},
    };
    MakeHost({QStringLiteral("8"), QStringLiteral("false"), QStringLiteral("'3.0'")});
    for (const auto& c : cases) {
        // Set before the updater is created, and reset in TearDown.
        SetCommandLineParams(c.params);
        const int before = Confirm.Shown;
        auto updater = NewUpdater({}, 9);
        EXPECT_FALSE(updater->IsCurrentVersion());
        // Where the dialog shows, Confirm.Yes is false, so CanUpdate answers false; where the
        // switch matches, it answers true without a dialog.
        EXPECT_EQ(updater->CanUpdate(), !c.asks) << c.params.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(Confirm.Shown - before, c.asks ? 1 : 0) << c.params.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(MirkDbUpdaterTest, PendingDatabaseIsRefusedBeforeAnyDialog)
{
    MakeHost({QStringLiteral("8"), QStringLiteral("true"), QStringLiteral("'3.0'")});
    // The refusal holds in repair mode, in normal mode and even for a NewVersion (3) below the
    // database version (8).
    for (const int newVersion : {-1, 9, 3}) {
        auto updater = NewUpdater({}, newVersion);
        EXPECT_FALSE(updater->IsCurrentVersion());
        EXPECT_EQ(MessageOf<Exception>([&] { updater->CanUpdate(); }), PendingText) << newVersion;
    }
    EXPECT_EQ(Confirm.Shown, 0);
    // The refused check writes nothing; the mark stays true.
    EXPECT_EQ(SettingsRow(), QStringLiteral("8|true|4|2020-01-02|3.0"));
}

TEST_F(MirkDbUpdaterTest, UnreadableVersion)
{
    // Zero, NULL and negative versions each get their own file, "v0.fdb", "vnull.fdb" and
    // "v-3.fdb", and each counts as unreadable in both modes.
    for (const char* version : {"0", "null", "-3"}) {
        MakeHost({QString::fromUtf8(version)}, QStringLiteral("v%1.fdb").arg(QString::fromUtf8(version)));
        for (const int newVersion : {-1, 9}) {
            auto updater = NewUpdater({}, newVersion);
            EXPECT_FALSE(updater->IsCurrentVersion());
            EXPECT_EQ(MessageOf<Exception>([&] { updater->CanUpdate(); }),
                      QStringLiteral("Die Datenbankversion konnte nicht gelesen werden."))
                << version;
        }
    }
    EXPECT_EQ(Confirm.Shown, 0);
}

TEST_F(MirkDbUpdaterTest, TooNewDatabase)
{
    // %1 becomes " ab <ProgVer>" only when SET_DB holds a non-empty ProgVer. The closing version
    // is the RegDlg string.
    const QString text = QStringLiteral("Die Datenbank ist neuer als dieses Programm. Verwenden Sie bitte die "
                                        "aktuelle Programmversion%1. Sie verwenden jetzt gerade die alte Version "
                                        "3.2 'Beta'.");
    const struct {
        const char* progVer;
        bool dropColumn;
        QString message;
    } cases[] = {
        {"'3.1'", false, text.arg(QStringLiteral(" ab 3.1"))},
        {"null", false, text.arg(QString())},
        {"''", false, text.arg(QString())},
        {"'3.1'", true, text.arg(QString())},  // no ProgVer column: the error is swallowed
    };
    // Distinct files, neu1.fdb to neu4.fdb, keep each case's changes to SET_DB apart.
    int n = 0;
    for (const auto& c : cases) {
        MakeHost({QStringLiteral("12"), QStringLiteral("false"), QString::fromUtf8(c.progVer)},
                 QStringLiteral("neu%1.fdb").arg(++n));
        if (c.dropColumn)
            ExecScript(*Db, QStringLiteral("alter table SET_DB drop ProgVer; commit;"));
        auto updater = NewUpdater({}, 10);
        EXPECT_FALSE(updater->IsCurrentVersion());
        // Database 12 against NewVersion 10 raises EDBTooNew from CanUpdate, before any dialog.
        EXPECT_EQ(MessageOf<EDBTooNew>([&] { updater->CanUpdate(); }), c.message) << c.progVer;
    }
    EXPECT_EQ(Confirm.Shown, 0);

    // Repair mode reads no program version and never finds a database too new.
    MakeHost({QStringLiteral("12")}, QStringLiteral("reparatur.fdb"));
    // Repair derives NewVersion as 13 from 12, so the database is not too new.
    auto repair = NewUpdater({});
    EXPECT_FALSE(repair->IsCurrentVersion());
    EXPECT_TRUE(repair->CanUpdate());
}

TEST_F(MirkDbUpdaterTest, ScriptFileWithoutFittingVersion)
{
    MakeHost();
    const struct {
        QString headers;
        int newVersion;
        QString numbers;  // NewVersion, NewVersion - 1, MaxVer
    } cases[] = {
        {QStringLiteral("MaxVer=6\r\n"), -1, QStringLiteral("8|7|6")},
        {QStringLiteral("MaxVer=7\r\n"), 9, QStringLiteral("9|8|7")},
        {QStringLiteral("MaxVer=9\r\n"), 9, QStringLiteral("9|8|9")},
        {QString(), 9, QStringLiteral("9|8|8")},  // no version named: NewVersion - 1, fits
    };
    // Normal runs must get past the confirmation to reach the script check.
    Confirm.Yes = true;
    for (const auto& c : cases) {
        const QString file = WriteScripts(
            Entry(QStringLiteral("Eins"), c.headers, QStringLiteral("insert into LOGBUCH values (1, 'x');")));
        auto updater = NewUpdater(file, c.newVersion);
        if (c.headers.isEmpty()) {
            // Fits: a script without MaxVer runs at every version.
            EXPECT_TRUE(Run(*updater));
            continue;
        }
        const QStringList n = c.numbers.split(QLatin1Char('|'));
        // Example for case two: NewVersion 9, the search looks for MaxVer 8, and the file's
        // largest is 7, so the message reads 9, 8, 7. In case three, 9 is larger than 8 and is
        // refused as newer.
        EXPECT_EQ(MessageOf<Exception>([&] { Run(*updater); }),
                  U("DB-Version der Software: %1\r\nSuche Update-Scripte MaxVer: %2\r\n"
                    "Größte DB-Version im Update-Script: %3\r\n\r\nEs gibt kein Script, das "
                    "ausgeführt werden könnte oder es gibt ein Script, das neuer als MaxVer ist.")
                      .arg(n[0], n[1], n[2]))
            << c.headers.toStdString();
        EXPECT_FALSE(updater->UpdateDone());
        // The check fails before the log is opened and before the mark is set.
        EXPECT_FALSE(QFile::exists(LogFile()));
        EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
    }
    // The wait cursor is restored even though the run ended in an exception.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MirkDbUpdaterTest, RunWithoutApplyingScriptStillMarksAndUnmarks)
{
    MakeHost();
    const QString file =
        WriteScripts(Entry(QStringLiteral("Nie"), QStringLiteral("Condition=select false as res from RDB$DATABASE\r\n"),
                           QStringLiteral("insert into LOGBUCH values (1, 'x');")));
    auto updater = NewUpdater(file);
    // Run still returns true although no script applied.
    EXPECT_TRUE(Run(*updater));
    QStringList expected = Head(Db->Database(), 7, 8);
    // No "Execute Script" line is written, but the mark is still set and cleared.
    expected << QStringLiteral("UpdatePending=F") << QStringLiteral("Commit");
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from LOGBUCH")).toInt(), 0);
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
}

TEST_F(MirkDbUpdaterTest, OnlyTheLastScriptOfAGroupTakesPart)
{
    // Run once with a true and once with a false condition on the group's last member, each on its
    // own database file.
    for (const bool lastApplies : {true, false}) {
        MakeHost({}, lastApplies ? QStringLiteral("a.fdb") : QStringLiteral("b.fdb"));
        const QString condition = QStringLiteral("Condition=select %1 as res from RDB$DATABASE\r\n")
                                      .arg(lastApplies ? QStringLiteral("true") : QStringLiteral("false"));
        // The group name is written in three letter cases and still forms one group; "Andere" is a
        // separate group of one.
        const QString file = WriteScripts(
            Entry(QStringLiteral("Index 1"), QStringLiteral("ExecuteLastGroup=Indizes\r\n"),
                  QStringLiteral("insert into LOGBUCH values (1, 'Index 1');")) +
            Entry(QStringLiteral("Dazwischen"), {}, QStringLiteral("insert into LOGBUCH values (2, 'Dazwischen');")) +
            Entry(QStringLiteral("Index 2"), QStringLiteral("ExecuteLastGroup=INDIZES\r\n"),
                  QStringLiteral("insert into LOGBUCH values (3, 'Index 2');")) +
            Entry(QStringLiteral("Index 3"), QStringLiteral("ExecuteLastGroup=indizes\r\n") + condition,
                  QStringLiteral("insert into LOGBUCH values (4, 'Index 3');")) +
            Entry(QStringLiteral("Andere Gruppe"), QStringLiteral("ExecuteLastGroup=Andere\r\n"),
                  QStringLiteral("insert into LOGBUCH values (5, 'Andere Gruppe');")));
        auto updater = NewUpdater(file);
        EXPECT_TRUE(Run(*updater));
        QStringList expected{QStringLiteral("Dazwischen")};
        // When the last member's condition is false, no earlier member of the group takes its
        // place.
        if (lastApplies)
            expected << QStringLiteral("Index 3");
        expected << QStringLiteral("Andere Gruppe");
        EXPECT_EQ(Column(QStringLiteral("select TEXT from LOGBUCH order by NR")), expected);
        // Three scripts remain after loading: Dazwischen, Index 3 and Andere Gruppe, so earlier
        // group members are dropped from the list itself.
        EXPECT_EQ(updater->Scripts().Count(), 3);
    }
}

TEST_F(MirkDbUpdaterTest, ConditionsAreAskedInsideTheRunningTransaction)
{
    MakeHost();
    // Each condition selects a boolean column named res. The third writes RES, so the name is
    // matched regardless of letter case.
    const QString file =
        WriteScripts(Entry(QStringLiteral("Kunde"), {}, QStringLiteral("insert into KUNDE values (5, 'Fünf');")) +
                     Entry(QStringLiteral("Wenn Kunde 5"),
                           QStringLiteral("Condition=select count(*) > 0 as res from KUNDE where ID = 5\r\n"),
                           QStringLiteral("insert into LOGBUCH values (1, 'Kunde 5 da');")) +
                     Entry(QStringLiteral("Wenn Kunde 6"),
                           QStringLiteral("Condition=select count(*) > 0 as RES from KUNDE where ID = 6\r\n"),
                           QStringLiteral("insert into LOGBUCH values (2, 'Kunde 6 da');")));
    auto updater = NewUpdater(file);
    EXPECT_TRUE(Run(*updater));
    // The condition sees the uncommitted insert of the first script, so it runs in the run's
    // transaction; ID 6 does not exist.
    EXPECT_EQ(Column(QStringLiteral("select TEXT from LOGBUCH")), QStringList{QStringLiteral("Kunde 5 da")});
}

TEST_F(MirkDbUpdaterTest, AFailingConditionStopsBeforeTheMark)
{
    MakeHost();
    const QString file =
        WriteScripts(Entry(QStringLiteral("Kaputt"), QStringLiteral("Condition=select res from GIBTS_NICHT\r\n"),
                           QStringLiteral("insert into LOGBUCH values (1, 'x');")));
    auto updater = NewUpdater(file);
    // A condition whose SQL fails raises EIBCError before the log is opened and before the mark is
    // set, so conditions are checked up front.
    EXPECT_THROW(Run(*updater), EIBCError);
    EXPECT_FALSE(updater->UpdateDone());
    EXPECT_FALSE(QFile::exists(LogFile()));
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
}

TEST_F(MirkDbUpdaterTest, TemplateOnlyScriptsRunOnEmptyAndExampleDatabases)
{
    const struct {
        const char* file;
        bool runs;
    } cases[] = {{"kunde.fdb", false}, {"VelmoraEmpty.dat", true}, {"velmoraexample.DAT", true}};
    for (const auto& c : cases) {
        MakeHost({}, QString::fromUtf8(c.file));
        const QString file = WriteScripts(Entry(QStringLiteral("Vorlage"), QStringLiteral("ForEmptyOrExampleDB=1\r\n"),
                                                QStringLiteral("insert into LOGBUCH values (1, 'Vorlage');")));
        auto updater = NewUpdater(file);
        EXPECT_TRUE(Run(*updater));
        EXPECT_EQ(Value(QStringLiteral("select count(*) from LOGBUCH")).toInt(), c.runs ? 1 : 0) << c.file;
    }
}

TEST_F(MirkDbUpdaterTest, ScriptsFromFiles)
{
    MakeHost();
    // The extra file is written as UTF-8, and the name read back matches, so the script file is
    // read as UTF-8.
    Dir.Write(QStringLiteral("Data/zusatz.sql"), U("insert into KUNDE values (7, 'Größe');\r\n").toUtf8());
    // The second script names a file that does not exist, but its false condition keeps it out, so
    // the run does not fail.
    const QString file = WriteScripts(
        Entry(QStringLiteral("Zusatz"), QStringLiteral("FileName=zusatz.sql\r\n"), {}) +
        Entry(QStringLiteral("Fehlt, gilt aber nicht"),
              QStringLiteral("FileName=fehlt.sql\r\nCondition=select false as res from RDB$DATABASE\r\n"), {}));
    auto updater = NewUpdater(file);
    EXPECT_TRUE(Run(*updater));
    EXPECT_EQ(Column(QStringLiteral("select NAME from KUNDE")), QStringList{U("Größe")});

    // A missing file of a script that applies stops the run before the mark.
    QFile::remove(LogFile());
    // Here the missing file belongs to an applicable script, and the run stops with the file's
    // full path in the message.
    const QString missing = WriteScripts(Entry(QStringLiteral("Fehlt"), QStringLiteral("FileName=fehlt.sql\r\n"), {}));
    auto second = NewUpdater(missing);
    EXPECT_EQ(MessageOf<Exception>([&] { Run(*second); }),
              QStringLiteral("Die Datei \"%1\" existiert nicht.").arg(Dir.File(QStringLiteral("Data/fehlt.sql"))));
    EXPECT_FALSE(QFile::exists(LogFile()));
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
}

TEST_F(MirkDbUpdaterTest, IgnoreErrorsPassesOverAFailingStatement)
{
    MakeHost();
    // The second statement fails. The script's remaining statement and the next script still run,
    // and the mark is cleared.
    const QString file = WriteScripts(
        Entry(QStringLiteral("Tolerant"), QStringLiteral("IgnoreErrors=1\r\n"),
              QStringLiteral("insert into KUNDE values (1, 'a');\r\ninsert into GIBTS_NICHT values (1);\r\n"
                             "insert into KUNDE values (2, 'b');")) +
        Entry(QStringLiteral("Danach"), {}, QStringLiteral("insert into KUNDE values (3, 'c');")));
    auto updater = NewUpdater(file);
    EXPECT_TRUE(Run(*updater));
    EXPECT_EQ(Column(QStringLiteral("select NAME from KUNDE order by ID")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
}

TEST_F(MirkDbUpdaterTest, AScriptThatFailsLeavesTheMarkAndTheNextRunIsRefused)
{
    MakeHost();
    const QString file = WriteScripts(
        Entry(QStringLiteral("Eins"), {}, QStringLiteral("insert into KUNDE values (1, 'eins');")) +
        Entry(QStringLiteral("Zwei"), {},
              QStringLiteral("insert into KUNDE values (2, 'zwei');\r\ninsert into GIBTS_NICHT values (1);")) +
        Entry(QStringLiteral("Drei"), {}, QStringLiteral("insert into KUNDE values (3, 'drei');")));
    auto updater = NewUpdater(file);
    // The second script's first insert is rolled back with it, and the third script never runs.
    const QString message = MessageOf<EIBCError>([&] { Run(*updater); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Fehler im Script \"Zwei\":\r\n\r\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("GIBTS_NICHT"))) << message.toStdString();
    EXPECT_FALSE(updater->UpdateDone());
    // The scripts before the failing one stay committed; the failing one is rolled back.
    EXPECT_EQ(Column(QStringLiteral("select NAME from KUNDE")), QStringList{QStringLiteral("eins")});
    // The mark stays true, so the database records the interrupted run.
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|true|4|2020-01-02|3.1"));

    QStringList expected = Head(Db->Database(), 7, 8);
    expected << QStringLiteral("Execute Script Eins") << QStringLiteral("Execute Script Zwei");
    // The error text is written to the log right after the failing script's line, one log line per
    // message line.
    expected += message.split(QStringLiteral("\r\n"));
    EXPECT_EQ(LogLines(), expected);

    // Both modes are refused afterwards with the pending message, before any confirmation.
    for (const int newVersion : {-1, 8}) {
        auto next = NewUpdater(file, newVersion);
        EXPECT_FALSE(next->IsCurrentVersion());
        EXPECT_EQ(MessageOf<Exception>([&] { next->CanUpdate(); }), PendingText);
    }
    EXPECT_EQ(Confirm.Shown, 0);
}

// A trigger that a script of the run adds makes the closing statements fail or undoes
// them; the run must not be reported as done.
TEST_F(MirkDbUpdaterTest, ClosingStatementsAreNeverPassedOver)
{
    // A trigger that raises an exception whenever an update sets UpdatePending to false, so
    // clearing the mark fails.
    const QString refuse = QStringLiteral(
        "create exception E_GESPERRT 'Einstellungen gesperrt'; commit;\r\n"
        "set term ^ ;\r\n"
        "create trigger SET_DB_SPERRE for SET_DB before update as begin if (new.UpdatePending = false) then "
        "exception E_GESPERRT; end^\r\n"
        "set term ; ^");
    // A trigger that silently puts the mark and the version back, so the closing update succeeds
    // without taking effect.
    const QString undo =
        QStringLiteral("set term ^ ;\r\n"
                       "create trigger SET_DB_ZURUECK for SET_DB before update as begin new.UpdatePending = true; "
                       "new.DbVersion = old.DbVersion; end^\r\n"
                       "set term ; ^");
    const struct {
        const char* file;
        bool repair;
        QString trigger;
        QString startOfMessage;
    } cases[] = {
        {"r1.fdb", true, refuse, QStringLiteral("Fehler:\r\n\r\nexception 1")},
        {"n1.fdb", false, refuse, QStringLiteral("Fehler:\r\n\r\nexception 1")},
        {"r2.fdb", true, undo,
         QStringLiteral("Fehler:\r\n\r\nDer Abschluss der Aktualisierung konnte nicht in der Tabelle SET_DB "
                        "gespeichert werden (UpdatePending=")},
        {"n2.fdb", false, undo,
         QStringLiteral("Fehler:\r\n\r\nDer Abschluss der Aktualisierung konnte nicht in der Tabelle SET_DB "
                        "gespeichert werden (UpdatePending=")},
    };
    Confirm.Yes = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MakeHost({}, QString::fromUtf8(c.file));
        QFile::remove(LogFile());
        // The last script ignores its errors.
        const QString file =
            WriteScripts(Entry(QStringLiteral("Trigger"), QStringLiteral("IgnoreErrors=1\r\n"), c.trigger));
        auto updater = NewUpdater(file, c.repair ? -1 : 8);
        const QString message = MessageOf<Exception>([&] { Run(*updater); });
        EXPECT_TRUE(message.startsWith(c.startOfMessage)) << message.toStdString();
        if (c.trigger == refuse) {
            EXPECT_TRUE(message.contains(QStringLiteral("Einstellungen gesperrt"))) << message.toStdString();
        }
        EXPECT_FALSE(updater->UpdateDone());
        // The row ends at the mark with version 7, whether the trigger refused the update or
        // reverted it.
        EXPECT_EQ(SettingsRow(), QStringLiteral("7|true|4|2020-01-02|3.1"));
        const QStringList lines = LogLines();
        // Repair closes with "UpdatePending=F" and normal mode with "SetDbVersion". The message
        // lines follow that line directly.
        const QString closing = c.repair ? QStringLiteral("UpdatePending=F") : QStringLiteral("SetDbVersion");
        ASSERT_TRUE(lines.contains(closing));
        EXPECT_EQ(lines.mid(lines.indexOf(closing) + 1), message.split(QStringLiteral("\r\n")));
    }
}

TEST_F(MirkDbUpdaterTest, TheVersionIsReadFromTheDatabaseToUpdate)
{
    // The first connection of the process points at another database.
    auto other = MakeDb(QStringLiteral("anderer.fdb"), {QStringLiteral("3")});
    MakeHost({QStringLiteral("7")});

    auto viaHost = NewUpdater({});
    EXPECT_EQ(viaHost->GetCurrentVersion(), 7);

    // Without a host connection the data-access layer's default connection serves.
    auto viaDefault = NewUpdater({});
    viaDefault->SetHostConnection(nullptr);
    // With the host connection removed, the version comes from the default connection, 3, not from
    // the host's 7.
    EXPECT_EQ(viaDefault->GetCurrentVersion(), 3);

    // Updating another database than the one whose version was checked is refused.
    const QString file =
        WriteScripts(Entry(QStringLiteral("Eins"), {}, QStringLiteral("insert into KUNDE values (1, 'x');")));
    auto updater = NewUpdater(file);
    EXPECT_FALSE(updater->IsCurrentVersion());
    EXPECT_TRUE(updater->CanUpdate());
    // Pointing the run at another database than the one checked raises EAssertionFailed before any
    // log line or mark.
    updater->AssignConnect(*other);
    EXPECT_THROW(updater->Update(), EAssertionFailed);
    EXPECT_FALSE(QFile::exists(LogFile()));
    TIBCQuery query;
    query.SetConnection(other.get());
    query.SetSQL(QStringLiteral("select UpdatePending from SET_DB"));
    query.Open();
    // The other database's mark was never set.
    EXPECT_FALSE(query.Fields(0).AsBoolean());

    // So is an update whose version was never read.
    auto unchecked = NewUpdater(file);
    unchecked->AssignConnect(*Db);
    // Calling Update without IsCurrentVersion and CanUpdate first also raises EAssertionFailed.
    EXPECT_THROW(unchecked->Update(), EAssertionFailed);
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
}

TEST_F(MirkDbUpdaterTest, ProgressBoxAndCursorDuringTheRun)
{
    MakeHost();
    QString scripts;
    for (int i = 1; i <= 3; ++i)
        scripts += Entry(QStringLiteral("Script %1").arg(i), {},
                         QStringLiteral("insert into LOGBUCH values (%1, 'x');").arg(i));
    // A fourth script whose condition is false; the bar's expected maximum of 3 leaves it out.
    scripts += Entry(QStringLiteral("Nie"), QStringLiteral("Condition=select false as res from RDB$DATABASE\r\n"), {});
    const QString file = WriteScripts(scripts);

    // A shown, active window gives the progress box a parent whose enabled state can be sampled.
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    QApplication::processEvents();

    struct Seen {
        QString title, caption;
        bool cancelShown;
        int max, position;
        bool parentEnabled;
        bool busy;
    };
    QList<Seen> seen;
    QTimer watch;
    // A zero interval samples the box on every pass of the event loop during the run.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TProgressForm*>(w); form && form->isVisible())
                seen.append({form->lTitle->text(), form->lMain->text(), form->btnAbort->isVisibleTo(form),
                             form->pBarMain->maximum(), form->pBarMain->value(), window.isEnabled(),
                             QGuiApplication::overrideCursor() != nullptr &&
                                 QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor});
    });
    watch.start();

    auto updater = NewUpdater(file);
    EXPECT_TRUE(Run(*updater));
    watch.stop();

    // At least one sample must exist, or the loop below would check nothing.
    ASSERT_FALSE(seen.isEmpty());
    for (const Seen& s : seen) {
        EXPECT_EQ(s.title, QStringLiteral("Aktualisiere Datenbank"));
        EXPECT_EQ(s.caption, QStringLiteral("Dies kann mehrere Minuten dauern. Bitte warten..."));
        EXPECT_FALSE(s.cancelShown);
        EXPECT_FALSE(s.parentEnabled);
        EXPECT_TRUE(s.busy);
    }
    // The last sample shows the bar full: position 3 of 3.
    EXPECT_EQ(seen.last().max, 3);
    EXPECT_EQ(seen.last().position, 3);
    // Afterwards the box is gone, the window usable and the cursor normal again.
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TProgressForm*>(w) && w->isVisible());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The per-script commit goes through the transaction: a script that ends in a line
// comment or with another terminator in force is committed like any other.
TEST_F(MirkDbUpdaterTest, EachScriptIsCommittedWhateverItsLastLine)
{
    MakeHost();
    // The first script ends in a line comment, and the second leaves "set term ^" in force.
    const QString file = WriteScripts(
        Entry(QStringLiteral("Kommentar"), {}, QStringLiteral("insert into KUNDE values (1, 'eins'); -- fertig")) +
        Entry(QStringLiteral("Terminator"), {},
              QStringLiteral("set term ^ ;\r\nexecute block as begin insert into KUNDE values (2, 'zwei'); end^")) +
        Entry(QStringLiteral("Kaputt"), {}, QStringLiteral("insert into GIBTS_NICHT values (1);")));
    auto updater = NewUpdater(file);
    const QString message = MessageOf<EIBCError>([&] { Run(*updater); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Fehler im Script \"Kaputt\":"))) << message.toStdString();
    // Both scripts before the failing one stay committed.
    EXPECT_EQ(Column(QStringLiteral("select NAME from KUNDE order by ID")),
              (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|true|4|2020-01-02|3.1"));
}

// A script whose commit fails under IgnoreErrors gives up its work and the run goes on;
// the log names what was passed over.
TEST_F(MirkDbUpdaterTest, AFailedCommitThatIsPassedOverLeavesNothingPending)
{
    MakeHost();
    // Two equal names make any unique index on NAME fail.
    ExecScript(*Db, QStringLiteral("insert into KUNDE values (1, 'Meier'); insert into KUNDE values (2, 'Meier'); "
                                   "commit;"));
    const QString file =
        WriteScripts(Entry(QStringLiteral("Index"), QStringLiteral("IgnoreErrors=1\r\n"),
                           QStringLiteral("insert into LOGBUCH values (1, 'vor dem Index');\r\n"
                                          "create unique index KUNDE_NAME on KUNDE (NAME);")) +
                     Entry(QStringLiteral("Index mit Commit"), QStringLiteral("IgnoreErrors=1\r\n"),
                           QStringLiteral("create unique index KUNDE_NAME2 on KUNDE (NAME);\r\ncommit;\r\n"
                                          "insert into LOGBUCH values (2, 'nach dem Commit');")) +
                     Entry(QStringLiteral("Danach"), {}, QStringLiteral("insert into LOGBUCH values (3, 'danach');")));
    auto updater = NewUpdater(file);
    EXPECT_TRUE(Run(*updater));
    EXPECT_EQ(Column(QStringLiteral("select TEXT from LOGBUCH order by NR")),
              (QStringList{QStringLiteral("nach dem Commit"), QStringLiteral("danach")}));
    // Neither index exists afterwards.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME starting 'KUNDE_NAME'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(SettingsRow(), QStringLiteral("7|false|4|2020-01-02|3.1"));
    const QString log = LogLines().join(QStringLiteral("\n"));
    // The log notes each passed-over error after its script's line and names the failing statement
    // and its line.
    EXPECT_TRUE(log.contains(U("Execute Script Index\nFehler übergangen: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("KUNDE_NAME2"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Anweisung ab Zeile 2:\ncommit"))) << log.toStdString();
}

// Two workstations that checked the same server database before either ran: the second
// one to start is refused and runs nothing.
class MirkDbUpdaterServerTest : public MirkDbUpdaterTest {
protected:
    // One server serves the whole suite and is freed after the last test. The test first checks
    // Started, so a failed start is reported with Server->Error().
    static void SetUpTestSuite() { Server = new TFbTestServer; }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    // Each call creates a separate connection object to the same file, so two of them act like two
    // workstations on one database.
    std::unique_ptr<TIBCConnection> ServerConnection(const QString& file) const
    {
        auto db = std::make_unique<TIBCConnection>();
        db->SetServer(QStringLiteral("127.0.0.1"));
        db->SetPort(QString::number(Server->Port()));
        db->SetDatabase(Server->DataDir() + QLatin1Char('/') + file);
        db->SetUsername(QStringLiteral("SYSDBA"));
        db->SetPassword(Server->Password());
        // The connection uses UTF8 as its character set.
        db->SetParams({QStringLiteral("lc_ctype=UTF8")});
        return db;
    }
    static TFbTestServer* Server;
};
// Definition of the static pointer shared by the suite.
TFbTestServer* MirkDbUpdaterServerTest::Server = nullptr;

TEST_F(MirkDbUpdaterServerTest, OfTwoUpdatersThatCheckedTogetherOnlyOneRuns)
{
    ASSERT_TRUE(Server->Started()) << Server->Error().toStdString();
    Confirm.Yes = true;
    const struct {
        const char* file;
        bool firstFails;
        const char* logbuch;
        const char* row;
    } cases[] = {
        {"ok.fdb", false, "1", "8|false|5|2024-03-05|3.2 'Beta'"},
        {"fail.fdb", true, "", "7|true|4|2020-01-02|3.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Db = ServerConnection(QString::fromUtf8(c.file));
        // The database is created on the server through the host connection, then given the tables
        // and baseline row.
        Db->CreateDatabase();
        MakeTables(*Db);
        auto second = ServerConnection(QString::fromUtf8(c.file));
        // The second connection is opened before both updaters check, as a second workstation
        // would be.
        second->Connect();
        const QString file = WriteScripts(Entry(
            QStringLiteral("Eins"), {},
            c.firstFails ? QStringLiteral("insert into LOGBUCH values (1, 'x'); insert into GIBTS_NICHT values (1);")
                         : QStringLiteral("insert into LOGBUCH values (1, 'x');")));

        auto first = NewUpdater(file, 8);
        auto other = NewUpdater(file, 8);
        // The second updater checks and runs over its own connection.
        other->SetHostConnection(second.get());
        for (TMirkDbUpdater* u : {first.get(), other.get()}) {
            EXPECT_FALSE(u->IsCurrentVersion());
            // Both pass their checks before either runs, so the check alone cannot tell them
            // apart.
            EXPECT_TRUE(u->CanUpdate());
        }
        first->AssignConnect(*Db);
        if (c.firstFails)
            EXPECT_THROW(first->Update(), EIBCError);
        else
            EXPECT_TRUE(first->Update());
        other->AssignConnect(*second);
        // In both cases the second updater is refused at Update with the pending message and runs
        // nothing.
        EXPECT_EQ(MessageOf<Exception>([&] { other->Update(); }), PendingText);
        EXPECT_FALSE(other->UpdateDone());

        EXPECT_EQ(Column(QStringLiteral("select NR from LOGBUCH")).join(QLatin1Char(',')),
                  QString::fromUtf8(c.logbuch));
        EXPECT_EQ(SettingsRow(), U(c.row));
        // Both attachments are closed so the next case starts with new ones.
        Db->Disconnect();
        second->Disconnect();
    }
}

// Reading the version leaves no transaction of its own open on the host's connection (it
// would hold back Firebird's clean-up for the whole run); one of the host stays open.
TEST_F(MirkDbUpdaterTest, TheVersionCheckEndsItsOwnTransaction)
{
    MakeHost();
    // With autocommit off, a transaction left open by the check would still be visible through
    // InTransaction.
    Db->SetAutoCommit(false);
    auto updater = NewUpdater({});
    EXPECT_FALSE(updater->IsCurrentVersion());
    EXPECT_TRUE(updater->CanUpdate());
    // The check started on a connection without a transaction and left none open.
    EXPECT_FALSE(Db->InTransaction());

    Db->StartTransaction();
    // The host's own transaction, with an uncommitted insert.
    ExecScript(*Db, QStringLiteral("insert into LOGBUCH values (1, 'vom Host')"));
    EXPECT_FALSE(updater->IsCurrentVersion());
    // The host's transaction survives the check.
    EXPECT_TRUE(Db->InTransaction());
    Db->Rollback();
    // The rollback removes the host's insert, so the check did not commit the host's transaction.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from LOGBUCH")), QStringList{QStringLiteral("0")});
}
