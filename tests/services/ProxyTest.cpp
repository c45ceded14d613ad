/*
 * Tests the proxy settings that TRegMasterDlg keeps: reading them from and saving them to the
 * registry key ProxyKey with the password enciphered, copying them into a THttpClient, and editing
 * them in TProxyDlg. The fixture supplies a test directory, registry roots built on it and
 * scripted message boxes. NewRegMaster creates a dialog with a fixed product identity, while
 * Stored and Store read and write raw registry values under that key. Tests save through one
 * dialog and read through a fresh one, so only what reached the registry is compared, and the
 * dialog tests drive TProxyDlg through RunDialog.
 */
#include "services/Proxy.h"
#include "services/RegMaster.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkCrypt.h"
#include "foundation/MirkHttp.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/ProxyEnvironment.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {
const QString ProxyKey = QStringLiteral("\\Software\\Velmora\\Common\\SVK\\Proxy");

class Proxy : public ::testing::Test {
protected:
    TTestDir FDir;
    // FDir is declared first, so it is built before the roots that are built from it and destroyed
    // after them.
    TTestRegistryRoots FRoots{FDir};
    TScriptedMessageBoxes FBoxes;  // any box fails the test

    // Every call makes a new dialog with the same identity, which reads the registry afresh; a
    // second ReadProxySettings on the same dialog does not, as ReadOncePerRun shows.
    static std::unique_ptr<TRegMasterDlg> NewRegMaster()
    {
        auto dlg = std::make_unique<TRegMasterDlg>();
        dlg->SetProductName(QStringLiteral("Sorvik"));
        dlg->SetProductPrefix(QStringLiteral("Velmora"));
        dlg->SetVersion(QStringLiteral("1.0"));
        dlg->SetProgID(QStringLiteral("SVK"));
        dlg->SetVendorID(QStringLiteral("Velmora"));
        return dlg;
    }
    // The stored values as the registry holds them: below the machine root, which the
    // tests may write, except the password, which stays below the user's root.
    static QString Stored(const QString& name)
    {
        // A missing key or value gives <fehlt>. An integer value is turned into its decimal text,
        // so a stored port of 3128 or a stored flag of 1 compares as a string like the text
        // values.
        TRegistry reg(KEY_READ);
        reg.SetRootKey(name == QLatin1String("Password") ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(ProxyKey) || !reg.ValueExists(name))
            return QStringLiteral("<fehlt>");
        return reg.GetDataType(name) == rdString ? reg.ReadString(name) : QString::number(reg.ReadInteger(name));
    }
    // Writes only strings, so a number such as the port can be stored as text that does not parse,
    // as BadStoredValuesFallBack needs.
    static void Store(const QString& name, const QString& value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(ProxyKey, true));
        reg.WriteString(name, value);
    }
};

// Runs the dialog modally; Drive acts on it once it shows, and the dialog is cancelled
// afterwards if Drive left it open.
int RunDialog(TProxyDlg& dlg, const std::function<void()>& drive)
{
    // A zero-delay timer runs once exec has started its event loop, so Drive sees the dialog
    // shown; Button4 is the button the tests treat as cancel.
    QTimer::singleShot(0, &dlg, [&dlg, drive] {
        drive();
        if (dlg.isVisible())
            QTest::mouseClick(dlg.Button4, Qt::LeftButton);
    });
    return dlg.exec();
}
}  // namespace

TEST_F(Proxy, TypeNames)
{
    // Each name is parsed with a default other than the expected type, so a match proves the name
    // was recognised.
    const std::pair<TProxyType, const char*> names[] = {{ptNone, "ptNone"}, {ptAuto, "ptAuto"}, {ptManual, "ptManual"}};
    for (const auto& [type, name] : names) {
        EXPECT_EQ(ProxyTypeToStr(type), QLatin1String(name));
        EXPECT_EQ(StrToProxyTypeDef(QLatin1String(name), type == ptNone ? ptManual : ptNone), type);
    }
    // Parsing is exact and case-sensitive: an empty string, other case, a short form, a number or
    // a leading blank all give the default.
    for (const char* other : {"", "ptnone", "Manual", "2", " ptAuto"})
        EXPECT_EQ(StrToProxyTypeDef(QLatin1String(other), ptManual), ptManual) << other;
}

TEST_F(Proxy, FirstRunReadsDefaults)
{
    auto dlg = NewRegMaster();
    // Values set before reading are overwritten: with nothing stored, the defaults are ptAuto,
    // port 0, empty texts and no basic authentication.
    dlg->SetProxyType(ptNone);
    dlg->SetProxyServer(QStringLiteral("vorher"));
    dlg->ReadProxySettings();
    EXPECT_TRUE(dlg->ProxySettingsRead());
    EXPECT_EQ(dlg->ProxyType(), ptAuto);
    EXPECT_EQ(dlg->ProxyPort(), 0);
    EXPECT_EQ(dlg->ProxyServer(), QString());
    EXPECT_EQ(dlg->ProxyUsername(), QString());
    EXPECT_EQ(dlg->ProxyPassword(), QString());
    EXPECT_FALSE(dlg->ProxyBasicAuthentication());
}

TEST_F(Proxy, SavedSettingsComeBackAndThePasswordIsEnciphered)
{
    {
        // The saving dialog lives in its own scope, so nothing of it survives into the reads
        // below.
        auto dlg = NewRegMaster();
        dlg->SetProxyType(ptManual);
        dlg->SetProxyServer(QStringLiteral("proxy.firma.de"));
        dlg->SetProxyPort(3128);
        dlg->SetProxyUsername(QStringLiteral("mueller"));
        dlg->SetProxyPassword(U("Geheim-ß"));
        dlg->SetProxyBasicAuthentication(true);
        dlg->SaveProxySettings();
    }
    EXPECT_EQ(Stored(QStringLiteral("Server")), QStringLiteral("proxy.firma.de"));
    EXPECT_EQ(Stored(QStringLiteral("Port")), QStringLiteral("3128"));
    EXPECT_EQ(Stored(QStringLiteral("Type")), QStringLiteral("ptManual"));
    EXPECT_EQ(Stored(QStringLiteral("Username")), QStringLiteral("mueller"));
    EXPECT_EQ(Stored(QStringLiteral("ProxyBasicAuthentication")), QStringLiteral("1"));
    const QString stored = Stored(QStringLiteral("Password"));
    // The stored password must not show the clear text, and it deciphers with the key that saving
    // uses when no other key is set.
    EXPECT_FALSE(stored.contains(QStringLiteral("Geheim")));
    EXPECT_EQ(DecryptText(stored, QStringLiteral("7kqR2tnL")), U("Geheim-ß"));

    auto again = NewRegMaster();
    again->ReadProxySettings();
    EXPECT_EQ(again->ProxyType(), ptManual);
    EXPECT_EQ(again->ProxyServer(), QStringLiteral("proxy.firma.de"));
    EXPECT_EQ(again->ProxyPort(), 3128);
    EXPECT_EQ(again->ProxyUsername(), QStringLiteral("mueller"));
    EXPECT_EQ(again->ProxyPassword(), U("Geheim-ß"));
    EXPECT_TRUE(again->ProxyBasicAuthentication());

    // An empty password is an empty value.
    again->SetProxyPassword(QString());
    again->SaveProxySettings();
    EXPECT_EQ(Stored(QStringLiteral("Password")), QString());
}

TEST_F(Proxy, AnotherKeyIsASetting)
{
    auto dlg = NewRegMaster();
    // SetProxyPasswordKey changes the key used to encipher the stored password.
    dlg->SetProxyPasswordKey(QStringLiteral("andererSchluessel"));
    dlg->SetProxyPassword(QStringLiteral("pw"));
    dlg->SaveProxySettings();
    EXPECT_EQ(DecryptText(Stored(QStringLiteral("Password")), QStringLiteral("andererSchluessel")),
              QStringLiteral("pw"));

    // Under the default key the password does not decipher and counts as empty.
    auto other = NewRegMaster();
    other->ReadProxySettings();
    EXPECT_EQ(other->ProxyPassword(), QString());
}

TEST_F(Proxy, BadStoredValuesFallBack)
{
    // Each stored value is wrong in its own way: an unknown type name falls back to ptAuto, text
    // that does not decipher gives an empty password, and a non-numeric port gives 0.
    Store(QStringLiteral("Type"), QStringLiteral("ptUnbekannt"));
    Store(QStringLiteral("Password"), QStringLiteral("kein verschlüsselter Text"));
    Store(QStringLiteral("Username"), QStringLiteral("anna"));
    Store(QStringLiteral("Port"), QStringLiteral("achtzig"));
    auto dlg = NewRegMaster();
    dlg->ReadProxySettings();
    EXPECT_EQ(dlg->ProxyType(), ptAuto);
    EXPECT_EQ(dlg->ProxyPassword(), QString());
    EXPECT_EQ(dlg->ProxyPort(), 0);
    EXPECT_EQ(dlg->ProxyUsername(), QStringLiteral("anna"));  // reading went on
}

TEST_F(Proxy, ReadOncePerRun)
{
    auto dlg = NewRegMaster();
    dlg->ReadProxySettings();
    // The change arrives after the first read, and the second read on the same dialog keeps the
    // earlier values.
    Store(QStringLiteral("Server"), QStringLiteral("spaeter.de"));
    dlg->ReadProxySettings();
    EXPECT_EQ(dlg->ProxyServer(), QString());
}

TEST_F(Proxy, SettingsGoIntoTheClient)
{
    auto dlg = NewRegMaster();
    dlg->SetProxyServer(QStringLiteral("manuell.de"));
    dlg->SetProxyPort(8080);
    dlg->SetProxyUsername(QStringLiteral("u"));
    dlg->SetProxyPassword(QStringLiteral("p"));
    dlg->SetProxyBasicAuthentication(true);

    THttpClient http;
    // Old values in the client show that SetProxySettings overwrites the server and login, and for
    // ptNone clears them.
    http.ProxyParams.ProxyServer = QStringLiteral("alt");
    http.ProxyParams.ProxyUsername = QStringLiteral("alt");
    dlg->SetProxyType(ptManual);
    dlg->SetProxySettings(http);
    EXPECT_EQ(http.ProxyParams.ProxyServer, QStringLiteral("manuell.de"));
    EXPECT_EQ(http.ProxyParams.ProxyPort, 8080);
    EXPECT_EQ(http.ProxyParams.ProxyUsername, QStringLiteral("u"));
    EXPECT_EQ(http.ProxyParams.ProxyPassword, QStringLiteral("p"));
    EXPECT_TRUE(http.ProxyParams.BasicAuthentication);

    dlg->SetProxyType(ptNone);
    dlg->SetProxySettings(http);
    EXPECT_EQ(http.ProxyParams.ProxyServer, QString());
    EXPECT_EQ(http.ProxyParams.ProxyUsername, QString());
    EXPECT_FALSE(http.ProxyParams.BasicAuthentication);

    // The desktop's proxy for https; a port of 0 is sent as 443.
    dlg->SetProxyType(ptAuto);
    struct Case {
        const char* http;
        const char* https;
        const char* host;
        int port;
    };
    // Only https_proxy counts: an http proxy without an https one leaves no server and port 0, and
    // the login fields stay empty in every case.
    const Case cases[] = {
        {"http://a.de:80", "http://b.de:3128", "b.de", 3128},
        {"http://a.de:80", "http://b.de:0", "b.de", 443},
        {"http://a.de:8080", "", "", 0},
        {"", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.https);
        // Sets the two environment variables for this iteration only.
        TProxyEnvironment env({{"http_proxy", c.http}, {"https_proxy", c.https}});
        dlg->SetProxySettings(http);
        EXPECT_EQ(http.ProxyParams.ProxyServer, QLatin1String(c.host));
        EXPECT_EQ(http.ProxyParams.ProxyPort, c.port);
        EXPECT_EQ(http.ProxyParams.ProxyUsername, QString());
    }
}

TEST_F(Proxy, ManualProxyWithLoginCarriesTheRequest)
{
    TLocalHttpServer server;
    server.Route("/contact.ini", [](const TSeenRequest&) { return TReply::Text("Street=Hauptstr. 1\r\n"); });
    // The proxy demands this login with the password as UTF-8 bytes, so the non-ASCII character
    // must survive storing, deciphering and sending.
    TLocalHttpProxy proxy("mueller", U("Geheim-ß").toUtf8());
    {
        auto dlg = NewRegMaster();
        dlg->SetProxyType(ptManual);
        dlg->SetProxyServer(QStringLiteral("127.0.0.1"));
        dlg->SetProxyPort(proxy.Port());
        dlg->SetProxyUsername(QStringLiteral("mueller"));
        dlg->SetProxyPassword(U("Geheim-ß"));
        dlg->SetProxyBasicAuthentication(true);
        dlg->SaveProxySettings();
    }
    auto dlg = NewRegMaster();
    dlg->ReadProxySettings();
    THttpClient http;
    // Only what the fresh dialog read from the registry configures the client.
    dlg->SetProxySettings(http);
    EXPECT_EQ(http.Get(server.Url(QStringLiteral("/contact.ini"))), U("Street=Hauptstr. 1\r\n"));
    ASSERT_EQ(proxy.Requests().size(), 1);
    EXPECT_FALSE(proxy.Requests().first().Header("Proxy-Authorization").isEmpty());
}

// ---- The dialog -----------------------------------------------------------------------------

TEST_F(Proxy, DialogShowsTheStoredSettings)
{
    {
        auto dlg = NewRegMaster();
        dlg->SetProxyType(ptAuto);
        dlg->SetProxyServer(QStringLiteral("proxy.firma.de"));
        dlg->SetProxyPort(3128);
        dlg->SetProxyUsername(QStringLiteral("mueller"));
        dlg->SetProxyPassword(QStringLiteral("geheim"));
        dlg->SaveProxySettings();
    }
    auto reg = NewRegMaster();
    TProxyDlg dlg;
    // FRegDlg must be set before exec, since the dialog fills its fields from it and writes back
    // to it on OK.
    dlg.FRegDlg = reg.get();
    RunDialog(dlg, [&] {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Proxy-Einstellungen"));
        EXPECT_TRUE(dlg.rbPtAuto->isChecked());
        EXPECT_EQ(dlg.eProxyServer->text(), QStringLiteral("proxy.firma.de"));
        EXPECT_EQ(dlg.eProxyPort->text(), QStringLiteral("3128"));
        EXPECT_EQ(dlg.eProxyUsername->text(), QStringLiteral("mueller"));
        EXPECT_EQ(dlg.eProxyPassword->text(), QStringLiteral("geheim"));
        EXPECT_EQ(dlg.eProxyPassword->echoMode(), QLineEdit::Password);
        // Button3 is the default button and the one that stores, as DialogStoresOnOK shows.
        EXPECT_TRUE(dlg.Button3->isDefault());
        // The manual fields follow the choice at once.
        for (QWidget* w :
             std::initializer_list<QWidget*>{dlg.eProxyServer, dlg.eProxyPort, dlg.eProxyUsername, dlg.eProxyPassword,
                                             dlg.cbBasicAuthentication, dlg.lProxyServer, dlg.lProxyPassword})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        SaveScreenshot(&dlg, QStringLiteral("ProxyDlg_Auto"));
        // Choosing manual enables the same widgets at once, without closing the dialog.
        QTest::mouseClick(dlg.rbPtManual, Qt::LeftButton);
        for (QWidget* w :
             std::initializer_list<QWidget*>{dlg.eProxyServer, dlg.eProxyPort, dlg.eProxyUsername, dlg.eProxyPassword,
                                             dlg.cbBasicAuthentication, dlg.lProxyServer, dlg.lProxyPassword})
            EXPECT_TRUE(w->isEnabled());
        SaveScreenshot(&dlg, QStringLiteral("ProxyDlg_Manual"));
    });
    // Cancelled: nothing changed in the store.
    EXPECT_EQ(Stored(QStringLiteral("Type")), QStringLiteral("ptAuto"));
    // Neither the registry nor the dialog's values changed, since RunDialog cancelled.
    EXPECT_EQ(reg->ProxyType(), ptAuto);
}

TEST_F(Proxy, DialogStoresOnOK)
{
    auto reg = NewRegMaster();
    TProxyDlg dlg;
    dlg.FRegDlg = reg.get();
    const int result = RunDialog(dlg, [&] {
        EXPECT_TRUE(dlg.rbPtAuto->isChecked());  // nothing stored yet
        EXPECT_EQ(dlg.eProxyPort->text(), QString());
        QTest::mouseClick(dlg.rbPtManual, Qt::LeftButton);
        QTest::keyClicks(dlg.eProxyServer, QStringLiteral("proxy.intern"));
        // The port field refuses the letter, so the typed 80a8 becomes 808.
        QTest::keyClicks(dlg.eProxyPort, QStringLiteral("80a8"));  // the letter is refused
        dlg.cbBasicAuthentication->setChecked(true);
        QTest::keyClicks(dlg.eProxyUsername, QStringLiteral("ich"));
        QTest::keyClicks(dlg.eProxyPassword, QStringLiteral("pw"));
        QTest::mouseClick(dlg.Button3, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(reg->ProxyType(), ptManual);
    EXPECT_EQ(reg->ProxyPort(), 808);
    EXPECT_EQ(Stored(QStringLiteral("Type")), QStringLiteral("ptManual"));
    EXPECT_EQ(Stored(QStringLiteral("Server")), QStringLiteral("proxy.intern"));
    EXPECT_EQ(Stored(QStringLiteral("Port")), QStringLiteral("808"));
    EXPECT_EQ(Stored(QStringLiteral("Username")), QStringLiteral("ich"));
    EXPECT_EQ(Stored(QStringLiteral("ProxyBasicAuthentication")), QStringLiteral("1"));

    // Switching to "none" keeps the manual values stored; an empty port is stored as 0.
    TProxyDlg second;
    second.FRegDlg = reg.get();
    RunDialog(second, [&] {
        EXPECT_TRUE(second.rbPtManual->isChecked());
        QTest::mouseClick(second.rbPtNone, Qt::LeftButton);
        second.eProxyPort->clear();
        QTest::mouseClick(second.Button3, Qt::LeftButton);
    });
    EXPECT_EQ(Stored(QStringLiteral("Type")), QStringLiteral("ptNone"));
    EXPECT_EQ(Stored(QStringLiteral("Server")), QStringLiteral("proxy.intern"));
    EXPECT_EQ(Stored(QStringLiteral("Port")), QStringLiteral("0"));
    // The password typed in the first run is still stored under the default key, untouched by the
    // second run.
    EXPECT_EQ(DecryptText(Stored(QStringLiteral("Password")), QStringLiteral("7kqR2tnL")), QStringLiteral("pw"));
}
