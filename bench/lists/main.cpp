// Adding and loading items against the bare FFmpeg probe (avformat_open_input +
// avformat_find_stream_info) over the same files, in one run: 100, 1000 and 5000 generated files
// (WAV, MP3 and Ogg with tags, made by the ffmpeg program and hard-linked many times), then the
// start-up time with an empty first list and with a 1000-item one.
// Usage: bench_lists [--counts 100,1000,5000] [--rounds 3]
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlOptions.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListFile.h"
#include "lists/g_frmStat.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryHive.h"
#include "platform/cGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

QString g_root;

bool run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "ffmpeg %s: %s\n", qPrintable(args.join(' ')), p.readAllStandardError().constData());
    return ok;
}

// Twelve distinct 20-second files with tags.
QStringList makePool(const QString &dir)
{
    QStringList pool;
    for (int i = 1; i <= 4; ++i) {
        const QString tone = QStringLiteral("sine=f=%1:d=20").arg(300 + 50 * i);
        const QStringList common{"-f", "lavfi", "-i", tone, "-ac", "2", "-ar", "44100", "-metadata",
                                 QStringLiteral("title=Item %1").arg(i), "-metadata", "artist=Artist", "-metadata",
                                 "album=Album", "-metadata", "date=2001"};
        const QString wav = dir + QStringLiteral("w%1.wav").arg(i);
        const QString mp3 = dir + QStringLiteral("m%1.mp3").arg(i);
        const QString ogg = dir + QStringLiteral("o%1.ogg").arg(i);
        if (!run(common + QStringList{"-c:a", "pcm_s16le", wav}) || !run(common + QStringList{"-c:a", "libmp3lame", "-b:a", "128k", mp3})
            || !run(common + QStringList{"-c:a", "libvorbis", ogg})) {
            std::fprintf(stderr, "the ffmpeg program could not make the files\n");
            std::exit(2);
        }
        pool << wav << mp3 << ogg;
    }
    return pool;
}

QStringList makeFiles(const QString &dir, const QStringList &pool, int count)
{
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString &src = pool.at(i % pool.size());
        const QString path = dir + QStringLiteral("f%1.").arg(i, 5, 10, QLatin1Char('0')) + QFileInfo(src).suffix();
        if (::link(QFile::encodeName(src).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(src, path);
        files << path;
    }
    return files;
}

double bareProbe(const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    for (const QString &f : files) {
        AVFormatContext *fmt = nullptr;
        if (avformat_open_input(&fmt, QFile::encodeName(f).constData(), nullptr, nullptr) == 0) {
            avformat_find_stream_info(fmt, nullptr);
            avformat_close_input(&fmt);
        }
    }
    return t.nsecsElapsed() / 1e6;
}

double addFiles(QStringList files, platform::cGrid *grid)
{
    grid->Clear();
    ItemRow::SetGridColumns(grid);
    QElapsedTimer t;
    t.start();
    g_frmStat *stat = platform::Forms::get<g_frmStat>();
    stat->AddFilesToList(files, grid, nullptr, false);
    platform::Forms::unload<g_frmStat>();
    const double ms = t.nsecsElapsed() / 1e6;
    if (grid->Rows() != files.size())
        std::fprintf(stderr, "added %d of %lld files\n", grid->Rows(), (long long)files.size());
    return ms;
}

double loadList(const QString &list, int expected)
{
    platform::cGrid grid;
    ItemRow::SetGridColumns(&grid);
    std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    QElapsedTimer t;
    t.start();
    ItemsListFile::LoadGridFromFile(&grid, list, converter.get(), true);
    const double ms = t.nsecsElapsed() / 1e6;
    if (grid.Rows() != expected)
        std::fprintf(stderr, "loaded %d of %d rows\n", grid.Rows(), expected);
    return ms;
}

// One item's parts, per input kind: the bare probe, the engine's open (with its first frame) and
// its tag read.
void perKind(const QStringList &pool)
{
    std::printf("%-8s %10s %10s %10s\n", "kind", "probe", "open", "tags");
    for (const QString &ext : {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ogg")}) {
        QStringList files;
        for (const QString &f : pool)
            if (f.endsWith(ext))
                files << f;
        const int reps = 20;
        QStringList many;
        for (int i = 0; i < reps; ++i)
            many << files;
        const double probe = bareProbe(many) / many.size();
        std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
        QElapsedTimer t;
        t.start();
        for (const QString &f : many)
            e->OpenFile(f);
        const double open = t.nsecsElapsed() / 1e6 / many.size();
        t.restart();
        for (const QString &f : many)
            e->ReadTags(f);
        const double tags = t.nsecsElapsed() / 1e6 / many.size();
        std::printf("%-8s %10.3f %10.3f %10.3f\n", qPrintable(ext), probe, open, tags);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void unloadAll()
{
    mdlMain::g_bUnloading = true;
    for (platform::Form *form : platform::Forms::all())
        form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mdlMain::g_bUnloading = false;
    mdlMain::g_bSplashUp = false;
}

double startUp()
{
    QElapsedTimer t;
    t.start();
    mdlMain::Main();
    QCoreApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    unloadAll();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/corvane-bench-XXXXXX"));
    g_root = temp.path() + QLatin1Char('/');
    // a program folder and settings of the benchmark's own: nothing of the user's is touched
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVANE_HOME", (g_root + "program").toUtf8());
    qputenv("CORVANE_REGISTRY", (g_root + "registry").toUtf8());
    qputenv("XDG_CONFIG_HOME", (g_root + "config").toUtf8());
    qputenv("XDG_DATA_HOME", (g_root + "data").toUtf8());
    qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_QUIET);

    QList<int> counts{100, 1000, 5000};
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--counts") {
            counts.clear();
            for (const QString &c : args[i + 1].split(','))
                counts << c.toInt();
        } else if (args[i] == "--rounds") {
            rounds = qMax(1, args[i + 1].toInt());
        }
    }

    QDir().mkpath(g_root + "program");
    QDir().mkpath(g_root + "registry");
    for (const char *sub : {"General", "Events", "ID3 Tags", "Display", "Formats\\WAV", "Formats\\ACM", "Formats\\MP3",
                            "Formats\\WMA", "Formats\\OGG", "Formats\\APE"})
        platform::RegistryHive::CreateKey(platform::HKEY_LOCAL_MACHINE,
                                          QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane\\") + QLatin1String(sub));
    mdlModes::InitModes();
    mdlOptions::g_bCopyID3FromSource = true;

    QDir().mkpath(g_root + "pool");
    const QStringList pool = makePool(g_root + "pool/");
    perKind(pool);
    std::printf("%d cores; each figure the median of %d rounds; per file in ms\n", QThread::idealThreadCount(), rounds);
    std::printf("%6s %10s %10s %10s %8s %8s\n", "files", "probe", "add", "load", "add/pr", "load/pr");
    for (const int count : counts) {
        const QString dir = g_root + QStringLiteral("files%1/").arg(count);
        const QStringList files = makeFiles(dir, pool, count);
        std::vector<double> probe, add, load;
        platform::cGrid grid;
        const QString list = dir + "list.flst";
        for (int r = 0; r < rounds; ++r) {
            probe.push_back(bareProbe(files) / count);
            add.push_back(addFiles(files, &grid) / count);
            ItemsListFile::SaveGridToFile(&grid, list);
            load.push_back(loadList(list, count) / count);
        }
        const double p = median(probe), a = median(add), l = median(load);
        std::printf("%6d %10.3f %10.3f %10.3f %8.2f %8.2f\n", count, p, a, l, a / p, l / p);
        std::fflush(stdout);
        if (count == 1000) {
            // start-up with this list first, and with an empty one
            const QString main = g_root + "program/Main/";
            QDir(main).removeRecursively();
            QDir().mkpath(main);
            QFile::copy(list, main + "A.flst");
            std::vector<double> full, empty;
            for (int r = 0; r < rounds; ++r)
                full.push_back(startUp());
            QFile::remove(main + "A.flst");
            QFile(main + "A.flst").open(QIODevice::WriteOnly);
            for (int r = 0; r < rounds; ++r)
                empty.push_back(startUp());
            std::printf("start-up: %.0f ms with an empty first list, %.0f ms with 1000 items\n", median(empty),
                        median(full));
        }
    }
    return 0;
}
