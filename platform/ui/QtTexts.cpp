/*
 * Installs Qt's German (Germany) translation from Qt's translations folder into the application.
 */
#include "platform/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallQtGermanTexts()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The application object owns the translator. A failed load deletes it at once, so nothing is
    // installed.
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
