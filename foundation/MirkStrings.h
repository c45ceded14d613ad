#pragma once
// String routines: case-insensitive tests and searches, joins, replacements, splitting.
// Texts are UTF-16 (QString); positions count from 1 and 0 means "not found".
//
// Case-insensitive work folds each UTF-16 unit on its own, so a text keeps its length
// and positions found in an upper-cased copy hold in the original ("ß" stays "ß";
// QString::toUpper would make it "SS" and shift every later position).

#include <QString>

// Case primitives shared by the whole system.
QChar UpCaseChar(QChar c);
QChar LowCaseChar(QChar c);
QString UpperText(const QString& s);  // length-preserving upper-casing
QString LowerText(const QString& s);  // length-preserving lower-casing
bool SameChar(QChar a, QChar b);      // case-insensitive ("ä" equals "Ä")
bool SameText(const QString& a, const QString& b);
// Locale-aware order ignoring case (<0, 0, >0), for sorting; 0 exactly when SameText.
int CompareText(const QString& a, const QString& b);
