// Makes the demo product's databases and the demo tenant.
//
//   SorvikDemo database <target> <script.sql>...
//       a new database <target> from the scripts, in order (the file is made under a
//       temporary name and renamed when complete; an existing target is replaced)
//   SorvikDemo tenant <Tenants.ini> <name> <database> <template> <faults.sql>
//       when the tenant list does not exist yet: the database <database> as a copy of
//       <template> with the faults of <faults.sql> (an existing file is kept as it is),
//       and the tenant list with the one local tenant <name>. An existing tenant list is
//       never touched.

#include "foundation/MirkFiles.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkPaths.h"
#include "platform/Exceptions.h"
#include "platform/FbEnvironment.h"
#include "platform/IBCConnection.h"
#include "platform/IBCScript.h"
#include "platform/UserFolders.h"
#include "tenants/Tenant.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QString ReadUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(path));
    return QString::fromUtf8(file.readAll());
}

void RunScripts(TIBCConnection& db, const QStringList& scripts)
{
    for (const QString& path : scripts) {
        TIBCScript script;
        script.SetConnection(&db);
        script.SetSQL(ReadUtf8(path));
        script.Execute();
    }
}

void Connect(TIBCConnection& db, const QString& path)
{
    db.SetDatabase(QFileInfo(path).absoluteFilePath());
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetCharset(QStringLiteral("UTF8"));
}

int MakeDatabase(const QString& target, const QStringList& scripts)
{
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    QDir().mkpath(QFileInfo(target).absolutePath());
    {
        TIBCConnection db;
        Connect(db, temp);
        db.CreateDatabase();
        RunScripts(db, scripts);
        db.Disconnect();
    }
    QFile::remove(target);
    if (!QFile::rename(temp, target))
        throw Exception(QStringLiteral("\"%1\" kann nicht angelegt werden.").arg(target));
    return 0;
}

int MakeTenant(const QString& iniName, const QString& name, const QString& database, const QString& templ,
               const QString& faults)
{
    if (QFileInfo::exists(iniName)) {
        std::printf("Die Mandantenliste %s gibt es schon; sie bleibt, wie sie ist.\n", qPrintable(iniName));
        return 0;
    }
    if (!QFileInfo::exists(database)) {
        const QString temp = database + QStringLiteral(".tmp");
        QFile::remove(temp);
        ForceCopyFile(templ, temp, false);
        {
            TIBCConnection db;
            Connect(db, temp);
            RunScripts(db, {faults});
            db.Disconnect();
        }
        if (!QFile::rename(temp, database))
            throw Exception(QStringLiteral("\"%1\" kann nicht angelegt werden.").arg(database));
        std::printf("Demo-Mandant angelegt: %s\n", qPrintable(database));
    }
    TTenantList list;
    auto* tenant = new TTenant();
    tenant->SetName(name);
    tenant->SetLocalDBFile(QFileInfo(database).absoluteFilePath());
    tenant->SetServerPort(3050);
    tenant->SetServicePort(5433);
    list.Add(tenant);
    ForceFolder(ExtractFilePath(iniName));
    list.SaveToIni(iniName, QStringLiteral("Tenant"), sifUnicode);
    std::printf("Mandantenliste angelegt: %s\n", qPrintable(iniName));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    PrepareEngineEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() >= 3 && args[0] == QLatin1String("database"))
            return MakeDatabase(args[1], args.mid(2));
        if (args.size() == 6 && args[0] == QLatin1String("tenant"))
            return MakeTenant(args[1], args[2], args[3], args[4], args[5]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "SorvikDemo: %s\n", qPrintable(e.Message()));
        return 1;
    }
    std::fprintf(stderr, "Aufruf: SorvikDemo database <Ziel> <Script.sql>...\n"
                         "        SorvikDemo tenant <Tenants.ini> <Name> <Datenbank> <Vorlage> <Fehler.sql>\n");
    return 2;
}
