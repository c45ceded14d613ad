#pragma once
// The maker's web server: one host for all of its pages, files and requests. Addresses
// are HTTPS unless a caller asks for plain HTTP (only the contact data is fetched so).
//
// The host is a setting: the text value "WebHost" of the key Software\Velmora, first under
// HKEY_LOCAL_MACHINE, then under HKEY_CURRENT_USER, else DefaultMakerWebHost. A value
// holding anything but a host name and an optional ":port" is ignored, so a setting can
// never smuggle in a path, a query or credentials.

#include <QString>

// The paths on the maker's web server. "##PROG##" stands for the ProgID in lower case
// and "##VER##" for the program version (the online update expands them).
namespace MakerWeb {
constexpr char ContactData[] = "/contact.ini";                               // GET over plain HTTP: Key=Value lines
constexpr char Feedback[] = "/feedback.php?prog=%s";                         // rating page; "%s" = ProgID in lower case
constexpr char RemoteSupportInfo[] = "/fernwartung.htm";                     // information and manual download page
constexpr char RemoteSupportOrder[] = "/auftrag.php?typ=fernwartung&prog=";  // + ProgID; POST of the request
constexpr char RemoteSupportProgram[] = "/tv";                               // HEAD for the size, GET for the program
constexpr char Appointment[] = "/kontakt.htm";
constexpr char Prices[] = "/dienstleistungen.php";
constexpr char Terms[] = "/agb.htm";
constexpr char VersionList[] = "/updates.txt";
constexpr char ManualDownload[] = "/update.php?prog=##PROG##&ver=##VER##";
constexpr char Installer[] = "/cgi-bin/load.cgi?##PROG##.exe";  // redirects to the installer file
constexpr char Changes[] = "/##PROG##chg";
constexpr char Shop[] = "/shop.php?group=##PROG##";
constexpr char NetworkHelp[] = "/netzwerk";  // the tenant editor adds its query
}  // namespace MakerWeb

// The host used when no setting names one.
QString DefaultMakerWebHost();
// The maker's host name (with ":port" when the setting has one), without scheme.
QString MakerWebHost();
// "https://" (or "http://" without Https) + MakerWebHost + Path.
QString MakerWebURL(const QString& Path, bool Https = true);
// The path of the tenant editor's price list: "/" + ProgID in lower case + "ver".
QString MakerPriceListPath(const QString& ProgID);
