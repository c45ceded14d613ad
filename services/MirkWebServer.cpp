/*
 * Works out the maker's web host from two registry roots, falling back to a fixed default, and
 * builds addresses from it. MakerWebHost reads the registry again on each call, so every URL
 * reflects the current setting.
 */
#include "services/MirkWebServer.h"

#include "foundation/MirkStrings.h"
#include "platform/Registry.h"

#include <QRegularExpression>

namespace {
// A host name or address with an optional port, and nothing else.
bool IsHostSetting(const QString& value)
{
    // Anchored at both ends, so the whole value must match. "host:8080" passes, while "host/x" and
    // "user@host" fail.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    return host.match(value).hasMatch();
}

QString ReadHostSetting(HKEY root)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    // A missing key or a value that is not text yields an empty string, which MakerWebHost treats
    // as no setting.
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Velmora")) ||
        reg.GetDataType(QStringLiteral("WebHost")) != rdString)
        return {};
    const QString value = reg.ReadString(QStringLiteral("WebHost")).trimmed();
    return IsHostSetting(value) ? value : QString();
}
}  // namespace

QString DefaultMakerWebHost()
{
    return QStringLiteral("www.velmora.example");
}

QString MakerWebHost()
{
    // The machine-wide value comes first, so it wins over the per-user one.
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const QString host = ReadHostSetting(root);
        if (!host.isEmpty())
            return host;
    }
    return DefaultMakerWebHost();
}

QString MakerWebURL(const QString& Path, bool Https)
{
    return (Https ? QStringLiteral("https://") : QStringLiteral("http://")) + MakerWebHost() + Path;
}

QString MakerPriceListPath(const QString& ProgID)
{
    // Example: ProgID "ABC" gives "/abcver".
    return QLatin1Char('/') + LowerText(ProgID) + QStringLiteral("ver");
}
