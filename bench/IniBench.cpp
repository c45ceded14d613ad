// Loading and saving a Unicode ini file of 10,000 keys in 1,000 sections with
// TMirkMemIniFile, side by side with QSettings in ini format doing the same work.
// Prints the median of several runs and the ratio QSettings / TMirkMemIniFile.

#include "foundation/MirkMemIni.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Sections times KeysPerSection gives the 10,000 keys that both ini classes read and write.
constexpr int Sections = 1000;
constexpr int KeysPerSection = 10;
// Odd, so Median's index times.size() / 2 = 9 / 2 = 4 picks the fifth of nine sorted times, a true
// middle.
constexpr int Runs = 9;

struct TEntry {
    QString Section;
    QString Key;
    QString Value;
};

// The section names are padded to four digits and the keys to two, so s = 7, k = 3 gives
// "Abschnitt0007" / "Eintrag03"; every value holds umlauts, ß, € and a dash, so both classes must
// encode text beyond ASCII.
std::vector<TEntry> MakeData()
{
    std::vector<TEntry> data;
    data.reserve(Sections * KeysPerSection);
    for (int s = 0; s < Sections; ++s)
        for (int k = 0; k < KeysPerSection; ++k)
            data.push_back({QStringLiteral("Abschnitt%1").arg(s, 4, 10, QLatin1Char('0')),
                            QStringLiteral("Eintrag%1").arg(k, 2, 10, QLatin1Char('0')),
                            QStringLiteral("Wert %1/%2 äöü ß € – Größe und Länge").arg(s).arg(k)});
    return data;
}

// Median milliseconds of Runs calls of Work; Prepare (untimed) gets the run number.
double Median(const std::function<void(int)>& prepare, const std::function<void(int)>& work)
{
    // Prepare runs before the timer starts, so file copies made there never count toward the
    // measured time.
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        prepare(run);
        QElapsedTimer timer;
        timer.start();
        work(run);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, double mirk, double qt)
{
    // The ratio is QSettings over TMirkMemIniFile: above 1 means TMirkMemIniFile was faster, e.g.
    // 30 ms against 10 ms prints 3.00x.
    std::printf("%-34s %10.2f ms %10.2f ms %8.2fx\n", what, mirk, qt, qt / mirk);
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::vector<TEntry> data = MakeData();
    // Each stem and run get their own file, e.g. "ml" and run 3 give "ml3.ini" in the temporary
    // folder.
    const auto name = [&](const char* stem, int run) {
        return dir.filePath(QStringLiteral("%1%2.ini").arg(stem).arg(run));
    };
    // Every read adds its length to this volatile value, which main returns on, so the timed reads
    // cannot be dropped as unused.
    volatile qsizetype sink = 0;

    // The two source files, written once; every timed load gets a fresh copy (QSettings
    // keeps parsed files in a process-wide cache keyed by name).
    const QString mirkSource = dir.filePath(QStringLiteral("mirk.ini"));
    const QString qtSource = dir.filePath(QStringLiteral("qt.ini"));
    {
        TMirkMemIniFile ini(mirkSource, TEncoding::Unicode());
        for (const TEntry& e : data)
            ini.WriteString(e.Section, e.Key, e.Value);
        // Both sources are written and flushed here, so the sizes printed below are those of the
        // finished files.
        ini.UpdateFile();
        QSettings settings(qtSource, QSettings::IniFormat);
        for (const TEntry& e : data)
            settings.setValue(e.Section + u'/' + e.Key, e.Value);
        settings.sync();
    }
    std::printf("%d keys in %d sections; TMirkMemIniFile (UTF-16LE) %lld bytes, QSettings (UTF-8) %lld bytes\n",
                int(data.size()), Sections, QFile(mirkSource).size(), QFile(qtSource).size());
    std::printf("median of %d runs                    TMirkMemIni      QSettings    ratio\n", Runs);

    // The returned lambda is called later by Median, so it keeps its own copies of source and
    // stem; name is taken by reference and lives as long as main.
    const auto copyTo = [&](const QString& source, const char* stem) {
        return [&, source, stem](int run) { QFile::copy(source, name(stem, run)); };
    };

    // The timed part opens the fresh copy and reads all 10,000 keys back.
    const double mirkLoad = Median(copyTo(mirkSource, "ml"), [&](int run) {
        TMirkMemIniFile ini(name("ml", run), TEncoding::Unicode());
        for (const TEntry& e : data)
            sink = sink + ini.ReadString(e.Section, e.Key, QString()).size();
    });
    const double qtLoad = Median(copyTo(qtSource, "ql"), [&](int run) {
        QSettings settings(name("ql", run), QSettings::IniFormat);
        for (const TEntry& e : data)
            sink = sink + settings.value(e.Section + u'/' + e.Key).toString().size();
    });
    Report("load and read every key", mirkLoad, qtLoad);

    // Saving has nothing to prepare: each run builds a new file from empty data under its own
    // name.
    const double mirkSave = Median([](int) {},
                                   [&](int run) {
                                       TMirkMemIniFile ini(name("ms", run), TEncoding::Unicode());
                                       for (const TEntry& e : data)
                                           ini.WriteString(e.Section, e.Key, e.Value);
                                       ini.UpdateFile();
                                   });
    const double qtSave = Median([](int) {},
                                 [&](int run) {
                                     QSettings settings(name("qs", run), QSettings::IniFormat);
                                     for (const TEntry& e : data)
                                         settings.setValue(e.Section + u'/' + e.Key, e.Value);
                                     settings.sync();
                                 });
    Report("write every key and save", mirkSave, qtSave);

    // Opening a full copy, changing one key in section 500 and saving shows what one small change
    // costs when the whole file is loaded and written again.
    const double mirkUpdate = Median(copyTo(mirkSource, "mu"), [&](int run) {
        TMirkMemIniFile ini(name("mu", run), TEncoding::Unicode());
        ini.WriteString(QStringLiteral("Abschnitt0500"), QStringLiteral("Eintrag05"), QStringLiteral("neu"));
        ini.UpdateFile();
    });
    const double qtUpdate = Median(copyTo(qtSource, "qu"), [&](int run) {
        QSettings settings(name("qu", run), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Abschnitt0500/Eintrag05"), QStringLiteral("neu"));
        settings.sync();
    });
    Report("load, change one key and save", mirkUpdate, qtUpdate);
    return sink < 0 ? 1 : 0;
}
