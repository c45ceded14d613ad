// The SQL script list and its index file, on real files.

#include "database/MirkSqlScript.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// A script separator: exactly 150 '=' and nothing else on the line, as SeparatorLinesMustBeExact
// checks.
const QByteArray Sep(150, '=');
// Byte-order mark that SaveToFile writes at the start of the file and LoadFromFile accepts.
const QByteArray Bom("\xEF\xBB\xBF");

// Turns a UTF-8 byte literal into a QString for comparisons.
QString Text(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}

// Lists a script's Versions comma-separated, for example 3,5,6,7.
QString VersionsText(const TMirkSqlScript& script)
{
    QStringList values;
    for (int i = 0; i < script.Versions().Count(); ++i)
        values.append(QString::number(script.Versions().GetValue(i)));
    return values.join(QLatin1Char(','));
}

}  // namespace

TEST(MirkSqlScripts, AnEmptyFileGivesAnEmptyList)
{
    TTestDir dir;
    TMirkSqlScripts scripts;
    // LoadFromFile replaces earlier entries, so "old" is gone. An empty file gives no scripts,
    // GetMaxVer gives -1, and ScriptDir becomes the file's folder with a trailing slash.
    scripts.Add(QStringLiteral("old"), QString());
    scripts.LoadFromFile(dir.Write(QStringLiteral("empty.sql"), {}));
    EXPECT_EQ(scripts.Count(), 0);
    EXPECT_EQ(scripts.GetMaxVer(), -1);
    EXPECT_EQ(scripts.ScriptDir, dir.Path() + QLatin1Char('/'));
}

TEST(MirkSqlScripts, LoadsEveryKeyAndTheSqlBlock)
{
    TTestDir dir;
    // Lines before the first separator are ignored. After a separator come Key=Value lines, keys
    // in any letter case, up to a line [SQL] in any case. Everything after that line up to the
    // next separator is SQL, even lines that look like keys or a second [SQL]. Lines may end in
    // CRLF or LF.
    const QByteArray file = "ignored line before the first script\r\n" + Sep +
                            "\r\n"
                            "Name=Erstes Script\r\n"
                            "maxver=12\r\n"
                            "IGNOREERRORS=True\r\n"
                            "ExecuteLastGroup=Gruppe A\r\n"
                            "ForEmptyOrExampleDB=1\r\n"
                            "Condition=select true as res from rdb$database\r\n"
                            "FileName=Teil.sql\r\n"
                            "[SQL]\r\n"
                            "update T set A = 'Größe';\r\n"
                            "\r\n"
                            "[SQL]\r\n"
                            "Name=no key here\r\n" +
                            Sep +
                            "\n"
                            "Name=Zweites\n"
                            "FileName=../andere/Teil.sql\n"
                            "[sql]\n"
                            "commit;";
    TMirkSqlScripts scripts;
    scripts.LoadFromFile(dir.Write(QStringLiteral("Repair.sql"), file));
    ASSERT_EQ(scripts.Count(), 2);
    const TMirkSqlScript& first = scripts.Items(0);
    EXPECT_EQ(first.Name(), QStringLiteral("Erstes Script"));
    EXPECT_EQ(first.MaxVer(), 12);
    EXPECT_TRUE(first.IgnoreErrors());
    EXPECT_EQ(first.ExecuteLastGroup(), QStringLiteral("Gruppe A"));
    EXPECT_TRUE(first.ForEmptyOrExampleDB());
    EXPECT_EQ(first.Condition(), QStringLiteral("select true as res from rdb$database"));
    // A bare FileName comes back as a path in the loaded file's folder; one with ../ is kept as
    // written.
    EXPECT_EQ(first.FileName(), dir.File(QStringLiteral("Teil.sql")));
    EXPECT_EQ(first.SQL(), Text("update T set A = 'Größe';\r\n\r\n[SQL]\r\nName=no key here\r\n"));
    EXPECT_EQ(first.Versions().Count(), 0);
    const TMirkSqlScript& second = scripts.Items(1);
    EXPECT_EQ(second.Name(), QStringLiteral("Zweites"));
    // A script without MaxVer gets -1. The list's GetMaxVer takes the largest value, 12 here.
    EXPECT_EQ(second.MaxVer(), -1);
    EXPECT_FALSE(second.IgnoreErrors());
    EXPECT_FALSE(second.ForEmptyOrExampleDB());
    EXPECT_EQ(second.FileName(), QStringLiteral("../andere/Teil.sql"));
    // SQL lines come back ending in CRLF even when the file used LF.
    EXPECT_EQ(second.SQL(), QStringLiteral("commit;\r\n"));
    EXPECT_EQ(scripts.GetMaxVer(), 12);
}

TEST(MirkSqlScripts, HeaderValuesAsTheRunTimeLibraryReadsThem)
{
    const struct {
        const char* line;
        int maxVer;
        bool ignoreErrors;
    } cases[] = {
        {"MaxVer=abc", -9999, false}, {"MaxVer=", -9999, false},         {"MaxVer=$10", 16, false},
        {"MaxVer= 7", 7, false},      {"MaxVer=-3", -3, false},          {"IgnoreErrors=0", -1, false},
        {"IgnoreErrors=2", -1, true}, {"IgnoreErrors=false", -1, false}, {"IgnoreErrors=-1", -1, true},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        TMirkSqlScripts scripts;
        scripts.LoadFromFile(dir.Write(QStringLiteral("v.sql"), Sep + "\r\nName=X\r\n" + c.line + "\r\n"));
        ASSERT_EQ(scripts.Count(), 1) << c.line;
        EXPECT_EQ(scripts.Items(0).MaxVer(), c.maxVer) << c.line;
        EXPECT_EQ(scripts.Items(0).IgnoreErrors(), c.ignoreErrors) << c.line;
    }
}

TEST(MirkSqlScripts, ABadBooleanEndsTheLoadWithTheConversionError)
{
    TTestDir dir;
    TMirkSqlScripts scripts;
    const QString file =
        dir.Write(QStringLiteral("b.sql"),
                  Sep + "\r\nName=A\r\n" + Sep + "\r\nName=B\r\nForEmptyOrExampleDB=ja\r\n" + Sep + "\r\nName=C\r\n");
    // A value that is no boolean ends the load with the runtime's EConvertError message. The list
    // keeps the two scripts begun before the error, and C is never read.
    EXPECT_EQ(MessageOf<EConvertError>([&] { scripts.LoadFromFile(file); }),
              QStringLiteral("'ja' ist kein gültiger Boolescher Wert"));
    EXPECT_EQ(scripts.Count(), 2);  // what was read so far
}

TEST(MirkSqlScripts, UnknownKeysShowABoxAndReadingGoesOn)
{
    TTestDir dir;
    TScriptedMessageBoxes boxes;
    // Each box is answered OK, so loading goes on after it.
    boxes.DefaultAnswer = mrOk;
    TMirkSqlScripts scripts;
    // Key lines must be exactly Key=Value. A blank before '=' makes "Name " unknown, and comment
    // lines, empty lines and " [SQL]" with a leading blank are unknown keys too. So the later
    // Name=Spaeter names the script, and only the unindented [SQL] starts the SQL.
    scripts.LoadFromFile(dir.Write(QStringLiteral("k.sql"), Sep + "\r\n"
                                                                  "Name = Mit Blanks\r\n"
                                                                  "-- a comment\r\n"
                                                                  "\r\n"
                                                                  " [SQL]\r\n"
                                                                  "Name=Spaeter\r\n"
                                                                  "Versions=3\r\n"
                                                                  "[SQL]\r\n"
                                                                  "select 1 from rdb$database;\r\n"));
    ASSERT_EQ(scripts.Count(), 1);
    EXPECT_EQ(scripts.Items(0).Name(), QStringLiteral("Spaeter"));
    EXPECT_EQ(scripts.Items(0).SQL(), QStringLiteral("select 1 from rdb$database;\r\n"));
    QStringList texts;
    for (const TMessageRequest& box : boxes.Shown) {
        // Each unknown key shows an error box with only OK, naming the key and the script name
        // read so far.
        EXPECT_EQ(box.Kind, TMsgDlgType::mtError);
        EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbOK));
        texts.append(box.Text);
    }
    EXPECT_EQ(texts, QStringList({
                         QStringLiteral("TMirkSqlScripts.LoadFromFile: Key \"Name \" unbekannt. Name=\"\""),
                         QStringLiteral("TMirkSqlScripts.LoadFromFile: Key \"-- a comment\" unbekannt. Name=\"\""),
                         QStringLiteral("TMirkSqlScripts.LoadFromFile: Key \"\" unbekannt. Name=\"\""),
                         QStringLiteral("TMirkSqlScripts.LoadFromFile: Key \" [SQL]\" unbekannt. Name=\"\""),
                         QStringLiteral("TMirkSqlScripts.LoadFromFile: Key \"Versions\" unbekannt. Name=\"Spaeter\""),
                     }));
}

TEST(MirkSqlScripts, SeparatorLinesMustBeExact)
{
    TTestDir dir;
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    TMirkSqlScripts scripts;
    // Lines of 149 or 151 '=' and a separator followed by a blank do not separate: they stay in
    // the SQL text, and no box is shown.
    scripts.LoadFromFile(dir.Write(QStringLiteral("s.sql"), Sep + "\r\nName=A\r\n[SQL]\r\n" + QByteArray(149, '=') +
                                                                "\r\n" + QByteArray(151, '=') + "\r\n" + Sep +
                                                                " \r\n"));
    ASSERT_EQ(scripts.Count(), 1);
    EXPECT_EQ(scripts.Items(0).SQL(), QString(149, QLatin1Char('=')) + "\r\n" + QString(151, QLatin1Char('=')) +
                                          "\r\n" + QString(150, QLatin1Char('=')) + " \r\n");
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkSqlScripts, DuplicateNamesInAFileLoadButAMissingNameStopsTheLoad)
{
    TTestDir dir;
    TMirkSqlScripts scripts;
    // Names and file names read from a file are not checked against each other, so "A" and "a"
    // with the same FileName both load.
    scripts.LoadFromFile(dir.Write(QStringLiteral("d.sql"), Sep + "\r\nName=A\r\nFileName=x.sql\r\n" + Sep +
                                                                "\r\nName=a\r\nFileName=x.sql\r\n"));
    EXPECT_EQ(scripts.Count(), 2);

    // The section without a Name, followed by another separator, fails with the duplicate-name
    // error for the empty name. A and the nameless entry remain.
    const QString noName =
        dir.Write(QStringLiteral("n.sql"), Sep + "\r\nName=A\r\n" + Sep + "\r\n" + Sep + "\r\nName=C\r\n");
    EXPECT_EQ(MessageOf<Exception>([&] { scripts.LoadFromFile(noName); }),
              QStringLiteral("TMirkSqlScripts.Add: Duplicate Name: "));
    EXPECT_EQ(scripts.Count(), 2);  // A and the one without a name
}

TEST(MirkSqlScripts, ReadsTheEncodingOfTheByteOrderMark)
{
    TTestDir dir;
    const QString body =
        QString::fromUtf8(Sep) + QStringLiteral("\r\nName=Größe\r\n[SQL]\r\nselect 'ä' from rdb$database;\r\n");
    // Builds UTF-16 little-endian by hand: the two-byte mark, then each character as its low byte
    // followed by its high byte.
    QByteArray utf16 = QByteArray("\xFF\xFE");
    for (const QChar c : body) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    // UTF-8 with a mark, UTF-8 without one and UTF-16 with its mark must all give the same name
    // and SQL.
    for (const QByteArray& file : {Bom + body.toUtf8(), body.toUtf8(), utf16}) {
        TMirkSqlScripts scripts;
        scripts.LoadFromFile(dir.Write(QStringLiteral("e.sql"), file));
        ASSERT_EQ(scripts.Count(), 1);
        EXPECT_EQ(scripts.Items(0).Name(), QStringLiteral("Größe"));
        EXPECT_EQ(scripts.Items(0).SQL(), QStringLiteral("select 'ä' from rdb$database;\r\n"));
    }
}

TEST(MirkSqlScripts, AMissingFileRaisesTheFileError)
{
    TTestDir dir;
    TMirkSqlScripts scripts;
    // A missing file raises EFOpenError.
    EXPECT_THROW(scripts.LoadFromFile(dir.File(QStringLiteral("fehlt.sql"))), EFOpenError);
}

TEST(MirkSqlScripts, AddChecksNamesFilesAndFillsVersions)
{
    TMirkSqlScripts scripts;
    // The version list takes numbers and ranges, so "3,5-7,abc" gives 3,5,6,7 with the non-number
    // part skipped. It applies to each later Add, and GetMaxVer counts these Versions, giving 7.
    scripts.SetVersionForAdd(QStringLiteral("3,5-7,abc"));
    TMirkSqlScript* first = scripts.Add(QStringLiteral("Eins"), QStringLiteral("select 1;"));
    EXPECT_EQ(VersionsText(*first), QStringLiteral("3,5,6,7"));
    EXPECT_EQ(first->SQL(), QStringLiteral("select 1;"));
    EXPECT_EQ(first->MaxVer(), -1);
    EXPECT_EQ(scripts.GetMaxVer(), 7);

    // Names are compared in any letter case, so EINS duplicates Eins, and an empty name fails an
    // assertion.
    EXPECT_EQ(MessageOf<Exception>([&] { scripts.Add(QStringLiteral("EINS"), QString()); }),
              QStringLiteral("TMirkSqlScripts.Add: Duplicate Name: EINS"));
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { scripts.Add(QString(), QString()); }),
              QStringLiteral("TMirkSqlScripts.Add: Name must filled."));
    scripts.AddFile(QStringLiteral("Zwei"), QStringLiteral("/data/a.sql"));
    // IndexOfFileName compares in any letter case.
    EXPECT_EQ(scripts.IndexOfFileName(QStringLiteral("/DATA/A.SQL")), 1);
    auto sameFile = std::make_unique<TMirkSqlScript>();
    sameFile->SetName(QStringLiteral("Drei"));
    sameFile->SetFileName(QStringLiteral("/data/a.sql"));
    // A second script with the same file name is refused, unless it has an ExecuteLastGroup as
    // below. Add then returns the new index, 2.
    EXPECT_EQ(MessageOf<Exception>([&] { scripts.Add(std::move(sameFile)); }),
              QStringLiteral("TMirkSqlScripts.Add: Duplicate Filename: /data/a.sql"));
    auto grouped = std::make_unique<TMirkSqlScript>();
    grouped->SetName(QStringLiteral("Vier"));
    grouped->SetFileName(QStringLiteral("/data/a.sql"));
    grouped->SetExecuteLastGroup(QStringLiteral("G"));
    EXPECT_EQ(scripts.Add(std::move(grouped)), 2);
    EXPECT_EQ(scripts.Count(), 3);
    EXPECT_EQ(scripts.IndexOfName(QStringLiteral("vier")), 2);
    EXPECT_EQ(scripts.IndexOfName(QStringLiteral("Fünf")), -1);
    // Delete shifts the later entries down. An index past the end raises EListError with the
    // runtime's message and leaves the count unchanged.
    scripts.Delete(0);
    EXPECT_EQ(scripts.IndexOfName(QStringLiteral("Zwei")), 0);
    EXPECT_EQ(MessageOf<EListError>([&] { scripts.Delete(2); }), U("Listenindex überschreitet das Maximum (2)"));
    EXPECT_EQ(scripts.Count(), 2);
}

TEST(MirkSqlScripts, GetMaxVerTakesMaxVerAndVersions)
{
    TMirkSqlScripts scripts;
    // MaxVer -9999 does not count, so GetMaxVer stays at -1. A MaxVer of 4 beats Versions {2}, and
    // Versions {9} beat 4.
    scripts.Add(QStringLiteral("A"), QString())->SetMaxVer(-9999);
    EXPECT_EQ(scripts.GetMaxVer(), -1);
    scripts.Add(QStringLiteral("B"), QString())->SetMaxVer(4);
    scripts.SetVersionForAdd(QStringLiteral("2"));
    scripts.Add(QStringLiteral("C"), QString());
    EXPECT_EQ(scripts.GetMaxVer(), 4);
    scripts.SetVersionForAdd(QStringLiteral("9"));
    scripts.Add(QStringLiteral("D"), QString());
    EXPECT_EQ(scripts.GetMaxVer(), 9);
}

TEST(MirkSqlScripts, SavesTheIndexFormatAndLoadsItBack)
{
    TTestDir dir;
    const QString part = dir.Write(QStringLiteral("Teil.sql"), "\r\n  insert into T values (1);\r\n\r\n");
    TMirkSqlScripts scripts;
    scripts.SetVersionForAdd(QStringLiteral("4-6"));
    TMirkSqlScript* a =
        scripts.Add(QStringLiteral("Eins"), QStringLiteral("  \r\nupdate T set A = 'ü';\r\ncommit;\r\n\t"));
    a->SetIgnoreErrors(true);
    a->SetExecuteLastGroup(QStringLiteral("G"));
    a->SetForEmptyOrExampleDB(true);
    a->SetCondition(QStringLiteral("select true as res from rdb$database"));
    a->SetMaxVer(99);  // not written
    scripts.SetVersionForAdd(QString());
    scripts.AddFile(QStringLiteral("Zwei"), part);

    const QString file = dir.File(QStringLiteral("out.sql"));
    // SaveToFile writes the mark once, then for each script a separator, Name, MaxVer and only the
    // other keys that are set, with IgnoreErrors as 1. With Versions set, MaxVer is their largest
    // value, 6, not the 99 set; the file script, which has neither, gets -9999. SQL is stripped of
    // leading and trailing blanks and newlines and ends in one CRLF. A file script's text is
    // written inline without its FileName.
    scripts.SaveToFile(file);
    EXPECT_EQ(ReadAll(file), Bom + Sep +
                                 "\r\n"
                                 "Name=Eins\r\n"
                                 "MaxVer=6\r\n"
                                 "IgnoreErrors=1\r\n"
                                 "ExecuteLastGroup=G\r\n"
                                 "ForEmptyOrExampleDB=1\r\n"
                                 "Condition=select true as res from rdb$database\r\n"
                                 "[SQL]\r\n"
                                 "update T set A = '\xC3\xBC';\r\ncommit;\r\n" +
                                 Sep +
                                 "\r\n"
                                 "Name=Zwei\r\n"
                                 "MaxVer=-9999\r\n"
                                 "[SQL]\r\n"
                                 "insert into T values (1);\r\n");
    TMirkSqlScripts loaded;
    loaded.LoadFromFile(file);
    ASSERT_EQ(loaded.Count(), 2);
    // Loaded back, MaxVer holds 6 with no Versions, and the file script has no FileName, only its
    // inline SQL.
    EXPECT_EQ(loaded.Items(0).MaxVer(), 6);
    EXPECT_EQ(loaded.Items(0).Versions().Count(), 0);
    EXPECT_TRUE(loaded.Items(0).IgnoreErrors());
    EXPECT_EQ(loaded.Items(0).SQL(), QStringLiteral("update T set A = 'ü';\r\ncommit;\r\n"));
    EXPECT_EQ(loaded.Items(1).MaxVer(), -9999);
    EXPECT_EQ(loaded.Items(1).FileName(), QString());
    EXPECT_EQ(loaded.Items(1).SQL(), QStringLiteral("insert into T values (1);\r\n"));
}

TEST(MirkSqlScripts, SavingToAFolderThatCannotHoldTheFileFails)
{
    TTestDir dir;
    TMirkSqlScripts scripts;
    scripts.Add(QStringLiteral("A"), QString());
    // A path in a folder that does not exist raises EFCreateError.
    EXPECT_THROW(scripts.SaveToFile(dir.File(QStringLiteral("fehlt/out.sql"))), EFCreateError);
}

// Load, save and load again keeps every key and text: MaxVer without Versions, texts
// in UTF-8, and the text of a referenced file without its byte-order mark.
TEST(MirkSqlScripts, SavingALoadedListKeepsEveryKeyAndText)
{
    TTestDir dir;
    // The referenced file starts with its own mark.
    const QString part = dir.Write(QStringLiteral("Teil.sql"), Bom + "update T set A = 'Gr\xC3\xB6\xC3\x9F"
                                                                     "e';\r\n");
    const QString source =
        dir.Write(QStringLiteral("in.sql"), Bom + Sep +
                                                "\r\nName=Gr\xC3\xB6\xC3\x9F"
                                                "e\r\nMaxVer=5\r\n"
                                                "Condition=select 'B\xC3\xBC"
                                                "ro' = 'B\xC3\xBC"
                                                "ro' as res from rdb$database\r\n"
                                                "[SQL]\r\nupdate T set B = '\xE2\x82\xAC';\r\n" +
                                                Sep + "\r\nName=Datei\r\nMaxVer=7\r\nFileName=Teil.sql\r\n[SQL]\r\n");
    TMirkSqlScripts loaded;
    loaded.LoadFromFile(source);
    const QString saved = dir.File(QStringLiteral("out.sql"));
    loaded.SaveToFile(saved);
    TMirkSqlScripts again;
    again.LoadFromFile(saved);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Items(0).Name(), Text("Gr\xC3\xB6\xC3\x9F"
                                          "e"));
    EXPECT_EQ(again.Items(0).MaxVer(), 5);
    // The Condition holds non-ASCII text, so it is compared with the first load rather than a
    // literal.
    EXPECT_EQ(again.Items(0).Condition(), loaded.Items(0).Condition());
    EXPECT_EQ(again.Items(0).SQL(), Text("update T set B = '\xE2\x82\xAC';\r\n"));
    // The file script keeps MaxVer 7 even though its FileName is not saved.
    EXPECT_EQ(again.Items(1).MaxVer(), 7);
    EXPECT_EQ(again.Items(1).SQL(), Text("update T set A = 'Gr\xC3\xB6\xC3\x9F"
                                         "e';\r\n"));
    // Only the mark at the start of the saved file remains.
    EXPECT_EQ(ReadAll(saved).count(Bom), 1);
}
