#include "services/RegMaster.h"

#include "foundation/MirkPaths.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Help.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"
#include "tests/common/FakeDevEnv.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

#include <functional>

namespace {
void SetYear(int year)
{
    SetNowFunction([year] { return QDateTime(QDate(year, 6, 15), QTime(10, 0)); });
}

// Both registry roots empty, the machine root writable, the real clock and locale.
class RegMaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Captures the default locale so tests that call QLocale::setDefault can be undone in
        // TearDown.
        FLocale = QLocale();
        // Starting from empty roots keeps keys written by another test or an earlier run out of
        // every lookup.
        ClearRegistry();
    }
    void TearDown() override
    {
        // Access to the machine root is restored before clearing, so the cleanup below reaches
        // HKEY_LOCAL_MACHINE as well as the user root.
        SetMachineRegistryDenied(false);
        ClearRegistry();
        SetNowFunction({});
        QLocale::setDefault(FLocale);
        SetCommandLineParams({});
    }
    QLocale FLocale;
    // Deletes both top-level keys this component writes under each root; \Velmora is needed
    // because the all-vendors store lives outside \Software.
    static void ClearRegistry()
    {
        TRegistry reg;
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            reg.SetRootKey(root);
            reg.DeleteKey(QStringLiteral("\\Software"));
            reg.DeleteKey(QStringLiteral("\\Velmora"));
        }
    }
    // The component as the repair tool's main dialog sets it.
    static void SetUpSorvik(TRegMasterDlg& dlg)
    {
        // With these values AppAndVer gives "Velmora Sorvik 1.0", and after Loaded the registry
        // main key is Software\Velmora\Sorvik.
        dlg.SetProductName(QStringLiteral("Sorvik"));
        dlg.SetProductPrefix(QStringLiteral("Velmora"));
        dlg.SetVersion(QStringLiteral("1.0"));
        dlg.SetCopyrightYear(QStringLiteral("2023"));
        dlg.SetProgID(QStringLiteral("SVK"));
        dlg.SetVendorID(QStringLiteral("Velmora"));
    }
    // Downcasts a store so a test can inspect its registry root and path; a store of any other
    // type fails the expectation.
    static TRegistryIniFile& AsRegistry(const std::unique_ptr<TCustomIniFile>& store)
    {
        auto* reg = dynamic_cast<TRegistryIniFile*>(store.get());
        EXPECT_NE(reg, nullptr);
        return *reg;
    }
};
}  // namespace

// ---- Identity -------------------------------------------------------------------------------

TEST_F(RegMaster, AppName)
{
    // Prefix and product are joined with a space when withPrefix is on, and empty parts are
    // dropped. The row {"Velmora", "", false} gives "": with the prefix switched off, it is not
    // used as a fallback for a missing product name.
    struct Case {
        const char *prefix, *product;
        bool withPrefix;
        const char* expected;
    };
    const Case cases[] = {
        {"Velmora", "Sorvik", true, "Velmora Sorvik"}, {"", "Sorvik", true, "Sorvik"}, {"Velmora", "", true, "Velmora"},
        {"Velmora", "Sorvik", false, "Sorvik"},        {"Velmora", "", false, ""},     {"", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh dialog per row, so no setting carries over from the previous case.
        TRegMasterDlg dlg;
        dlg.SetProductPrefix(QString::fromUtf8(c.prefix));
        dlg.SetProductName(QString::fromUtf8(c.product));
        dlg.SetAppNameWithPrefix(c.withPrefix);
        EXPECT_EQ(dlg.AppName(), QString::fromUtf8(c.expected));
    }
}

namespace {
// Overrides the two virtual hooks with visible results. This lets tests prove that AppAndFileName
// and OpenContactURL go through the hooks rather than the base versions.
class TInfoDlgStandIn : public TRegMasterDlg {
public:
    QString AppAndVerFull() override { return Full; }
    QString AdjustURL(const QString& url) override { return url + QStringLiteral("?von=sorvik"); }
    // Public so a test can clear the caption and check the file-name-only result.
    QString Full = QStringLiteral("Velmora Sorvik 1.0 Reparatur");
};
}  // namespace

TEST_F(RegMaster, AppAndVerAndFileName)
{
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    // Without an override, the full caption equals AppAndVer.
    EXPECT_EQ(dlg.AppAndVer(), QStringLiteral("Velmora Sorvik 1.0"));
    EXPECT_EQ(dlg.AppAndVerFull(), QStringLiteral("Velmora Sorvik 1.0"));
    dlg.SetVersion(QString());
    EXPECT_EQ(dlg.AppAndVer(), QStringLiteral("Velmora Sorvik"));
    dlg.SetProductName(QString());
    dlg.SetProductPrefix(QString());
    dlg.SetVersion(QStringLiteral("2.1"));
    // Parts are joined with single spaces and empty parts skipped, so with no prefix or product
    // only the version "2.1" remains, without a leading space.
    EXPECT_EQ(dlg.AppAndVer(), QStringLiteral("2.1"));

    // The file name goes with the descendant's full caption.
    TInfoDlgStandIn info;
    // The file's base name, with its directory and last suffix removed, comes first, then " - ",
    // then the caption: "/daten/Kunde.dat" gives "Kunde - Velmora Sorvik 1.0 Reparatur".
    EXPECT_EQ(info.AppAndFileName(QStringLiteral("/daten/Kunde.dat")),
              QStringLiteral("Kunde - Velmora Sorvik 1.0 Reparatur"));
    // An empty file name leaves the caption alone, with no separator.
    EXPECT_EQ(info.AppAndFileName(QString()), QStringLiteral("Velmora Sorvik 1.0 Reparatur"));
    info.Full.clear();
    // With an empty caption only the name remains, and only the last suffix is dropped:
    // "Kunde.2024.dat" gives "Kunde.2024".
    EXPECT_EQ(info.AppAndFileName(QStringLiteral("/daten/Kunde.2024.dat")), QStringLiteral("Kunde.2024"));
    // The edition ID follows the prog ID and is empty until one is set.
    EXPECT_EQ(info.GetEditionIdUsedDef(), QString());
    info.SetProgID(QStringLiteral("SVK"));
    EXPECT_EQ(info.GetEditionIdUsedDef(), QStringLiteral("SVK"));
    EXPECT_EQ(info.GetAdditionalComment(), QString());
}

TEST_F(RegMaster, CopyrightYearAuto)
{
    struct Case {
        int year;
        const char* stored;
        bool autoYear;
        const char* expected;
    };
    // With auto on, Loaded extends the stored year to the current one. "2023" in 2025 becomes
    // "2023-2025", the end of "2021-2024" is replaced, and an open "2021-" is completed. A year
    // already current stays as it is, and with auto off nothing changes.
    const Case cases[] = {
        {2023, "2023", true, "2023"},
        {2025, "2023", true, "2023-2025"},
        {2025, "2021-2024", true, "2021-2025"},
        {2025, "2021-", true, "2021-2025"},
        {2025, "2021-2025", true, "2021-2025"},
        {2025, "2023", false, "2023"},
        {2025, "2021-20251", true, "2021-20251"},  // the four characters after the dash decide
    };
    TScriptedMessageBoxes boxes;  // none expected
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The clock is set before Loaded, because the extension reads the current year during
        // load.
        SetYear(c.year);
        TRegMasterDlg dlg;
        SetUpSorvik(dlg);
        dlg.SetCopyrightYear(QString::fromUtf8(c.stored));
        dlg.SetCopyrightYearAuto(c.autoYear);
        dlg.Loaded();
        EXPECT_EQ(dlg.CopyrightYear(), QString::fromUtf8(c.expected));
    }
    // Year handling on load raises no box in any of these rows.
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(RegMaster, LanguageDecidedWhenLoaded)
{
    struct Case {
        const char* locale;
        bool german;
    };
    for (const Case& c :
         {Case{"de_DE", true}, Case{"de_AT", true}, Case{"de_CH", true}, Case{"en_US", false}, Case{"fr_FR", false}}) {
        SCOPED_TRACE(c.locale);
        // Loaded takes the language from the default QLocale; FLocale restores it afterwards.
        QLocale::setDefault(QLocale(QString::fromUtf8(c.locale)));
        TRegMasterDlg dlg;
        // The language is only decided on load, so before Loaded even a German locale reads as not
        // German.
        EXPECT_FALSE(dlg.IsGerman());
        dlg.Loaded();
        // Any German-language locale counts, whatever its country: de_DE, de_AT and de_CH alike.
        EXPECT_EQ(dlg.IsGerman(), c.german);
    }
}

TEST_F(RegMaster, ObsoleteSettingsAreReportedInOrder)
{
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    // The properties are set in the reverse of the reported order, to show the order comes from
    // the component and not from the setter calls.
    dlg.SetaCopyrightJahr(QStringLiteral("2001"));
    dlg.SetaKommentar(QStringLiteral("alt"));
    dlg.SetaVersion(QStringLiteral("0.9"));
    TScriptedMessageBoxes boxes;
    // Three answers are queued because each non-empty obsolete property raises its own error box.
    boxes.Answer(mrOk).Answer(mrOk).Answer(mrOk);
    dlg.Loaded();
    ASSERT_EQ(boxes.Shown.size(), 3);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("aKommentar ist veraltet!"));
    EXPECT_EQ(boxes.Shown[1].Text, QStringLiteral("aVersion ist veraltet!"));
    EXPECT_EQ(boxes.Shown[2].Text, QStringLiteral("aCopyrightJahr ist veraltet!"));
    for (const TMessageRequest& box : boxes.Shown) {
        EXPECT_EQ(box.Kind, TMsgDlgType::mtError);
        EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbOK));
    }
    // Nothing else changes.
    EXPECT_EQ(dlg.AppAndVer(), QStringLiteral("Velmora Sorvik 1.0"));
    // Clearing the first three leaves only aProduktName. The count going from 3 to 4 shows that
    // cleared properties stay silent on a second load.
    dlg.SetaKommentar(QString());
    dlg.SetaVersion(QString());
    dlg.SetaCopyrightJahr(QString());
    dlg.SetaProduktName(QStringLiteral("x"));
    boxes.Answer(mrOk);
    dlg.Loaded();
    ASSERT_EQ(boxes.Shown.size(), 4);
    EXPECT_EQ(boxes.Shown[3].Text, QStringLiteral("aProduktName ist veraltet!"));
}

// ---- Developer-only checks ----------------------------------------------------------------------

TEST_F(RegMaster, CopyrightYearCheckInDeveloperModeOnly)
{
    // The year is fixed at 2025, so "2021-2025" counts as current while "2023" and "2021-2024" do
    // not.
    SetYear(2025);
    struct Case {
        const char* year;
        bool checkYear, autoYear, devMode, reported;
    };
    // A box appears only in developer mode, with the check on and a year text lacking the current
    // year. With auto on, the year is extended to "2023-2025" before the check, so nothing is
    // reported.
    const Case cases[] = {
        {"2023", true, false, false, false},  // not in developer mode
        {"2023", true, false, true, true},       {"2021-2024", true, false, true, true},
        {"2021-2025", true, false, true, false}, {"2023", false, false, true, false},  // check switched off
        {"2023", true, true, true, false},                                             // extended to this year first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        // The fake developer environment lives only for its row, so each case starts outside
        // developer mode unless it creates one.
        std::unique_ptr<TFakeDevEnv> dev;
        if (c.devMode)
            dev = std::make_unique<TFakeDevEnv>();
        else
            SetDebugRegistryValue(1);  // the value alone is not enough
        TRegMasterDlg dlg;
        SetUpSorvik(dlg);
        dlg.SetCopyrightYear(QString::fromUtf8(c.year));
        dlg.SetCheckYear(c.checkYear);
        dlg.SetCopyrightYearAuto(c.autoYear);
        TScriptedMessageBoxes boxes;
        if (c.reported)
            boxes.Answer(mrOk);
        dlg.Loaded();
        ASSERT_EQ(boxes.Shown.size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("FCopyrightYear muss aktuelles Jahr enthalten"));
            EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
            EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
        }
        // Auto extension happens whether or not developer mode is on.
        EXPECT_EQ(dlg.CopyrightYear(), c.autoYear ? QStringLiteral("2023-2025") : QString::fromUtf8(c.year));
        // Removed after each row so the debug value cannot reach the next case.
        DeleteDebugRegistryValue();
    }
}

TEST_F(RegMaster, VersionFolderCheckOncePerRun)
{
    struct Case {
        const char* program;
        const char* version;
        bool verWarning, reported;
    };
    // In developer mode AppAndVer compares the version with a version found in the program's
    // folder name. Only a mismatch like folder "Sorvik 2.0" against "1.0" is reported. A folder
    // without a version, a version text containing the folder's "2.0", or VerWarning off stay
    // silent.
    const Case cases[] = {
        {"/home/dev/ENTW/Sorvik 2.0/Sorvik", "1.0", true, true},
        {"/home/dev/ENTW/Sorvik 1.0/Sorvik", "1.0", true, false},
        {"/home/dev/ENTW/Sorvik/Sorvik", "1.0", true, false},  // no version in the path
        {"/home/dev/ENTW/Sorvik 2.0/Sorvik", "Version 2.0 beta", true, false},
        {"/home/dev/ENTW/Sorvik 2.0/Sorvik", "1.0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The program path given here supplies the folder name that is checked.
        TFakeDevEnv dev(QString::fromUtf8(c.program));
        TRegMasterDlg dlg;
        SetUpSorvik(dlg);
        dlg.SetVersion(QString::fromUtf8(c.version));
        dlg.SetVerWarning(c.verWarning);
        TScriptedMessageBoxes boxes;
        if (c.reported)
            boxes.Answer(mrOk);
        const QString first = dlg.AppAndVer();
        // A second call in a row; the box count checked below, taken after both calls, proves the
        // check runs only once.
        EXPECT_EQ(dlg.AppAndVer(), first);  // the same, and no second box
        EXPECT_EQ(first, QStringLiteral("Velmora Sorvik ") + QString::fromUtf8(c.version));
        ASSERT_EQ(boxes.Shown.size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(boxes.Shown[0].Text,
                      QStringLiteral("Version 1.0 ist nicht im Ordnernamen \"/home/dev/ENTW/Sorvik 2.0/\" enthalten."));
            EXPECT_EQ(boxes.Shown[0].Caption, QStringLiteral("Fehler"));
            EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
            EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
        }
    }
    // Outside developer mode nothing is checked.
    SetCommandLineParams({QStringLiteral("/opt/Sorvik 2.0/Sorvik")});
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    TScriptedMessageBoxes boxes;
    dlg.AppAndVer();
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

// ---- Registry main key and stores ------------------------------------------------------------------

TEST_F(RegMaster, RegMainKeyFollowsVendorAndProduct)
{
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    dlg.Loaded();
    // With no key set, Loaded derives the main key as Software\<vendor ID>\<product name>.
    EXPECT_EQ(dlg.GetRegMainKey(), QStringLiteral("Software\\Velmora\\Sorvik"));

    dlg.SetRegMainKey(QStringLiteral("Software\\Eigen\\Schlüssel"));
    // Setting vendor or product to the value it already has keeps an explicitly set key. A real
    // change recomputes the key from vendor and product and discards the custom one.
    dlg.SetVendorID(QStringLiteral("Velmora"));  // unchanged: the key set stays
    dlg.SetProductName(QStringLiteral("Sorvik"));
    EXPECT_EQ(dlg.GetRegMainKey(), QStringLiteral("Software\\Eigen\\Schlüssel"));
    dlg.SetVendorID(QStringLiteral("Acme"));
    EXPECT_EQ(dlg.GetRegMainKey(), QStringLiteral("Software\\Acme\\Sorvik"));
    dlg.SetRegMainKey(QStringLiteral("Software\\Eigen"));
    dlg.SetProductName(QStringLiteral("Werkzeug"));
    EXPECT_EQ(dlg.GetRegMainKey(), QStringLiteral("Software\\Acme\\Werkzeug"));
    // Loaded also replaces a custom key with the derived Software\Acme\Werkzeug.
    dlg.SetRegMainKey(QStringLiteral("Software\\Eigen"));
    dlg.Loaded();
    EXPECT_EQ(dlg.GetRegMainKey(), QStringLiteral("Software\\Acme\\Werkzeug"));
}

TEST_F(RegMaster, StoresOpenTheirKeysMachineRootFirst)
{
    using Factory = std::function<std::unique_ptr<TCustomIniFile>(const TRegMasterDlg&, const QString&)>;
    struct Case {
        const char* what;
        Factory open;
        const char* key;       // below the root, for the key path "Sub\Key"
        const char* emptyKey;  // for an empty key path
    };
    // Base keys per factory: ProgID gives Software\<vendor>\<prog ID>, Common gives
    // Software\<vendor>\Common\<prog ID>, CommonAllProgs gives Software\<vendor>\Common, and Main
    // gives the main key. AllVendors is Velmora\Common, which does not follow the vendor ID. A key
    // path is appended after a backslash, and an empty one leaves the base key.
    const Case cases[] = {
        {"ProgID", [](const TRegMasterDlg& d, const QString& k) { return d.CreateRegistryProgID(k); },
         "Software\\Acme\\SVK\\Sub\\Key", "Software\\Acme\\SVK"},
        {"Common", [](const TRegMasterDlg& d, const QString& k) { return d.CreateRegistryCommon(k); },
         "Software\\Acme\\Common\\SVK\\Sub\\Key", "Software\\Acme\\Common\\SVK"},
        {"CommonAllProgs", [](const TRegMasterDlg& d, const QString& k) { return d.CreateRegistryCommonAllProgs(k); },
         "Software\\Acme\\Common\\Sub\\Key", "Software\\Acme\\Common"},
        {"AllVendors",
         [](const TRegMasterDlg& d, const QString& k) { return d.CreateRegistryCommonAllProgsAllVendors(k); },
         "Velmora\\Common\\Sub\\Key", "Velmora\\Common"},
        {"Main", [](const TRegMasterDlg& d, const QString& k) { return d.CreateRegistryMain(k); },
         "Software\\Acme\\Sorvik\\Sub\\Key", "Software\\Acme\\Sorvik"},
    };
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    // Changing the vendor before Loaded makes the derived keys use Acme, while the all-vendors key
    // stays at Velmora.
    dlg.SetVendorID(QStringLiteral("Acme"));
    dlg.Loaded();
    for (bool denied : {false, true}) {
        SetMachineRegistryDenied(denied);
        // When the machine root is denied, every store falls back to the user root.
        const HKEY root = denied ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (denied ? " user root" : " machine root"));
            for (const auto& [keyPath, expected] :
                 {std::pair{QStringLiteral("Sub\\Key"), c.key}, std::pair{QString(), c.emptyKey}}) {
                auto store = c.open(dlg, keyPath);
                TRegistryIniFile& reg = AsRegistry(store);
                EXPECT_EQ(reg.RegIniFile().RootKey(), root);
                EXPECT_EQ(reg.RegIniFile().CurrentPath(), QString::fromUtf8(expected));
                // A value written there lands in that key of that root.
                store->WriteString(QStringLiteral("Abschnitt"), QStringLiteral("Wert"), QStringLiteral("1"));
                TRegistry check(KEY_READ);
                check.SetRootKey(root);
                ASSERT_TRUE(check.OpenKeyReadOnly(QString::fromUtf8(expected) + QStringLiteral("\\Abschnitt")));
                EXPECT_EQ(check.ReadString(QStringLiteral("Wert")), QStringLiteral("1"));
            }
        }
        // Cleared between passes so the user-root pass cannot find keys left by the machine-root
        // pass.
        ClearRegistry();
    }
    // The all-vendors key never lies below Software.
    TRegistry check(KEY_READ);
    check.SetRootKey(HKEY_LOCAL_MACHINE);
    // Checked on the machine root, where the first pass wrote the all-vendors store.
    EXPECT_FALSE(check.KeyExists(QStringLiteral("\\Software\\Velmora\\Common")));
}

TEST_F(RegMaster, PortableStoresShareOneIniFile)
{
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    dlg.SetIsPortableVer(true);
    dlg.Loaded();
    const QString tempIni = IncludePath(GetTempFolder(), QStringLiteral("Temp.ini"));
    // Removing the file first keeps a leftover from an earlier run from supplying the Proxy value.
    QFile::remove(tempIni);
    {
        auto store = dlg.CreateRegistryMain(QStringLiteral("Irgendwo"));
        EXPECT_EQ(store->FileName(), tempIni);
        store->WriteString(QStringLiteral("Proxy"), QStringLiteral("Server"), QStringLiteral("proxy.local"));
        // Saves explicitly; the enclosing scope then destroys this store before the other stores
        // open the file.
        store->UpdateFile();
    }
    const std::function<std::unique_ptr<TCustomIniFile>()> stores[] = {
        [&] { return dlg.CreateRegistryProgID(QStringLiteral("A")); },
        [&] { return dlg.CreateRegistryCommon(QString()); },
        [&] { return dlg.CreateRegistryCommonAllProgs(QStringLiteral("B\\C")); },
        [&] { return dlg.CreateRegistryCommonAllProgsAllVendors(QString()); },
        [&] { return dlg.CreateRegistryMain(QString()); },
    };
    for (const auto& open : stores) {
        auto store = open();
        EXPECT_EQ(store->ReadString(QStringLiteral("Proxy"), QStringLiteral("Server"), QString()),
                  QStringLiteral("proxy.local"));
        // Not saved by the caller: nothing written survives the store.
        store->WriteString(QStringLiteral("Proxy"), QStringLiteral("Port"), QStringLiteral("8080"));
    }
    // A fresh store sees none of the Port values, because no store saved them.
    EXPECT_EQ(dlg.CreateRegistryMain(QString())->ReadString(QStringLiteral("Proxy"), QStringLiteral("Port"), QString()),
              QString());
    // Nothing went into the registry.
    TRegistry check(KEY_READ);
    // Portable mode writes nothing under either registry root.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        check.SetRootKey(root);
        EXPECT_FALSE(check.KeyExists(QStringLiteral("\\Software\\Velmora\\Sorvik")));
    }
    QFile::remove(tempIni);
}

// ---- Defaults ----------------------------------------------------------------------------------

TEST_F(RegMaster, LoadDefaults)
{
    const QString maker = QStringLiteral("Velmora Software GmbH & Co. KG");
    {
        // The addresses follow the maker's host wherever it is set.
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Velmora"), true));
        reg.WriteString(QStringLiteral("WebHost"), QStringLiteral("web.test:8443"));
    }
    TRegMasterDlg fresh;
    fresh.Loaded();  // Loaded fills the defaults where empty
    EXPECT_EQ(fresh.Firma(), maker);
    EXPECT_EQ(fresh.CopyrightBy(), maker);
    EXPECT_EQ(fresh.ContacDataURL(), QStringLiteral("http://web.test:8443/contact.ini"));
    // The %s placeholder is kept literally in the default.
    EXPECT_EQ(fresh.FeedbackURL(), QStringLiteral("https://web.test:8443/feedback.php?prog=%s"));
    EXPECT_EQ(fresh.RemoteSupportURL(), QStringLiteral("https://web.test:8443/fernwartung.htm"));
    EXPECT_EQ(fresh.Homepage(), QStringLiteral("web.test:8443"));
    EXPECT_EQ(fresh.EMail(), QStringLiteral("info@velmora.example"));

    // A host with its own company keeps its own (empty) addresses.
    TRegMasterDlg own;
    own.SetFirma(QStringLiteral("Eigene Firma"));
    own.SetHomepage(QStringLiteral("www.eigen.de"));
    own.LoadDefaults(false);
    EXPECT_EQ(own.Firma(), QStringLiteral("Eigene Firma"));
    EXPECT_EQ(own.ContacDataURL(), QString());
    EXPECT_EQ(own.FeedbackURL(), QString());
    EXPECT_EQ(own.RemoteSupportURL(), QString());
    EXPECT_EQ(own.Homepage(), QStringLiteral("www.eigen.de"));
    EXPECT_EQ(own.CopyrightBy(), maker);
    EXPECT_EQ(own.EMail(), fresh.EMail());

    // Always replaces everything.
    own.SetCopyrightBy(QStringLiteral("Jemand"));
    own.LoadDefaults(true);
    EXPECT_EQ(own.Firma(), maker);
    EXPECT_EQ(own.CopyrightBy(), maker);
    EXPECT_EQ(own.Homepage(), fresh.Homepage());
    EXPECT_EQ(own.ContacDataURL(), fresh.ContacDataURL());
    EXPECT_EQ(own.FeedbackURL(), fresh.FeedbackURL());
    EXPECT_EQ(own.RemoteSupportURL(), fresh.RemoteSupportURL());
}

// ---- Application information, help, contact ---------------------------------------------------------

TEST_F(RegMaster, GetAppInfo)
{
    SetCommandLineParams({QStringLiteral("/opt/velmora/Sorvik")});
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    QString text;
    // Each line ends in CRLF, so splitting gives the four lines App, Ver, Dir and OS plus an empty
    // trailing element. Dir is the program path passed as the first command-line parameter.
    dlg.GetAppInfo(text);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("App=Velmora Sorvik"));
    EXPECT_EQ(lines[1], QStringLiteral("Ver=1.0"));
    EXPECT_EQ(lines[2], QStringLiteral("Dir=/opt/velmora/Sorvik"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("OS=")));
    EXPECT_GT(lines[3].size(), 3);
    EXPECT_EQ(lines[4], QString());

    QString more = QStringLiteral("Fehler: x");
    dlg.GetAppInfo(more);
    // The info is appended to existing text with no separator in between.
    EXPECT_TRUE(more.startsWith(QStringLiteral("Fehler: xApp=Velmora Sorvik\r\nVer=1.0\r\n")));
}

TEST_F(RegMaster, ShowHelp)
{
    TRegMasterDlg dlg;
    // By default the help file is Hilfe.chm beside the executable.
    EXPECT_EQ(ApplicationHelpFile(), ExeDirFile(QStringLiteral("Hilfe.chm")));
    TRecordingShell shell;
    {
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        // A missing help file raises one error box naming its path, and the shell opens nothing.
        dlg.ShowHelp();
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Die Hilfedatei \"") + ExeDirFile(QStringLiteral("Hilfe.chm")) +
                                           QStringLiteral("\" existiert nicht."));
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    }
    EXPECT_TRUE(shell.Opened.isEmpty());

    TTestDir dir;
    const QString help = dir.Write(QStringLiteral("Hilfe.chm"), "ITSF");
    SetApplicationHelpFile(help);
    // No answers queued: none of the following calls is expected to show a box.
    TScriptedMessageBoxes boxes;
    dlg.ShowHelp();
    ASSERT_EQ(shell.Opened.size(), 1);
    // An existing help file is opened through the shell as a local-file URL.
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(help));

    SetApplicationHelpFile(QString());  // no help file: nothing to show, nothing to report
    dlg.ShowHelp();
    EXPECT_EQ(shell.Opened.size(), 1);
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(RegMaster, OpenContactURLThroughTheHook)
{
    TRecordingShell shell;
    TInfoDlgStandIn dlg;
    dlg.SetContactURL(QStringLiteral("https://www.example.com/kontakt.htm"));
    // The contact URL passes through the AdjustURL hook before opening: "…/kontakt.htm" is opened
    // as "…/kontakt.htm?von=sorvik".
    dlg.OpenContactURL();
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0], QUrl(QStringLiteral("https://www.example.com/kontakt.htm?von=sorvik")));
}

// ---- Folders ---------------------------------------------------------------------------------------

TEST_F(RegMaster, Folders)
{
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    const QString appData = GetSpecialFolder(Csidl::AppData);
    const QString product = appData + QStringLiteral("/Velmora/Sorvik");
    // Removed first, so the isDir checks below prove that the calls create the folders.
    QDir(appData + QStringLiteral("/Velmora")).removeRecursively();

    EXPECT_EQ(dlg.SubDirDocSettings(), QStringLiteral("Velmora/Sorvik"));
    // The private folder is AppData plus "prefix/product" from SubDirDocSettings plus the file
    // name, and asking for it creates the folder.
    EXPECT_EQ(dlg.GetPrivateAppDataDir(QStringLiteral("Sorvik.log")), product + QStringLiteral("/Sorvik.log"));
    EXPECT_TRUE(QFileInfo(product).isDir());
    // The settings file is Settings.ini in that same private folder.
    EXPECT_EQ(dlg.GetIniName(), product + QStringLiteral("/Settings.ini"));

    // Subfolders in the relative name are created too, but the file itself is not.
    EXPECT_EQ(dlg.AppDataDir(QStringLiteral("SVK/Tenants.ini")), product + QStringLiteral("/SVK/Tenants.ini"));
    EXPECT_TRUE(QFileInfo(product + QStringLiteral("/SVK")).isDir());
    EXPECT_FALSE(QFileInfo::exists(product + QStringLiteral("/SVK/Tenants.ini")));

    TTestDir common;
    SetCommonAppDataFolder(common.Path());
    // The common folder joins the common application-data folder with prefix and prog ID
    // (Velmora/SVK), and unlike the private one it is not created.
    EXPECT_EQ(dlg.GetCommonAppData(), common.Path() + QStringLiteral("/Velmora/SVK"));
    EXPECT_FALSE(QFileInfo::exists(common.Path() + QStringLiteral("/Velmora")));
    SetCommonAppDataFolder(QString());
}

// ---- Features and the customer address ------------------------------------------------------------------

TEST_F(RegMaster, Features)
{
    TRegMasterDlg dlg;
    TMirkProgFeatures& f = dlg.Features();
    f.Add(QStringLiteral("Backup"));
    f.Add(QStringLiteral("BACKUP"));  // already there
    f.Add(QStringLiteral("Online"));
    // IDs compare case-insensitively. A duplicate in another case is ignored, and the first
    // spelling "Backup" is kept.
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(f.Items(0).ID, QStringLiteral("Backup"));
    EXPECT_TRUE(f.Has(QStringLiteral("online")));
    EXPECT_TRUE(f.HasOne({QStringLiteral("Netz"), QStringLiteral("backup")}));
    EXPECT_FALSE(f.HasOne({QStringLiteral("Netz"), QStringLiteral("Shop")}));
    // HasOne is true if any listed ID is present, and false for an empty list.
    EXPECT_FALSE(f.HasOne({}));
    f.Delete(QStringLiteral("BACKUP"));
    EXPECT_FALSE(f.Has(QStringLiteral("Backup")));
    // Deleting an absent ID changes nothing.
    f.Delete(QStringLiteral("fehlt"));
    EXPECT_EQ(f.Count(), 1);
    // An index past the end throws EListError.
    EXPECT_THROW(f.Items(1), EListError);
}

namespace {
TAdresseReg Customer(const QString& name, const QString& firma, const QString& kdNr)
{
    // Leaves PLZ empty and sets AGB, so tests can tell loaded fields from untouched ones.
    TAdresseReg a;
    a.SetName(name);
    a.SetFirma1(firma);
    a.SetKdNr(kdNr);
    a.SetOrt(QStringLiteral("Köln"));
    a.SetAGB(true);
    return a;
}
}  // namespace

TEST_F(RegMaster, CustomerAddressFallsBackToTheCommonStore)
{
    struct Case {
        const char* what;
        bool inAllVendors, inCommon;
        const char *allVendorsName, *commonName;
        const char *loadedName, *loadedFirma, *loadedKdNr;
    };
    // LoadCustomerAddress reads the all-vendors store first. When the name read there is empty,
    // the whole address from the common store replaces it, even an empty one. The customer number
    // then follows the store that won.
    const Case cases[] = {
        {"all-vendors only", true, false, "Meier", "", "Meier", "A-Firma", "1"},
        {"both: the all-vendors one wins", true, true, "Meier", "Schulz", "Meier", "A-Firma", "1"},
        {"common only", false, true, "", "Schulz", "Schulz", "C-Firma", "2"},
        {"all-vendors without name: common replaces all", true, true, "", "Schulz", "Schulz", "C-Firma", "2"},
        {"... even an empty common one", true, false, "", "", "", "", ""},
        {"nothing stored", false, false, "", "", "", "", ""},
    };
    for (bool denied : {false, true}) {
        SetMachineRegistryDenied(denied);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (denied ? " (user root)" : ""));
            ClearRegistry();
            TRegMasterDlg writer;
            SetUpSorvik(writer);
            writer.Loaded();
            if (c.inAllVendors) {
                // SaveCustomerAddress writes to the all-vendors store.
                writer.CustomerAddress() =
                    Customer(QString::fromUtf8(c.allVendorsName), QStringLiteral("A-Firma"), QStringLiteral("1"));
                writer.SaveCustomerAddress();
            }
            if (c.inCommon)
                Customer(QString::fromUtf8(c.commonName), QStringLiteral("C-Firma"), QStringLiteral("2"))
                    .SaveToIni(*writer.CreateRegistryCommon(QString()), QStringLiteral("CustomerAddress"));

            TRegMasterDlg reader;
            SetUpSorvik(reader);
            reader.Loaded();
            // A field set before loading must be gone afterwards: loading replaces the whole
            // address, not just the stored fields.
            reader.CustomerAddress().SetPLZ(QStringLiteral("vorher"));
            reader.LoadCustomerAddress();
            const TAdresseReg& a = reader.CustomerAddress();
            EXPECT_EQ(a.Name(), QString::fromUtf8(c.loadedName));
            EXPECT_EQ(a.Firma1(), QString::fromUtf8(c.loadedFirma));
            EXPECT_EQ(a.KdNr(), QString::fromUtf8(c.loadedKdNr));
            EXPECT_EQ(a.PLZ(), QString());
            // AGB is expected to be true exactly in the rows where a customer number was loaded.
            EXPECT_EQ(a.AGB(), *c.loadedKdNr != 0);
        }
    }
}

TEST_F(RegMaster, SavingWritesTheAllVendorsStoreOnly)
{
    TRegMasterDlg dlg;
    SetUpSorvik(dlg);
    dlg.Loaded();
    Customer(QStringLiteral("Schulz"), QStringLiteral("C-Firma"), QStringLiteral("2"))
        .SaveToIni(*dlg.CreateRegistryCommon(QString()), QStringLiteral("CustomerAddress"));
    // Nothing is in the all-vendors store yet, so loading takes the common copy, Schulz.
    dlg.LoadCustomerAddress();
    dlg.CustomerAddress().SetStrasse(QStringLiteral("Ring 5"));
    // The full address, including the name from the common copy and the new street, goes to the
    // all-vendors store.
    dlg.SaveCustomerAddress();

    TRegistry check(KEY_READ);
    check.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(check.OpenKeyReadOnly(QStringLiteral("\\Velmora\\Common\\CustomerAddress")));
    EXPECT_EQ(check.ReadString(QStringLiteral("Name")), QStringLiteral("Schulz"));
    EXPECT_EQ(check.ReadString(QStringLiteral("Strasse")), QStringLiteral("Ring 5"));
    ASSERT_TRUE(check.OpenKeyReadOnly(QStringLiteral("\\Software\\Velmora\\Common\\SVK\\CustomerAddress")));
    EXPECT_EQ(check.ReadString(QStringLiteral("Strasse")), QString());  // the common copy is never written

    // The setter copies the postal address only.
    TAdresseReg other = Customer(QStringLiteral("Neu"), QString(), QStringLiteral("99"));
    dlg.SetCustomerAddress(other);
    EXPECT_EQ(dlg.CustomerAddress().Name(), QStringLiteral("Neu"));
    // Name becomes "Neu", but the customer number stays at the loaded "2" instead of the given
    // "99".
    EXPECT_EQ(dlg.CustomerAddress().KdNr(), QStringLiteral("2"));
}
