/*
 * Tests the tenant record and the tenant list: loading and saving their ini sections in the UTF-16
 * format, enciphering the three password fields under installation-wide keys, copying tenants and
 * rights, and the lookup helpers of the list. Helpers build a UTF-16 LE ini file byte by byte,
 * turn a tenant into one text so two tenants can be compared whole, and read back the raw key
 * lines of a saved section. Pinned enciphered texts tie the tests to the current cipher and
 * default keys. The fixture puts the default keys back after each test, because the keys are
 * global state that one test changes.
 */
#include "tenants/Tenant.h"

#include "foundation/MirkCrypt.h"
#include "foundation/MirkIni.h"
#include "platform/DateTime.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace {
// Written once by EncryptTextEx with the salt below and pinned here, so a change of the
// cipher that would lose every stored password shows up.
const QByteArray PinnedSalt = QByteArray::fromHex("5a17c0ffee0ddba11de1ec7ab1e5eed5");
// Each text was enciphered with the pinned salt. The first must decrypt under the password key.
// The second must not, which is how the second tenant's lost password is tested.
const QString PlumbwickUnderPasswordKey = U("WhfH/+7R67Uo0lt3nqJi1LySLSLRYSBFXcR0K1ueuXcXQ3QtkQvAXXAZCjbq7MUJ3dQ=");
const QString PlumbwickUnderOtherKey = U("WhfA/+4N26Ed4ex6seXu1ekWOhzqA+IaHXPhdcakm/CKxTOkq9Qkqx6ssJkx4h5lGp0=");
const QString DbPasswordUnderDbKey = U("WhfG/+7W07Il5ek6wuMq9UETnM9uvcKdh/mRELxcPychInpmvqOuY5MBP/aAT+wv9Dz=");
const QString ServicePasswordUnderServiceKey = U("WhfU/+3D89Ze6bi0ueEl9Fx6P//+mINNqZZESydaA5c0XbQnCKhtrC/9/xD/PC9+");

// "Tenants.ini" as the Windows program writes it: UTF-16 LE with byte-order mark, CR LF.
QByteArray WindowsTenantsIni()
{
    // The text stays a QString until the end, so letters such as ü become single UTF-16 code
    // units. Its keys follow the same order that SaveToIni writes, as the order test below checks.
    const QString text = U("[Tenants]\r\n"
                           "LastTenant=Müller & Söhne GmbH\r\n"
                           "[Tenant1]\r\n"
                           "Name=Müller & Söhne GmbH\r\n"
                           "ImageIndex=3\r\n"
                           "InfoMsg=Buchhaltung 2024\r\n"
                           "OpenedBefore=1\r\n"
                           "LastBackup=2024-11-05 17:42:09\r\n"
                           "Username=Jörg\r\n"
                           "Password=") +
                         PlumbwickUnderPasswordKey +
                         U("\r\n"
                           "UseServer=1\r\n"
                           "ServerIP=192.168.0.10\r\n"
                           "ServerPort=3051\r\n"
                           "ServerDBFile=D:\\Daten\\Firma.fdb\r\n"
                           "LocalDBFile=C:\\Users\\Public\\Firma.fdb\r\n"
                           "DBUserName=BUCHHALTUNG\r\n"
                           "DBPassword=") +
                         DbPasswordUnderDbKey +
                         U("\r\n"
                           "ServicePort=5434\r\n"
                           "ServicePassword=") +
                         ServicePasswordUnderServiceKey +
                         U("\r\n"
                           "[Tenant2]\r\n"
                           "Name=Lager\r\n"
                           "ImageIndex=0\r\n"
                           "InfoMsg=\r\n"
                           "OpenedBefore=0\r\n"
                           "LastBackup=1899-12-30 00:00:00\r\n"
                           "Username=admin\r\n"
                           "Password=") +
                         PlumbwickUnderOtherKey +
                         U("\r\n"
                           "UseServer=0\r\n"
                           "ServerIP=\r\n"
                           "ServerPort=3050\r\n"
                           "ServerDBFile=\r\n"
                           "LocalDBFile=C:\\Daten\\Lager.fdb\r\n"
                           "DBUserName=\r\n"
                           "DBPassword=") +
                         DbPasswordUnderDbKey +
                         U("\r\n"
                           "ServicePort=5433\r\n"
                           "ServicePassword=\r\n");
    // The byte-order mark FF FE declares little-endian, so each code unit goes low byte first. For
    // example, ü (U+00FC) becomes FC 00. Characters beyond the basic plane are already two QChars,
    // so they come out as a valid surrogate pair.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Every property of a tenant as one text, for comparing two tenants whole.
QString Dump(const TTenant& t)
{
    // Rights are reduced to ID=ExecRight pairs, so only their content counts, not which objects
    // hold it.
    QStringList rights;
    for (const TMirkUserRight* r : t.Rights())
        rights << r->ID() + U("=") + QString::number(r->ExecRight());
    // Doubles get eight decimals so that a small drift in a date's fraction shows. Dump includes
    // DbCreatedAt and UserID, which the ini never stores, so comparing a loaded tenant with a
    // saved one relies on both keeping these unset.
    return QStringList{t.Name(),
                       QString::number(t.ImageIndex()),
                       t.InfoMsg(),
                       QString::number(t.OpenedBefore()),
                       QString::number(t.LastBackup(), 'f', 8),
                       QString::number(t.DbCreatedAt(), 'f', 8),
                       t.Username(),
                       t.Password(),
                       QString::number(t.UserID()),
                       QString::number(t.UseServer()),
                       t.ServerIP(),
                       QString::number(t.ServerPort()),
                       t.ServerDBFile(),
                       t.LocalDBFile(),
                       t.DBUserName(),
                       t.DBPassword(),
                       QString::number(t.ServicePort()),
                       t.ServicePassword(),
                       rights.join(U(","))}
        .join(U("|"));
}

// Sets only the fields that the list lookups read. Everything else keeps TTenant's defaults.
TTenant* NewTenant(const QString& name, int imageIndex = 0, const QString& localDBFile = QString())
{
    auto* tenant = new TTenant;
    tenant->SetName(name);
    tenant->SetImageIndex(imageIndex);
    tenant->SetLocalDBFile(localDBFile);
    return tenant;
}

// The key lines of Section in the saved ini text, in file order.
QStringList SectionLines(const QString& path, const QString& section)
{
    // Skips the two-byte mark and halves the remaining length into UTF-16 code units. This expects
    // the file to begin with the mark that sifUnicode writes. An odd trailing byte is dropped by
    // the integer division.
    const QByteArray bytes = ReadAll(path);
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QStringList lines;
    bool inside = false;
    // Every header line switches inside on or off, so only lines between the exact, case-sensitive
    // [section] header and the next header are kept. Blank lines are skipped.
    for (const QString& line : text.split(U("\r\n"))) {
        if (line.startsWith(QLatin1Char('[')))
            inside = line == U("[") + section + U("]");
        else if (inside && !line.isEmpty())
            lines << line;
    }
    return lines;
}

class Tenants : public ::testing::Test {
protected:
    // Restores the default keys after every test. Otherwise a test that set its own key would
    // leave later tests enciphering and deciphering under it.
    void TearDown() override { SetTenantCryptKeys(DefaultTenantCryptKeys()); }
    QString IniFile() const { return Dir.File(U("Tenants.ini")); }

    // A fresh directory for each test, holding the Tenants.ini under test.
    TTestDir Dir;
};
}  // namespace

// Decrypting the pinned text and re-enciphering with the pinned salt must both reproduce it
// exactly. Any change of cipher, key handling or text encoding fails here. The three default keys
// are checked as well.
TEST_F(Tenants, PinnedPasswordTextIsTheRoutinesOutput)
{
    EXPECT_EQ(DecryptText(PlumbwickUnderPasswordKey, U("Tq4Wz9mRb2Lx")), U("plumbwick"));
    EXPECT_EQ(EncryptTextEx(U("plumbwick"), U("Tq4Wz9mRb2Lx"), PinnedSalt), PlumbwickUnderPasswordKey);
    EXPECT_EQ(TenantCryptKeys().Password, U("Tq4Wz9mRb2Lx"));
    EXPECT_EQ(TenantCryptKeys().DBPassword, U("Hd6Ps3Kv8Ye1"));
    EXPECT_EQ(TenantCryptKeys().ServicePassword, U("Wn2Gf7Jc5Ru0"));
}

TEST_F(Tenants, WindowsTenantListLoadsSavesAndLoadsAgainUnchanged)
{
    Dir.Write(U("Tenants.ini"), WindowsTenantsIni());
    TTenantList list;
    // With the prefix Tenant, the sections Tenant1 and Tenant2 become list entries 0 and 1 in that
    // order.
    list.LoadFromIni(IniFile(), U("Tenant"), sifUnicode);
    ASSERT_EQ(list.Count(), 2);

    const TTenant& firma = *list[0];
    EXPECT_EQ(firma.Name(), U("Müller & Söhne GmbH"));
    EXPECT_EQ(firma.ImageIndex(), 3);
    EXPECT_EQ(firma.InfoMsg(), U("Buchhaltung 2024"));
    EXPECT_TRUE(firma.OpenedBefore());
    EXPECT_EQ(DateTimeToQDateTime(firma.LastBackup()), QDateTime(QDate(2024, 11, 5), QTime(17, 42, 9)));
    EXPECT_EQ(firma.Username(), U("Jörg"));
    EXPECT_EQ(firma.Password(), U("plumbwick"));
    EXPECT_TRUE(firma.UseServer());
    EXPECT_EQ(firma.ServerIP(), U("192.168.0.10"));
    EXPECT_EQ(firma.ServerPort(), 3051);
    EXPECT_EQ(firma.ServerDBFile(), U("D:\\Daten\\Firma.fdb"));
    EXPECT_EQ(firma.LocalDBFile(), U("C:\\Users\\Public\\Firma.fdb"));
    EXPECT_EQ(firma.DBUserName(), U("BUCHHALTUNG"));
    EXPECT_EQ(firma.DBPassword(), U("s3cr3t-DB"));
    EXPECT_EQ(firma.ServicePort(), 5434);
    EXPECT_EQ(firma.ServicePassword(), U("dienst#7"));
    // In server mode the info is IP/port:server file. The local file is ignored.
    EXPECT_EQ(firma.GetConnectionInfo(), U("192.168.0.10/3051:D:\\Daten\\Firma.fdb"));

    // Its password was enciphered under another key: lost, everything else intact.
    const TTenant& lager = *list[1];
    EXPECT_EQ(lager.Name(), U("Lager"));
    EXPECT_EQ(lager.Username(), U("admin"));
    EXPECT_EQ(lager.Password(), QString());
    EXPECT_EQ(lager.DBPassword(), U("s3cr3t-DB"));
    EXPECT_EQ(lager.LocalDBFile(), U("C:\\Daten\\Lager.fdb"));
    // The stored zero date reads back as 0.0, the value meaning never backed up.
    EXPECT_EQ(lager.LastBackup(), 0.0);
    EXPECT_EQ(lager.ServerPort(), 3050);
    EXPECT_EQ(lager.ServicePort(), 5433);
    EXPECT_EQ(lager.GetConnectionInfo(), U("C:\\Daten\\Lager.fdb"));

    // Saves over the very file it was loaded from.
    list.SaveToIni(IniFile(), U("Tenant"), sifUnicode);
    const QByteArray saved = ReadAll(IniFile());
    EXPECT_TRUE(saved.startsWith(Bytes("\xFF\xFE")));
    // CR LF must appear as UTF-16 code units, not as single bytes.
    EXPECT_TRUE(saved.contains(Bytes("\r\0\n\0")));
    // The manager's own section is none of the list's business.
    EXPECT_EQ(SectionLines(IniFile(), U("Tenants")), QStringList{U("LastTenant=Müller & Söhne GmbH")});

    TTenantList again;
    again.LoadFromIni(IniFile(), U("Tenant"), sifUnicode);
    ASSERT_EQ(again.Count(), 2);
    // Loading the saved file again must give tenants identical to the first load, field by field.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Dump(*again[i]), Dump(*list[i]));
}

TEST_F(Tenants, SectionIsWrittenInItsOrderWithEncipheredPasswords)
{
    TTenant tenant;
    tenant.SetName(U("Firma"));
    tenant.SetPassword(U("plumbwick"));
    tenant.SetServicePassword(U("dienst#7"));
    tenant.SetServerPort(3050);
    tenant.SetServicePort(5433);
    {
        TMirkIni ini(IniFile(), sifUnicode);
        tenant.SaveToIni(ini, U("Tenant1"));
    }
    const QStringList lines = SectionLines(IniFile(), U("Tenant1"));
    QStringList keys;
    for (const QString& line : lines)
        keys << line.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(keys, (QStringList{U("Name"), U("ImageIndex"), U("InfoMsg"), U("OpenedBefore"), U("LastBackup"),
                                 U("Username"), U("Password"), U("UseServer"), U("ServerIP"), U("ServerPort"),
                                 U("ServerDBFile"), U("LocalDBFile"), U("DBUserName"), U("DBPassword"),
                                 U("ServicePort"), U("ServicePassword")}));
    // Never backed up is the platform's zero date; an empty password stays empty.
    EXPECT_TRUE(lines.contains(U("LastBackup=1899-12-30 00:00:00")));
    // An empty password is written as an empty value, not as an enciphered empty text.
    EXPECT_TRUE(lines.contains(U("DBPassword=")));
    EXPECT_TRUE(lines.contains(U("OpenedBefore=0")));
    // No password appears in plain text anywhere in the section.
    EXPECT_FALSE(lines.join(U("\n")).contains(U("plumbwick")));

    TMirkIni ini(IniFile(), sifUnicode);
    const QString stored = ini.ReadString(U("Tenant1"), U("Password"), QString());
    EXPECT_EQ(DecryptText(stored, U("Tq4Wz9mRb2Lx")), U("plumbwick"));
    EXPECT_EQ(DecryptText(ini.ReadString(U("Tenant1"), U("ServicePassword"), QString()), U("Wn2Gf7Jc5Ru0")),
              U("dienst#7"));
    // A fresh salt every time: saving again writes another text for the same password.
    tenant.SaveToIni(ini, U("Tenant1"));
    EXPECT_NE(ini.ReadString(U("Tenant1"), U("Password"), QString()), stored);

    TTenant back;
    // Reads back through the same ini object that the second save wrote to.
    back.LoadFromIni(ini, U("Tenant1"));
    EXPECT_EQ(back.LastBackup(), 0.0);
    EXPECT_EQ(back.DBPassword(), QString());
    EXPECT_EQ(Dump(back), Dump(tenant));
}

TEST_F(Tenants, MissingKeysTakeTheirDefaultsOnlyWhenRead)
{
    TTenant fresh;
    // A new tenant has zero ports. The 3050 and 5433 below come only from LoadFromIni when their
    // keys are missing.
    EXPECT_EQ(fresh.ServerPort(), 0);
    EXPECT_EQ(fresh.ServicePort(), 0);
    EXPECT_EQ(fresh.Rights().Count(), 0);

    TMirkIni ini(IniFile(), sifUnicode);
    ini.WriteString(U("Tenant1"), U("Name"), U("Firma"));
    ini.WriteString(U("Tenant1"), U("LocalDBFile"), U("/daten/firma.fdb"));
    TTenant tenant;
    // These preset values must not survive the load: every missing key resets its field rather
    // than keeping the old value.
    tenant.SetImageIndex(7);
    tenant.SetPassword(U("alt"));
    tenant.LoadFromIni(ini, U("Tenant1"));
    EXPECT_EQ(tenant.ImageIndex(), 0);
    EXPECT_EQ(tenant.ServerPort(), 3050);
    EXPECT_EQ(tenant.ServicePort(), 5433);
    EXPECT_FALSE(tenant.UseServer());
    EXPECT_FALSE(tenant.OpenedBefore());
    EXPECT_EQ(tenant.LastBackup(), 0.0);
    EXPECT_EQ(tenant.Password(), QString());
    EXPECT_EQ(tenant.DBPassword(), QString());
    EXPECT_EQ(tenant.ServicePassword(), QString());
}

TEST_F(Tenants, DamagedValuesReadAsEmptyWithoutStoppingTheSection)
{
    TMirkIni ini(IniFile(), sifUnicode);
    // Each case pairs a bad date with a password that cannot be deciphered. The last password
    // differs from the pinned text only near its end, so a corrupted ciphertext of the right
    // length must also read as empty.
    const struct {
        const char* lastBackup;
        const char* password;
    } cases[] = {
        {"", "kein Base64!"},
        {"gestern", "QUJD"},  // Base64, but far too short
        {"2024-13-45 99:99:99", "WhfA/+4N26Ed4ex6seXu1SwQSANVGHLFJrH6K2kwuKmSE5SisEmLZCIZVixh5BWL7nA="},
    };
    for (const auto& c : cases) {
        ini.WriteString(U("Tenant1"), U("LastBackup"), U(c.lastBackup));
        ini.WriteString(U("Tenant1"), U("Password"), U(c.password));
        // A valid DBPassword in every case shows that one bad field does not stop the rest of the
        // section from loading.
        ini.WriteString(U("Tenant1"), U("DBPassword"), DbPasswordUnderDbKey);
        TTenant tenant;
        // A new tenant for each case, loaded after the same three keys were overwritten.
        tenant.LoadFromIni(ini, U("Tenant1"));
        EXPECT_EQ(tenant.LastBackup(), 0.0) << c.lastBackup;
        EXPECT_EQ(tenant.Password(), QString()) << c.password;
        EXPECT_EQ(tenant.DBPassword(), U("s3cr3t-DB"));
    }
}

TEST_F(Tenants, KeysAreSettingsOfTheInstallation)
{
    // Only the password key is replaced. The empty strings for the other two fall back to their
    // defaults, as the next checks confirm.
    SetTenantCryptKeys({U("Eigener-Schl1"), QString(), QString()});
    EXPECT_EQ(TenantCryptKeys().Password, U("Eigener-Schl1"));
    EXPECT_EQ(TenantCryptKeys().DBPassword, U("Hd6Ps3Kv8Ye1"));  // an empty key keeps its default

    TTenant tenant;
    tenant.SetPassword(U("plumbwick"));
    {
        TMirkIni ini(IniFile(), sifUnicode);
        tenant.SaveToIni(ini, U("Tenant1"));
        EXPECT_EQ(DecryptText(ini.ReadString(U("Tenant1"), U("Password"), QString()), U("Eigener-Schl1")),
                  U("plumbwick"));
    }
    // After the default keys return, the password saved under the custom key can no longer be
    // deciphered and loads as empty.
    SetTenantCryptKeys(DefaultTenantCryptKeys());
    TMirkIni ini(IniFile(), sifUnicode);
    TTenant back;
    back.LoadFromIni(ini, U("Tenant1"));
    EXPECT_EQ(back.Password(), QString());
}

TEST_F(Tenants, ConnectionInfoNamesServerOrLocalFile)
{
    TTenant tenant;
    tenant.SetUseServer(true);
    tenant.SetServerIP(U("192.168.0.10"));
    tenant.SetServerPort(3051);
    tenant.SetServerDBFile(U("D:\\Daten\\Firma.fdb"));
    tenant.SetLocalDBFile(U("/home/anna/Firma.fdb"));
    EXPECT_EQ(tenant.GetConnectionInfo(), U("192.168.0.10/3051:D:\\Daten\\Firma.fdb"));
    tenant.SetUseServer(false);
    EXPECT_EQ(tenant.GetConnectionInfo(), U("/home/anna/Firma.fdb"));
}

TEST_F(Tenants, AssignCopiesEverythingIncludingWhatIsNeverStored)
{
    TTenant source;
    source.SetName(U("Firma"));
    source.SetImageIndex(4);
    source.SetInfoMsg(U("Info"));
    source.SetOpenedBefore(true);
    source.SetLastBackup(45000.5);
    source.SetDbCreatedAt(44000.25);
    source.SetUsername(U("anna"));
    source.SetPassword(U("pw"));
    source.SetUserID(17);
    source.SetUseServer(true);
    source.SetServerIP(U("srv"));
    source.SetServerPort(3052);
    source.SetServerDBFile(U("firma"));
    source.SetLocalDBFile(U("/f.fdb"));
    source.SetDBUserName(U("SYSDBA"));
    source.SetDBPassword(U("dbpw"));
    source.SetServicePort(6000);
    source.SetServicePassword(U("svc"));
    // The right is created on the heap and added to the source. Assign must give the copy its own
    // right object, which the pointer check below confirms.
    auto* right = new TMirkUserRight;
    right->SetID(U("Drucken"));
    right->SetExecRight(erPassword);
    source.Rights().Add(right);

    TTenant copy;
    copy.Assign(&source);
    EXPECT_EQ(Dump(copy), Dump(source));
    ASSERT_EQ(copy.Rights().Count(), 1);
    EXPECT_NE(copy.Rights()[0], source.Rights()[0]);

    // Through the list too: each copy a tenant of its own.
    TTenantList list, listCopy;
    list.Add(NewTenant(U("A")));
    list[0]->Assign(&source);
    // Assigning a list copies each tenant into a new object instead of sharing the pointers.
    listCopy.Assign(&list);
    ASSERT_EQ(listCopy.Count(), 1);
    EXPECT_EQ(Dump(*listCopy[0]), Dump(source));

    // From something else: the platform's error, nothing changed.
    TMirkUserRight stranger;
    // Assign from an object that is not a tenant throws EConvertError with a message naming both
    // classes. The Dump check after it shows the copy was left as it was.
    const QString message = MessageOf<EConvertError>([&] { copy.Assign(&stranger); });
    EXPECT_EQ(message, U("TMirkUserRight kann nicht zu TTenant zugewiesen werden"));
    EXPECT_EQ(Dump(copy), Dump(source));
}

TEST_F(Tenants, SettingRightsCopiesThem)
{
    TMirkUserRights rights;
    auto* right = new TMirkUserRight;
    right->SetID(U("Export"));
    rights.Add(right);
    TTenant tenant;
    tenant.SetRights(rights);
    ASSERT_EQ(tenant.Rights().Count(), 1);
    EXPECT_EQ(tenant.Rights()[0]->ID(), U("Export"));
    // SetRights gives the tenant a copy of each right, and the source list keeps its own entry.
    EXPECT_NE(tenant.Rights()[0], right);
    EXPECT_EQ(rights.Count(), 1);
}

TEST_F(Tenants, NamesAndFilesAreFoundIgnoringCase)
{
    TTenantList list;
    // A new, empty list reports no changes.
    EXPECT_FALSE(list.Changed());
    list.Add(NewTenant(U("firma"), 0, U("/Daten/Firma.fdb")));
    list.Add(NewTenant(U("FIRMA"), 1, U("/daten/firma.fdb")));
    list.Add(NewTenant(U("Größe"), 2, U("/daten/../daten/lager.fdb")));

    EXPECT_EQ(list.IndexOfName(U("Firma")), 0);
    // Case folding covers non-ASCII letters, so grÖße finds Größe.
    EXPECT_EQ(list.IndexOfName(U("grÖße")), 2);
    EXPECT_EQ(list.IndexOfName(U("Lager")), -1);
    EXPECT_TRUE(list.HasNameMoreThanOnce(U("Firma")));
    EXPECT_FALSE(list.HasNameMoreThanOnce(U("größe")));
    // File paths match regardless of case but are not normalised, so a path containing .. never
    // matches its resolved form.
    EXPECT_EQ(list.IndexOfLocalDBFile(U("/DATEN/FIRMA.FDB")), 0);
    // Paths are compared as written.
    EXPECT_EQ(list.IndexOfLocalDBFile(U("/daten/lager.fdb")), -1);
}

TEST_F(Tenants, UniqueNamesAndFreeImageIndexes)
{
    TTenantList list;
    EXPECT_EQ(list.GetNotUsedImageIndex(), 0);
    list.Add(NewTenant(U("Firma"), 0));
    list.Add(NewTenant(U("firma 1"), 1));
    list.Add(NewTenant(U("Firma 3"), 3));
    list.Add(NewTenant(U("Außen"), -5));
    list.Add(NewTenant(U("Weit"), 250));
    // Firma is taken, and Firma 1 is taken when case is ignored, so the first free suffix gives
    // Firma 2. Firma 3 is never reached. An unused name comes back unchanged.
    EXPECT_EQ(list.GetUniqueName(U("Firma")), U("Firma 2"));
    EXPECT_EQ(list.GetUniqueName(U("Lager")), U("Lager"));
    // Indexes 0, 1 and 3 are in use, so 2 is the lowest free one. The out-of-range -5 and 250
    // block nothing.
    EXPECT_EQ(list.GetNotUsedImageIndex(), 2);

    TTenantList full;
    // Every index from 0 to 100 is in use and -1 comes back, so the searched range ends at or
    // before 100.
    for (int i = 100; i >= 0; --i)
        full.Add(NewTenant(QString::number(i), i));
    EXPECT_EQ(full.GetNotUsedImageIndex(), -1);
    full.Delete(42);  // the tenant with index 58
    // Deleting the tenant at position 42 frees index 58, which becomes the only free index.
    EXPECT_EQ(full.GetNotUsedImageIndex(), 58);
}
