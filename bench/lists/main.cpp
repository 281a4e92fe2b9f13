// Adding and loading items in the main window against the bare FFmpeg probe
// (avformat_open_input + avformat_find_stream_info, default options) run on all cores over the
// same files: 100, 1000 and 5000 generated files (WAV, MP3 and Ogg with tags, made by the ffmpeg
// program and hard-linked many times). Files are dropped on the main window's grid (the progress
// window adds them, the list is saved) and the list is loaded again by a click on its node; the
// longest time the event loop went without a turn is measured meanwhile. Then start-up: a fresh
// process from launch to the main window's first paint, with an empty first list and with a
// 1000-item one, against a Qt Widgets program that shows one window. The sides alternate; each
// figure is the median of the rounds.
// Aims: longest event-loop gap at 5000 items at most 100 ms; start-up at most 1.5x the reference
// with an empty list, 2x with 1000 items.
// --load-only: the list is added once and only its loads are measured, round after round; under
// callgrind each load is a dump of its own ("load <count>"), the whole process's instructions on
// every thread from the click to the full grid, for comparing two builds where times are noisy:
//   valgrind --tool=callgrind --instr-atstart=no bench_lists --load-only --counts 5000 --rounds 1
// (valgrind 3.19 stops at the rdtscp that libhwy, which FFmpeg loads, runs as it starts: preload a
// small library of one's own that defines hwy::platform::TimerResolution().)
// Usage: bench_lists [--counts 100,1000,5000] [--rounds 3] [--startup-rounds 9] [--load-only]
#include "app/mdlMain.h"
#include "app/mdlOptions.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "lists/ItemRow.h"
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/RegistryHive.h"
#include "platform/cGrid.h"
#include "platform/cTreeView.h"

#include "../common/BenchCommon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <ctime>
#include <memory>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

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
        const QStringList common{
            "-f",        "lavfi",         "-i",        tone,          "-ac",
            "2",         "-ar",           "44100",     "-metadata",   QStringLiteral("title=Item %1").arg(i),
            "-metadata", "artist=Artist", "-metadata", "album=Album", "-metadata",
            "date=2001"};
        const QString wav = dir + QStringLiteral("w%1.wav").arg(i);
        const QString mp3 = dir + QStringLiteral("m%1.mp3").arg(i);
        const QString ogg = dir + QStringLiteral("o%1.ogg").arg(i);
        if (!run(common + QStringList{"-c:a", "pcm_s16le", wav})
            || !run(common + QStringList{"-c:a", "libmp3lame", "-b:a", "128k", mp3})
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

// The reference: each file probed once, on as many threads as there are cores.
double probeAllCores(const QStringList &files)
{
    std::vector<QByteArray> names;
    for (const QString &f : files)
        names.push_back(QFile::encodeName(f));
    std::atomic_int next{0};
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < QThread::idealThreadCount(); ++i)
        threads.emplace_back([&] {
            for (size_t k = size_t(next++); k < names.size(); k = size_t(next++)) {
                AVFormatContext *fmt = nullptr;
                if (avformat_open_input(&fmt, names[k].constData(), nullptr, nullptr) == 0) {
                    avformat_find_stream_info(fmt, nullptr);
                    avformat_close_input(&fmt);
                }
            }
        });
    for (std::thread &th : threads)
        th.join();
    return t.nsecsElapsed() / 1e6;
}

// One item's parts per input kind, one file after another on one thread, in ms: the bare probe,
// the engine's open (with its first frame) and its tag read.
void perKind(const QStringList &pool)
{
    std::printf("%-8s %10s %10s %10s\n", "kind", "probe", "open", "tags");
    for (const QString &ext : {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ogg")}) {
        QStringList many;
        for (int i = 0; i < 20; ++i)
            for (const QString &f : pool)
                if (f.endsWith(ext))
                    many << f;
        QElapsedTimer t;
        t.start();
        for (const QString &f : many) {
            AVFormatContext *fmt = nullptr;
            if (avformat_open_input(&fmt, QFile::encodeName(f).constData(), nullptr, nullptr) == 0) {
                avformat_find_stream_info(fmt, nullptr);
                avformat_close_input(&fmt);
            }
        }
        const double probe = t.nsecsElapsed() / 1e6 / many.size();
        std::unique_ptr<ConverterEngine> e(Engines::NewConverterEngine(nullptr));
        t.restart();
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

// The longest interval between two turns of the event loop while it runs: a precise timer's ticks.
// Beside it the most CPU time the window's thread spent between two turns: its own work, which a
// busy machine does not stretch as it stretches the interval.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void Start()
    {
        m_longest = m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpu();
        m_timer.start();
    }
    // ms
    double Stop()
    {
        tick();
        m_timer.stop();
        return m_longest / 1e6;
    }
    // ms, after Stop
    double LongestCpu() const { return m_longestCpu / 1e6; }

private:
    static qint64 threadCpu()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpu();
        m_longest = qMax(m_longest, now - m_last);
        m_longestCpu = qMax(m_longestCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0, m_lastCpu = 0, m_longestCpu = 0;
};

struct Figures {
    double ms = 0;     // the whole operation
    double gap = 0;    // longest event-loop gap
    double cpuGap = 0; // most CPU time of the window's thread between two turns
};

platform::cTreeItem *listNode(frmMain *main, const QString &path)
{
    return main->cTreeView1->Node(path);
}

QStringList gridFiles(frmMain *main)
{
    QStringList files;
    for (int r = 1; r <= main->cGrid1->Rows(); ++r)
        files << main->cGrid1->CellText(r, ItemRow::COL_FILE);
    return files;
}

// The files dropped on the grid of an empty list: the progress window adds them, the list is saved.
Figures addFiles(frmMain *main, const QString &list, const QString &other, const QStringList &files)
{
    QFile::remove(list);
    QFile(list).open(QIODevice::WriteOnly);
    main->cTreeView1_NodeClick(listNode(main, other));
    main->cTreeView1_NodeClick(listNode(main, list));
    QMimeData drop;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    drop.setUrls(urls);
    GapMeter meter;
    QElapsedTimer t;
    meter.Start();
    t.start();
    main->cGrid1_OLEDragDrop(&drop);
    Figures f{t.nsecsElapsed() / 1e6, meter.Stop()};
    if (gridFiles(main) != files)
        std::fprintf(stderr, "adding gave %d rows, not the %lld files in their order\n", main->cGrid1->Rows(),
                     (long long)files.size());
    return f;
}

// The list loaded by a click on its node.
Figures loadList(frmMain *main, const QString &list, const QString &other, const QStringList &files)
{
    main->cTreeView1_NodeClick(listNode(main, other));
    GapMeter meter;
    QElapsedTimer t;
    meter.Start();
    t.start();
    main->cTreeView1_NodeClick(listNode(main, list));
    Figures f{t.nsecsElapsed() / 1e6, meter.Stop()};
    f.cpuGap = meter.LongestCpu();
    if (gridFiles(main) != files)
        std::fprintf(stderr, "loading gave %d rows, not the %lld files in their order\n", main->cGrid1->Rows(),
                     (long long)files.size());
    return f;
}

// A program folder with one list, `first` (copied, or empty when none), for a fresh process.
QString startUpHome(const QString &name, const QString &first)
{
    const QString home = g_root + name + QLatin1Char('/');
    QDir().mkpath(home + "Main");
    if (first.isEmpty())
        QFile(home + "Main/A.flst").open(QIODevice::WriteOnly);
    else
        QFile::copy(first, home + "Main/A.flst");
    return home;
}

// ms from launch to the first paint of a fresh process; *splash, when given, the ms the program's
// splash took, and *libs the shared libraries it had mapped.
double firstPaint(const QString &program, const QString &home, double *splash = nullptr, int *libs = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty())
        env.insert(QStringLiteral("CORVANE_HOME"), home);
    QByteArray out;
    const double ms = bench::FirstPaint(program, env, &out);
    if (ms < 0) {
        std::fprintf(stderr, "%s never painted\n", qPrintable(program));
        return -1;
    }
    const qsizetype at = out.indexOf("splash=");
    if (splash && at >= 0)
        *splash = out.mid(at + 7).trimmed().toDouble();
    const qsizetype l = out.indexOf("libs=");
    if (libs && l >= 0)
        *libs = out.mid(l + 5, out.indexOf(' ', l) - l - 5).toInt();
    return ms;
}

void startUp(const QString &list1000, int rounds)
{
    const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString program = dir + QStringLiteral("bench_lists_startup");
    const QString reference = dir + QStringLiteral("bench_lists_minimal_qt");
    const QString empty = startUpHome(QStringLiteral("start-empty"), QString());
    const QString full = startUpHome(QStringLiteral("start-1000"), list1000);
    // a first run of each, so that every figure finds the files in the cache
    firstPaint(reference, QString());
    firstPaint(program, empty);
    firstPaint(program, full);
    std::vector<double> ref, e, f, re, rf, splash, reNoSplash, rfNoSplash;
    int libs = -1;
    for (int r = 0; r < rounds; ++r) {
        double splashE = 0, splashF = 0;
        const double a = firstPaint(reference, QString());
        const double b = firstPaint(program, empty, &splashE, &libs);
        const double c = firstPaint(program, full, &splashF);
        if (a <= 0 || b <= 0 || c <= 0)
            return;
        ref.push_back(a);
        e.push_back(b);
        f.push_back(c);
        re.push_back(b / a);
        rf.push_back(c / a);
        splash.push_back(splashE);
        reNoSplash.push_back((b - splashE) / a);
        rfNoSplash.push_back((c - splashF) / a);
    }
    std::printf("start-up to first paint (ms): reference %.0f, empty list %.0f, 1000 items %.0f\n", bench::Median(ref),
                bench::Median(e), bench::Median(f));
    std::printf("start-up ratio: empty list %.2f (aim 1.5), 1000 items %.2f (aim 2)\n", bench::Median(re),
                bench::Median(rf));
    // the splash must fade in over 26 steps of more than 5 ms each before anything else loads
    std::printf("of which the splash and its fade: %.0f ms; without them: empty list %.2f, 1000 items %.2f\n",
                bench::Median(splash), bench::Median(reNoSplash), bench::Median(rfNoSplash));
    std::printf("shared libraries mapped at the first paint (empty list): %d\n", libs);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/corvane-bench-XXXXXX"));
    g_root = temp.path() + QLatin1Char('/');
    // a program folder and settings of the benchmark's own: nothing of the user's is touched
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVANE_HOME", (g_root + "program").toUtf8());
    qputenv("CORVANE_REGISTRY", (g_root + "registry").toUtf8());
    qputenv("XDG_CONFIG_HOME", (g_root + "config").toUtf8());
    qputenv("XDG_DATA_HOME", (g_root + "data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (g_root + "runtime").toUtf8());
    qputenv("SDL_AUDIODRIVER", "dummy");
    QDir().mkpath(g_root + "runtime");
    QFile::setPermissions(g_root + "runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    av_log_set_level(AV_LOG_QUIET);

    QList<int> counts{100, 1000, 5000};
    int rounds = 3;
    int startRounds = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--counts") {
            counts.clear();
            for (const QString &c : args[i + 1].split(','))
                counts << c.toInt();
        } else if (args[i] == "--rounds") {
            rounds = qMax(1, args[i + 1].toInt());
        } else if (args[i] == "--startup-rounds") {
            startRounds = qMax(1, args[i + 1].toInt());
        }
    }
    const bool loadOnly = args.contains(QStringLiteral("--load-only"));

    QDir().mkpath(g_root + "program/Main");
    QDir().mkpath(g_root + "registry");
    for (const char *sub : {"General", "Events", "ID3 Tags", "Display", "Formats\\WAV", "Formats\\ACM", "Formats\\MP3",
                            "Formats\\WMA", "Formats\\OGG", "Formats\\APE"})
        platform::RegistryHive::CreateKey(platform::HKEY_LOCAL_MACHINE,
                                          QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane\\") + QLatin1String(sub));

    QDir().mkpath(g_root + "pool");
    const QStringList pool = makePool(g_root + "pool/");
    if (!loadOnly)
        perKind(pool);

    // the main window as the program starts it, over a lists folder of two lists
    const QString lists = g_root + "program/Main/";
    const QString list = lists + "Bench.flst";
    const QString other = lists + "Other.flst";
    QFile(list).open(QIODevice::WriteOnly);
    QFile(other).open(QIODevice::WriteOnly);
    mdlMain::Main();
    frmMain *main = platform::Forms::loaded<frmMain>();
    if (!main || !listNode(main, list) || !listNode(main, other)) {
        std::fprintf(stderr, "the main window did not start with the benchmark's lists\n");
        return 2;
    }
    mdlOptions::g_bCopyID3FromSource = true;

    std::printf("%d cores; each figure the median of %d rounds; per file in ms, gaps in ms\n",
                QThread::idealThreadCount(), rounds);
    if (loadOnly) {
        std::printf("%6s %9s %9s %8s %9s %9s\n", "files", "probe", "load", "load/pr", "load gap", "cpu gap");
        for (const int count : counts) {
            const QStringList files = makeFiles(g_root + QStringLiteral("files%1/").arg(count), pool, count);
            addFiles(main, list, other, files);
            const QByteArray dump = "load " + QByteArray::number(count);
            std::vector<double> probe, load, loadGap, cpuGap, loadRatio;
            for (int r = 0; r < rounds; ++r) {
                const double p = probeAllCores(files);
                CALLGRIND_START_INSTRUMENTATION;
                CALLGRIND_ZERO_STATS;
                const Figures l = loadList(main, list, other, files);
                CALLGRIND_DUMP_STATS_AT(dump.constData());
                probe.push_back(p / count);
                load.push_back(l.ms / count);
                loadGap.push_back(l.gap);
                cpuGap.push_back(l.cpuGap);
                loadRatio.push_back(l.ms / p);
            }
            std::printf("%6d %9.3f %9.3f %8.2f %9.1f %9.1f\n", count, bench::Median(probe), bench::Median(load),
                        bench::Median(loadRatio), bench::Median(loadGap), bench::Median(cpuGap));
            std::fflush(stdout);
        }
        temp.remove();
        _exit(0);
    }
    std::printf("%6s %9s %9s %9s %8s %8s %9s %9s\n", "files", "probe", "add", "load", "add/pr", "load/pr", "add gap",
                "load gap");
    QString list1000;
    double gap5000 = -1;
    for (const int count : counts) {
        const QString dir = g_root + QStringLiteral("files%1/").arg(count);
        const QStringList files = makeFiles(dir, pool, count);
        std::vector<double> probe, add, load, addGap, loadGap, addRatio, loadRatio;
        for (int r = 0; r < rounds; ++r) {
            const double p = probeAllCores(files);
            const Figures a = addFiles(main, list, other, files);
            const Figures l = loadList(main, list, other, files);
            probe.push_back(p / count);
            add.push_back(a.ms / count);
            load.push_back(l.ms / count);
            addGap.push_back(a.gap);
            loadGap.push_back(l.gap);
            addRatio.push_back(a.ms / p);
            loadRatio.push_back(l.ms / p);
        }
        std::printf("%6d %9.3f %9.3f %9.3f %8.2f %8.2f %9.1f %9.1f\n", count, bench::Median(probe), bench::Median(add),
                    bench::Median(load), bench::Median(addRatio), bench::Median(loadRatio), bench::Median(addGap),
                    bench::Median(loadGap));
        std::fflush(stdout);
        if (count == 1000) {
            list1000 = g_root + "list1000.flst";
            QFile::copy(list, list1000);
        }
        if (count == 5000)
            gap5000 = qMax(bench::Median(addGap), bench::Median(loadGap));
    }
    if (gap5000 >= 0)
        std::printf("longest event-loop gap at 5000 items: %.1f ms (aim 100)\n", gap5000);

    if (list1000.isEmpty()) {
        const QString dir = g_root + QStringLiteral("files1000/");
        addFiles(main, list, other, makeFiles(dir, pool, 1000));
        list1000 = g_root + "list1000.flst";
        QFile::copy(list, list1000);
    }
    startUp(list1000, startRounds);
    // the process ends here: the user's exit questions have no place in a benchmark
    std::fflush(stdout);
    temp.remove();
    _exit(0);
}
