#pragma once
// The application-information component: which program is running (product, version,
// ProgID, vendor, the maker's company and web data, copyright), and what follows from
// it: the registry main key, the per-user and machine-wide data folders and the settings
// stores. The host sets the settings, then calls Loaded once, as a form would after
// reading its resource.

#include "services/Adresse.h"

#include "platform/Classes.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TCustomIniFile;
class THttpClient;

// How HTTP clients reach the internet: directly, through the desktop's proxy, or
// through the proxy entered by hand.
enum TProxyType { ptNone, ptAuto, ptManual };

// "ptNone", "ptAuto", "ptManual".
QString ProxyTypeToStr(TProxyType value);
// The type of that name (exact spelling); Default for any other text.
TProxyType StrToProxyTypeDef(const QString& text, TProxyType def);

// The key under which the proxy password is stored enciphered, unless a host sets another.
inline const QString DefaultProxyPasswordKey = QStringLiteral("7kqR2tnL");

class TMirkProgFeature : public TObject {
public:
    explicit TMirkProgFeature(const QString& id = {}) : ID(id) {}
    QString ID;
};

// The program's feature identifiers (owning list).
class TMirkProgFeatures {
public:
    // Adds an item with that ID unless Has(ID).
    void Add(const QString& id);
    // Removes the first item whose ID equals ID, ignoring case.
    void Delete(const QString& id);
    bool Has(const QString& id) const;
    // Has holds for at least one of IDs.
    bool HasOne(const QStringList& ids) const;
    int Count() const { return int(FItems.size()); }
    const TMirkProgFeature& Items(int index) const;
    void Clear() { FItems.clear(); }

private:
    int IndexOf(const QString& id) const;
    std::vector<std::unique_ptr<TMirkProgFeature>> FItems;
};

class TRegMasterDlg : public QObject {
    Q_OBJECT
public:
    explicit TRegMasterDlg(QObject* owner = nullptr);
    ~TRegMasterDlg() override;

    // Run once after the settings were set: decides the user's language, derives the
    // registry main key, extends the copyright year, reports obsolete settings and (in
    // developer mode) a copyright year that misses the current year, then fills the
    // maker's defaults.
    virtual void Loaded();

    // ---- Virtual operations -----------------------------------------------------------

    // Extra paragraph for the about box; empty here.
    virtual QString GetAdditionalComment();
    // Appends "App=", "Ver=", "Dir=" and "OS=" lines, each ended by CR LF.
    virtual void GetAppInfo(QString& text);
    // Applied to the contact address before it is opened; unchanged here.
    virtual QString AdjustURL(const QString& url);
    // Name and version as captions show them; AppAndVer here.
    virtual QString AppAndVerFull();
    // The identifier sent as "prog" in the remote-support request; ProgID here.
    virtual QString GetEditionIdUsedDef();

    // ---- Identity ----------------------------------------------------------------------

    // Prefix and product name (either alone when the other is empty); the product name
    // alone without AppNameWithPrefix.
    QString AppName() const;
    // AppName and Version; in developer mode first checks once per run that the program
    // folder's name holds the version.
    QString AppAndVer();
    // The file's bare name, " - " and AppAndVerFull (either alone when the other is empty).
    QString AppAndFileName(const QString& fileName);

    // ---- Folders -----------------------------------------------------------------------

    // VendorID/ProductName.
    QString SubDirDocSettings() const;
    // The roaming application-data folder/SubDirDocSettings/PathOrFileToAdd; the folder
    // part of the result is created.
    QString AppDataDir(const QString& pathOrFileToAdd) const;
    // The roaming application-data folder/VendorID/ProductName/AddToPath; that folder is
    // created.
    QString GetPrivateAppDataDir(const QString& addToPath) const;
    // GetPrivateAppDataDir("Settings.ini").
    QString GetIniName() const;
    // The machine-wide application-data folder/VendorID/ProgID; nothing is created.
    QString GetCommonAppData() const;

    // ---- Registry main key and settings stores -------------------------------------------

    // "Software\" + VendorID + "\" + ProductName unless a host replaced it.
    QString GetRegMainKey() const { return FRegMainKey; }
    void SetRegMainKey(const QString& value);

    // Each opens a new settings store (registry key below the machine root, else below the
    // user root; with IsPortableVer the temporary ini file); an empty KeyPath gives the key
    // itself. The caller owns the store.
    // "Software\<VendorID>\<ProgID>\<KeyPath>"
    std::unique_ptr<TCustomIniFile> CreateRegistryProgID(const QString& keyPath) const;
    // "Software\<VendorID>\Common\<ProgID>\<KeyPath>"
    std::unique_ptr<TCustomIniFile> CreateRegistryCommon(const QString& keyPath) const;
    // "Software\<VendorID>\Common\<KeyPath>"
    std::unique_ptr<TCustomIniFile> CreateRegistryCommonAllProgs(const QString& keyPath) const;
    // "Velmora\Common\<KeyPath>", directly below the root and the same for every vendor.
    std::unique_ptr<TCustomIniFile> CreateRegistryCommonAllProgsAllVendors(const QString& keyPath) const;
    // "<RegMainKey>\<KeyPath>"
    std::unique_ptr<TCustomIniFile> CreateRegistryMain(const QString& keyPath) const;

    // ---- Defaults, help, contact, customer address --------------------------------------

    // Fills the maker's company, copyright holder, web site and e-mail address, each only
    // when empty unless Always. The contact-data, feedback and remote-support addresses go
    // with the company: they are filled only when the company is.
    void LoadDefaults(bool always);
    // Shows the help file's contents; an error box when the file is missing.
    void ShowHelp();
    // Opens AdjustURL(ContactURL) in the browser (with the error box).
    void OpenContactURL();
    // From the all-vendors store; when the name read there is empty, the whole address
    // from the program's Common store instead.
    void LoadCustomerAddress();
    // To the all-vendors store only.
    void SaveCustomerAddress();

    // ---- Contact data ----------------------------------------------------------------------

    // Fetches the maker's address from ContacDataURL (lines "Street", "City", "Country",
    // "Phone", "Fax") into Adresse and, when empty, TelFax; at most one successful fetch
    // per run. A failure leaves one line pointing at the web site and tries again next time.
    void LoadContactOnline();

    // ---- Dialogs -----------------------------------------------------------------------------

    // Fills and shows the about box modally. Asserts RegMainKey, ProgID and VendorID.
    void ShowAboutDlg();
    // Shows the feedback dialog modally.
    void ShowWishDlg();
    // Shows the remote-support dialog modally.
    void OpenRemoteSupportURL();
    // The about box's application information: GetAppInfo on Text.
    void InfoFormGetAppInfo(QObject* sender, QString& text);
    // The copyright line of the about box; empty without CopyrightBy.
    QString CopyrightLine() const;

    // ---- Proxy ---------------------------------------------------------------------------

    // Reads the six proxy settings from the section "Proxy" of the Common store, once per
    // run; a password that does not decipher counts as empty.
    void ReadProxySettings();
    // Writes them there (the password enciphered under ProxyPasswordKey).
    void SaveProxySettings();
    // Puts the settings into the client's proxy parameters; reads nothing.
    void SetProxySettings(THttpClient& http) const;

    // ---- Published settings --------------------------------------------------------------

    // Obsolete settings, reported by Loaded when not empty.
    const QString& aKommentar() const { return FaKommentar; }
    void SetaKommentar(const QString& v) { FaKommentar = v; }
    const QString& aProduktName() const { return FaProduktName; }
    void SetaProduktName(const QString& v) { FaProduktName = v; }
    const QString& aVersion() const { return FaVersion; }
    void SetaVersion(const QString& v) { FaVersion = v; }
    const QString& aCopyrightJahr() const { return FaCopyrightJahr; }
    void SetaCopyrightJahr(const QString& v) { FaCopyrightJahr = v; }

    const QString& Comment() const { return FComment; }
    void SetComment(const QString& v) { FComment = v; }
    const QString& Comment2() const { return FComment2; }
    void SetComment2(const QString& v) { FComment2 = v; }
    const QString& ProductName() const { return FProductName; }
    void SetProductName(const QString& v);
    const QString& ProductPrefix() const { return FProductPrefix; }
    void SetProductPrefix(const QString& v) { FProductPrefix = v; }
    bool AppNameWithPrefix() const { return FAppNameWithPrefix; }
    void SetAppNameWithPrefix(bool v) { FAppNameWithPrefix = v; }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& v) { FVersion = v; }
    const QString& Edition() const { return FEdition; }
    void SetEdition(const QString& v) { FEdition = v; }
    const QString& CopyrightYear() const { return FCopyrightYear; }
    void SetCopyrightYear(const QString& v) { FCopyrightYear = v; }
    bool CopyrightYearAuto() const { return FCopyrightYearAuto; }
    void SetCopyrightYearAuto(bool v) { FCopyrightYearAuto = v; }
    bool CheckYear() const { return FCheckYear; }
    void SetCheckYear(bool v) { FCheckYear = v; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    const QString& CopyrightBy() const { return FCopyrightBy; }
    void SetCopyrightBy(const QString& v) { FCopyrightBy = v; }
    const QString& Homepage() const { return FHomepage; }
    void SetHomepage(const QString& v) { FHomepage = v; }
    const QString& EMail() const { return FEMail; }
    void SetEMail(const QString& v) { FEMail = v; }
    const QString& Firma() const { return FFirma; }
    void SetFirma(const QString& v) { FFirma = v; }
    const QString& Firma2() const { return FFirma2; }
    void SetFirma2(const QString& v) { FFirma2 = v; }
    // The maker's postal address lines and phone and fax lines.
    QStringList& Adresse() { return FAdresse; }
    void SetAdresse(const QStringList& v) { FAdresse = v; }
    QStringList& TelFax() { return FTelFax; }
    void SetTelFax(const QStringList& v) { FTelFax = v; }
    const QImage& VendorLogo() const { return FVendorLogo; }
    void SetVendorLogo(const QImage& v) { FVendorLogo = v; }
    bool VendorLogoTransparent() const { return FVendorLogoTransparent; }
    void SetVendorLogoTransparent(bool v) { FVendorLogoTransparent = v; }
    const QString& ContacDataURL() const { return FContacDataURL; }
    void SetContacDataURL(const QString& v) { FContacDataURL = v; }
    // A format whose one "%s" receives the ProgID in lower case.
    const QString& FeedbackURL() const { return FFeedbackURL; }
    void SetFeedbackURL(const QString& v) { FFeedbackURL = v; }
    const QString& RemoteSupportURL() const { return FRemoteSupportURL; }
    void SetRemoteSupportURL(const QString& v) { FRemoteSupportURL = v; }
    bool VerWarning() const { return FVerWarning; }
    void SetVerWarning(bool v) { FVerWarning = v; }
    const QString& ContactURL() const { return FContactURL; }
    void SetContactURL(const QString& v) { FContactURL = v; }
    const QString& ProgID() const { return FProgID; }
    void SetProgID(const QString& v) { FProgID = v; }
    const QString& VendorID() const { return FVendorID; }
    void SetVendorID(const QString& v);
    bool IsPortableVer() const { return FIsPortableVer; }
    void SetIsPortableVer(bool v) { FIsPortableVer = v; }
    TMirkProgFeatures& Features() { return FFeatures; }
    TAdresseReg& CustomerAddress() { return FCustomerAddress; }
    // Copies the postal fields only (the address's own Assign).
    void SetCustomerAddress(const TAdresseReg& v) { FCustomerAddress.Assign(&v); }
    TProxyType ProxyType() const { return FProxyType; }
    void SetProxyType(TProxyType v) { FProxyType = v; }
    const QString& ProxyServer() const { return FProxyServer; }
    void SetProxyServer(const QString& v) { FProxyServer = v; }
    int ProxyPort() const { return FProxyPort; }
    void SetProxyPort(int v) { FProxyPort = v; }
    bool ProxyBasicAuthentication() const { return FProxyBasicAuthentication; }
    void SetProxyBasicAuthentication(bool v) { FProxyBasicAuthentication = v; }
    const QString& ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const QString& v) { FProxyPassword = v; }
    const QString& ProxyUsername() const { return FProxyUsername; }
    void SetProxyUsername(const QString& v) { FProxyUsername = v; }
    // The key the stored proxy password is enciphered under.
    const QString& ProxyPasswordKey() const { return FProxyPasswordKey; }
    void SetProxyPasswordKey(const QString& v) { FProxyPasswordKey = v; }

    // ---- Public state --------------------------------------------------------------------

    // Prefix of the tenant manager's single-instance mutex name; empty unless a host sets it.
    const QString& ProgMutex() const { return FProgMutex; }
    void SetProgMutex(const QString& v) { FProgMutex = v; }
    // The user's language is German (set by Loaded).
    bool IsGerman() const { return FIsGerman; }
    // The contact data was fetched in this run.
    bool LoadContactOnlineDone() const { return FLoadContactOnlineDone; }
    void SetLoadContactOnlineDone(bool v) { FLoadContactOnlineDone = v; }
    // The proxy settings were read in this run.
    bool ProxySettingsRead() const { return FProxySettingsRead; }
    void SetProxySettingsRead(bool v) { FProxySettingsRead = v; }

private:
    void DeriveRegMainKey();
    // Parent key of RegMainKey (everything before its last "\").
    QString RegParentKey() const;
    // The settings store of Key + "\" + KeyPath (Key alone for an empty KeyPath).
    std::unique_ptr<TCustomIniFile> OpenStore(const QString& key, const QString& keyPath) const;
    void CheckVersionFolder();

    QString FaKommentar;
    QString FaProduktName;
    QString FaVersion;
    QString FaCopyrightJahr;
    QString FComment;
    QString FComment2;
    QString FProductName;
    QString FProductPrefix;
    bool FAppNameWithPrefix = true;
    QString FVersion;
    QString FEdition;
    QString FCopyrightYear;
    bool FCopyrightYearAuto = false;
    bool FCheckYear = true;
    QString FCaption;
    QString FCopyrightBy;
    QString FHomepage;
    QString FEMail;
    QString FFirma;
    QString FFirma2;
    QStringList FAdresse;
    QStringList FTelFax;
    QImage FVendorLogo;
    bool FVendorLogoTransparent = true;
    QString FContacDataURL;
    QString FFeedbackURL;
    QString FRemoteSupportURL;
    bool FVerWarning = true;
    QString FContactURL;
    QString FProgID;
    QString FVendorID;
    bool FIsPortableVer = false;
    TMirkProgFeatures FFeatures;
    TAdresseReg FCustomerAddress;
    TProxyType FProxyType = ptAuto;
    QString FProxyServer;
    int FProxyPort = 0;
    bool FProxyBasicAuthentication = false;
    QString FProxyPassword;
    QString FProxyUsername;
    QString FProxyPasswordKey = DefaultProxyPasswordKey;

    QString FRegMainKey;
    QString FProgMutex;
    bool FIsGerman = false;
    bool FShowVerWarning = true;
    bool FLoadContactOnlineDone = false;
    bool FProxySettingsRead = false;
};
