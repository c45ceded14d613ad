#pragma once
// A folder like a tenant's database folder for the archive benchmarks: one large
// database-like file (pages of random bytes and repeated records, so it compresses about
// as a real database does) and 300 small text files in ten sub-folders; or one folder of
// many small files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cstring>
#include <unistd.h>

namespace tenanttree {

inline bool WriteFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The tenant folder: Daten.fdb of Size bytes in pages of 8 KiB (2 KiB random, the rest
// records of repeated text and zeros) and 300 small files in ten sub-folders.
inline bool MakeTree(const QString& tree, qint64 size)
{
    const QString db = tree + QStringLiteral("/Daten.fdb");
    if (QFileInfo(db).size() == size)
        return true;
    QDir(tree).removeRecursively();
    QDir().mkpath(tree);
    QFile file(db);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator gen(42);
    const QByteArray record = QByteArray("Kunde 000123;Musterstrasse 5;12345 Musterstadt;Rechnung;");
    QByteArray page(8192, '\0');
    for (qint64 done = 0; done < size; done += page.size()) {
        gen.fillRange(reinterpret_cast<quint32*>(page.data()), 512);
        for (int at = 2048; at + record.size() <= 6144; at += record.size())
            std::memcpy(page.data() + at, record.constData(), size_t(record.size()));
        page[2048 + int(gen.bounded(4000))] = char(gen.bounded(256));
        const qint64 n = qMin<qint64>(page.size(), size - done);
        if (file.write(page.constData(), n) != n)
            return false;
    }
    file.close();
    for (int i = 0; i < 300; ++i) {
        const QByteArray text = QByteArray("Zeile %1 einer Einstellungsdatei\r\n")
                                    .replace("%1", QByteArray::number(i))
                                    .repeated(20 + int(gen.bounded(2000)));
        if (!WriteFile(tree + QStringLiteral("/Ordner %1/Datei %2.ini").arg(i % 10).arg(i), text))
            return false;
    }
    ::sync();
    return true;
}

// A tenant folder with Count small files side by side in one folder ("Belege", as a
// tenant's scanned receipts pile up) beside a small Daten.fdb; Count decides the name, so
// each size gets a tree of its own.
inline bool MakeManyFilesTree(const QString& tree, int count)
{
    const QString marker = tree + QStringLiteral("/Belege/Beleg %1.txt").arg(count - 1, 5, 10, QLatin1Char('0'));
    if (QFileInfo::exists(marker))
        return true;
    QDir(tree).removeRecursively();
    QRandomGenerator gen(7);
    if (!WriteFile(tree + QStringLiteral("/Daten.fdb"), QByteArray(1 << 20, 'd')))
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray text = QByteArray("Beleg %1;Betrag 12,34 EUR\r\n")
                                    .replace("%1", QByteArray::number(i))
                                    .repeated(1 + int(gen.bounded(40)));
        if (!WriteFile(tree + QStringLiteral("/Belege/Beleg %1.txt").arg(i, 5, 10, QLatin1Char('0')), text))
            return false;
    }
    ::sync();
    return true;
}

}  // namespace tenanttree
