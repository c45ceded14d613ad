#include "foundation/MirkHttp.h"

#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/HttpClient.h"

#include <QUrl>

namespace {
QString Environment(const char* lower, const char* upper)
{
    const QString value = qEnvironmentVariable(lower);
    return value.isEmpty() ? qEnvironmentVariable(upper).trimmed() : value.trimmed();
}

// "host:port" of a proxy variable such as http://user:secret@proxy.example:3128/; the
// credentials are not part of the list.
QString ProxyHostPort(QString value)
{
    const qsizetype scheme = value.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        value = value.mid(scheme + 3);
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        value.truncate(slash);
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        value = value.mid(at + 1);
    if (value.isEmpty())
        return {};
    return value.contains(QLatin1Char(':')) ? value : value + QStringLiteral(":1080");
}
}  // namespace

QString GetSystemProxyList()
{
    if (Environment("no_proxy", "NO_PROXY") == QLatin1String("*"))
        return {};
    const QString http = ProxyHostPort(Environment("http_proxy", "HTTP_PROXY"));
    const QString https = ProxyHostPort(Environment("https_proxy", "HTTPS_PROXY"));
    if (http == https)
        return http;
    return QStringLiteral("http=") + http + QStringLiteral(";https=") + https;
}

void GetProxyFromList(const QString& List, const QString& Protocol, QString& Host, int& Port)
{
    Host.clear();
    Port = 0;
    if (List.isEmpty())
        return;
    QString text = List;
    const QString key = Protocol + QLatin1Char('=');
    const qsizetype pos = List.indexOf(key);
    if (pos >= 0) {
        text = List.mid(pos + key.size());
        const qsizetype end = text.indexOf(QLatin1Char(';'));
        if (end >= 0)
            text.truncate(end);
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    Port = ok ? port : 0;
    Host = text.left(colon);
}

void GetSystemProxy(const QString& Protocol, QString& Host, int& Port)
{
    GetProxyFromList(GetSystemProxyList(), Protocol, Host, Port);
}

QString DefaultProxyHint()
{
    return QStringLiteral("Die Proxy-Einstellungen finden Sie in den Windows-Internetoptionen.");
}

bool HttpErrorText(const THttpClient* HTTP, const std::exception& Error, QString& Text, QString Hint)
{
    Text.clear();
    bool result = false;
    QString question;
    try {
        if (HTTP) {
            if (Hint.isEmpty())
                Hint = DefaultProxyHint();
            const THttpProxyParams& proxy = HTTP->ProxyParams;
            if (!proxy.ProxyServer.isEmpty()) {
                if (dynamic_cast<const EHttpPortRequired*>(&Error)) {
                    Text = Format(QStringLiteral("Es ist der Proxy-Server %s angegeben. Der Port fehlt jedoch. "
                                                 "Entfernen Sie den Proxy-Server oder geben einen Port an. "),
                                  {proxy.ProxyServer}) +
                           Hint;
                    result = true;
                } else {
                    question = Format(QStringLiteral("Ist Ihre Proxy-Server-Einstellung %s:%d korrekt? "),
                                      {proxy.ProxyServer, proxy.ProxyPort}) +
                               Hint;
                }
            }
        }
        if (!result) {
            const auto* own = dynamic_cast<const Exception*>(&Error);
            Text = own ? own->Message() : QString::fromUtf8(Error.what());
            RemoveSuffix(Text, CrLf);
            Text = IncludeTrailingChar(QLatin1Char('.'), Text);
        }
        Text = ConcatSep(CrLf + CrLf, Text, question);
    } catch (...) {
        // A message must come out whatever happens while building it.
        Text = QString::fromUtf8(Error.what());
    }
    return result;
}

void PrepareSSLHandler(THttpClient& Handler)
{
    Handler.TlsEnabled = true;
}

void OpenURLEncoded(const QString& BaseURL, const QString& Text)
{
    const QString address = ReplaceTextEx(BaseURL + Text, QStringLiteral(" "), QStringLiteral("+"));
    // Addresses only: the text may come from outside and must never name a program or file.
    OpenURL(QUrl(address, QUrl::TolerantMode).toString(QUrl::FullyEncoded));
}
