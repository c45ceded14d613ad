/*
 * Tests the address classes: how TAdresseBase::Equals compares only the fields it was told to and
 * reports the differing ones, emptiness and validity, the derived name forms, what Assign copies,
 * and how a TAdresseReg is saved to and loaded from a registry key and an ini file. FullAddress
 * gives each test two equal, fully filled addresses to start from. SetField lets loops over the
 * field indices 0 to kfOrt change exactly one field. CustomerWithEverything and ExpectSameCustomer
 * add the contact data of TAdresseReg to that and compare everything that is stored.
 */
#include "services/Adresse.h"

#include "foundation/MirkIni.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

using enum TAdresseField;

namespace {
// Fills all eleven postal fields plus Typ and Geprueft, so that changing any one field of a second
// copy makes the two differ.
TAdresseBase FullAddress()
{
    TAdresseBase a;
    a.SetFirma1(QStringLiteral("Muster GmbH"));
    a.SetFirma2(QStringLiteral("Niederlassung Süd"));
    a.SetAnrede(QStringLiteral("Frau"));
    a.SetTitel(QStringLiteral("Dr."));
    a.SetVorname(QStringLiteral("Erika"));
    a.SetName(QStringLiteral("Mustermann"));
    a.SetZusatz(QStringLiteral("c/o Empfang"));
    a.SetStrasse(QStringLiteral("Hauptstraße 1"));
    a.SetLand(QStringLiteral("Deutschland"));
    a.SetPLZ(QStringLiteral("12345"));
    a.SetOrt(QStringLiteral("Berlin"));
    a.SetTyp(QStringLiteral("Rechnung"));
    a.SetGeprueft(true);
    return a;
}

// Maps each field index to its setter. Typ and Geprueft have no index here, so loops over the
// fields never touch them.
void SetField(TAdresseBase& a, TAdresseField f, const QString& v)
{
    switch (f) {
    case kfFirma1: a.SetFirma1(v); break;
    case kfFirma2: a.SetFirma2(v); break;
    case kfTitel: a.SetTitel(v); break;
    case kfAnrede: a.SetAnrede(v); break;
    case kfVorname: a.SetVorname(v); break;
    case kfName: a.SetName(v); break;
    case kfZusatz: a.SetZusatz(v); break;
    case kfStrasse: a.SetStrasse(v); break;
    case kfLand: a.SetLand(v); break;
    case kfPLZ: a.SetPLZ(v); break;
    case kfOrt: a.SetOrt(v); break;
    }
}

// A persistent object that is no address. Equals answers false for it and Assign throws on it.
class Other : public TPersistent {};
}  // namespace

TEST(Adresse, EqualsReportsTheDifferingFields)
{
    struct Case {
        const char* what;
        std::function<void(TAdresseBase& self, TAdresseBase& other)> prepare;
        bool equal;
        TAdresseFields different;
    };
    // Every case starts from two equal full addresses. The first case shows that a new address
    // compares no fields, so even a differing Ort still counts as equal.
    const Case cases[] = {
        {"nothing compared after creation",
         [](TAdresseBase&, TAdresseBase& o) { o.SetOrt(QStringLiteral("Hamburg")); },
         true,
         {}},
        {"all compared, same values", [](TAdresseBase& s, TAdresseBase&) { s.CompareFieldsAddAll(); }, true, {}},
        {"case counts",
         [](TAdresseBase& s, TAdresseBase& o) {
             s.CompareFieldsAddAll();
             o.SetOrt(QStringLiteral("BERLIN"));
         },
         false,
         {kfOrt}},
        {"several fields, only those compared",
         [](TAdresseBase& s, TAdresseBase& o) {
             // Strasse differs as well but lies outside the compare set, so only Name and Ort are
             // reported.
             s.SetCompareFields({kfName, kfPLZ, kfOrt});
             o.SetName(QStringLiteral("Muster"));
             o.SetOrt(QStringLiteral("Bonn"));
             o.SetStrasse(QStringLiteral("Nebenweg 2"));
         },
         false,
         {kfName, kfOrt}},
        {"Typ and Geprueft never count",
         [](TAdresseBase& s, TAdresseBase& o) {
             s.CompareFieldsAddAll();
             o.SetTyp(QStringLiteral("Lieferung"));
             o.SetGeprueft(false);
         },
         true,
         {}},
        {"own empty value ignored",
         [](TAdresseBase& s, TAdresseBase&) {
             s.CompareFieldsAddAll();
             // Ignoring empty values applies to self's value only: the empty own Strasse is
             // skipped, while the case below shows that the other's empty Strasse is still
             // reported.
             s.SetIgnoreNullInFields({kfStrasse});
             s.SetStrasse(QString());
         },
         true,
         {}},
        {"other's empty value still reported",
         [](TAdresseBase& s, TAdresseBase& o) {
             s.CompareFieldsAddAll();
             s.SetIgnoreNullInFields({kfStrasse});
             o.SetStrasse(QString());
         },
         false,
         {kfStrasse}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAdresseBase self = FullAddress();
        TAdresseBase other = FullAddress();
        c.prepare(self, other);
        // Starting with kfLand set checks that Equals clears the out set before filling it. A
        // leftover kfLand would fail every case.
        TAdresseFields different{kfLand};  // must be reset
        EXPECT_EQ(self.Equals(&other, different), c.equal);
        EXPECT_EQ(different.Bits(), c.different.Bits());
    }
}

TEST(Adresse, EveryFieldTakesPartInTheComparison)
{
    // Each pass changes one field to "anders". This checks that every index up to kfOrt is
    // compared and reported on its own, and that FieldValue reads back what SetField wrote.
    for (int i = 0; i <= int(kfOrt); ++i) {
        const auto f = TAdresseField(i);
        SCOPED_TRACE(i);
        TAdresseBase self = FullAddress();
        TAdresseBase other = FullAddress();
        self.CompareFieldsAddAll();
        SetField(other, f, QStringLiteral("anders"));
        TAdresseFields different;
        EXPECT_FALSE(self.Equals(&other, different));
        EXPECT_EQ(different.Bits(), TAdresseFields({f}).Bits());
        EXPECT_EQ(other.FieldValue(f), QStringLiteral("anders"));
    }
}

TEST(Adresse, EqualsWithAnotherClassIsFalse)
{
    TAdresseBase self;
    self.CompareFieldsAddAll();
    Other other;
    // The set starts non-empty and must come back empty, so the out set is cleared on a class
    // mismatch too.
    TAdresseFields different{kfOrt};
    EXPECT_FALSE(self.Equals(&other, different));
    EXPECT_TRUE(different.IsEmpty());
    EXPECT_FALSE(self.Equals(nullptr, different));
    // A descendant is an address.
    TAdresseReg reg;
    // A new address compares no fields, so true here only shows that the class check accepts the
    // descendant.
    EXPECT_TRUE(TAdresseBase().Equals(&reg, different));
}

TEST(Adresse, EmptinessAndValidity)
{
    struct Case {
        TAdresseField field;
        bool emptyWithoutLand, emptyWithLand;
    };
    // Only Zusatz alone leaves the address empty either way. Land alone counts only when IsEmpty
    // is passed true. Every other field alone makes the address non-empty.
    const Case cases[] = {
        {kfZusatz, true, true},   {kfLand, true, false},     {kfPLZ, false, false},   {kfFirma1, false, false},
        {kfFirma2, false, false}, {kfAnrede, false, false},  {kfTitel, false, false}, {kfVorname, false, false},
        {kfName, false, false},   {kfStrasse, false, false}, {kfOrt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.field));
        TAdresseBase a;
        // Typ is filled in every case, so the table also shows that Typ never makes an address
        // non-empty.
        a.SetTyp(QStringLiteral("Typ zählt nicht"));
        SetField(a, c.field, QStringLiteral("x"));
        EXPECT_EQ(a.IsEmpty(false), c.emptyWithoutLand);
        EXPECT_EQ(a.IsEmpty(true), c.emptyWithLand);
        // The message starts as "alt" to show that IsValid overwrites it. It is cleared when the
        // address is valid and set to the text when it is not. Validity follows IsEmpty(false), so
        // Land alone is invalid.
        QString msg = QStringLiteral("alt");
        EXPECT_EQ(a.IsValid(msg), !c.emptyWithoutLand);
        EXPECT_EQ(msg, c.emptyWithoutLand ? QStringLiteral("Die Adresse darf nicht leer sein.") : QString());
    }
}

TEST(Adresse, NameForms)
{
    struct Case {
        const char *firma1, *firma2, *anrede, *vorname, *name;
        const char *shortName, *firmaFull, *vornameName;
    };
    // In these rows, the short name falls back from Firma1 to Firma2, then to Vorname or Name.
    // FirmaFull joins both company lines with a blank. VornameName is empty without Name and puts
    // the Anrede in front, e.g. "Frau" and "Muster" give "Frau Muster".
    const Case cases[] = {
        {"A GmbH", "Werk 2", "Herr", "Max", "Muster", "A GmbH", "A GmbH Werk 2", "Herr Max Muster"},
        {"", "Werk 2", "", "Max", "Muster", "Werk 2", "Werk 2", "Max Muster"},
        {"", "", "", "Max", "", "Max", "", ""},
        {"", "", "Frau", "", "Muster", "Muster", "", "Frau Muster"},
        {"A GmbH", "", "Divers", "Kim", "", "A GmbH", "A GmbH", ""},
        {"", "", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName);
        TAdresseBase a;
        a.SetFirma1(QString::fromUtf8(c.firma1));
        a.SetFirma2(QString::fromUtf8(c.firma2));
        a.SetAnrede(QString::fromUtf8(c.anrede));
        a.SetVorname(QString::fromUtf8(c.vorname));
        a.SetName(QString::fromUtf8(c.name));
        EXPECT_EQ(a.GetShortName(), QString::fromUtf8(c.shortName));
        EXPECT_EQ(a.FirmaFull(), QString::fromUtf8(c.firmaFull));
        EXPECT_EQ(a.VornameName(), QString::fromUtf8(c.vornameName));
        // IsFirma depends on Firma1 alone: the row with only Firma2 gives false.
        EXPECT_EQ(a.IsFirma(), *c.firma1 != 0);
    }
}

TEST(Adresse, AssignCopiesThePostalAddressOnly)
{
    const TAdresseBase full = FullAddress();
    TAdresseReg source;
    // The source takes the postal fields from full, then gets contact data and compare settings
    // that Assign must not carry over.
    source.Assign(&full);
    source.SetKdNr(QStringLiteral("K-1"));
    source.SetTelefon(QStringLiteral("030 1"));
    source.SetFax(QStringLiteral("030 2"));
    source.SetEMail(QStringLiteral("a@b.de"));
    source.SetWebseite(QStringLiteral("www.b.de"));
    source.SetUStIdNr(QStringLiteral("DE1"));
    source.SetAGB(true);
    source.SetCompareFields({kfOrt});
    source.SetIgnoreNullInFields({kfName});

    TAdresseReg target;
    // The target's own KdNr and Telefon are set before Assign to show that they survive it.
    target.SetKdNr(QStringLiteral("K-2"));
    target.SetTelefon(QStringLiteral("089 1"));
    target.Assign(&source);

    for (int i = 0; i <= int(kfOrt); ++i)
        EXPECT_EQ(target.FieldValue(TAdresseField(i)), full.FieldValue(TAdresseField(i))) << i;
    EXPECT_EQ(target.Typ(), QStringLiteral("Rechnung"));
    EXPECT_TRUE(target.Geprueft());
    // Typ and Geprueft are copied, but neither the compare set nor the ignore-empty set is.
    EXPECT_TRUE(target.CompareFields().IsEmpty());
    EXPECT_TRUE(target.IgnoreNullInFields().IsEmpty());
    // The contact data stays the target's own.
    EXPECT_EQ(target.KdNr(), QStringLiteral("K-2"));
    EXPECT_EQ(target.Telefon(), QStringLiteral("089 1"));
    EXPECT_EQ(target.Fax(), QString());
    EXPECT_EQ(target.EMail(), QString());
    EXPECT_EQ(target.Webseite(), QString());
    EXPECT_EQ(target.UStIdNr(), QString());
    EXPECT_FALSE(target.AGB());

    Other other;
    // Assigning from a class that is no address throws EConvertError.
    EXPECT_THROW(target.Assign(&other), EConvertError);
}

namespace {
// Assign brings Typ "Rechnung" and Geprueft true along. Neither is stored, as the loaded copy
// shows.
TAdresseReg CustomerWithEverything()
{
    TAdresseReg a;
    const TAdresseBase full = FullAddress();
    a.Assign(&full);
    a.SetKdNr(QStringLiteral("10042"));
    a.SetTelefon(QStringLiteral("+49 30 123"));
    a.SetFax(QStringLiteral("+49 30 124"));
    a.SetEMail(QStringLiteral("erika@muster.de"));
    a.SetWebseite(QStringLiteral("www.muster.de"));
    a.SetUStIdNr(QStringLiteral("DE123456789"));
    a.SetAGB(true);
    return a;
}

// Compares all postal and contact values, but not Typ, Geprueft or the compare settings.
void ExpectSameCustomer(const TAdresseReg& a, const TAdresseReg& b)
{
    for (int i = 0; i <= int(kfOrt); ++i)
        EXPECT_EQ(a.FieldValue(TAdresseField(i)), b.FieldValue(TAdresseField(i))) << i;
    EXPECT_EQ(a.KdNr(), b.KdNr());
    EXPECT_EQ(a.Telefon(), b.Telefon());
    EXPECT_EQ(a.Fax(), b.Fax());
    EXPECT_EQ(a.EMail(), b.EMail());
    EXPECT_EQ(a.Webseite(), b.Webseite());
    EXPECT_EQ(a.UStIdNr(), b.UStIdNr());
    EXPECT_EQ(a.AGB(), b.AGB());
}
}  // namespace

TEST(Adresse, CustomerAddressInARegistryKey)
{
    const QString key = QStringLiteral("Software\\AdresseTest");
    {
        // The writer lives in its own scope, so it is gone before the key is read back through
        // TRegistry.
        TRegistryIniFile ini(key);
        CustomerWithEverything().SaveToIni(ini, QStringLiteral("CustomerAddress"));
    }
    // The stored values: their names in the order of the stored form, texts and a flag.
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key + QStringLiteral("\\CustomerAddress")));
    // Typ and Geprueft are absent, and Land is stored after Ort although its index comes before
    // PLZ.
    EXPECT_EQ(reg.GetValueNames(),
              QStringList({"KdNr", "Firma1", "Firma2", "Anrede", "Titel", "Vorname", "Name", "Zusatz", "Strasse", "PLZ",
                           "Ort", "Land", "Telefon", "Fax", "EMail", "Webseite", "UStIdNr", "AGB"}));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Strasse")), QStringLiteral("Hauptstraße 1"));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("AGB")));

    TRegistryIniFile ini(key);
    TAdresseReg loaded;
    loaded.LoadFromini(ini, QStringLiteral("CustomerAddress"));
    ExpectSameCustomer(loaded, CustomerWithEverything());
    EXPECT_EQ(loaded.Typ(), QString());  // not stored
    EXPECT_FALSE(loaded.Geprueft());

    // A section without values overwrites every field with empty and false.
    loaded.LoadFromini(ini, QStringLiteral("Nothing"));
    // Matching a new, empty customer shows that each value was overwritten with empty or false
    // rather than kept from before.
    ExpectSameCustomer(loaded, TAdresseReg());
    // Removes the test key, so a later run does not start with values left over from this one.
    TRegistry().DeleteKey(QStringLiteral("\\") + key);
}

TEST(Adresse, CustomerAddressInAnIniFile)
{
    TTestDir dir;
    const QString file = dir.File(QStringLiteral("Kunde.ini"));
    {
        TMirkIni ini(file);
        CustomerWithEverything().SaveToIni(ini, QStringLiteral("Kunde"));
        // Writes the section to the file before a second TMirkIni on the same path reads it back.
        ini.UpdateFile();
    }
    TMirkIni ini(file);
    // The flag is stored in the ini text as "1".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Kunde"), QStringLiteral("AGB"), QString()), QStringLiteral("1"));
    TAdresseReg loaded;
    loaded.LoadFromini(ini, QStringLiteral("Kunde"));
    ExpectSameCustomer(loaded, CustomerWithEverything());
}
