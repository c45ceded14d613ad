// Rights texts, their merge and the checks before a protected function; loading a user's
// rights from a real embedded database with the user tables of old and new databases.

#include "tenants/MirkUserRights.h"

#include "database/MirkIBDataSet.h"
#include "foundation/MirkCrypt.h"
#include "platform/FbClient.h"
#include "services/Pass.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Builds a right whose caption and description are derived from the ID ("Funktion A",
// "Beschreibung A"), so tests can see which fields a merged entry copies from the possible right;
// by default it is granted always and carries version 0.
TMirkUserRight* NewRight(const QString& id, TExecRight execRight = erAlways, int newInVersion = 0)
{
    auto* right = new TMirkUserRight;
    right->SetID(id);
    right->SetCaption(U("Funktion ") + id);
    right->SetDesc(U("Beschreibung ") + id);
    right->SetCategory(U("Kategorie"));
    right->SetPasswordPossible(true);
    right->SetExecRight(execRight);
    right->SetNewInVersion(newInVersion);
    return right;
}

// The possible rights of a host: A to D, and N and M introduced in versions 4 and 3.
void FillPossible(TMirkUserRights& possible)
{
    for (const char* id : {"A", "B", "C", "D"})
        possible.Add(NewRight(U(id)));
    possible.Add(NewRight(U("N"), erPassword, 4));
    possible.Add(NewRight(U("M"), erNever, 3));
}

// "ID=right/group" for every entry, in list order.
QString Describe(const TMirkUserRights& rights)
{
    // The array is indexed by the value of ExecRight(), so its order must follow the order of
    // TExecRight's values; a new value would need a new name here.
    static const char* names[] = {"always", "never", "password", "inhAlways", "inhNever", "inhPassword", "undefined"};
    QStringList parts;
    for (const TMirkUserRight* r : rights)
        parts << r->ID() + U("=") + U(names[r->ExecRight()]) +
                     (r->FromUserGroup().isEmpty() ? U("") : U("/") + r->FromUserGroup());
    return parts.join(U(" "));
}

// Describe in the order of the IDs, for merges whose group order the database chooses.
QString DescribeSorted(const TMirkUserRights& rights)
{
    // Entries are split at spaces, so a group name with a space sorts in pieces:
    // "D=password/O'Brien;" and "Gruppe" still end up next to each other because "Gruppe" sorts
    // between "D=…" and "N=…".
    QStringList parts = Describe(rights).split(U(" "), Qt::SkipEmptyParts);
    parts.sort();
    return parts.join(U(" "));
}

class UserRights : public ::testing::Test {
protected:
    // Each test gets a fresh Possible list, so rights added or changed in one test never reach
    // another.
    void SetUp() override { FillPossible(Possible); }
    // Restores the default key prefix after a test that set its own, since the prefix is global
    // and later tests rely on the default.
    void TearDown() override { SetUserRightsKeyPrefix(QString()); }
    void Merge(const QString& text, const QString& group = QString(), int groupID = -1)
    {
        // Merges a plain text as the user's own rights: no cipher, no group name and a group ID of
        // -1, which adds no rights from newer versions.
        Rights.AddFromStr(text, false, QString(), Possible, group, groupID);
    }

    TMirkUserRights Possible;
    TMirkUserRights Rights;
};
}  // namespace

TEST_F(UserRights, TextLinesGiveTheirRights)
{
    // Traced: "Kommentar" and "Ver" come before the section and are no rights; the section name is
    // matched without case; "c=7" and "D=x" become never; Z is not a possible right and is
    // dropped; a line without "=" and empty lines are skipped.
    Merge(U("Kommentar=1\r\nVer=5\r\n[ids]\r\nA=0\r\nB=2\r\nc=7\r\nD=x\r\nZ=0\r\nohne Gleichheitszeichen\r\n\r\n"));
    EXPECT_EQ(Describe(Rights), U("A=always B=password c=never D=never"));
    // The entry is a copy of the possible right with the ID as the line writes it.
    const TMirkUserRight& c = *Rights[2];
    EXPECT_EQ(c.Caption(), U("Funktion C"));
    EXPECT_EQ(c.Desc(), U("Beschreibung C"));
    EXPECT_TRUE(c.PasswordPossible());
    // IndexOfID ignores case, so "C" finds the entry stored as "c".
    EXPECT_EQ(Rights.IndexOfID(U("C")), 2);

    // Lines before "[IDs]" are no rights; LF alone also breaks lines.
    TMirkUserRights other;
    // "A=0" comes before "[IDs]" and is ignored, so only B is read.
    other.AddFromStr(U("A=0\nVer=1\n[IDs]\nB=0"), false, QString(), Possible, QString(), -1);
    EXPECT_EQ(Describe(other), U("B=always"));
}

TEST_F(UserRights, TextIsWrittenInListOrderAndReadBack)
{
    // An empty list still writes the version line and the section header, and reading that text
    // back adds nothing.
    EXPECT_EQ(Rights.SaveToStr(false, QString(), 0), U("Ver=0\r\n[IDs]\r\n"));
    Merge(Rights.SaveToStr(false, QString(), 0));
    EXPECT_EQ(Rights.Count(), 0);

    const TExecRight all[] = {erAlways,   erNever, erPassword, erInheritedAlways, erInheritedNever, erInheritedPassword,
                              erUndefined};
    TMirkUserRights list;
    int n = 0;
    for (TExecRight r : all)
        list.Add(NewRight(U("R") + QString::number(n++), r));
    // Only the three own rights keep their digits; the inherited kinds and undefined are all
    // written as 1, so they read back as never.
    EXPECT_EQ(list.SaveToStr(false, QString(), 12),
              U("Ver=12\r\n[IDs]\r\nR0=0\r\nR1=1\r\nR2=2\r\nR3=1\r\nR4=1\r\nR5=1\r\nR6=1\r\n"));

    // Enciphered under the key: readable with that key only, and then nothing is lost.
    Rights.Add(NewRight(U("A"), erPassword));
    Rights.Add(NewRight(U("B"), erNever));
    // The version number passed here is the one written into the "Ver=" line.
    const QString stored = Rights.SaveToStr(true, U("Schluessel-1"), 7);
    EXPECT_EQ(DecryptText(stored, U("Schluessel-1")), U("Ver=7\r\n[IDs]\r\nA=2\r\nB=1\r\n"));
    TMirkUserRights back;
    back.AddFromStr(stored, true, U("Schluessel-1"), Possible, QString(), -1);
    EXPECT_EQ(Describe(back), U("A=password B=never"));

    // Another database's key, or a damaged text: nothing merged, nothing shown.
    TScriptedMessageBoxes boxes;
    // The three inputs are a readable text under the wrong key, a text that is not Base64, and a
    // text cut short by eight characters; each must add nothing without raising a message box.
    for (const QString& text : {stored, U("kein Base64 *"), stored.left(stored.size() - 8)}) {
        TMirkUserRights none;
        none.AddFromStr(text, true, U("Schluessel-2"), Possible, QString(), 1);
        EXPECT_EQ(none.Count(), 0) << text.toStdString();
    }
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(UserRights, OwnEntriesWinAndAmongGroupsTheMostPermissive)
{
    const struct {
        const char* name;
        QList<std::pair<const char*, const char*>> texts;  // group ("" = the user's own) and line
        const char* expected;
    } cases[] = {
        {"own never beats a group's always", {{"", "A=1"}, {"X", "A=0"}}, "A=never"},
        {"own text replaces a group entry", {{"X", "A=0"}, {"", "A=1"}}, "A=never"},
        {"password beats never", {{"X", "A=1"}, {"Y", "A=2"}}, "A=password/Y"},
        {"password beats never, other order", {{"Y", "A=2"}, {"X", "A=1"}}, "A=password/Y"},
        {"always beats password", {{"X", "A=0"}, {"Y", "A=2"}}, "A=always/X"},
        {"always beats password, other order", {{"Y", "A=2"}, {"X", "A=0"}}, "A=always/X"},
        {"equal rank keeps the first group", {{"X", "A=2"}, {"Y", "A=2"}}, "A=password/X"},
        {"a later own line replaces an own line", {{"", "A=0"}, {"", "A=2"}}, "A=password"},
    };
    // A fresh list per case, with its texts merged in the order given, so order effects show in
    // the result.
    for (const auto& c : cases) {
        TMirkUserRights rights;
        for (const auto& [group, line] : c.texts)
            rights.AddFromStr(U("Ver=1\r\n[IDs]\r\n") + U(line), false, QString(), Possible, U(group), 2);
        EXPECT_EQ(Describe(rights), U(c.expected)) << c.name;
    }
}

TEST_F(UserRights, GroupOfAllUsersGrantsRightsNewerThanItsText)
{
    const struct {
        const char* text;
        int groupID;
        const char* expected;
    } cases[] = {
        {"Ver=3\r\n[IDs]\r\nA=0", 1, "A=always/Alle N=password/Alle"},
        {"Ver=3\r\n[IDs]\r\nA=0", 2, "A=always/Alle"},
        {"Ver=2\r\n[IDs]\r\nN=1", 1, "N=never/Alle M=never/Alle"},
        {"[IDs]\r\nA=0", 1, "A=always/Alle"},  // no version: nothing is newer
        {"Ver=neu\r\n[IDs]\r\nA=0", 1, "A=always/Alle"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        TMirkUserRights rights;
        rights.AddFromStr(U(c.text), false, QString(), Possible, U("Alle"), c.groupID);
        EXPECT_EQ(Describe(rights), U(c.expected)) << c.text << " group " << c.groupID;
    }
}

TEST_F(UserRights, ChecksWithoutMessages)
{
    Rights.Add(NewRight(U("Immer"), erAlways));
    Rights.Add(NewRight(U("Passwort"), erPassword));
    Rights.Add(NewRight(U("Nie"), erNever));
    Rights.Add(NewRight(U("Geerbt"), erInheritedAlways));
    Rights.Add(NewRight(U("Aus"), erAlways));
    // IDs are matched without case, so "aus" disables "Aus"; Enable on an unknown ID adds nothing.
    Rights.Enable(U("aus"), true, false);
    Rights.Enable(U("Unbekannt"), false, false);

    // A password right counts as granted here, but an inherited always does not; a right is
    // granted only while both flags of its last Enable call are true.
    EXPECT_TRUE(Rights.HasRight(U("immer")));
    EXPECT_TRUE(Rights.HasRight(U("Passwort")));
    EXPECT_FALSE(Rights.HasRight(U("Nie")));
    EXPECT_FALSE(Rights.HasRight(U("Geerbt")));
    EXPECT_FALSE(Rights.HasRight(U("Aus")));
    EXPECT_FALSE(Rights.HasRight(U("Unbekannt")));
    Rights.Enable(U("Aus"), false, true);
    EXPECT_FALSE(Rights.HasRight(U("Aus")));
    Rights.Enable(U("Aus"), true, true);
    EXPECT_TRUE(Rights.HasRight(U("Aus")));

    EXPECT_EQ(Rights.GetExecRight(U("Passwort")), erPassword);
    // An unknown ID gives never rather than undefined.
    EXPECT_EQ(Rights.GetExecRight(U("Unbekannt")), erNever);
}

TEST_F(UserRights, LockedFunctionsAreRefusedWithTheirMessage)
{
    Rights.Add(NewRight(U("Immer"), erAlways));
    Rights.Add(NewRight(U("Nie"), erNever));
    Rights.Add(NewRight(U("Aus"), erAlways));
    Rights.Enable(U("Aus"), false, true);
    TScriptedMessageBoxes boxes;
    // Every scripted box answers OK, so refusals run without a user.
    boxes.DefaultAnswer = mrOk;

    EXPECT_TRUE(Rights.HasRightMsg(U("Immer"), U("Drucken"), true));
    // A disabled right is refused before any message, even with messages asked for.
    EXPECT_FALSE(Rights.HasRightMsg(U("Aus"), U("Drucken"), true));  // disabled: refused silently
    EXPECT_TRUE(boxes.Shown.isEmpty());

    // Of the four calls only the two with true as the last argument show a box, hence the count of
    // two; the box for a known right adds its caption, the one for an unknown ID leaves that part
    // out.
    EXPECT_FALSE(Rights.HasRightMsg(U("Nie"), U("Löschen"), true));
    EXPECT_FALSE(Rights.HasRightMsg(U("Unbekannt"), U("Export"), true));
    EXPECT_FALSE(Rights.HasRightMsg(U("Nie"), U("Löschen"), false));
    EXPECT_FALSE(Rights.HasRightMsg(U("Unbekannt"), U("Export"), false));
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtInformation);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(boxes.Shown[0].Text,
              U("Sie dürfen die Funktion \"Löschen\" nicht ausführen. Diese Funktion wurde von Ihrem Administrator "
                "gesperrt.\r\n\r\n (Erforderliches Recht: \"Funktion Nie\")"));
    EXPECT_EQ(boxes.Shown[1].Text, U("Sie dürfen die Funktion \"Export\" nicht ausführen. Diese Funktion wurde von "
                                     "Ihrem Administrator gesperrt."));
}

TEST_F(UserRights, PasswordRightWithoutAPasswordIsGrantedWithoutAsking)
{
    // No password hash is set on the list, so a password right is granted without a prompt.
    Rights.Add(NewRight(U("Geschuetzt"), erPassword));
    Rights.Add(NewRight(U("GeschuetztAus"), erPassword));
    // Disabled by the user, the same kind of right is refused, still without any box.
    Rights.Enable(U("GeschuetztAus"), true, false);
    TScriptedMessageBoxes boxes;
    EXPECT_TRUE(Rights.HasRightMsg(U("Geschuetzt"), U("Drucken"), true));
    EXPECT_FALSE(Rights.HasRightMsg(U("GeschuetztAus"), U("Drucken"), true));
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(UserRights, PasswordRightAsksForTheAdministratorsPassword)
{
    Rights.Add(NewRight(U("Geschuetzt"), erPassword));
    Rights[0]->SetCaption(U("Rabatt über 10 % gewähren"));
    // Once a hash is set, checking a password right opens the password prompt.
    Rights.SetPasswordHash(MakePasswordHash(U("geheim")));
    // The function name "Rabatt %s" appears as written, and the percent sign in the caption is not
    // treated as a format either.
    const QString info = U("Die Funktion \"Rabatt %s\" wurde von Ihrem Administrator mit einem Passwort geschützt."
                           "\r\n\r\n (Erforderliches Recht: \"Rabatt über 10 % gewähren\")");

    WhenModalShows<TPassForm>([&](TPassForm& form) {
        EXPECT_EQ(form.lInfo->text(), info);
        SaveScreenshot(&form, U("UserRights-PasswordPrompt"));
        QTest::keyClicks(form.ePass, U("geheim"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    // The ID is matched without case, and entering the right password grants the function.
    EXPECT_TRUE(Rights.HasRightMsg(U("geschuetzt"), U("Rabatt %s"), true));

    WhenModalShows<TPassForm>([&](TPassForm& form) {
        // "Geheim" differs from "geheim" only in case and is refused, so the comparison keeps
        // case.
        QTest::keyClicks(form.ePass, U("Geheim"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());  // a wrong entry keeps the prompt open
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    // Cancelling the prompt refuses the function.
    EXPECT_FALSE(Rights.HasRightMsg(U("Geschuetzt"), U("Rabatt %s"), false));
}

TEST_F(UserRights, AssignCopiesRightsAndKeyButNotThePasswordHash)
{
    TMirkUserRights source;
    source.SetCryptKey(U("Schluessel"));
    source.SetPasswordHash(U("$2a$11$quelle"));
    source.Add(NewRight(U("A"), erPassword, 3));
    source[0]->SetFromUserGroup(U("Lager"));
    source[0]->SetExecRightInherited(erInheritedNever);
    source.Enable(U("A"), false, false);

    TMirkUserRights target;
    target.SetPasswordHash(U("$2a$11$ziel"));
    target.Add(NewRight(U("alt")));
    // Assign replaces the target's entries with copies ("alt" is gone) and takes the key, but the
    // target keeps its own password hash.
    target.Assign(source);
    EXPECT_EQ(target.CryptKey(), U("Schluessel"));
    EXPECT_EQ(target.PasswordHash(), U("$2a$11$ziel"));
    ASSERT_EQ(target.Count(), 1);
    const TMirkUserRight& copy = *target[0];
    EXPECT_NE(&copy, source[0]);
    EXPECT_EQ(Describe(target), U("A=password/Lager"));
    EXPECT_EQ(copy.Caption(), U("Funktion A"));
    EXPECT_EQ(copy.Desc(), U("Beschreibung A"));
    EXPECT_EQ(copy.Category(), U("Kategorie"));
    EXPECT_TRUE(copy.PasswordPossible());
    EXPECT_EQ(copy.NewInVersion(), 3);
    EXPECT_EQ(copy.ExecRightInherited(), erInheritedNever);
    // The enable flags are not carried over: although the source right was disabled by both flags,
    // the copy is enabled again.
    EXPECT_TRUE(copy.EnabledByFeature());
    EXPECT_TRUE(copy.EnabledByUser());

    TPersistent other;
    // Assigning a plain TPersistent to a right raises EConvertError with this message and leaves
    // the right unchanged.
    const QString message = MessageOf<EConvertError>([&] { target[0]->Assign(&other); });
    EXPECT_EQ(message, U("TPersistent kann nicht zu TMirkUserRight zugewiesen werden"));
    EXPECT_EQ(target[0]->ID(), U("A"));
}

TEST_F(UserRights, RightsKeyIsTheInstallationsPrefixAndTheDatabaseID)
{
    // The prefix has eight characters; the key is the prefix followed by the database ID.
    EXPECT_EQ(UserRightsKeyPrefix().size(), 8);
    EXPECT_EQ(MakeUserRightsKey(U("{4711}")), DefaultUserRightsKeyPrefix() + U("{4711}"));
    SetUserRightsKeyPrefix(U("Eigenes1"));
    EXPECT_EQ(MakeUserRightsKey(U("{4711}")), U("Eigenes1{4711}"));
    // An empty prefix restores the default one.
    SetUserRightsKeyPrefix(QString());
    EXPECT_EQ(UserRightsKeyPrefix(), DefaultUserRightsKeyPrefix());
}

namespace {
// The user tables of a tenant database; old databases lack Benutzer.Aktiv and keep the
// rights texts in plain text columns.
struct TSchema {
    const char* name;
    const char* sql;
};

// Each script ends with commit so the tables exist before a test inserts rows; both link tables
// reject a second row for the same user and group, one by a unique constraint and one by a primary
// key.
const TSchema Schemas[] = {
    {"WithAktiv",
     "create table Benutzer (ID integer not null primary key, Name varchar(40), Passwort varchar(60),"
     " ResetPw boolean, Aktiv boolean, Rechte blob sub_type text);"
     "create table BenutzerGruppe (ID integer not null primary key, Name varchar(40), Rechte blob sub_type text);"
     "create table BenutzerGruppeBenutzer (BenutzerID integer not null references Benutzer (ID),"
     " BenutzerGruppeID integer not null references BenutzerGruppe (ID),"
     " constraint UK_BenutzerGruppeBenutzer unique (BenutzerID, BenutzerGruppeID));"
     "commit;"},
    {"WithoutAktiv",
     "create table Benutzer (ID integer not null primary key, Name varchar(40), Passwort varchar(60),"
     " ResetPw smallint, Rechte varchar(4000));"
     "create table BenutzerGruppe (ID integer not null primary key, Name varchar(40), Rechte varchar(4000));"
     "create table BenutzerGruppeBenutzer (BenutzerID integer not null references Benutzer (ID),"
     " BenutzerGruppeID integer not null references BenutzerGruppe (ID),"
     " primary key (BenutzerID, BenutzerGruppeID));"
     "commit;"},
};

// Lets gtest print the parameter by its name instead of its bytes.
void PrintTo(const TSchema& schema, std::ostream* os)
{
    *os << schema.name;
}

class UserRightsDb : public FirebirdDbTest, public ::testing::WithParamInterface<TSchema> {
protected:
    void SetUp() override
    {
        // The base class provides the database; the schema is created before the manager gets its
        // query.
        FirebirdDbTest::SetUp();
        Exec(U(GetParam().sql));
        Query.SetConnection(Db.get());
        Mgr.SetQueryQuick(&Query);
        // The event checks that the manager is the sender and fills the manager's possible rights
        // with the same set the plain tests use.
        Mgr.OnFillPossibleUserRights = [this](QObject* sender) {
            EXPECT_EQ(sender, &Mgr);
            FillPossible(Mgr.PossibleUserRights());
        };
        Mgr.Init();
        // The key is set on the possible rights after Init, under the ID "{DB-1}"; Text enciphers
        // with it unless told otherwise.
        Mgr.PossibleUserRights().SetCryptKey(MakeUserRightsKey(U("{DB-1}")));
    }
    // The rights text of the lines, enciphered under the database's key.
    QString Text(const QString& lines, int version = 1, const QString& key = QString())
    {
        // An empty key means the database's own key; passing another key produces a text copied
        // from another database.
        return EncryptText(U("Ver=") + QString::number(version) + U("\r\n[IDs]\r\n") + lines,
                           key.isEmpty() ? Mgr.PossibleUserRights().CryptKey() : key);
    }
    void Run(const QString& sql, const QVariantList& values)
    {
        TMirkQuery q;
        q.SetConnection(Db.get());
        q.SetSQL(sql);
        // Values are bound by position, in the order the parameters appear in the SQL.
        for (int i = 0; i < values.size(); ++i)
            q.Params(i).SetValue(values[i]);
        q.Execute();
    }
    void AddUser(int id, const QString& rights)
    {
        // An empty rights text is stored as NULL, the state of a user without own rights.
        Run(U("insert into Benutzer (ID, Name, Rechte) values (:ID, :Name, :Rechte)"),
            {id, U("Benutzer ") + QString::number(id), rights.isEmpty() ? QVariant() : QVariant(rights)});
    }
    void AddGroup(int id, const QString& name, const QString& rights)
    {
        Run(U("insert into BenutzerGruppe (ID, Name, Rechte) values (:ID, :Name, :Rechte)"), {id, name, rights});
    }
    void Join(int user, int group)
    {
        Run(U("insert into BenutzerGruppeBenutzer (BenutzerID, BenutzerGruppeID) values (:U, :G)"), {user, group});
    }

    TMirkQuery Query;
    TMirkUserRightsMgr Mgr;
    TMirkUserRights Dest;
};

// Names each instance after its schema.
std::string SchemaName(const ::testing::TestParamInfo<TSchema>& info)
{
    return info.param.name;
}
}  // namespace

// Every test below runs once against each schema.
INSTANTIATE_TEST_SUITE_P(UserTables, UserRightsDb, ::testing::ValuesIn(Schemas), SchemaName);

TEST_P(UserRightsDb, UserTextAndGroupTextsMerge)
{
    AddGroup(1, U("Alle"), Text(U("A=1\r\nB=1\r\nC=0\r\n"), 3));
    AddGroup(2, U("Lager"), Text(U("A=2\r\nB=0\r\n")));
    // A name with a quote and a semicolon must come back whole as the group of D.
    AddGroup(3, U("O'Brien; Gruppe"), Text(U("D=2\r\n")));
    // User 7, traced: A is never in "Alle" and password in "Lager", so password/Lager; the own B=1
    // beats both groups' always; N is newer than "Alle"'s version 3 and comes in as password.
    AddUser(7, Text(U("B=1\r\n")));
    AddUser(8, QString());
    // This text cannot be read with this database's key, so user 9 loads as if he had no own text.
    AddUser(9, Text(U("A=0\r\nD=0\r\n"), 1, MakeUserRightsKey(U("{DB-2}"))));  // copied from another database
    for (int user : {7, 8, 9}) {
        Join(user, 1);
        Join(user, 2);
        Join(user, 3);
    }
    // The entry "Vorher" is absent from every result, so LoadRights replaces what Dest held.
    Dest.Add(NewRight(U("Vorher")));

    Mgr.LoadRights(Dest, 7);
    EXPECT_EQ(DescribeSorted(Dest),
              U("A=password/Lager B=never C=always/Alle D=password/O'Brien; Gruppe N=password/Alle"));
    // The manager's query is closed again once the rights are loaded.
    EXPECT_FALSE(Query.Active());

    // No own text, or one enciphered under another database's key: the groups decide.
    for (int user : {8, 9}) {
        Mgr.LoadRights(Dest, user);
        EXPECT_EQ(DescribeSorted(Dest),
                  U("A=password/Lager B=always/Lager C=always/Alle D=password/O'Brien; Gruppe N=password/Alle"));
    }

    // Unknown user: no own text, no groups.
    Mgr.LoadRights(Dest, 99);
    // An unknown user gets an empty list, not the newer rights of the group of all users.
    EXPECT_EQ(Dest.Count(), 0);
}

TEST_P(UserRightsDb, OnlyTheUsersOwnGroupsCount)
{
    // Version 9 is newer than every possible right, so N and M are not added.
    AddGroup(1, U("Alle"), Text(U("A=1\r\n"), 9));
    AddGroup(2, U("Buchhaltung"), Text(U("B=0\r\n")));
    AddUser(1, QString());
    AddUser(2, QString());
    Join(1, 1);
    Join(2, 1);
    Join(2, 2);
    Mgr.LoadRights(Dest, 1);
    EXPECT_EQ(Describe(Dest), U("A=never/Alle"));
    Dest.Clear();
    // Adds only the rights from user 2's groups into the cleared list; Buchhaltung belongs to user
    // 2 alone and never reaches user 1.
    Mgr.AddInheritedUserRights(Dest, 2);
    EXPECT_EQ(DescribeSorted(Dest), U("A=never/Alle B=always/Buchhaltung"));
}

TEST_P(UserRightsDb, AddingToTheGroupOfAllUsersTwiceIsNoError)
{
    AddGroup(1, U("Alle"), QString());
    AddUser(5, QString());
    int fired = 0;
    Mgr.OnAddUserGroup = [&](QObject* sender) {
        EXPECT_EQ(sender, &Mgr);
        ++fired;
    };
    Mgr.AddUserGroupEverybody(5);
    // The second call finds the link already there; it raises nothing and still fires the event.
    Mgr.AddUserGroupEverybody(5);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(Query.Active());
    // The unique rule on the link table leaves a single row for user 5.
    EXPECT_EQ(Column(U("select BenutzerGruppeID from BenutzerGruppeBenutzer where BenutzerID = 5")),
              QStringList{U("1")});

    // Any other failure (here: no such user) goes to the caller, without the event.
    EXPECT_THROW(Mgr.AddUserGroupEverybody(6), EIBCError);
    EXPECT_EQ(fired, 2);
}

TEST_P(UserRightsDb, DatabaseErrorsGoToTheCallerAndCloseTheQuery)
{
    AddUser(1, QString());
    // Without the link table the group query fails, which exercises the error path.
    Exec(U("drop table BenutzerGruppeBenutzer; commit;"));
    EXPECT_THROW(Mgr.LoadRights(Dest, 1), EIBCError);
    EXPECT_FALSE(Query.Active());
}

TEST(UserRightsMgr, NeedsItsQuery)
{
    TMirkUserRightsMgr mgr;
    TMirkUserRights dest;
    // A manager that was never given a query fails an assertion instead of loading.
    EXPECT_THROW(mgr.LoadRights(dest, 1), EAssertionFailed);
}
