#pragma once
// The run-time library's format routine: "%s", "%d" and friends filled in order.
// Messages whose text a caller may pass in (custom error texts, log formats) go
// through here, so a text keeps its "%s" form wherever it is written.
//
// Supported: %[index:][-][width][.precision]type with the types d, u, x, X, s, f, e, g,
// n (thousands separators) and m (money, as n), and %%. A missing argument or one of
// the wrong kind raises EConvertError with the run-time library's German text.

#include <QString>
#include <QVariant>
#include <QVariantList>

QString Format(const QString& format, const QVariantList& args);
