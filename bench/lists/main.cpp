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
// --covers, --shapes and --per-item run fresh processes of this benchmark, and with --vs BUILD the same of
// a reference build of it (the build folder of another commit with this benchmark's source), the
// sides in turn, each figure the median of the rounds (default 5):
// --covers: a list of 200 Ogg Vorbis files with a 15 MB cover (added by TagLib, as taggers add it)
// against 200 plain ones (the same 20-second file without it, hard links of one file): its load by
// a click on its node (to the full grid) and start-up with it as the first list (launch to the
// main window's first paint, which follows the list's load), each with the whole process's peak
// memory. Aims: the covered list within twice the plain list's time plus 1 s, and 150 MB, on load
// and at start-up; no figure above the reference build's.
// --shapes: the same of lists of 200 files of each shape whose own structures cost the sound view's
// walk (tests/support/ViewShapes at the sizes of their tables: heads of a million pages, header
// packets of 24 MB, streams side by side with covers, ASF headers of 100,000 objects...), each
// against the plain list; a file refused as damaged is listed all the same. Aim: within 10 times
// the plain list's time and 150 MB; for the files whose packets FFmpeg holds are as large as the
// limits allow (16 streams side by side of 255 KB setup packets and 2 MB packets of sound, comments
// of 24 MB amid the sound), read one at a time, 150 MB. --only TEXT keeps the shapes whose names
// hold it.
// --per-item: the add path per item of every kind (WAV, MP3 of constant bitrate with and without an
// Info header and of variable bitrate with one, Ogg Vorbis, Opus, FLAC in Ogg, WMA,
// VOC, VOX; 20 seconds with tags; and chained Ogg files of 100 and 1,100 short links) as adding and
// loading run it on a worker: an instance of the converter of the worker's own, OpenFile,
// DurationMs, ReadTags, the tags taken, CloseFile, again and again on a warm cache; wall and CPU
// time and the bytes read per item; the same of Opus, FLAC in Ogg and Ogg Vorbis files of 20
// minutes. Then the player's probe (as selecting a row) of that Ogg Vorbis file and of one of 20
// minutes: bytes read. Aims: per item within 1.1 times the reference's time; a probe reads no more
// than the reference's. Then each kind's add of a file out of the page cache (posix_fadvise): the
// bytes read from the disk (read_bytes), which the kernel's read-ahead makes of the first reads;
// aim: no more than the reference's.
// --saves: a list of 5000 items (made by this build's adding) loaded by a click on its node, then
// saved again and again as a change to one item saves it, no other copy touching it: ms per save;
// then the same of a list of the same files by paths twice as long.
// This build alone also takes and lets go of the lists' lock on its own: microseconds each. Aims:
// a save within 1.05 times the reference's time; the lock a few milliseconds at the most.
// --misleading: Ogg files whose last granule position falls 1000 below the page before, each
// against the same file unaltered, in CPU seconds: a list of 8 rows of a 20-minute Opus file (its
// load); 1-hour Ogg Vorbis, FLAC and Opus files, 4 hours of Opus of 2.5 ms frames and 100 MB of
// Opus of one-byte packets (255 a page) on every path (add, as a worker, the walk of the file
// forgotten before each; select, the player's probe, and properties, the converter on the
// window's thread, each after a worker measured the file as adding it does; the load of a list of
// 8 rows of it, hard links of one file, which is measured once; start-up with that list first);
// a gigabyte of those one-byte packets (add, select, properties); the load of a list of 200 rows
// of the misleading 1-hour Vorbis file against a list of one such row; and a chain of 10,000 links
// of a fifth of a second of Opus each, whose positions fall, against the same chain with trusted
// ones (add). Aims: within 3 times the unaltered file's CPU plus 0.3 s; the gigabyte's add within
// 3 s; 200 rows within twice one row; the chain within 10 times. --small: the first two files only.
// --ogg-links: Ogg files of one link (20 s and 20 minutes of Vorbis, Opus and FLAC) on the add path,
// in instructions under callgrind, against the reference build; aim: within 1.25 times its.
// --cancel: the adds that take longest (a gigabyte of counted Opus of one-byte packets, a gigabyte
// chain whose middle link's pages drift, 4 hours of MP3 with zeros after every frame, counted Opus
// amid gaps of false pages): the whole add, and how long a Cancel half a second into it waits for
// the measurer to stop. Aim: a second.
// --ogg-links --gigabyte: its chains (below) of a gigabyte.
// --false-pages [--gigabyte]: Ogg Vorbis files whose pages of sound are each followed by 63 false
// pages of their own stream, against the same files without them (below).
// --mp3-walk: a 1-hour VBR MP3 without an Info header, whose length only a walk over its frames
// tells, against the same stream with one, on the add path (as --per-item measures it); aim: within
// 3 times the file with the header plus 0.3 s.
// --folders: start-up in a lists folder of 100,000 other files against an empty one (launch to
// the main window's first paint; the process's peak memory), and in fresh processes a batch of 50
// replacements of files (each a conversion's output put in place) and 20 saves of a list of 50
// items, in a folder of 100,000 files against the same in an empty folder: ms each, the first save
// apart. Aims: start-up within 10 MB of the empty folder's memory; a batch reads its folder once,
// so a replacement or a save costs about what it costs in an empty folder.
// Usage: bench_lists [--counts 100,1000,5000] [--rounds 3] [--startup-rounds 9] [--load-only]
//        bench_lists --covers|--shapes|--per-item|--saves|--misleading|--mp3-walk|--ogg-links [--vs BUILD]
//        [--rounds 5]
//        bench_lists --mp3-junk|--cancel [--rounds 3] [--only TEXT]
//        bench_lists --folders [--rounds 5]
//        bench_lists --ogg-links|--false-pages [--gigabyte] [--vs BUILD]
//                    [--only TEXT] [--small]
#include "app/mdlMain.h"
#include "app/mdlOptions.h"
#include "engines/ConverterEngine.h"
#include "engines/Engines.h"
#include "engines/OutputFile.h"
#include "engines/PlayerEngine.h"
#include "engines/ffmpeg/AudioDecoder.h"
#if __has_include("engines/taggate/OggWalks.h")
#include "engines/taggate/OggWalks.h"
#endif
#if __has_include("engines/taggate/KeptWalks.h")
#include "engines/taggate/MpegSound.h"
#endif
#include "lists/ItemMeasurer.h"
#include "lists/ItemRow.h"
#include "lists/ItemsListSync.h"
#if __has_include("lists/ListFileLock.h")
#include "lists/ListFileLock.h"
#endif
#include "mainwindow/frmMain.h"
#include "platform/Forms.h"
#include "platform/RegistryHive.h"
#include "platform/cGrid.h"
#include "platform/cTreeView.h"

#include "../common/BenchCommon.h"
#include "support/FfmpegShapes.h"
#include "support/HostileFiles.h"
#include "support/ListItems.h"
#include "support/Mp3Fixture.h"
#include "support/ProcessReads.h"
#include "support/ViewShapes.h"
#include "support/TestEnv.h"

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
#include <QtEndian>

#include <sys/resource.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <cstdio>
#include <random>
#include <thread>
#include <tuple>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <taglib/flacpicture.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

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

// ns of CPU time the calling thread has spent
qint64 threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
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
    // a list may name its files again and again (rows of one file)
    const QStringList rows = gridFiles(main);
    const bool again = rows.size() > files.size()
        && QSet<QString>(rows.begin(), rows.end()) == QSet<QString>(files.begin(), files.end());
    if (rows != files && !again)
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

// ---- runs paired with a reference build ----

// The main window as the program starts it over the lists folder of $CORVANE_HOME, whose first
// list is A.flst; the other list is B.flst.
frmMain *startMainWindow(QString *list, QString *other)
{
    const QString lists =
        QDir(qEnvironmentVariable("CORVANE_HOME")).filePath(QStringLiteral("Main")) + QLatin1Char('/');
    *list = lists + QStringLiteral("B.flst");
    *other = lists + QStringLiteral("A.flst");
    mdlMain::Main();
    frmMain *main = platform::Forms::loaded<frmMain>();
    if (!main || !listNode(main, *list) || !listNode(main, *other)) {
        std::fprintf(stderr, "the main window did not start with the benchmark's lists\n");
        return nullptr;
    }
    mdlOptions::g_bCopyID3FromSource = true;
    return main;
}

QStringList filesIn(const QString &dir)
{
    QStringList files;
    for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name))
        files << QDir(dir).filePath(name);
    return files;
}

// A child: the files of `dir` dropped on list B, which is saved; prints the rows.
int makeListChild(const QString &dir)
{
    QString list, other;
    frmMain *main = startMainWindow(&list, &other);
    if (!main)
        return 2;
    addFiles(main, list, other, filesIn(dir));
    std::printf("%d\n", main->cGrid1->Rows());
    std::fflush(stdout);
    _exit(0);
}

// A child: list B (of the files of `dir`) loaded by a click on its node; prints the ms, the
// process's peak memory in KB, the rows and the peak before the click.
int loadListChild(const QString &dir)
{
    QString list, other;
    frmMain *main = startMainWindow(&list, &other);
    if (!main)
        return 2;
    const qint64 before = testenv::PeakMemoryKb();
    const Figures f = loadList(main, list, other, filesIn(dir));
    std::printf("%.1f %lld %d %lld\n", f.ms, static_cast<long long>(testenv::PeakMemoryKb()), main->cGrid1->Rows(),
                static_cast<long long>(before));
    std::fflush(stdout);
    _exit(0);
}

// A child: list B (of the files of `dir`) loaded by a click on its node, then `saves` saves, each
// after a change of one item's name (a few first, to warm up); prints the median ms of a save.
int saveListChild(const QString &dir, int saves)
{
    QString list, other;
    frmMain *main = startMainWindow(&list, &other);
    if (!main)
        return 2;
    loadList(main, list, other, filesIn(dir));
    std::vector<double> ms;
    for (int n = -3; n < saves; ++n) {
        main->cGrid1->SetCell(1, ItemRow::COL_ITEM_NAME, QStringLiteral("Item %1").arg(n));
        QElapsedTimer t;
        t.start();
        const bool written = main->SaveGridToFile();
        const double took = t.nsecsElapsed() / 1e6;
        if (!written) {
            std::fprintf(stderr, "a save was not written\n");
            _exit(2);
        }
        if (n >= 0)
            ms.push_back(took);
    }
    std::printf("%.2f %d\n", bench::Median(ms), main->cGrid1->Rows());
    std::fflush(stdout);
    _exit(0);
}

// The file out of the page cache, so that the next open reads it from the disk.
void evict(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A child: one item of `file` after another as a worker of adding or loading measures it, or
// (probe) the player's look at it; prints per item the wall and CPU microseconds and the bytes read.
// Cold: each item from a file out of the page cache, and the bytes read from the disk.
int perItemChild(const QString &file, int count, bool probe, bool cold, bool window = false)
{
    double wall = 0, cpu = 0, bytes = 0;
    bool ok = true;
    const std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const std::unique_ptr<PlayerEngine> player(Engines::NewPlayerEngine(nullptr));
    const auto measure = [&](const std::function<void()> &once) {
        // the libraries opened and the file in the cache first
        for (int i = 0; i < 3; ++i)
            once();
        qint64 wallNs = 0, cpuNs = 0, read = 0;
        // what the look at the process's own count reads, taken off each item's bytes
        const qint64 before = testenv::BytesRead();
        const qint64 look = cold ? 0 : testenv::BytesRead() - before;
        for (int i = 0; i < count; ++i) {
            if (cold)
                evict(file);
            const qint64 read0 = cold ? testenv::DiskBytesRead() : testenv::BytesRead(), cpu0 = threadCpu();
            QElapsedTimer t;
            t.start();
            once();
            wallNs += t.nsecsElapsed();
            cpuNs += threadCpu() - cpu0;
            read += (cold ? testenv::DiskBytesRead() : testenv::BytesRead()) - read0 - look;
        }
        wall = wallNs / 1e3 / count;
        cpu = cpuNs / 1e3 / count;
        bytes = double(read) / count;
    };
    if (probe || window) {
        // the row was added first: the list's measurer read the file on a worker
        std::thread([&] {
            const std::unique_ptr<ConverterEngine> own(converter->NewProbeInstance());
            if (own && own->OpenFile(file) == 0)
                own->CloseFile();
        }).join();
    }
    if (probe) {
        measure([&] { ok = ok && player->OpenFile(file) == 0; });
    } else if (window) {
        // the item's properties: the window's own converter on its thread
        measure([&] {
            ok = ok && converter->OpenFile(file) == 0;
            converter->DurationMs();
            converter->CloseFile();
        });
    } else {
        std::thread worker([&] {
            // an instance of the worker's own, made on its thread, as the items' measurer makes it
            const std::unique_ptr<ConverterEngine> own(converter->NewProbeInstance());
            ConverterEngine *engine = own ? own.get() : converter.get();
            measure([&] {
#if __has_include("engines/taggate/OggWalks.h")
                // each add reads the file as the first add of it does
                taggate::ogg::ForgetWalks();
#endif
#if __has_include("engines/taggate/KeptWalks.h")
                taggate::ForgetMpegWalks();
#endif
                if (engine->OpenFile(file) != 0) {
                    ok = false;
                    return;
                }
                engine->DurationMs();
                engine->ReadTags(file);
                const QString tags[7] = {engine->TagAlbum(), engine->TagArtist(), engine->TagComment(),
                                         engine->TagGenre(), engine->TagYear(),   engine->TagTitle(),
                                         engine->TagTrack()};
                Q_UNUSED(tags);
                engine->CloseFile();
            });
        });
        worker.join();
    }
    if (!ok) {
        std::fprintf(stderr, "%s was not read as audio\n", qPrintable(file));
        return 1;
    }
    std::printf("%.1f %.1f %.0f\n", wall, cpu, bytes);
    return 0;
}

// What one child run printed, as numbers; empty when it failed.
QList<double> childFigures(const QString &program, const QStringList &args, const QString &home = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty())
        env.insert(QStringLiteral("CORVANE_HOME"), home);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(program), qPrintable(args.join(' ')));
        return {};
    }
    QList<double> figures;
    for (const QByteArray &part : p.readAllStandardOutput().simplified().split(' '))
        figures << part.toDouble();
    return figures;
}

// Whether the program's binary holds the text of a mode (an older build's benchmark may lack one).
bool programKnows(const QString &program, const QString &mode)
{
    QFile file(program);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(mode.toLatin1());
}

// The two sides of a paired run: this build's benchmark and a reference build's.
struct Side {
    QString name, lists, startUp;
};

QList<Side> sides(const QStringList &args)
{
    const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QList<Side> out{{QStringLiteral("this build"), dir + QStringLiteral("bench_lists"),
                     dir + QStringLiteral("bench_lists_startup")}};
    const qsizetype at = args.indexOf(QStringLiteral("--vs"));
    if (at > 0 && at + 1 < args.size()) {
        const QString ref = QDir(args[at + 1]).filePath(QStringLiteral("bench/lists")) + QLatin1Char('/');
        out.append({QStringLiteral("reference"), ref + QStringLiteral("bench_lists"),
                    ref + QStringLiteral("bench_lists_startup")});
    }
    return out;
}

// Each round runs every side, in turn first, so that a drift of the machine hits all alike.
void eachRound(int rounds, int sideCount, const std::function<bool(int side)> &run)
{
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < sideCount; ++k)
            if (!run((k + r) % sideCount))
                std::exit(1);
}

// A program folder whose first list holds `first`, and whose second list `second`.
QString homeWith(const QString &name, const QString &first, const QString &second)
{
    const QString home = g_root + name + QLatin1Char('/');
    QDir().mkpath(home + "Main");
    const std::pair<QString, QString> lists[2] = {{first, QStringLiteral("A.flst")},
                                                  {second, QStringLiteral("B.flst")}};
    for (const auto &[file, list] : lists) {
        QFile::remove(home + "Main/" + list);
        if (file.isEmpty())
            QFile(home + "Main/" + list).open(QIODevice::WriteOnly);
        else
            QFile::copy(file, home + "Main/" + list);
    }
    return home;
}

// The same 20-second Ogg Vorbis file with tags, plain (dir/plain.ogg) and with a cover of
// `coverBytes` that TagLib adds as taggers do (a FLAC picture block, base64, in the comments;
// dir/cover.ogg).
bool makeCoverFiles(const QString &dir, qint64 coverBytes)
{
    const QString plain = dir + QStringLiteral("plain.ogg"), covered = dir + QStringLiteral("cover.ogg");
    if (!run({"-f", "lavfi", "-i", "sine=f=440:d=20", "-ac", "2", "-ar", "44100", "-metadata", "title=Item",
              "-metadata", "artist=Artist", "-metadata", "album=Album", "-c:a", "libvorbis", plain})
        || !QFile::copy(plain, covered))
        return false;
    TagLib::Ogg::Vorbis::File file(QFile::encodeName(covered).constData());
    if (!file.isValid() || !file.tag())
        return false;
    // a JPEG's first marker, then bytes that do not compress
    TagLib::ByteVector data(uint(coverBytes), '\0');
    std::mt19937 noise(1);
    for (uint i = 2; i < data.size(); ++i)
        data[i] = char(noise());
    data[0] = '\xFF';
    data[1] = '\xD8';
    auto *picture = new TagLib::FLAC::Picture; // the tag owns it
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(data);
    file.tag()->addPicture(picture);
    return file.save();
}

// A kind of file that a list of 200 is made of, the file written as dir/<name>.ogg (whatever its
// format: the program reads a file as its bytes say); and the bound of its list's load and
// start-up: times the plain list's time, plus ms, and 150 MB (150 MB alone where times is 0).
struct ListKind {
    QString name;
    double times = 10, plusMs = 0;
};

// Lists of 200 files of each kind (hard links of one file) against the list of 200 plain ones
// (the first kind): the load of each by a click on its node (to the full grid) and start-up with
// it as the first list (launch to the main window's first paint, which follows the list's load),
// each with the whole process's peak memory. A kind whose files are refused as damaged is listed
// all the same, as a list saved before a tool damaged them.
int kindLists(const QStringList &args, const QString &dir, const QList<ListKind> &kinds)
{
    const int rounds = bench::RoundsOption(args, 5);
    const QList<Side> all = sides(args);
    constexpr int kFiles = 200;
    for (const ListKind &kind : kinds) {
        const QString file = dir + kind.name + QStringLiteral(".ogg");
        const QStringList files = makeFiles(dir + kind.name + QLatin1Char('/'), {file}, kFiles);
        if (files.size() != kFiles) {
            std::fprintf(stderr, "the files of %s could not be made\n", qPrintable(kind.name));
            return 2;
        }
        std::printf("%-28s %8.2f MB a file\n", qPrintable(kind.name), QFileInfo(file).size() / 1048576.0);
    }
    // the lists, made by this build's adding; of files it refuses, the plain list's items, which a
    // load leaves out as it finds them refused
    const QString plain = kinds.first().name;
    std::vector<int> expected(size_t(kinds.size()), kFiles);
    for (int k = 0; k < kinds.size(); ++k) {
        const ListKind &kind = kinds[k];
        const QString list = dir + kind.name + ".flst";
        // adding a refused file says so in a message box, which would wait for a click
        if (ffmpeg::AudioDecoder::Open(dir + kind.name + QStringLiteral(".ogg"))) {
            const QString maker = homeWith("make-" + kind.name, QString(), QString());
            const QList<double> rows = childFigures(all[0].lists, {"--make-list", dir + kind.name}, maker);
            if (rows.size() != 1 || rows[0] != kFiles || !QFile::copy(maker + "Main/B.flst", list)) {
                std::fprintf(stderr, "the list of %s could not be made\n", qPrintable(kind.name));
                return 2;
            }
            continue;
        }
        expected[size_t(k)] = 0;
        QFile from(dir + plain + ".flst"), to(list);
        if (kind.name == plain || !from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "the list of %s could not be made\n", qPrintable(kind.name));
            return 2;
        }
        to.write(
            from.readAll().replace(QFile::encodeName(dir + plain + '/'), QFile::encodeName(dir + kind.name + '/')));
    }
    // per side and kind: load ms, load MB, start-up ms, start-up MB, MB before the load
    constexpr int kFigures = 5;
    const int count = int(kinds.size());
    std::vector<std::vector<double>> figures(all.size() * count * kFigures);
    const auto at = [&](int side, int kind, int figure) -> std::vector<double> & {
        return figures[size_t((side * count + kind) * kFigures + figure)];
    };
    const auto runSide = [&](int side) {
        for (int kind = 0; kind < count; ++kind) {
            const QString name = kinds[kind].name, list = dir + name + ".flst", files = dir + name;
            const QString loadHome = homeWith(QStringLiteral("load-%1-%2").arg(side).arg(name), QString(), list);
            const QList<double> load = childFigures(all[side].lists, {"--load-list", files}, loadHome);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("CORVANE_HOME"),
                       homeWith(QStringLiteral("start-%1-%2").arg(side).arg(name), list, QString()));
            QByteArray out;
            const double start = bench::FirstPaint(all[side].startUp, env, &out);
            const qsizetype peak = out.indexOf("peakKb="), rows = out.indexOf("rows=");
            const int want = expected[size_t(kind)];
            if (load.size() != 4 || load[2] != want || start < 0 || rows < 0
                || out.mid(rows + 5).trimmed().split(' ').value(0).toInt() != want) {
                std::fprintf(stderr, "%s, %s: a load or a start-up did not give %d rows\n", qPrintable(all[side].name),
                             qPrintable(name), want);
                return false;
            }
            at(side, kind, 0).push_back(load[0]);
            at(side, kind, 1).push_back(load[1] / 1024);
            at(side, kind, 2).push_back(start);
            at(side, kind, 3).push_back(out.mid(peak + 7).split(' ').value(0).toDouble() / 1024);
            at(side, kind, 4).push_back(load[3] / 1024);
        }
        return true;
    };
    // a first run of each side, so that every figure finds the files in the cache
    eachRound(1, int(all.size()), runSide);
    figures.assign(figures.size(), {});
    eachRound(rounds, int(all.size()), runSide);

    std::printf("medians of %d rounds; load: a click to the full grid; start-up: launch to the first paint\n", rounds);
    std::printf("%-12s %-28s %10s %10s %12s %12s %16s\n", "build", "list", "load ms", "load MB", "start-up ms",
                "start-up MB", "MB before load");
    for (int side = 0; side < all.size(); ++side)
        for (int kind = 0; kind < count; ++kind)
            std::printf("%-12s %-28s %10.0f %10.1f %12.0f %12.1f %16.1f\n", qPrintable(all[side].name),
                        qPrintable(kinds[kind].name), bench::Median(at(side, kind, 0)),
                        bench::Median(at(side, kind, 1)), bench::Median(at(side, kind, 2)),
                        bench::Median(at(side, kind, 3)), bench::Median(at(side, kind, 4)));
    for (int side = 0; side < all.size(); ++side) {
        for (int kind = 1; kind < count; ++kind) {
            const ListKind &k = kinds[kind];
            for (const int figure : {0, 2}) {
                const double base = bench::Median(at(side, 0, figure)), ms = bench::Median(at(side, kind, figure));
                const double mb = bench::Median(at(side, kind, figure + 1));
                const char *part = figure == 0 ? "load" : "start-up";
                if (k.times <= 0) {
                    std::printf("%s, %s, %s: %.2f times the plain list's time, %.1f MB; bound 150 MB: %s\n",
                                qPrintable(all[side].name), qPrintable(k.name), part, ms / base, mb,
                                mb <= 150 ? "within" : "OVER");
                    continue;
                }
                std::printf("%s, %s, %s: %.2f times the plain list's time; bound %g x plain + %g ms and 150 MB: %s\n",
                            qPrintable(all[side].name), qPrintable(k.name), part, ms / base, k.times, k.plusMs,
                            ms <= k.times * base + k.plusMs && mb <= 150 ? "within" : "OVER");
            }
        }
    }
    if (all.size() == 2) {
        const char *names[4] = {"load time", "load memory", "start-up time", "start-up memory"};
        for (int kind = 0; kind < count; ++kind)
            for (int figure = 0; figure < 4; ++figure)
                std::printf("this build / reference, %s list, %s: %.2f\n", qPrintable(kinds[kind].name), names[figure],
                            bench::Median(at(0, kind, figure)) / bench::Median(at(1, kind, figure)));
    }
    return 0;
}

// Microseconds to take the lists' lock and let go of it when no other copy holds it; -1 in a build
// that has none.
double lockMicroseconds(const QString &folder)
{
#if __has_include("lists/ListFileLock.h")
    constexpr int kTimes = 2000;
    const QString list = folder + QStringLiteral("Bench.flst");
    for (int i = 0; i < 50; ++i)
        ListFileLock warm(list);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kTimes; ++i) {
        const ListFileLock lock(list);
        if (lock.Busy())
            return -1;
    }
    return t.nsecsElapsed() / 1e3 / kTimes;
#else
    Q_UNUSED(folder);
    return -1;
#endif
}

int saveLists(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 5);
    const QList<Side> all = sides(args);
    constexpr int kItems = 5000, kSaves = 25;
    QDir().mkpath(g_root + "pool");
    const QStringList pool = makePool(g_root + "pool/");
    // the list's own paths, and the same files by paths twice as long (a folder of a longer name)
    const QString dir = g_root + QStringLiteral("saves/");
    const qsizetype pathLength = dir.size() + QStringLiteral("f00000.wav").size();
    const struct {
        const char *name;
        QString dir;
    } shapes[] = {{"its own paths", dir}, {"paths twice as long", dir + QString(pathLength - 1, u'p') + u'/'}};
    for (int s = 0; s < int(std::size(shapes)); ++s) {
        const QString &files = shapes[s].dir;
        makeFiles(files, pool, kItems);
        const QString maker = homeWith(QStringLiteral("make-saves-%1").arg(s), QString(), QString());
        const QList<double> rows = childFigures(all[0].lists, {"--make-list", files}, maker);
        if (rows.size() != 1 || rows[0] != kItems)
            return 2;
        const QString list = g_root + QStringLiteral("saves-%1.flst").arg(s);
        QFile::copy(maker + "Main/B.flst", list);
        std::vector<std::vector<double>> ms(size_t(all.size()));
        std::vector<double> ratios;
        const auto runSide = [&](int side) {
            const QString home = homeWith(QStringLiteral("save-%1").arg(side), QString(), list);
            const QList<double> got =
                childFigures(all[side].lists, {"--save-list", files, QString::number(kSaves)}, home);
            if (got.size() != 2 || got[1] != kItems) {
                std::fprintf(stderr, "%s: the saves did not run over %d rows\n", qPrintable(all[side].name), kItems);
                return false;
            }
            ms[size_t(side)].push_back(got[0]);
            return true;
        };
        eachRound(1, int(all.size()), runSide); // the files in the cache first
        ms.assign(ms.size(), {});
        eachRound(rounds, int(all.size()), runSide);
        // the ratio of each round's pair
        for (size_t r = 0; all.size() == 2 && r < ms[0].size() && r < ms[1].size(); ++r)
            ratios.push_back(ms[0][r] / ms[1][r]);
        std::printf("a save of %d items of %s (%lld characters), no other copy changing the list: medians of %d "
                    "rounds\n",
                    kItems, shapes[s].name, static_cast<long long>(files.size() + 10), rounds);
        for (int side = 0; side < all.size(); ++side)
            std::printf("%-12s %8.2f ms\n", qPrintable(all[side].name), bench::Median(ms[size_t(side)]));
        if (all.size() == 2) {
            std::printf("this build / reference:");
            for (const double r : ratios)
                std::printf(" %.2f", r);
            std::printf("; median %.2f (aim 1.05)\n", bench::Median(ratios));
        }
    }
    const double lock = lockMicroseconds(g_root + "program/Main/");
    if (lock >= 0)
        std::printf("the lists' lock taken and let go, no other copy holding it: %.1f us (aim a few ms)\n", lock);
    return 0;
}

// A folder of the benchmark's own with the plain and the covered file in it; empty when they could
// not be made.
QString coverFolder(const QString &name)
{
    const QString dir = g_root + name + QLatin1Char('/');
    QDir().mkpath(dir);
    if (makeCoverFiles(dir, 15 << 20))
        return dir;
    std::fprintf(stderr, "the files could not be made\n");
    return QString();
}

// --covers: 200 files with a 15 MB cover against 200 plain ones, within twice the plain list's time
// plus 1 s.
int coverLists(const QStringList &args)
{
    const QString dir = coverFolder(QStringLiteral("covers"));
    if (dir.isEmpty())
        return 2;
    return kindLists(args, dir, {{QStringLiteral("plain"), 1, 0}, {QStringLiteral("cover"), 2, 1000}});
}

// --shapes: 200 files of each shape whose own structures cost the sound view's walk, at the sizes
// of their tables (tests/support/ViewShapes; 16 MB of cover beside them), each within 10 times the
// plain list's time and 150 MB, or refused as damaged within it.
int shapeLists(const QStringList &args)
{
    const QString dir = coverFolder(QStringLiteral("shapes"));
    if (dir.isEmpty())
        return 2;
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
    QList<ListKind> kinds{{QStringLiteral("plain")}, {QStringLiteral("cover")}};
    for (const viewshapes::Shape &shape : viewshapes::Shapes(8)) {
        if (!only.isEmpty() && !shape.name.contains(only))
            continue;
        const QString name = QFileInfo(shape.name).completeBaseName() + '-' + QFileInfo(shape.name).suffix();
        QFile out(dir + name + QStringLiteral(".ogg"));
        const QByteArray bytes = shape.bytes();
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "%s could not be made\n", qPrintable(shape.name));
            return 2;
        }
        // files whose packets FFmpeg holds are as large as the limits allow, tens of MB of each:
        // their list is held to its memory, the files read one at a time
        const bool heldAtLimits = shape.name.startsWith(QLatin1String("streams-packets"))
            || shape.name.startsWith(QLatin1String("comments-amid"));
        kinds.append({name, heldAtLimits ? 0.0 : 10.0});
    }
    return kindLists(args, dir, kinds);
}

// Files of 20 seconds with tags, one of each kind the lists take, by kind; chains of short links;
// and Opus, FLAC in Ogg and Ogg Vorbis files of 20 minutes, the Ogg Vorbis one last.
QList<std::pair<QString, QString>> makeKinds(const QString &dir)
{
    const QStringList tone{"-f", "lavfi", "-i", "sine=f=440:d=20", "-ac", "2"};
    const QStringList tags{"-metadata", "title=Item",  "-metadata", "artist=Artist",
                           "-metadata", "album=Album", "-metadata", "date=2001"};
    const QList<std::pair<QString, QStringList>> kinds{
        {"wav", {"-ar", "44100", "-c:a", "pcm_s16le"}},
        {"mp3", {"-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k"}},
        // constant bitrate without an Info header, and variable with one: told by their first frame
        {"cbr.mp3", {"-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"}},
        {"vbr.mp3", {"-ar", "44100", "-c:a", "libmp3lame", "-q:a", "4"}},
        {"ogg", {"-ar", "44100", "-c:a", "libvorbis"}},
        {"opus", {"-ar", "48000", "-c:a", "libopus", "-f", "ogg"}},
        {"flac.ogg", {"-ar", "44100", "-c:a", "flac", "-f", "ogg"}},
        {"wma", {"-ar", "44100", "-c:a", "wmav2"}},
        {"voc", {"-ar", "22050", "-ac", "1", "-c:a", "pcm_u8"}},
    };
    QList<std::pair<QString, QString>> files;
    for (const auto &[kind, codec] : kinds) {
        const QString path = dir + QStringLiteral("item.") + kind;
        if (!run(tone + codec + (kind == QLatin1String("voc") ? QStringList() : tags) + QStringList{path}))
            return {};
        files.append({kind, path});
    }
    // OKI ADPCM has no encoder: any bytes are its sound, 20 seconds of 8 kHz in 80,000
    QFile vox(dir + QStringLiteral("item.vox"));
    std::mt19937 noise(2);
    QByteArray bytes(80000, '\0');
    for (char &c : bytes)
        c = char(noise());
    if (!vox.open(QIODevice::WriteOnly) || vox.write(bytes) != bytes.size())
        return {};
    vox.close();
    files.append({"vox", vox.fileName()});
    // chains of short links, as a stream recorder saves them: 100 and 1,100 links of a fifth of a
    // second of Opus, each under a serial number of its own
    const QString link = dir + QStringLiteral("link.opus");
    QFile linkFile(link);
    if (!run({"-f", "lavfi", "-i", "sine=f=440:d=0.2", "-ac", "1", "-ar", "48000", "-c:a", "libopus", "-b:a", "16k",
              "-f", "ogg", link})
        || !linkFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray one = linkFile.readAll();
    for (const int links : {100, 1100}) {
        QByteArray chain;
        for (int k = 0; k < links; ++k)
            chain += hostile::OggWithSerial(one, quint32(1000 + k));
        QFile out(dir + QStringLiteral("chain-%1.ogg").arg(links));
        if (!out.open(QIODevice::WriteOnly) || out.write(chain) != chain.size())
            return {};
        files.append({QStringLiteral("chain of %1").arg(links), out.fileName()});
    }
    // files of one link of 20 minutes, the Ogg Vorbis one last
    const QList<std::pair<QString, QStringList>> longs{
        {"opus", {"-ar", "48000", "-c:a", "libopus", "-f", "ogg"}},
        {"flac.ogg", {"-ar", "44100", "-c:a", "flac", "-f", "ogg"}},
        {"ogg", {"-ar", "44100", "-c:a", "libvorbis"}},
    };
    for (const auto &[kind, codec] : longs) {
        const QString path = dir + QStringLiteral("long.") + kind;
        if (!run(QStringList{"-f", "lavfi", "-i", "sine=f=440:d=1200", "-ac", "2"} + codec
                 + QStringList{"-metadata", "title=Long", path}))
            return {};
        files.append({"20 min " + kind, path});
    }
    return files;
}

int perItem(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 5);
    const QList<Side> all = sides(args);
    const QString dir = g_root + QStringLiteral("kinds/");
    QDir().mkpath(dir);
    const QList<std::pair<QString, QString>> files = makeKinds(dir);
    if (files.isEmpty()) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    // rows: each kind's add path, then the probe of the Ogg Vorbis files
    struct Row {
        QString name, file, mode;
        int count;
    };
    QList<Row> rows;
    const auto long20 = [](const QString &kind) { return kind.startsWith(QLatin1String("20 min")); };
    for (const auto &[kind, file] : files)
        if (!long20(kind))
            rows.append({kind, file, "--item", 200});
    rows.append({"probe ogg", dir + "item.ogg", "--probe", 200});
    for (const auto &[kind, file] : files)
        if (long20(kind))
            rows.append({"add " + kind, file, "--item", 50});
    rows.append({"probe 20 min ogg", files.last().second, "--probe", 50});
    // a file's first add after it left the page cache: what is read from the disk
    for (const auto &[kind, file] : files)
        if (!long20(kind))
            rows.append({"cold " + kind, file, "--cold", 20});
    // per row and side: wall us, CPU us, bytes
    std::vector<std::vector<std::vector<double>>> figures(size_t(rows.size() * all.size()),
                                                          std::vector<std::vector<double>>(3));
    // a row a reference build older than the row cannot measure (its benchmark has no such child,
    // and would take the mode for none and run its whole default benchmark) is this build's alone
    std::vector<bool> unmatched(size_t(rows.size()), false);
    for (int i = 0; i < rows.size(); ++i)
        unmatched[size_t(i)] = all.size() == 2 && !programKnows(all[1].lists, rows[i].mode + "-child");
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        eachRound(rounds, int(all.size()), [&](int side) {
            if (side > 0 && unmatched[size_t(i)])
                return true;
            const QList<double> got =
                childFigures(all[side].lists, {row.mode + "-child", row.file, QString::number(row.count)});
            if (got.size() != 3)
                return false;
            for (int f = 0; f < 3; ++f)
                figures[size_t(i * all.size() + side)][size_t(f)].push_back(got[f]);
            return true;
        });
    }
    std::printf("medians of %d rounds, per item: wall and CPU microseconds, bytes read\n", rounds);
    std::printf("%-18s %10s %10s %12s", "item", "wall us", "cpu us", "bytes");
    if (all.size() == 2)
        std::printf(" %10s %10s %12s %7s %7s %7s", "ref wall", "ref cpu", "ref bytes", "wall x", "cpu x", "bytes x");
    std::printf("\n");
    for (int i = 0; i < rows.size(); ++i) {
        std::printf("%-18s", qPrintable(rows[i].name));
        for (int side = 0; side < all.size(); ++side)
            for (int f = 0; f < 3; ++f)
                if (side > 0 && unmatched[size_t(i)])
                    std::printf(f == 2 ? " %12s" : " %10s", "-");
                else
                    std::printf(f == 2 ? " %12.0f" : " %10.1f",
                                bench::Median(figures[size_t(i * all.size() + side)][size_t(f)]));
        if (all.size() == 2 && unmatched[size_t(i)]) {
            std::printf("  (the reference's benchmark cannot measure this row)");
        } else if (all.size() == 2) {
            // ratios of the rounds' pairs
            for (int f = 0; f < 3; ++f) {
                const std::vector<double> &ours = figures[size_t(i * all.size())][size_t(f)];
                const std::vector<double> &ref = figures[size_t(i * all.size() + 1)][size_t(f)];
                std::vector<double> ratio;
                for (size_t r = 0; r < ours.size(); ++r)
                    ratio.push_back(ref[r] > 0 ? ours[r] / ref[r] : 1);
                std::printf(" %7.2f", bench::Median(ratio));
            }
        }
        std::printf("\n");
    }
    return 0;
}

// The CPU seconds the children of this process have taken so far.
double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The Ogg file `from` with its last page's granule position 1000 below the page before's, the
// page summed anew, as `to`.
bool fallenCopy(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = in.readAll();
    const qsizetype last = bytes.lastIndexOf("OggS");
    const qsizetype before = last > 0 ? bytes.lastIndexOf("OggS", last - 1) : -1;
    if (before < 0)
        return false;
    const qint64 granule = qFromLittleEndian<qint64>(bytes.constData() + before + 6) - 1000;
    qToLittleEndian<qint64>(granule, bytes.data() + last + 6);
    qToLittleEndian<quint32>(0, bytes.data() + last + 22);
    qToLittleEndian<quint32>(hostile::OggChecksum(bytes.mid(last)), bytes.data() + last + 22);
    return out.write(bytes) == bytes.size();
}

// An Ogg file of a tone of `seconds` by the ffmpeg program, with the codec's arguments.
bool encodeLong(const QString &path, double seconds, const QStringList &codec)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("sine=f=440:d=%1").arg(seconds), "-ac",
                        "2"}
                + codec + QStringList{"-metadata", "title=Long", "-f", "ogg", path});
    return p.waitForFinished(900000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An Opus file of `bytes` whose sound is packets of one byte (a long silence of discontinuous
// transmission), 255 on a page: its head from the ffmpeg program's encoding of a short tone, its
// positions true, or its last one 1000 below the page before's (`fallen`).
bool oneByteOpus(const QString &path, qint64 bytes, bool fallen)
{
    const QString tone = path + QStringLiteral(".head.opus");
    if (!run({"-f", "lavfi", "-i", "sine=f=440:d=0.1", "-ac", "1", "-ar", "48000", "-c:a", "libopus", "-f", "ogg",
              tone}))
        return false;
    QFile in(tone), out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QList<QByteArray> pages = hostile::OggPagesOf(in.readAll());
    if (pages.size() < 3)
        return false;
    // the head's two pages, then pages of one-byte packets of the first packet's TOC (20 ms each)
    out.write(pages[0] + pages[1]);
    const char toc = pages[2].at(27 + uchar(pages[2].at(26)));
    QByteArray page = pages[2].left(27) + QByteArray(255, '\x01') + QByteArray(255, toc);
    page[26] = char(255);
    const qint64 count = qMax<qint64>(2, bytes / page.size());
    QByteArray chunk;
    for (qint64 n = 0; n < count; ++n) {
        const bool last = n + 1 == count;
        page[5] = char(last ? 4 : 0);
        qToLittleEndian<qint64>(last && fallen ? 255 * 960 * n - 1000 : 255 * 960 * (n + 1), page.data() + 6);
        qToLittleEndian<quint32>(quint32(2 + n), page.data() + 18);
        qToLittleEndian<quint32>(0, page.data() + 22);
        qToLittleEndian<quint32>(hostile::OggChecksum(page), page.data() + 22);
        chunk += page;
        if (chunk.size() > (8 << 20) || last) {
            if (out.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    QFile::remove(tone);
    return true;
}

int misleadingFiles(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 3);
    const QString program = sides(args).first().lists, startUpProgram = sides(args).first().startUp;
    const QString dir = g_root + QStringLiteral("misleading/");
    QDir().mkpath(dir);
    struct Kind {
        QString name;
        double seconds;
        QStringList codec;
        qint64 oneByteOpus = 0; // made of packets of one byte, of this size
    };
    QList<Kind> kinds{{"20 min opus", 1200, {"-ar", "48000", "-c:a", "libopus"}},
                      {"1 h vorbis", 3600, {"-ar", "44100", "-c:a", "libvorbis"}},
                      {"1 h flac", 3600, {"-ar", "44100", "-c:a", "flac"}},
                      {"1 h opus", 3600, {"-ar", "48000", "-c:a", "libopus"}},
                      {"4 h opus of 2.5 ms", 4 * 3600, {"-ar", "48000", "-c:a", "libopus", "-frame_duration", "2.5"}},
                      {"100 MB opus of 1-byte packets", 0, {}, qint64(100) << 20},
                      {"1 GB opus of 1-byte packets", 0, {}, qint64(1) << 30}};
    if (args.contains(QStringLiteral("--small")))
        kinds = kinds.mid(0, 2);
    // per kind: the file unaltered and fallen, each with a folder of 8 hard links and their list
    struct Pair {
        QString file[2], list[2], links[2];
    };
    QList<Pair> pairs;
    for (const Kind &kind : kinds) {
        Pair pair;
        const QString base = dir + QString(kind.name).replace(' ', '-');
        pair.file[0] = base + QStringLiteral(".ogg");
        pair.file[1] = base + QStringLiteral("-fallen.ogg");
        const bool made = kind.oneByteOpus > 0
            ? oneByteOpus(pair.file[0], kind.oneByteOpus, false) && oneByteOpus(pair.file[1], kind.oneByteOpus, true)
            : encodeLong(pair.file[0], kind.seconds, kind.codec) && fallenCopy(pair.file[0], pair.file[1]);
        if (!made) {
            std::fprintf(stderr, "%s could not be made\n", qPrintable(kind.name));
            return 2;
        }
        // files of a gigabyte are only added and looked at
        for (int side = 0; side < 2 && kind.oneByteOpus < (qint64(1) << 30); ++side) {
            const QString folder = QFileInfo(pair.file[side]).completeBaseName();
            pair.links[side] = dir + folder;
            makeFiles(pair.links[side] + QLatin1Char('/'), {pair.file[side]}, 8);
            const QString maker = homeWith("make-" + folder, QString(), QString());
            const QList<double> rows = childFigures(program, {"--make-list", dir + folder}, maker);
            pair.list[side] = dir + folder + QStringLiteral(".flst");
            if (rows.size() != 1 || rows[0] != 8 || !QFile::copy(maker + "Main/B.flst", pair.list[side])) {
                std::fprintf(stderr, "the list of %s could not be made\n", qPrintable(folder));
                return 2;
            }
        }
        pairs.append(pair);
    }
    // a list of one row of the 1-hour Vorbis file that misleads, and of 200 rows of it
    QString rowLists[2];
    const QString rowFolder = dir + QStringLiteral("rows");
    {
        makeFiles(rowFolder + QLatin1Char('/'), {pairs[1].file[1]}, 1);
        const QString maker = homeWith(QStringLiteral("make-rows"), QString(), QString());
        const QList<double> made = childFigures(program, {"--make-list", rowFolder}, maker);
        QFile one(maker + "Main/B.flst");
        if (made.size() != 1 || made[0] != 1 || !one.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray text = one.readAll();
        const qsizetype at = text.indexOf("<ITEM>");
        if (at < 0)
            return 2;
        const QByteArray record = text.mid(at);
        for (int side = 0; side < 2; ++side) {
            rowLists[side] = dir + QStringLiteral("rows-%1.flst").arg(side);
            QFile out(rowLists[side]);
            if (!out.open(QIODevice::WriteOnly) || !out.write(text.left(at) + record.repeated(side == 0 ? 1 : 200)))
                return 2;
        }
    }
    // the chains: 10,000 links of a fifth of a second, positions trusted and falling at each end
    QString chains[2];
    {
        const QString link = dir + QStringLiteral("link.opus"), fallen = dir + QStringLiteral("link-fallen.opus");
        if (!run({"-f", "lavfi", "-i", "sine=f=440:d=0.2", "-ac", "1", "-ar", "48000", "-c:a", "libopus", "-b:a", "16k",
                  "-page_duration", "40000", "-f", "ogg", link})
            || !fallenCopy(link, fallen))
            return 2;
        for (int side = 0; side < 2; ++side) {
            QFile in(side == 0 ? link : fallen);
            if (!in.open(QIODevice::ReadOnly))
                return 2;
            const QByteArray one = in.readAll();
            QByteArray chain;
            for (int k = 0; k < 10000; ++k)
                chain += hostile::OggWithSerial(one, quint32(1000 + k));
            chains[side] = dir + (side == 0 ? QStringLiteral("chain.ogg") : QStringLiteral("chain-fallen.ogg"));
            QFile out(chains[side]);
            if (!out.open(QIODevice::WriteOnly) || out.write(chain) != chain.size())
                return 2;
        }
    }
    // rows: a path over a pair of files, CPU seconds of each side per round
    struct Row {
        QString name;
        std::function<double(int side)> cpu;
        double times;
        double plus = 0; // CPU seconds the bound allows beyond `times`
        double cap = -1; // the most CPU seconds, whatever the other side's
    };
    QList<Row> rows;
    const auto perItemCpu = [&](const QString &mode, const QString &file) {
        const QList<double> got = childFigures(program, {mode, file, QStringLiteral("1")});
        return got.size() == 3 ? got[1] / 1e6 : -1.0;
    };
    const auto loadCpu = [&](const QString &list, const QString &links, const QString &name, int rows = 8) {
        const QString home = homeWith(QStringLiteral("load-") + name, QString(), list);
        const double before = childrenCpu();
        const QList<double> got = childFigures(program, {"--load-list", links}, home);
        return got.size() == 4 && got[2] == rows ? childrenCpu() - before : -1.0;
    };
    const auto startUpCpu = [&](const QString &list, const QString &name) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_HOME"), homeWith(QStringLiteral("start-") + name, list, QString()));
        QByteArray out;
        const double before = childrenCpu();
        const double ms = bench::FirstPaint(startUpProgram, env, &out);
        const qsizetype at = out.indexOf("rows=");
        return ms >= 0 && at >= 0 && out.mid(at + 5).trimmed().split(' ').value(0).toInt() == 8 ? childrenCpu() - before
                                                                                                : -1.0;
    };
    for (int k = 0; k < kinds.size(); ++k) {
        const Pair p = pairs[k];
        const QString name = kinds[k].name;
        const bool huge = kinds[k].oneByteOpus >= (qint64(1) << 30);
        const auto file = [p](int side) { return p.file[side]; };
        const auto list = [p](int side) { return p.list[side]; };
        const auto links = [p](int side) { return p.links[side]; };
        if (k > 0) {
            rows.append({name + " add", [=](int side) { return perItemCpu("--item-child", file(side)); },
                         huge ? 1e9 : 3, huge ? 0 : 0.3, huge ? 3.0 : -1.0});
            rows.append({name + " select", [=](int side) { return perItemCpu("--probe-child", file(side)); }, 3, 0.3});
            rows.append(
                {name + " properties", [=](int side) { return perItemCpu("--window-child", file(side)); }, 3, 0.3});
        }
        if (huge)
            continue;
        rows.append(
            {name + " load of 8",
             [=](int side) { return loadCpu(list(side), links(side), QStringLiteral("%1-%2").arg(k).arg(side)); }, 3,
             0.3});
        if (k > 0)
            rows.append({name + " start-up with 8",
                         [=](int side) { return startUpCpu(list(side), QStringLiteral("%1-%2").arg(k).arg(side)); }, 3,
                         0.3});
    }
    rows.append({"1 h vorbis, 200 rows against 1, load",
                 [&](int side) {
                     return loadCpu(rowLists[side], rowFolder, QStringLiteral("rows-%1").arg(side),
                                    side == 0 ? 1 : 200);
                 },
                 2});
    rows.append({"chain of 10,000 add", [&](int side) { return perItemCpu("--item-child", chains[side]); }, 10});
    std::printf("medians of %d rounds, CPU seconds: the unaltered file, the one whose last position falls\n", rounds);
    std::printf("%-40s %10s %10s %8s %s\n", "path", "unaltered", "fallen", "ratio", "bound");
    bool within = true;
    for (const Row &row : rows) {
        std::vector<double> figures[2];
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                const int side = (k + r) % 2;
                const double cpu = row.cpu(side);
                if (cpu < 0) {
                    std::fprintf(stderr, "%s failed\n", qPrintable(row.name));
                    return 1;
                }
                figures[side].push_back(cpu);
            }
        }
        const double plain = bench::Median(figures[0]), fallen = bench::Median(figures[1]);
        const bool ok = fallen <= row.times * plain + row.plus && (row.cap < 0 || fallen <= row.cap);
        within = within && ok;
        const QString bound = row.cap >= 0 ? QStringLiteral("%1 s").arg(row.cap)
            : row.plus > 0                 ? QStringLiteral("%1x + %2 s").arg(row.times).arg(row.plus)
                                           : QStringLiteral("%1x").arg(row.times);
        std::printf("%-40s %10.3f %10.3f %8.2f %s: %s\n", qPrintable(row.name), plain, fallen, fallen / plain,
                    qPrintable(bound), ok ? "within" : "OVER");
        std::fflush(stdout);
    }
    return within ? 0 : 1;
}

} // namespace

// A 1-hour VBR MP3 stream, with an Info header (`header`) or without, as `path`: a minute of noise
// encoded once, joined 60 times and copied whole by the ffmpeg program, which writes the header.
bool longVbrMp3(const QString &path, bool header)
{
    const QString minute = g_root + QStringLiteral("minute.mp3"), hour = g_root + QStringLiteral("hour.mp3");
    if (!QFile::exists(hour)) {
        if (!run({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:duration=60", "-ac", "2", "-ar", "44100",
                  "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0", "-id3v2_version", "0", minute}))
            return false;
        QFile in(minute), out(hour);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        const QByteArray one = in.readAll();
        for (int i = 0; i < 60; ++i)
            if (out.write(one) != one.size())
                return false;
    }
    return run({"-i", hour, "-c", "copy", "-write_xing", header ? "1" : "0", "-metadata", "title=Hour", path});
}

// --mp3-walk: the add path (as --per-item runs it on a worker) of a 1-hour VBR MP3 without an Info
// header, whose frames are walked, against the same stream with one, which tells its length: wall
// and CPU per item, medians of the rounds; with --vs, the reference build's beside. Aim: without
// the header within 3 times the time with it plus 0.3 s.
int mp3Walk(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 5);
    const QList<Side> all = sides(args);
    const QString with = g_root + QStringLiteral("hour-header.mp3"),
                  without = g_root + QStringLiteral("hour.plain.mp3");
    if (!longVbrMp3(with, true) || !longVbrMp3(without, false)) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    const QString files[2] = {with, without};
    // per side and file: wall us, CPU us
    std::vector<std::vector<double>> figures(size_t(all.size() * 2 * 2));
    const auto at = [&](int side, int file, int figure) -> std::vector<double> & {
        return figures[size_t((side * 2 + file) * 2 + figure)];
    };
    for (int file = 0; file < 2; ++file)
        eachRound(rounds, int(all.size()), [&](int side) {
            const QList<double> got = childFigures(all[side].lists, {"--item-child", files[file], "5"});
            if (got.size() != 3)
                return false;
            at(side, file, 0).push_back(got[0]);
            at(side, file, 1).push_back(got[1]);
            return true;
        });
    std::printf("medians of %d rounds, per item: wall and CPU microseconds\n", rounds);
    for (int side = 0; side < all.size(); ++side) {
        const double headerWall = bench::Median(at(side, 0, 0)), walkWall = bench::Median(at(side, 1, 0));
        std::printf("%-10s 1 h VBR with a header %10.1f %10.1f   without %10.1f %10.1f   without / (3 x with + 0.3 s) "
                    "%.3f\n",
                    side == 0 ? "this" : "reference", headerWall, bench::Median(at(side, 0, 1)), walkWall,
                    bench::Median(at(side, 1, 1)), walkWall / (3 * headerWall + 300000));
    }
    return 0;
}

// ---- MP3 frames beside junk ---------------------------------------------------------------------
// --mp3-junk: MP3 files whose frames stand beside junk, each against the same frames without it: a
// child's CPU seconds (all its threads) and peak memory for the add (a worker's own converter, the
// walks kept forgotten), the conversion's reading (the whole decode on a worker) and a split (20
// pieces, each an open, a seek and a second decoded on a worker), the last two after an add as the
// program does them; the add of files of 100 MB and 1 GB of junk whose looks cost by its bytes
// (own headers packed before zeros, two other kinds' headers in turn). Then a 1-hour VBR MP3
// without a header: 200 rows of it (hard links measured
// as a list's load measures them) against one row, and its split against the same frames behind a
// true header; and the add of 4 hours of frames with zeros after every one, which a cancel waits
// for. Aims: within 3x the plain file's CPU + 0.3 s and 150 MB; 200 rows within 2x 200 rows of
// the same frames behind a header (and beside, 200 rows against one, of which all but one take
// the walk kept); the split within 1.5x; the 4-hour add within a second.

// The child's own: `what` of `file` (add, convert, split, or rows N: the file and N - 1 hard links
// of it beside it measured as a list's rows), printing CPU seconds and peak MB.
int mp3JunkChild(const QString &what, const QString &file)
{
    const std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    const auto onAWorker = [](const std::function<void()> &work) { std::thread(work).join(); };
    const auto add = [&] {
        onAWorker([&] {
            const std::unique_ptr<ConverterEngine> own(converter->NewProbeInstance());
            ConverterEngine *engine = own ? own.get() : converter.get();
            if (engine->OpenFile(file) == 0) {
                engine->DurationMs();
                engine->ReadTags(file);
                engine->CloseFile();
            }
        });
    };
    const auto decode = [](const QString &path, qint64 from, qint64 samples) {
        const auto dec = ffmpeg::AudioDecoder::Open(path);
        if (!dec)
            return false;
        if (from > 0)
            dec->Seek(from);
        AVFrame *frame = av_frame_alloc();
        qint64 got = 0, first = 0;
        while ((samples < 0 || got < samples) && dec->Next(frame, &first) == 1) {
            got += frame->nb_samples;
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
        return got > 0;
    };
    const auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    bool ok = true;
    taggate::ForgetMpegWalks();
    if (what != QLatin1String("add") && !what.startsWith(QLatin1String("rows")))
        add();
    const double before = cpu();
    if (what == QLatin1String("add")) {
        add();
    } else if (what == QLatin1String("convert")) {
        onAWorker([&] { ok = decode(file, 0, -1); });
    } else if (what == QLatin1String("split")) {
        onAWorker([&] {
            const auto dec = ffmpeg::AudioDecoder::Open(file);
            const qint64 length = dec ? dec->DurationSamples() : -1, rate = dec ? dec->SampleRate() : 0;
            for (int k = 0; k < 20 && ok; ++k)
                ok = length > 0 && decode(file, length * k / 20, rate);
        });
    } else {
        const int count = what.mid(4).toInt();
        QStringList paths{file};
        for (int k = 1; k < count; ++k) {
            const QString link = file + QStringLiteral(".%1.mp3").arg(k);
            if (!QFile::exists(link))
                ::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData());
            paths << link;
        }
        ItemMeasurer measurer(converter.get(), paths, true);
        for (int k = 0; k < count; ++k)
            ok = ok && measurer.Take(k).ok;
    }
    const double spent = cpu() - before;
    if (!ok) {
        std::fprintf(stderr, "%s of %s failed\n", qPrintable(what), qPrintable(file));
        return 1;
    }
    // the peak since this program started (a process's maxrss keeps its parent's through exec)
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("VmHWM:");
    const double peakKb =
        at < 0 ? -1 : text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ')[0].toDouble();
    std::printf("%.4f %.1f\n", spent, peakKb / 1024);
    return 0;
}

// A minute of pink noise in CBR 128 MP3 without a header or a tag, as `path`.
bool cbrMinute(const QString &path)
{
    return run({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:duration=60", "-ac", "2", "-ar", "44100",
                "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0", path});
}

// The frames of `from` (past its tags) as `to`, `times` over, with what `after` gives behind the
// kth frame of each round.
bool composeMp3(const QString &from, const QString &to, int times, const std::function<QByteArray(int k)> &after)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    const QList<QPair<int, int>> frames = fixtures::Mp3Frames(bytes);
    QByteArray round;
    for (int k = 0; k < frames.size(); ++k)
        round += bytes.mid(frames[k].first, frames[k].second) + after(k);
    for (int t = 0; t < times; ++t)
        if (out.write(round) != round.size())
            return false;
    return !frames.isEmpty();
}

// The frames of `from` (past its tags) over and over as `to` until it holds `bytes`, with what
// `after` gives behind the kth frame of each round; and the same frames alone, as many times, as
// `plain`.
bool composeMp3Size(const QString &from, const QString &to, const QString &plain, qint64 bytes,
                    const std::function<QByteArray(int k)> &after)
{
    if (!composeMp3(from, to, 1, after))
        return false;
    const qint64 round = QFileInfo(to).size();
    const int times = int((bytes + round - 1) / round);
    return composeMp3(from, to, times, after) && composeMp3(from, plain, times, [](int) { return QByteArray(); });
}

int mp3Junk(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 3);
    const QString program = sides(args).first().lists;
    const QString dir = g_root + QStringLiteral("mp3junk/");
    QDir().mkpath(dir);
    const QString cbr = dir + "cbr.mp3", vbr = dir + "vbr.mp3";
    if (!cbrMinute(cbr)
        || !run({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:duration=60", "-ac", "2", "-ar", "44100",
                 "-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0", "-id3v2_version", "0", vbr})) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    std::minstd_rand random(75);
    const auto none = [](int) { return QByteArray(); };
    const QString hourCbr = dir + "hour-cbr.mp3", hourZeros = dir + "hour-cbr-zeros.mp3",
                  fourZeros = dir + "four-hours-zeros.mp3", hourVbr = dir + "hour-vbr.mp3",
                  hourVbrRandom = dir + "hour-vbr-random.mp3", minute = dir + "minute.mp3",
                  falseSyncs = dir + "false-syncs.mp3", hourHeader = dir + "hour-header.mp3",
                  hourPlain = dir + "hour-plain.mp3";
    const auto zeros = [](int) { return QByteArray(40, '\0'); };
    const auto randomBytes = [&](int k) {
        QByteArray out(k % 5 == 1 ? int(1 + random() % 40) : 0, '\0');
        for (char &c : out)
            c = char(random() % 256);
        return out;
    };
    if (!composeMp3(cbr, hourCbr, 60, none) || !composeMp3(cbr, hourZeros, 60, zeros)
        || !composeMp3(cbr, fourZeros, 240, zeros) || !composeMp3(vbr, hourVbr, 60, none)
        || !composeMp3(vbr, hourVbrRandom, 60, randomBytes) || !composeMp3(cbr, minute, 1, none)
        || !composeMp3(
            cbr, falseSyncs, 1,
            [](int k) { return k == 2 ? QByteArray("\xFF\xFB\x90\x64", 4).repeated(25 << 20) : QByteArray(); })
        || !longVbrMp3(hourHeader, true) || !longVbrMp3(hourPlain, false)) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    struct Row {
        QString name, what, plain, junk;
        double times, plus;
    };
    QList<Row> rows;
    for (const auto &[name, plain, junk] :
         {std::tuple<QString, QString, QString>{"1 h CBR, 40 zeros after every frame", hourCbr, hourZeros},
          {"60 s CBR behind 3 frames and 100 MB of false syncs", minute, falseSyncs},
          {"1 h VBR, random bytes after every 5th frame", hourVbr, hourVbrRandom}})
        for (const char *what : {"add", "convert", "split"})
            rows.append({name + QStringLiteral(", ") + QLatin1String(what), QLatin1String(what), plain, junk, 3, 0.3});
    // the looks over junk that cost time by its bytes: headers of the stream's own kind 4 bytes
    // apart before 60,000 zeros, and headers of two other kinds in turn, each frame ending on a
    // header of the other (16 kHz layer III of 36 bytes, 32 kHz layer II of 252), behind every 10th
    // frame and every frame of VBR without a header, each against the same frames alone
    const auto ownBeforeZeros = [](int k) {
        return k % 10 == 9 ? QByteArray("\xFF\xFB\x90\x64", 4).repeated(16) + QByteArray(60000, '\0') : QByteArray();
    };
    const auto otherKinds = [](int) { return QByteArray::fromHex("fff318c4fffd3804").repeated(8); };
    for (const auto &[name, after] :
         {std::pair<QString, std::function<QByteArray(int)>>{"own headers before 60,000 zeros", ownBeforeZeros},
          {"two other kinds' headers in turn", otherKinds}}) {
        for (const qint64 mb : {100, 1000}) {
            const QString tag = QStringLiteral("%1-%2").arg(rows.size()).arg(mb);
            const QString junk = dir + "trap-" + tag + ".mp3", plain = dir + "trap-plain-" + tag + ".mp3";
            if (!composeMp3Size(vbr, junk, plain, mb << 20, after)) {
                std::fprintf(stderr, "the files could not be made\n");
                return 2;
            }
            rows.append({QStringLiteral("%1 MB, %2, add").arg(mb).arg(name), "add", plain, junk, 3, 0.3});
        }
    }
    rows.append({"1 h VBR without a header, split, against one with", "split", hourHeader, hourPlain, 1.5, 0});
    rows.append({"200 rows of 1 h VBR without a header, against with one", "rows200", hourHeader, hourPlain, 2, 0});
    rows.append({"1 h VBR without a header, 200 rows against 1", "rows", hourPlain, hourPlain, 1e9, 0});
    std::printf("medians of %d rounds: CPU seconds and peak MB of a child, the plain file and the one beside junk\n",
                rounds);
    std::printf("%-60s %9s %9s %8s %7s %7s  %s\n", "path", "plain", "junk", "ratio", "MB", "MB", "bound");
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
    bool within = true;
    for (const Row &row : rows) {
        if (!only.isEmpty() && !row.name.contains(only))
            continue;
        std::vector<double> cpu[2], mb[2];
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < 2; ++k) {
                const int side = (k + r) % 2;
                const QString what =
                    row.what == QLatin1String("rows") ? QStringLiteral("rows%1").arg(side ? 200 : 1) : row.what;
                const QList<double> got = childFigures(program, {"--mp3-child", what, side ? row.junk : row.plain});
                if (got.size() != 2)
                    return 1;
                cpu[side].push_back(got[0]);
                mb[side].push_back(got[1]);
            }
        const double plain = bench::Median(cpu[0]), junk = bench::Median(cpu[1]);
        const bool ok = junk <= row.times * plain + row.plus && bench::Median(mb[1]) <= 150;
        within = within && ok;
        std::printf("%-60s %9.3f %9.3f %8.2f %7.0f %7.0f  %gx + %g s, 150 MB: %s\n", qPrintable(row.name), plain, junk,
                    junk / plain, bench::Median(mb[0]), bench::Median(mb[1]), row.times, row.plus,
                    ok ? "within" : "OVER");
        std::fflush(stdout);
    }
    if (!only.isEmpty())
        return within ? 0 : 1;
    // what a cancel of an add waits for: the file under way
    std::vector<double> four;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const QList<double> got = childFigures(program, {"--mp3-child", "add", fourZeros});
        if (got.size() != 2)
            return 1;
        four.push_back(got[0]);
    }
    const bool quick = bench::Median(four) <= 1.0;
    std::printf("%-60s %9.3f  1 s: %s\n", "4 h CBR, 40 zeros after every frame, add", bench::Median(four),
                quick ? "within" : "OVER");
    return within && quick ? 0 : 1;
}

// ---- Ogg files of one link: what the search for later links of their serial costs ----------------

// The Ogg file `from` with a gap of 63 false pages before each of its pages from the fourth on (of
// a serial no stream has, each claiming the longest body, its checksum failing), as `to`.
bool withDecoyGaps(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QList<QByteArray> pages = hostile::OggPagesOf(in.readAll());
    const QByteArray falsePage = QByteArray("OggS\0\0", 6) + hostile::Le64(quint64(-1)) + hostile::Le32(0xDEC0)
        + hostile::Le32(0) + hostile::Le32(0) + char(255) + QByteArray(255, char(255));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i >= 3)
            for (int k = 0; k < 63; ++k)
                if (out.write(falsePage) != falsePage.size())
                    return false;
        if (out.write(pages[i]) != pages[i].size())
            return false;
    }
    return !pages.isEmpty();
}

// A chain of three links of Opus (serials 1, 2, 3) from the packets of one encode (its two header
// packets first), a third of its packets of sound each, `repeats` times over, as `path`: 50
// packets a page, or (`drift`) the middle link's pages from 1 to 64 packets, more and more along it.
// Gives the seconds of sound its links decode to; -1 where it could not be written.
double writeChain(const QString &path, const QList<ffmpegshapes::OggPacket> &packets, bool drift, int repeats)
{
    QFile out(path);
    if (packets.size() < 100 || packets[0].data.size() < 12 || !out.open(QIODevice::WriteOnly))
        return -1;
    const qint64 preSkip = qFromLittleEndian<quint16>(packets[0].data.constData() + 10);
    qint64 samples = 0;
    const qsizetype sound = packets.size() - 2, third = sound / 3;
    QByteArray chunk;
    for (int link = 0; link < 3; ++link) {
        const quint32 serial = quint32(link + 1);
        chunk += hostile::OggPageOf({packets[0].data}, serial, 0, 2) + hostile::OggPageOf({packets[1].data}, serial, 1);
        const qsizetype from = 2 + link * third, to = link == 2 ? packets.size() : from + third;
        const qint64 count = qint64(to - from) * repeats;
        quint32 sequence = 2;
        qint64 granule = 0;
        for (qint64 n = 0; n < count;) {
            const qint64 per = drift && link == 1 ? 1 + 63 * n / count : 50;
            QList<QByteArray> page;
            for (; n < count && page.size() < per; ++n) {
                const QByteArray &data = packets[from + n % (to - from)].data;
                page += data;
                granule += ffmpegshapes::OpusSamples(data);
            }
            QByteArray bytes = hostile::OggPageOf(page, serial, sequence++, n >= count ? 4 : 0);
            qToLittleEndian<qint64>(granule, bytes.data() + 6);
            qToLittleEndian<quint32>(0, bytes.data() + 22);
            qToLittleEndian<quint32>(hostile::OggChecksum(bytes), bytes.data() + 22);
            chunk += bytes;
            if (chunk.size() > (8 << 20)) {
                if (out.write(chunk) != chunk.size())
                    return -1;
                chunk.clear();
            }
        }
        samples += granule - preSkip;
    }
    return out.write(chunk) == chunk.size() ? double(samples) / 48000 : -1;
}

// --ogg-links: the add path (as --per-item runs it on a worker) of Ogg files of one link, 20 seconds
// and 20 minutes of pink noise in Vorbis, Opus and FLAC, in instructions under callgrind (valgrind):
// each side's child adds the file once and 11 times after its warm-up, and a tenth of the difference
// is one add. With --vs, the reference build's beside (the aim, against the build of a commit before
// the search for links: within 1.25 times its instructions). Then a counted file with decoy gaps
// (below).
int oggLinks(const QStringList &args)
{
    const QList<Side> all = sides(args);
    const QString dir = g_root + QStringLiteral("links/");
    QDir().mkpath(dir);
    const struct {
        const char *name, *file;
        QStringList codec;
    } kinds[] = {{"Vorbis", "vorbis.ogg", {"-ar", "44100", "-c:a", "libvorbis"}},
                 {"Opus", "opus.ogg", {"-ar", "48000", "-c:a", "libopus", "-b:a", "128k"}},
                 {"FLAC", "flac.ogg", {"-ar", "44100", "-c:a", "flac"}}};
    // instructions of a child's run, -1 where it failed
    const auto instructions = [](const QString &program, const QString &file, int count) -> qint64 {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("valgrind"),
                {"--tool=callgrind", "--callgrind-out-file=/dev/null", program, "--item-child", file,
                 QString::number(count)});
        if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return -1;
        const QByteArray err = p.readAllStandardError();
        const qsizetype at = err.indexOf("Collected :");
        return at < 0 ? -1 : err.mid(at + 11, err.indexOf('\n', at) - at - 11).trimmed().toLongLong();
    };
    // of a gigabyte, the chains alone
    if (!args.contains(QStringLiteral("--gigabyte")))
        std::printf("instructions per add (callgrind)\n");
    for (const double seconds : {20.0, 1200.0}) {
        if (args.contains(QStringLiteral("--gigabyte")))
            break;
        for (const auto &kind : kinds) {
            const QString file = dir + QString::number(seconds) + kind.file;
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                     QStringLiteral("anoisesrc=color=pink:seed=1:duration=%1").arg(seconds), "-ac", "2"}
                             + kind.codec + QStringList{"-f", "ogg", file});
            if (!ffmpeg.waitForFinished(900000) || ffmpeg.exitCode() != 0) {
                std::fprintf(stderr, "the files could not be made\n");
                return 2;
            }
            qint64 perAdd[2] = {-1, -1};
            for (int side = 0; side < all.size(); ++side) {
                const qint64 once = instructions(all[side].lists, file, 1),
                             eleven = instructions(all[side].lists, file, 11);
                if (once < 0 || eleven < 0) {
                    std::fprintf(stderr, "%s could not add %s\n", qPrintable(all[side].lists), qPrintable(file));
                    return 1;
                }
                perAdd[side] = (eleven - once) / 10;
            }
            std::printf("%-6s %5.0f s  this %12lld", kind.name, seconds, perAdd[0]);
            if (all.size() > 1)
                std::printf("  reference %12lld  ratio %.3f", perAdd[1], double(perAdd[0]) / double(perAdd[1]));
            std::printf("\n");
            std::fflush(stdout);
        }
    }

    // A counted file's decoys: 2,000 s of Opus whose last position falls (its packets counted), with
    // a gap of 63 false pages before every page (of a serial no stream has, each claiming the longest
    // body, its checksum failing), against the same file without them: CPU seconds of an add, the
    // median of the rounds. Aim: within 3 times the file without them plus 0.3 s.
    const QString plain = dir + QStringLiteral("counted.ogg"), decoys = dir + QStringLiteral("decoys.ogg");
    if (!encodeLong(dir + QStringLiteral("long.ogg"), 2000, {"-ar", "48000", "-c:a", "libopus", "-b:a", "32k"})
        || !fallenCopy(dir + QStringLiteral("long.ogg"), plain)) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    if (!withDecoyGaps(plain, decoys)) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }

    // A chain of three links of Opus (serials 1, 2, 3), a third of the encode's packets each, the
    // middle one's pages from 1 to 64 packets, more and more along it, against the same chain of 50
    // packets a page throughout: CPU seconds and megabytes read of an add. Aim: within 10 times the
    // plain chain's CPU plus 0.5 s, and read at its head and ends, not whole. With --gigabyte, the
    // links' packets over and over, to a chain of a gigabyte.
    QFile encoded(dir + QStringLiteral("long.ogg"));
    const QList<ffmpegshapes::OggPacket> packets =
        ffmpegshapes::OggPackets(encoded.open(QIODevice::ReadOnly) ? encoded.readAll() : QByteArray());
    const int repeats = args.contains(QStringLiteral("--gigabyte")) ? 84 : 1;
    const QString plainChain = dir + QStringLiteral("chain.ogg"), drifting = dir + QStringLiteral("drifting.ogg");
    for (const auto &[path, drift] : {std::pair{plainChain, false}, std::pair{drifting, true}}) {
        const double seconds = writeChain(path, packets, drift, repeats);
        if (seconds < 0) {
            std::fprintf(stderr, "the files could not be made\n");
            return 2;
        }
        // what a row of it shows, measured on a worker as adding measures it
        double shown = -1;
        std::thread([&, path = path] {
            const std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
            const std::unique_ptr<ConverterEngine> own(converter->NewProbeInstance());
            if (own && own->OpenFile(path) == 0)
                shown = own->DurationMs() / 1000.0;
        }).join();
        std::printf("%s chain of %.0f MB: its links decode to %.3f s, its row shows %.3f s\n",
                    drift ? "drifting" : "plain", double(QFileInfo(path).size()) / 1e6, seconds, shown);
    }

    const int rounds = bench::RoundsOption(args, 3);
    std::printf("per add, medians of %d rounds: CPU seconds (megabytes read)\n", rounds);
    for (int side = 0; side < all.size(); ++side) {
        const QString pairs[2][2] = {{plain, decoys}, {plainChain, drifting}};
        for (int pair = 0; pair < 2; ++pair) {
            std::vector<double> cpu[2], read[2];
            for (int r = 0; r < rounds; ++r)
                for (int file = 0; file < 2; ++file) {
                    const QList<double> got = childFigures(all[side].lists, {"--item-child", pairs[pair][file], "1"});
                    if (got.size() != 3)
                        return 1;
                    cpu[file].push_back(got[1] / 1e6);
                    read[file].push_back(got[2] / 1e6);
                }
            const double without = bench::Median(cpu[0]), with = bench::Median(cpu[1]);
            if (pair == 0)
                std::printf("%-10s counted Opus, 2,000 s: %.3f (%.1f)  with 2,000 gaps of 63 false pages: %.3f (%.1f)"
                            "  / (3 x + 0.3 s) %.3f\n",
                            side == 0 ? "this" : "reference", without, bench::Median(read[0]), with,
                            bench::Median(read[1]), with / (3 * without + 0.3));
            else
                std::printf("%-10s chain of 3 Opus links: %.3f (%.1f)  its middle link's pages drifting: %.3f (%.1f)"
                            "  / (10 x + 0.5 s) %.3f\n",
                            side == 0 ? "this" : "reference", without, bench::Median(read[0]), with,
                            bench::Median(read[1]), with / (10 * without + 0.5));
        }
    }
    return 0;
}

// The Ogg file `from` with 63 false pages of its own stream behind each of its pages of sound but
// the last (headers of its serial that claim the longest body, their checksums failing), as `to`.
bool withOwnFalsePages(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QList<QByteArray> pages = hostile::OggPagesOf(in.readAll());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (out.write(pages[i]) != pages[i].size())
            return false;
        if (qFromLittleEndian<qint64>(pages[i].constData() + 6) <= 0 || i + 1 == pages.size())
            continue;
        QByteArray header = pages[i].left(27) + QByteArray(255, char(255));
        header[26] = char(255);
        header = header.repeated(63);
        if (out.write(header) != header.size())
            return false;
    }
    return !pages.isEmpty();
}

// --false-pages: Ogg Vorbis files whose every page of sound is followed by 63 false pages of its own
// stream (withOwnFalsePages) against the same files without them, on the add path (as --per-item
// runs it on a worker): 300 s, and files of about 83 MB and (--gigabyte) 1 GB with the false pages
// (55 minutes and 11 hours of pink noise). CPU seconds and megabytes read of an add, medians of the
// rounds. Aim: within 3 times the file without them plus 0.3 s.
int falsePages(const QStringList &args)
{
    const QString program = sides(args).first().lists;
    const QString dir = g_root + QStringLiteral("false-pages/");
    QDir().mkpath(dir);
    QList<double> lengths{300, 3300};
    if (args.contains(QStringLiteral("--gigabyte")))
        lengths.append(40000);
    const int rounds = bench::RoundsOption(args, 3);
    std::printf("per add, medians of %d rounds: CPU seconds (megabytes read)\n", rounds);
    bool within = true;
    for (const double seconds : lengths) {
        const QString plain = dir + QStringLiteral("%1.ogg").arg(seconds),
                      decoys = dir + QStringLiteral("%1-false.ogg").arg(seconds);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                 QStringLiteral("anoisesrc=color=pink:seed=1:duration=%1").arg(seconds), "-ac", "2",
                                 "-ar", "44100", "-c:a", "libvorbis", "-f", "ogg", plain});
        if (!ffmpeg.waitForFinished(3600000) || ffmpeg.exitCode() != 0 || !withOwnFalsePages(plain, decoys)) {
            std::fprintf(stderr, "the files could not be made\n");
            return 2;
        }
        std::vector<double> cpu[2], read[2];
        for (int r = 0; r < rounds; ++r)
            for (int file = 0; file < 2; ++file) {
                const QList<double> got = childFigures(program, {"--item-child", file ? decoys : plain, "1"});
                if (got.size() != 3)
                    return 1;
                cpu[file].push_back(got[1] / 1e6);
                read[file].push_back(got[2] / 1e6);
            }
        const double without = bench::Median(cpu[0]), with = bench::Median(cpu[1]);
        const bool ok = with <= 3 * without + 0.3;
        within = within && ok;
        std::printf(
            "%6.0f s of Vorbis, %5.0f MB with false pages: %.3f (%.1f)  with them: %.3f (%.1f)  / (3 x + 0.3 s) "
            "%.3f %s\n",
            seconds, double(QFileInfo(decoys).size()) / 1e6, without, bench::Median(read[0]), with,
            bench::Median(read[1]), with / (3 * without + 0.3), ok ? "within" : "OVER");
        std::fflush(stdout);
        QFile::remove(plain);
        QFile::remove(decoys);
    }
    return within ? 0 : 1;
}

namespace {

// A child: the add of `file` as the list's measurer runs it, called off as a Cancel calls it off
// `delayMs` after it began; prints the milliseconds from the Cancel until the measurer's workers
// have stopped (-1 where the add ended before it) and those of the whole.
int cancelChild(const QString &file, int delayMs)
{
    const std::unique_ptr<ConverterEngine> converter(Engines::NewConverterEngine(nullptr));
    QElapsedTimer t;
    t.start();
    qint64 cancelled = -1;
    {
        ItemMeasurer measurer(converter.get(), true);
        measurer.Add(file);
        measurer.Take(0, [&] {
            if (cancelled < 0 && t.elapsed() >= delayMs)
                cancelled = t.nsecsElapsed();
            return cancelled >= 0;
        });
    }
    const qint64 end = t.nsecsElapsed();
    std::printf("%.1f %.1f\n", cancelled < 0 ? -1.0 : double(end - cancelled) / 1e6, double(end) / 1e6);
    return 0;
}

// --cancel: the files whose add takes longest (a gigabyte of Opus of one-byte packets whose
// positions mislead, counted packet by packet; a chain of a gigabyte whose middle link's pages
// drift; 4 hours of CBR MP3 with 40 zeros after every frame; 2,000 s of counted Opus amid 2,000
// gaps of false pages): the whole add, and how long a Cancel half a second into it waits.
// Aim: a second.
int cancelAdds(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 3);
    const QString program = sides(args).first().lists;
    const QString dir = g_root + QStringLiteral("cancel/");
    QDir().mkpath(dir);
    const QString opus = dir + "one-byte.ogg", chain = dir + "drifting.ogg", mp3 = dir + "zeros.mp3",
                  cbr = dir + "cbr.mp3", decoys = dir + "decoys.ogg", counted = dir + "counted.ogg",
                  encoded = dir + "long.ogg";
    bool made = oneByteOpus(opus, qint64(1) << 30, true)
        && encodeLong(encoded, 2000, {"-ar", "48000", "-c:a", "libopus", "-b:a", "32k"}) && fallenCopy(encoded, counted)
        && cbrMinute(cbr) && composeMp3(cbr, mp3, 240, [](int) { return QByteArray(40, '\0'); });
    if (made) {
        QFile in(encoded);
        made = in.open(QIODevice::ReadOnly) && writeChain(chain, ffmpegshapes::OggPackets(in.readAll()), true, 84) > 0;
    }
    made = made && withDecoyGaps(counted, decoys);
    if (!made) {
        std::fprintf(stderr, "the files could not be made\n");
        return 2;
    }
    std::printf("medians of %d rounds: the add's wall and CPU seconds, and a Cancel half a second in\n", rounds);
    std::printf("%-52s %8s %8s %12s  %s\n", "file", "wall", "CPU", "Cancel (ms)", "bound");
    bool within = true;
    for (const auto &[name, file] : {std::pair<const char *, QString>{"1 GB Opus of one-byte packets, counted", opus},
                                     {"1 GB chain, its middle link's pages drifting", chain},
                                     {"4 h CBR MP3, 40 zeros after every frame", mp3},
                                     {"2,000 s counted Opus amid 2,000 gaps of false pages", decoys}}) {
        std::vector<double> wall, cpu, waited;
        for (int r = 0; r < rounds; ++r) {
            const QList<double> add = childFigures(program, {"--item-child", file, "1"});
            const QList<double> cancel = childFigures(program, {"--cancel-child", file, "500"});
            if (add.size() != 3 || cancel.size() != 2)
                return 1;
            wall.push_back(add[0] / 1e6);
            cpu.push_back(add[1] / 1e6);
            // an add over before the Cancel waited for nothing
            waited.push_back(qMax(0.0, cancel[0]));
        }
        const bool ok = bench::Median(waited) <= 1000;
        within = within && ok;
        std::printf("%-52s %8.3f %8.3f %12.1f  1000 ms: %s\n", name, bench::Median(wall), bench::Median(cpu),
                    bench::Median(waited), ok ? "within" : "OVER");
        std::fflush(stdout);
    }
    return within ? 0 : 1;
}

} // namespace

// ---- large folders ----

constexpr int kFolderFiles = 100000;

// Fills the folder with that many empty files ("f000000.txt", ...).
bool fillFolder(const QString &dir, int count)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(dir + QStringLiteral("f%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// A child: 50 replacements of files in `dir`, as a batch of conversions puts its outputs in place;
// prints the median ms of one and the ms of the whole batch.
int replaceChild(const QString &dir)
{
    constexpr int kFiles = 50;
    const QByteArray bytes(64 * 1024, 'x');
    std::vector<double> ms;
    QElapsedTimer batch;
    batch.start();
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir + QStringLiteral("out%1.bin").arg(i);
        QElapsedTimer t;
        t.start();
        engines::OutputFile out;
        QString why;
        if (!out.Create(path, &why) || ::write(out.Fd(), bytes.constData(), size_t(bytes.size())) != bytes.size()
            || !out.Commit(&why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 2;
        }
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%.3f %.1f\n", bench::Median(ms), batch.nsecsElapsed() / 1e6);
    return 0;
}

// A child: 20 saves of a list of 50 items in `dir`, one item renamed before each, as the main
// window saves on its thread; prints the ms of the first and the median of the others.
int listSaveChild(const QString &dir)
{
    platform::cGrid grid;
    ItemRow::SetGridColumns(&grid);
    for (int i = 0; i < 50; ++i)
        fixtures::AddListItem(grid, dir + QStringLiteral("song%1.wav").arg(i), QStringLiteral("Song %1").arg(i));
    const QString list = dir + QStringLiteral("Bench.flst");
    if (QFile file(list); !file.exists() && file.open(QIODevice::WriteOnly))
        file.write("\r\n"); // each save replaces it
    ItemsListSync sync;
    std::vector<double> ms;
    double first = -1;
    for (int n = 0; n < 21; ++n) {
        grid.SetCell(1, ItemRow::COL_ITEM_NAME, QStringLiteral("Item %1").arg(n));
        QElapsedTimer t;
        t.start();
        if (!sync.Save(&grid, list, nullptr, false).written) {
            std::fprintf(stderr, "a save was not written\n");
            return 2;
        }
        const double took = t.nsecsElapsed() / 1e6;
        if (n == 0)
            first = took;
        else
            ms.push_back(took);
    }
    std::printf("%.3f %.3f\n", first, bench::Median(ms));
    return 0;
}

int largeFolders(const QStringList &args)
{
    const int rounds = bench::RoundsOption(args, 5);
    const QString self = QCoreApplication::applicationFilePath();
    const QString startup = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_lists_startup");
    const QString emptyHome = startUpHome(QStringLiteral("folder-empty"), QString());
    const QString fullHome = startUpHome(QStringLiteral("folder-full"), QString());
    const QString emptyWork = g_root + QStringLiteral("work-empty/"), fullWork = g_root + QStringLiteral("work-full/");
    QDir().mkpath(emptyWork);
    if (!fillFolder(fullHome + QStringLiteral("Main/"), kFolderFiles) || !fillFolder(fullWork, kFolderFiles)) {
        std::fprintf(stderr, "the folders could not be made\n");
        return 2;
    }
    // the first of each, so that every figure finds the folders in the cache
    QByteArray out;
    for (const QString &home : {emptyHome, fullHome}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_HOME"), home);
        bench::FirstPaint(startup, env, &out);
    }
    std::vector<double> ms[2], mb[2], replace[2], batch[2], firstSave[2], save[2];
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("CORVANE_HOME"), side == 0 ? emptyHome : fullHome);
            const double took = bench::FirstPaint(startup, env, &out);
            const qsizetype peak = out.indexOf("peakKb=");
            if (took < 0 || peak < 0) {
                std::fprintf(stderr, "the program never painted\n");
                return 2;
            }
            ms[side].push_back(took);
            mb[side].push_back(out.mid(peak + 7).split(' ').value(0).toDouble() / 1024);
            const QString work = side == 0 ? emptyWork : fullWork;
            const QList<double> replaced = childFigures(self, {"--replace-child", work});
            const QList<double> saved = childFigures(self, {"--list-save-child", work});
            if (replaced.size() != 2 || saved.size() != 2)
                return 2;
            replace[side].push_back(replaced[0]);
            batch[side].push_back(replaced[1]);
            firstSave[side].push_back(saved[0]);
            save[side].push_back(saved[1]);
        }
    }
    const char *names[2] = {"empty folder", "100,000 files"};
    std::printf("medians of %d rounds\n", rounds);
    std::printf("%-14s %10s %9s %12s %10s %11s %10s\n", "", "start ms", "peak MB", "replace ms", "batch ms",
                "1st save ms", "save ms");
    for (int side = 0; side < 2; ++side)
        std::printf("%-14s %10.0f %9.1f %12.3f %10.1f %11.3f %10.3f\n", names[side], bench::Median(ms[side]),
                    bench::Median(mb[side]), bench::Median(replace[side]), bench::Median(batch[side]),
                    bench::Median(firstSave[side]), bench::Median(save[side]));
    std::printf("start-up's peak memory in the folder of %d files: %+.1f MB (aim 10 at most)\n", kFolderFiles,
                bench::Median(mb[1]) - bench::Median(mb[0]));
    std::printf("against the empty folder: a replacement %+.3f ms, a batch of 50 %+.1f ms, a save %+.3f ms, the first "
                "save %+.3f ms\n",
                bench::Median(replace[1]) - bench::Median(replace[0]),
                bench::Median(batch[1]) - bench::Median(batch[0]), bench::Median(save[1]) - bench::Median(save[0]),
                bench::Median(firstSave[1]) - bench::Median(firstSave[0]));
    return 0;
}

int main(int argc, char **argv)
{
    // children of the paired runs, in the folders and settings their parent made
    const QByteArray mode = argc > 2 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--make-list" || mode == "--load-list" || mode == "--item-child" || mode == "--probe-child"
        || mode == "--save-list" || mode == "--cold-child" || mode == "--window-child" || mode == "--mp3-child"
        || mode == "--cancel-child" || mode == "--replace-child" || mode == "--list-save-child") {
        // a worker's work as the program does it (the lists' children start it whole)
        mdlMain::TuneHeap();
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        const QString arg = QString::fromLocal8Bit(argv[2]);
        if (mode == "--make-list")
            return makeListChild(arg);
        if (mode == "--replace-child")
            return replaceChild(arg);
        if (mode == "--list-save-child")
            return listSaveChild(arg);
        if (mode == "--save-list")
            return saveListChild(arg, argc > 3 ? qMax(1, atoi(argv[3])) : 15);
        if (mode == "--load-list")
            return loadListChild(arg);
        if (mode == "--mp3-child")
            return argc > 3 ? mp3JunkChild(arg, QString::fromLocal8Bit(argv[3])) : 2;
        if (mode == "--cancel-child")
            return cancelChild(arg, argc > 3 ? atoi(argv[3]) : 500);
        return perItemChild(arg, argc > 3 ? qMax(1, atoi(argv[3])) : 100, mode == "--probe-child",
                            mode == "--cold-child", mode == "--window-child");
    }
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

    if (args.contains(QStringLiteral("--covers")) || args.contains(QStringLiteral("--shapes"))
        || args.contains(QStringLiteral("--per-item")) || args.contains(QStringLiteral("--saves"))
        || args.contains(QStringLiteral("--misleading")) || args.contains(QStringLiteral("--mp3-walk"))
        || args.contains(QStringLiteral("--mp3-junk")) || args.contains(QStringLiteral("--ogg-links"))
        || args.contains(QStringLiteral("--cancel")) || args.contains(QStringLiteral("--folders"))
        || args.contains(QStringLiteral("--false-pages"))) {
        const int status = args.contains(QStringLiteral("--covers")) ? coverLists(args)
            : args.contains(QStringLiteral("--shapes"))              ? shapeLists(args)
            : args.contains(QStringLiteral("--saves"))               ? saveLists(args)
            : args.contains(QStringLiteral("--misleading"))          ? misleadingFiles(args)
            : args.contains(QStringLiteral("--mp3-walk"))            ? mp3Walk(args)
            : args.contains(QStringLiteral("--mp3-junk"))            ? mp3Junk(args)
            : args.contains(QStringLiteral("--ogg-links"))           ? oggLinks(args)
            : args.contains(QStringLiteral("--cancel"))              ? cancelAdds(args)
            : args.contains(QStringLiteral("--folders"))             ? largeFolders(args)
            : args.contains(QStringLiteral("--false-pages"))         ? falsePages(args)
                                                                     : perItem(args);
        std::fflush(stdout);
        temp.remove();
        return status;
    }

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
