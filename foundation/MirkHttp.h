#pragma once
// What the system's HTTP clients share: the proxy that the desktop names, the TLS
// preset, a failed request as a German message with hints on the proxy settings, and
// opening an address built from a base and a free text in the browser.

#include <QString>

#include <exception>

class THttpClient;

// The desktop's proxy as the environment publishes it (https_proxy and http_proxy,
// either case), in the text form "host:port" when both protocols use the same proxy,
// else "http=host:port;https=host:port" with an empty entry for a protocol that goes
// direct. Empty for a direct connection (no variable set, or no_proxy "*"). A proxy
// address without a port gets 1080, the port the command-line tools assume.
QString GetSystemProxyList();
// Host and port of the system proxy list for Protocol; empty and 0 when none.
void GetSystemProxy(const QString& Protocol, QString& Host, int& Port);
// The same rule on a given list: the entry Protocol + "=" (exact case), else the whole
// list; host and port split at the first ":" (port 0 when it is not a number); without
// ":" empty and 0.
void GetProxyFromList(const QString& List, const QString& Protocol, QString& Host, int& Port);

// "Die Proxy-Einstellungen finden Sie in den Windows-Internetoptionen."
QString DefaultProxyHint();

// Text := the message of a failed request, for the user. With a proxy set on the client
// a missing port is explained completely (result true); any other error gets the
// question whether the proxy server and port are right, followed by Hint (the default
// hint when empty). Never raises.
bool HttpErrorText(const THttpClient* HTTP, const std::exception& Error, QString& Text, QString Hint = {});

// The TLS preset of a client: gives it its TLS layer (TLS 1.2 and newer, the server's
// certificate and name always verified).
void PrepareSSLHandler(THttpClient& Handler);

// Opens BaseURL + Text in the browser, blanks as "+" and the rest URL-encoded; the
// address message when it cannot be opened. Goes through OpenURL, so whatever Text holds
// only a web or mail address is ever opened, never a program or a file.
void OpenURLEncoded(const QString& BaseURL, const QString& Text);
