#pragma once
// Tenants on real embedded databases for the backup and restore tests: each tenant in a
// folder of its own with a table of rows and a note in a subfolder.

#include "tenants/TenantBackup.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QProcess>

#include <clocale>

#include <gtest/gtest.h>

#include <memory>

namespace backupfixture {

// A local tenant Name whose database "<Name>.fdb" lies in <Root>/<Name> and holds the
// table KUNDE with Rows rows; the folder also has "Sub/Notiz.txt".
inline std::unique_ptr<TTenant> LocalTenant(const QString& root, const QString& name, int rows)
{
    const QString folder = root + u'/' + name;
    QDir().mkpath(folder + QStringLiteral("/Sub"));
    {
        auto db = NewTestDatabase(folder + u'/' + name + QStringLiteral(".fdb"));
        QString sql = QStringLiteral("CREATE TABLE KUNDE (ID INTEGER, NAME VARCHAR(40));\nCOMMIT;\n");
        for (int i = 1; i <= rows; ++i)
            sql += QStringLiteral("INSERT INTO KUNDE VALUES (%1, '%2 Kunde %1');\n").arg(i).arg(name);
        sql += QStringLiteral("COMMIT;\n");
        ExecScript(*db, sql);
        db->Disconnect();
    }
    QFile note(folder + QStringLiteral("/Sub/Notiz.txt"));
    EXPECT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("Notiz von " + name.toUtf8());
    note.close();
    auto tenant = std::make_unique<TTenant>();
    tenant->SetName(name);
    tenant->SetLocalDBFile(folder + u'/' + name + QStringLiteral(".fdb"));
    tenant->SetUsername(QStringLiteral("Jörg"));
    tenant->SetPassword(QStringLiteral("geheim"));
    tenant->SetServerPort(3050);
    tenant->SetServicePort(5433);
    return tenant;
}

inline std::unique_ptr<TTenant> ServerTenant(const QString& name)
{
    auto tenant = std::make_unique<TTenant>();
    tenant->SetName(name);
    tenant->SetUseServer(true);
    tenant->SetServerIP(QStringLiteral("192.168.0.10"));
    tenant->SetServerPort(3050);
    tenant->SetServerDBFile(QStringLiteral("/daten/Server.fdb"));
    tenant->SetLocalDBFile(QStringLiteral("C:\\Daten\\Server.fdb"));
    return tenant;
}

// The rows of KUNDE of the database, ordered.
inline QStringList Rows(const QString& dbFile)
{
    TIBCConnection db;
    db.SetDatabase(dbFile);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.Connect();
    const QStringList rows = QueryColumn(db, QStringLiteral("SELECT NAME FROM KUNDE ORDER BY ID"));
    db.Disconnect();
    return rows;
}

struct TToolRun {
    int ExitCode = -1;
    QByteArray Output;
};

inline TToolRun RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    TToolRun run;
    if (p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit)
        run.ExitCode = p.exitCode();
    run.Output = p.readAll();
    return run;
}

// The files of Folder, recursively, relative to it.
inline QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The archive bytes with the uncompressed size of the entry Name stated as Size in its
// local and central header: an archive that lies about an entry's size.
inline QByteArray WithStatedSize(QByteArray bytes, const QByteArray& name, quint32 size)
{
    const auto le16 = [&](qsizetype at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    const auto patch = [&](const char* signature, qsizetype nameLength, qsizetype nameAt, qsizetype sizeAt) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            if (at + nameAt > bytes.size() || bytes.mid(at + nameAt, le16(at + nameLength)) != name)
                continue;
            for (int i = 0; i < 4; ++i)
                bytes[at + sizeAt + i] = char((size >> (8 * i)) & 0xFF);
        }
    };
    patch("PK\x03\x04", 26, 30, 22);
    patch("PK\x01\x02", 28, 46, 24);
    return bytes;
}

// The C locale for the length of a test: the C library's collation and Qt's default
// locale, where comparing by the locale alone no longer ignores case.
class TCLocale {
public:
    TCLocale() : FOldC(std::setlocale(LC_ALL, nullptr)), FOldQt(QLocale())
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }
    ~TCLocale()
    {
        std::setlocale(LC_ALL, FOldC.constData());
        QLocale::setDefault(FOldQt);
    }
    TCLocale(const TCLocale&) = delete;
    TCLocale& operator=(const TCLocale&) = delete;

private:
    QByteArray FOldC;
    QLocale FOldQt;
};

// Tenant names and the order in which the backup and restore lists show them: by name,
// ignoring case, as the login dialog's list.
struct TNameOrder {
    QStringList Names, Shown;
};
inline QList<TNameOrder> NameOrderCases()
{
    const auto l = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names)
            list << QString::fromUtf8(name);
        return list;
    };
    return {
        {l({"Zimmerei", "apfelhof", "Baumschule", "chemie", "Chor"}),
         l({"apfelhof", "Baumschule", "chemie", "Chor", "Zimmerei"})},
        {l({"beta", "Beta 2", "ALPHA", "alpha 1"}), l({"ALPHA", "alpha 1", "beta", "Beta 2"})},
        {l({"Zeta", "Alpha"}), l({"Alpha", "Zeta"})},
    };
}

}  // namespace backupfixture
