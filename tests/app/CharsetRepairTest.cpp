// Tenant databases in the character sets of Windows products through the repair tool's
// whole run, each compared with isql-fb under the machine's own engine doing the same work:
// a database with the default character set WIN1252, one whose columns are ISO8859_1
// with the collation DE_DE, and a repair script file in Windows-1252 that writes into
// such columns.

#include "app/ChoseProg.h"
#include "app/InfoDlg.h"
#include "app/Main.h"
#include "foundation/MirkTextFiles.h"
#include "platform/AnsiCodec.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "services/Info.h"
#include "tests/app/SorvikTestProgram.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace sorviktest;

namespace {

struct TCharsetCase {
    const char* Name;
    // What follows "create database '<file>' user SYSDBA".
    const char* Clause;
    // Written into a case's customer before the repair, and by the repair's Windows-1252 script.
    QString Before;
    QString Written;
    // The rows read over ISO8859_1: those without a character beyond Latin-1.
    QString Latin1Rows;
    int Latin1Count;
};

void PrintTo(const TCharsetCase& c, std::ostream* os)
{
    *os << c.Name;
}

const QString Separator(150, u'=');

// The demo's repair script file and one more script in a file of its own, in Windows-1252.
QByteArray RepairScriptWithAnsiFile()
{
    return ReadAll(DemoSource(U("SorvikDWW.sql"))) +
           (Separator + U("\r\nName=Kundennamen aus der Windows-Datei\r\nFileName=Kunden.sql\r\n[SQL]\r\n")).toUtf8();
}

// The customers of the demo's cases, in order, as the machine's engine reads them over
// the connection character set Charset.
QStringList MachineCustomers(const QString& file, const QString& charset, const QString& where, const QString& lock)
{
    const TIsqlRun run = RunIsql({U("-ch"), charset, U("-user"), U("SYSDBA"), file},
                                 (U("set heading off;\nselect Kunde from Vorgang ") + where + U(";\n")).toUtf8(), lock);
    const QString text = charset == U("UTF8") ? QString::fromUtf8(run.Output) : QString::fromLatin1(run.Output);
    QStringList rows;
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            rows.append(line.trimmed());
    return rows;
}

// The same through our engine, the connection set as the tenant manager sets it.
QStringList OwnCustomers(const QString& file, const QString& charset, const QString& where)
{
    TIBCConnection db;
    Connect(db, file);
    db.SetParams({U("lc_ctype=") + charset});
    QStringList rows;
    try {
        TIBCQuery q;
        q.SetConnection(&db);
        q.SetSQL(U("select Kunde from Vorgang ") + where);
        q.Open();
        for (; !q.Eof(); q.Next())
            rows.append(q.Fields(0).AsString().trimmed());
    } catch (const Exception& e) {
        rows.append(U("Fehler: ") + e.Message());
    }
    db.Disconnect();
    return rows;
}

class CharsetRepairTest : public ::testing::TestWithParam<TCharsetCase> {
protected:
    void SetUp() override
    {
        LayOutProgramFolder(Dir.File(U("Programm")), RepairScriptWithAnsiFile());
        TInfoDlg info;
        QFile::remove(info.GetPrivateAppDataDir(U("DWW/Settings.ini")));
        QFile::remove(info.GetPrivateAppDataDir(U("Sorvik.log")));
    }
    void TearDown() override { SetCommandLineParams({}); }

    TTestDir Dir;
    TScriptedMessageBoxes Boxes;
};

}  // namespace

TEST_P(CharsetRepairTest, TheWholeRepairWorksAsTheMachinesEngineDoes)
{
    const TCharsetCase& c = GetParam();
    const QString lock = Dir.File(U("isql-sperren"));
    const QString tenantDb = Dir.File(U("Dokumente/Demo-Warenwirtschaft Demo/Demo.fdb"));
    QDir().mkpath(QFileInfo(tenantDb).absolutePath());

    // The tenant as the product's engine made it: the demo's database with its faults.
    QByteArray make = "create database '" + Native(tenantDb) + "' user SYSDBA " + c.Clause + ";\n";
    for (const QString& source : {U("Schema.sql"), U("Example.sql"), U("DemoFaults.sql")})
        make += ReadAll(DemoSource(source)) + '\n';
    make += (U("update Vorgang set Kunde = '") + c.Before + U("' where ID = 3;\ncommit;\n")).toUtf8();
    const TIsqlRun made = RunIsql({U("-ch"), U("UTF8")}, make, lock);
    ASSERT_TRUE(QFile::exists(tenantDb)) << made.Output.toStdString();
    ASSERT_FALSE(made.Output.contains("Statement failed")) << made.Output.toStdString();
    const TIsqlRun charset =
        RunIsql({U("-ch"), U("UTF8"), U("-user"), U("SYSDBA"), tenantDb},
                "set heading off;\nselect c.RDB$CHARACTER_SET_NAME || ' ' || co.RDB$COLLATION_NAME "
                "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                "join RDB$CHARACTER_SETS c on c.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
                "join RDB$COLLATIONS co on co.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
                "and co.RDB$COLLATION_ID = coalesce(r.RDB$COLLATION_ID, f.RDB$COLLATION_ID) "
                "where r.RDB$RELATION_NAME = 'VORGANG' and r.RDB$FIELD_NAME = 'KUNDE';\n",
                lock);
    EXPECT_EQ(QString::fromUtf8(charset.Output).simplified(), QString::fromLatin1(c.Name));

    // The repair's script in the code page of a Windows product.
    const QByteArray ansiScript = StringToAnsi(U("-- Kundennamen, wie ein Windows-Programm sie schreibt\r\n"
                                                 "update Vorgang set Kunde = '") +
                                               c.Written + U("' where ID = 1;\r\n"));
    ASSERT_FALSE(IsValidUTF8(ansiScript));
    ASSERT_EQ(AnsiToString(ansiScript).count(c.Written), 1);
    const QString scriptFile = Dir.Write(U("Programm/Data/Kunden.sql"), ansiScript);

    ASSERT_TRUE(HasDemoFaults(ReadDemoState(tenantDb)));
    {
        WhenModalShows<TChoseProgDlg>([](TChoseProgDlg& chooser) {
            chooser.lbProgID->setCurrentRow(0);
            QTest::mouseClick(chooser.btnNext, Qt::LeftButton);
        });
        TMainDlg dlg;
        dlg.show();
        dlg.eDatabase->setText(tenantDb);
        Boxes.Answer(mrOk);
        QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
        ASSERT_EQ(Boxes.Shown.size(), 1) << dlg.mLog->toPlainText().toStdString();
        EXPECT_EQ(Boxes.Shown[0].Text, U("Fertig.")) << dlg.mLog->toPlainText().toStdString();
        EXPECT_EQ(dlg.mLog->toPlainText().count(u'\n'), 0) << dlg.mLog->toPlainText().toStdString();
        SaveScreenshot(&dlg, U("TMainDlg_") + QString::fromLatin1(c.Name).replace(u' ', u'_'));
    }
    EXPECT_TRUE(IsMended(ReadDemoState(tenantDb)));
    const QString copy = tenantDb + U(".copy");
    ASSERT_TRUE(HasDemoFaults(ReadDemoState(copy)));

    // The machine's engine does the script's work on the copy, with isql's Windows-1252 input.
    const TIsqlRun byIsql =
        RunIsql({U("-ch"), U("WIN1252"), U("-user"), U("SYSDBA"), U("-i"), scriptFile, copy}, "commit;\n", lock);
    EXPECT_FALSE(byIsql.Output.contains("Statement failed")) << byIsql.Output.toStdString();
    const QString all = U("order by ID");
    const QStringList repaired = MachineCustomers(tenantDb, U("UTF8"), all, lock);
    EXPECT_EQ(repaired, MachineCustomers(copy, U("UTF8"), all, lock));
    ASSERT_EQ(repaired.size(), 7);
    EXPECT_EQ(repaired[0], c.Written);
    EXPECT_EQ(repaired[2], c.Before);
    EXPECT_EQ(OwnCustomers(tenantDb, U("UTF8"), all), repaired);

    // The tenant manager's connection without Unicode, sorted in the column's collation.
    const QString latin1 = U("where ") + c.Latin1Rows + U(" order by Kunde, ID");
    const QStringList machineLatin1 = MachineCustomers(tenantDb, U("ISO8859_1"), latin1, lock);
    EXPECT_EQ(machineLatin1.size(), c.Latin1Count) << machineLatin1.join(u'\n').toStdString();
    EXPECT_EQ(OwnCustomers(tenantDb, U("ISO8859_1"), latin1), machineLatin1);
}

INSTANTIATE_TEST_SUITE_P(
    Zeichensaetze, CharsetRepairTest,
    ::testing::Values(TCharsetCase{"WIN1252 WIN1252", "default character set WIN1252",
                                   U("Großhandel Weiß & Söhne, 5 € Rabatt"), U("Bäckerei Sommer – Grüße für 12 €"),
                                   U("ID not in (1, 3)"), 5},
                      TCharsetCase{"ISO8859_1 DE_DE", "default character set ISO8859_1 collation DE_DE",
                                   U("Großhandel Weiß & Söhne"), U("Bäckerei Sommer, Grüße aus Österreich"),
                                   U("ID > 0"), 7}),
    [](const ::testing::TestParamInfo<TCharsetCase>& param) {
        const std::string name = param.param.Name;
        return name.substr(0, name.find(' '));
    });
