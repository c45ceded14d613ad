#include "services/RegMaster.h"

#include "services/Fernwartung.h"
#include "services/Info.h"
#include "services/MirkLabel.h"
#include "services/MirkWebServer.h"
#include "services/Wish.h"

#include "foundation/MirkForms.h"
#include "foundation/MirkHttp.h"
#include "foundation/MirkIniSections.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Help.h"
#include "platform/HttpClient.h"
#include "platform/IniFiles.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
// Backslash separates registry key levels on every platform.
const QChar KeyDelim = u'\\';

// Registry key paths keep the Windows separator: they name keys, not files.
QString JoinKey(const QString& a, const QString& b)
{
    return IncludePathChar(a, b, KeyDelim);
}

const QString MakerCompany = QStringLiteral("Velmora Software GmbH & Co. KG");
const QString CommonKey = QStringLiteral("Common");
// The all-vendors key is named after the maker, whatever VendorID a program has.
const QString AllVendorsKey = QStringLiteral("Velmora\\Common");
const QString CustomerAddressSection = QStringLiteral("CustomerAddress");
const QString ProxySection = QStringLiteral("Proxy");

// The maker's information address, in the domain of its web site.
QString MakerEMail()
{
    QString domain = DefaultMakerWebHost();
    RemovePrefix(domain, QStringLiteral("www."));
    return QStringLiteral("info@") + domain;
}

QString CurrentYear()
{
    return QString::number(Now().date().year()).rightJustified(4, u'0');
}
}  // namespace

// ---- TMirkProgFeatures ----------------------------------------------------------------------

int TMirkProgFeatures::IndexOf(const QString& id) const
{
    // Compares IDs ignoring case, so "Pro" and "PRO" are the same feature; the first match wins.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i]->ID, id))
            return int(i);
    return -1;
}

void TMirkProgFeatures::Add(const QString& id)
{
    // Has ignores case, so adding an ID that differs only in case leaves the list unchanged.
    if (!Has(id))
        FItems.push_back(std::make_unique<TMirkProgFeature>(id));
}

void TMirkProgFeatures::Delete(const QString& id)
{
    const int i = IndexOf(id);
    // Erasing the unique_ptr also frees the feature.
    if (i >= 0)
        FItems.erase(FItems.begin() + i);
}

bool TMirkProgFeatures::Has(const QString& id) const
{
    return IndexOf(id) >= 0;
}

bool TMirkProgFeatures::HasOne(const QStringList& ids) const
{
    for (const QString& id : ids)
        if (Has(id))
            return true;
    return false;
}

const TMirkProgFeature& TMirkProgFeatures::Items(int index) const
{
    // An index outside 0..Count()-1 goes to RaiseListIndexError before the vector is indexed.
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    return *FItems[size_t(index)];
}

// ---- TRegMasterDlg: creation and loading --------------------------------------------------

TRegMasterDlg::TRegMasterDlg(QObject* owner) : QObject(owner)
{
    // The help file is expected beside the executable; ShowHelp reports it when it is missing.
    SetApplicationHelpFile(ExeDirFile(QStringLiteral("Hilfe.chm")));
}

TRegMasterDlg::~TRegMasterDlg() = default;

void TRegMasterDlg::Loaded()
{
    FIsGerman = IsGermanLangID(GetUserLocaleInfo(LCType::ILanguage));
    // This also overwrites a key set by SetRegMainKey before Loaded, so a host's own key must be
    // set afterwards.
    DeriveRegMainKey();

    if (FCopyrightYearAuto) {
        const QString year = CurrentYear();
        // dash is the index after the first '-', or 0 when there is none. With current year Y, "A"
        // becomes "A-Y" and "A-B" becomes "A-Y" when B differs, while "A-Y" and "Y" stay as they
        // are.
        const int dash = FCopyrightYear.indexOf(u'-') + 1;
        if (dash > 0) {
            if (FCopyrightYear.mid(dash, 4) != year)
                FCopyrightYear = FCopyrightYear.left(dash) + year;
        } else if (FCopyrightYear != year) {
            FCopyrightYear += u'-' + year;
        }
    }

    // These are settings of an older form; a non-empty one only raises an error box and is
    // otherwise ignored.
    const std::pair<const QString*, const char*> obsolete[] = {
        {&FaKommentar, "aKommentar"},
        {&FaProduktName, "aProduktName"},
        {&FaVersion, "aVersion"},
        {&FaCopyrightJahr, "aCopyrightJahr"},
    };
    for (const auto& [value, name] : obsolete)
        if (!value->isEmpty())
            MessageDlg(QLatin1String(name) + QStringLiteral(" ist veraltet!"), TMsgDlgType::mtError, mbOK);

    // Reported only in developer mode; the test reads the last four characters, so a year extended
    // above passes.
    if (FCheckYear && IsDebugMode(true, true) && FCopyrightYear.right(4) != CurrentYear())
        MessageDlg(QStringLiteral("FCopyrightYear muss aktuelles Jahr enthalten"), TMsgDlgType::mtError, mbOK);

    // Passing false keeps every value the host set and fills only the empty ones.
    LoadDefaults(false);
}

void TRegMasterDlg::LoadDefaults(bool always)
{
    // The three maker addresses depend on an empty company, so a host that names its own company
    // also keeps its own addresses, even empty ones.
    if (always || FFirma.isEmpty()) {
        FFirma = MakerCompany;
        FContacDataURL = MakerWebURL(QLatin1String(MakerWeb::ContactData), false);
        FFeedbackURL = MakerWebURL(QLatin1String(MakerWeb::Feedback));
        FRemoteSupportURL = MakerWebURL(QLatin1String(MakerWeb::RemoteSupportInfo));
    }
    if (always || FCopyrightBy.isEmpty())
        FCopyrightBy = MakerCompany;
    if (always || FHomepage.isEmpty())
        FHomepage = MakerWebHost();
    if (always || FEMail.isEmpty())
        FEMail = MakerEMail();
}

// ---- Virtual operations ----------------------------------------------------------------------

QString TRegMasterDlg::GetAdditionalComment()
{
    return {};
}

void TRegMasterDlg::GetAppInfo(QString& text)
{
    // Each line ends with CR LF on every platform.
    const QString crlf = QStringLiteral("\r\n");
    text += QStringLiteral("App=") + AppName() + crlf;
    text += QStringLiteral("Ver=") + FVersion + crlf;
    text += QStringLiteral("Dir=") + ParamStr(0) + crlf;
    text += QStringLiteral("OS=") + QSysInfo::prettyProductName() + crlf;
}

QString TRegMasterDlg::AdjustURL(const QString& url)
{
    return url;
}

QString TRegMasterDlg::AppAndVerFull()
{
    return AppAndVer();
}

QString TRegMasterDlg::GetEditionIdUsedDef()
{
    return FProgID;
}

// ---- Identity ----------------------------------------------------------------------------------

QString TRegMasterDlg::AppName() const
{
    // With the flag, ConcatBlank joins prefix and name with a blank.
    if (!FAppNameWithPrefix)
        return FProductName;
    return ConcatBlank(FProductPrefix, FProductName);
}

QString TRegMasterDlg::AppAndVer()
{
    // The folder check runs before the text is built, at most once per run.
    CheckVersionFolder();
    return ConcatBlank(AppName(), FVersion);
}

void TRegMasterDlg::CheckVersionFolder()
{
    // FShowVerWarning is cleared on the first real check, so the box appears at most once per run,
    // and only with VerWarning on and the debug-mode test passing.
    if (!FShowVerWarning || !FVerWarning || !IsDebugMode(true, true))
        return;
    FShowVerWarning = false;
    const QString program = ParamStr(0);
    const QString pathVersion = ExtractVersionText(program);
    // A program path without version text is never reported; only a version that differs is.
    if (!pathVersion.isEmpty() && !SameText(pathVersion, ExtractVersionText(FVersion)))
        AppMessageBox(Format(QStringLiteral("Version %s ist nicht im Ordnernamen \"%s\" enthalten."),
                             {FVersion, ExtractFilePath(program)}),
                      QStringLiteral("Fehler"), MB_OK | MB_ICONERROR);
}

QString TRegMasterDlg::AppAndFileName(const QString& fileName)
{
    // For "Plan.txt" this gives "Plan - " followed by AppAndVerFull.
    return ConcatSep(QStringLiteral(" - "), RemoveFileExt(ExtractFileName(fileName)), AppAndVerFull());
}

// ---- Folders -----------------------------------------------------------------------------------

QString TRegMasterDlg::SubDirDocSettings() const
{
    return IncludePath(FVendorID, FProductName);
}

QString TRegMasterDlg::AppDataDir(const QString& pathOrFileToAdd) const
{
    // Joins three parts: the roaming folder, VendorID\ProductName, then the added part.
    const QString result = IncludePath3(GetSpecialFolder(Csidl::AppData), SubDirDocSettings(), pathOrFileToAdd);
    // A failure shows at the later file access, as with every data file.
    QDir().mkpath(ExtractFilePath(result));
    return result;
}

QString TRegMasterDlg::GetPrivateAppDataDir(const QString& addToPath) const
{
    return AppDataFile(IncludePath(FVendorID, FProductName), addToPath);
}

QString TRegMasterDlg::GetIniName() const
{
    return GetPrivateAppDataDir(QStringLiteral("Settings.ini"));
}

QString TRegMasterDlg::GetCommonAppData() const
{
    // Uses ProgID, while the per-user folders use ProductName.
    return IncludePath3(GetSpecialFolder(Csidl::CommonAppData), FVendorID, FProgID);
}

// ---- Registry main key and settings stores -----------------------------------------------------

void TRegMasterDlg::DeriveRegMainKey()
{
    // VendorID "V" and ProductName "P" give "Software\V\P".
    FRegMainKey = JoinKey(JoinKey(QStringLiteral("Software"), FVendorID), FProductName);
}

void TRegMasterDlg::SetRegMainKey(const QString& value)
{
    if (value != FRegMainKey)
        FRegMainKey = value;
}

void TRegMasterDlg::SetProductName(const QString& v)
{
    // An unchanged name skips the rederive, which would otherwise drop a key set by SetRegMainKey.
    if (v == FProductName)
        return;
    FProductName = v;
    DeriveRegMainKey();
}

void TRegMasterDlg::SetVendorID(const QString& v)
{
    if (v == FVendorID)
        return;
    FVendorID = v;
    DeriveRegMainKey();
}

QString TRegMasterDlg::RegParentKey() const
{
    // For "Software\V\P" this gives "Software\V"; the store helpers build their keys below it.
    const int last = FRegMainKey.lastIndexOf(KeyDelim);
    return last < 0 ? QString() : FRegMainKey.left(last);
}

std::unique_ptr<TCustomIniFile> TRegMasterDlg::OpenStore(const QString& key, const QString& keyPath) const
{
    // Each call opens a new store object, owned and freed by the caller's unique_ptr.
    return CreateRegistryProgData(JoinKey(key, keyPath), FIsPortableVer);
}

std::unique_ptr<TCustomIniFile> TRegMasterDlg::CreateRegistryProgID(const QString& keyPath) const
{
    // With FRegMainKey "Software\V\P" and ProgID "X" this opens "Software\V\X".
    return OpenStore(JoinKey(RegParentKey(), FProgID), keyPath);
}

std::unique_ptr<TCustomIniFile> TRegMasterDlg::CreateRegistryCommon(const QString& keyPath) const
{
    // Continuing the example, this opens "Software\V\Common\X".
    return OpenStore(JoinKey(JoinKey(RegParentKey(), CommonKey), FProgID), keyPath);
}

std::unique_ptr<TCustomIniFile> TRegMasterDlg::CreateRegistryCommonAllProgs(const QString& keyPath) const
{
    return OpenStore(JoinKey(RegParentKey(), CommonKey), keyPath);
}

std::unique_ptr<TCustomIniFile> TRegMasterDlg::CreateRegistryCommonAllProgsAllVendors(const QString& keyPath) const
{
    // Fixed, so it does not depend on VendorID or FRegMainKey.
    return OpenStore(AllVendorsKey, keyPath);
}

std::unique_ptr<TCustomIniFile> TRegMasterDlg::CreateRegistryMain(const QString& keyPath) const
{
    return OpenStore(FRegMainKey, keyPath);
}

// ---- Help, contact, customer address -------------------------------------------------------------

void TRegMasterDlg::ShowHelp()
{
    const QString helpFile = ApplicationHelpFile();
    // An empty help-file name still opens the contents; only a file that is named but missing
    // gives the error box.
    if (helpFile.isEmpty() || QFileInfo::exists(helpFile))
        HelpShowTableOfContents();
    else
        MessageDlg(Format(QStringLiteral("Die Hilfedatei \"%s\" existiert nicht."), {ExpandFileName(helpFile)}),
                   TMsgDlgType::mtError, mbOK);
}

void TRegMasterDlg::OpenContactURL()
{
    // The virtual AdjustURL lets a derived class rewrite the address first.
    OpenURL(AdjustURL(FContactURL), true);
}

void TRegMasterDlg::LoadCustomerAddress()
{
    // The temporary store lives until the end of this statement.
    FCustomerAddress.LoadFromini(*CreateRegistryCommonAllProgsAllVendors(QString()), CustomerAddressSection);
    // An empty name counts as no address there, so the program's Common store is read instead,
    // replacing every field.
    if (FCustomerAddress.Name().isEmpty())
        FCustomerAddress.LoadFromini(*CreateRegistryCommon(QString()), CustomerAddressSection);
}

void TRegMasterDlg::SaveCustomerAddress()
{
    // A fallback address read from the Common store moves to the all-vendors store on the next
    // save.
    FCustomerAddress.SaveToIni(*CreateRegistryCommonAllProgsAllVendors(QString()), CustomerAddressSection);
}

// ---- Contact data ------------------------------------------------------------------------------

namespace {
// The value of the first line "Key=..." (key ignoring case); empty when there is none.
QString NameValue(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines) {
        // Splits at the first '=', so "Phone=1=2" yields "1=2"; lines without '=' are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && SameText(line.left(eq), key))
            return line.mid(eq + 1);
    }
    return {};
}
}  // namespace

void TRegMasterDlg::LoadContactOnline()
{
    // After one success, or without a URL, nothing is fetched again.
    if (FLoadContactOnlineDone || FContacDataURL.isEmpty())
        return;
    TBusyCursor::Show();
    // Loads the proxy settings, once per run, so the request uses the configured proxy.
    ReadProxySettings();
    THttpClient http;
    http.HandleRedirects = true;
    SetProxySettings(http);
    try {
        // Splits on CR LF, LF or CR, so any line-end convention parses.
        const QStringList lines = http.Get(FContacDataURL).split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
        // A missing key gives an empty line, so the address always has three lines.
        FAdresse = {NameValue(lines, QStringLiteral("Street")), NameValue(lines, QStringLiteral("City")),
                    NameValue(lines, QStringLiteral("Country"))};
        // A TelFax set by the host is kept.
        if (FTelFax.isEmpty())
            FTelFax = {(FIsGerman ? QStringLiteral("Tel") : QStringLiteral("Phone")) + QStringLiteral(": ") +
                           NameValue(lines, QStringLiteral("Phone")),
                       QStringLiteral("Fax: ") + NameValue(lines, QStringLiteral("Fax"))};
        // Set only after parsing succeeded, so a failed fetch is tried again at the next opening.
        FLoadContactOnlineDone = true;
    } catch (const std::exception&) {
        // The about box then points at the web site; the next opening tries again.
        FAdresse = {QStringLiteral("Unsere Anschrift finden Sie auf unserer Internetseite:")};
    }
    TBusyCursor::Hide();
}

// ---- Dialogs -------------------------------------------------------------------------------------

QString TRegMasterDlg::CopyrightLine() const
{
    if (FCopyrightBy.isEmpty())
        return {};
    return ConcatBlank(QStringLiteral("Copyright ©"), ConcatBlank(FCopyrightYear, FCopyrightBy)) +
           (FIsGerman ? QStringLiteral(". Alle Rechte vorbehalten.") : QStringLiteral(". All rights reserved."));
}

void TRegMasterDlg::InfoFormGetAppInfo(QObject* /*sender*/, QString& text)
{
    GetAppInfo(text);
}

void TRegMasterDlg::ShowAboutDlg()
{
    MirkAssert(!FRegMainKey.isEmpty(), QStringLiteral("RegMainKey darf nicht leer sein"));
    MirkAssert(!FProgID.isEmpty(), QStringLiteral("ProgID darf nicht leer sein!"));
    MirkAssert(!FVendorID.isEmpty(), QStringLiteral("Vendor needed!"));
    // Fetched before the labels are filled, so the address lines below come from the contact data.
    LoadContactOnline();

    TInfoForm form(QApplication::activeWindow());
    form.OnGetAppInfo = [this](QObject* sender, QString& text) { InfoFormGetAppInfo(sender, text); };
    form.RegMaster = this;
    if (!FCaption.isEmpty())
        form.setWindowTitle(FCaption);
    form.lProduktName->setText(AppName());
    form.lVersion->setText(ConcatBlank(FEdition, QStringLiteral("Version ") + FVersion));
    form.lTextTop->setText(CopyrightLine());
    // Fitted after the name is set, against 251 scaled to the form's DPI.
    form.FitProductName(ScaleByDPI(&form, 251));
    // Labels break lines at LF.
    const QString paragraph = QStringLiteral("\n\n");
    QString top = form.lTextTop->text();
    for (const QString& text : {GetAdditionalComment(), FComment, FComment2})
        top = ConcatSep(paragraph, top, text);
    form.lTextTop->setText(top);
    form.lFirma->setText(ConcatSep(QStringLiteral("\n"), FFirma, FFirma2));
    QString address;
    for (const QString& line : FAdresse)
        address += line + u'\n';
    form.lAnschrift->setText(address);
    form.lHomepage->setText(FHomepage);
    form.lTextBottom->setText(MakerImprint());
    form.SetVendorLogo(FVendorLogo, FVendorLogoTransparent);
    // Each button appears only when its address is set.
    form.btnRemoteSupport->setVisible(!FRemoteSupportURL.isEmpty());
    form.btnContact->setVisible(!FContactURL.isEmpty());
    form.exec();
}

void TRegMasterDlg::ShowWishDlg()
{
    TWishDlg dlg(QApplication::activeWindow());
    dlg.RegMasterDlg = this;
    dlg.exec();
}

void TRegMasterDlg::OpenRemoteSupportURL()
{
    TFernwartungDlg dlg(QApplication::activeWindow());
    dlg.RegMaster = this;
    dlg.exec();
}

// ---- Proxy ------------------------------------------------------------------------------------

QString ProxyTypeToStr(TProxyType value)
{
    // ptAuto and any value outside the enum give "ptAuto".
    switch (value) {
    case ptNone: return QStringLiteral("ptNone");
    case ptManual: return QStringLiteral("ptManual");
    case ptAuto: break;
    }
    return QStringLiteral("ptAuto");
}

TProxyType StrToProxyTypeDef(const QString& text, TProxyType def)
{
    // Compares exactly, with case, so "ptmanual" gives def.
    for (const TProxyType type : {ptNone, ptAuto, ptManual})
        if (text == ProxyTypeToStr(type))
            return type;
    return def;
}

void TRegMasterDlg::ReadProxySettings()
{
    if (FProxySettingsRead)
        return;
    // Set before reading, so later calls do nothing, even after SaveProxySettings; the fields
    // already hold the saved values.
    FProxySettingsRead = true;
    const std::unique_ptr<TCustomIniFile> store = CreateRegistryCommon(QString());
    FProxyServer = store->ReadString(ProxySection, QStringLiteral("Server"), QString());
    FProxyPort = store->ReadInteger(ProxySection, QStringLiteral("Port"), 0);
    // A missing or unknown type reads as ptAuto, the field's default.
    FProxyType = StrToProxyTypeDef(store->ReadString(ProxySection, QStringLiteral("Type"), QString()), ptAuto);
    try {
        // Deciphered with FProxyPasswordKey, so a value stored under another key fails and is
        // cleared.
        FProxyPassword = ReadCryptedString(*store, ProxySection, QStringLiteral("Password"), FProxyPasswordKey);
    } catch (const std::exception&) {
        // A password stored under another key, or damaged, is asked for again.
        FProxyPassword.clear();
    }
    FProxyUsername = store->ReadString(ProxySection, QStringLiteral("Username"), QString());
    FProxyBasicAuthentication = store->ReadBool(ProxySection, QStringLiteral("ProxyBasicAuthentication"), false);
}

void TRegMasterDlg::SaveProxySettings()
{
    // Writes all six values every time and leaves FProxySettingsRead as it is, since the fields
    // already hold what was written.
    const std::unique_ptr<TCustomIniFile> store = CreateRegistryCommon(QString());
    store->WriteString(ProxySection, QStringLiteral("Server"), FProxyServer);
    store->WriteInteger(ProxySection, QStringLiteral("Port"), FProxyPort);
    store->WriteString(ProxySection, QStringLiteral("Type"), ProxyTypeToStr(FProxyType));
    WriteCryptedString(*store, ProxySection, QStringLiteral("Password"), FProxyPasswordKey, FProxyPassword);
    store->WriteString(ProxySection, QStringLiteral("Username"), FProxyUsername);
    store->WriteBool(ProxySection, QStringLiteral("ProxyBasicAuthentication"), FProxyBasicAuthentication);
}

void TRegMasterDlg::SetProxySettings(THttpClient& http) const
{
    THttpProxyParams& params = http.ProxyParams;
    // Cleared first, so values from an earlier call or another type do not remain.
    params.Clear();
    switch (FProxyType) {
    case ptAuto: {
        QString host;
        int port = 0;
        GetSystemProxy(QStringLiteral("https"), host, port);
        params.ProxyServer = host;
        // The desktop's https proxy: a host without a port gets 443, and no host gives an empty
        // server with port 0.
        params.ProxyPort = port == 0 ? 443 : port;
        if (host.isEmpty())
            params.ProxyPort = 0;
        break;
    }
    case ptManual:
        params.ProxyServer = FProxyServer;
        params.ProxyPort = FProxyPort;
        // Only the manual type passes the credentials.
        params.BasicAuthentication = FProxyBasicAuthentication;
        params.ProxyPassword = FProxyPassword;
        params.ProxyUsername = FProxyUsername;
        break;
    // ptNone leaves the parameters as Clear set them.
    case ptNone: break;
    }
}
