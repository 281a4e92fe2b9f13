// The waveform editor's reading of a long file: an Ogg Vorbis file of an hour (stereo pink noise,
// encoded by the ffmpeg program) opened in the editor engine and read whole, from OpenFile to
// OpenDone (the whole file shown), each time in a fresh process of this benchmark: wall and CPU
// seconds (every thread's). With --vs BUILD the same of a reference build of it (the build folder
// of another commit with this benchmark's source), the sides in turn, each figure the median of the
// rounds (default 3), the ratio the median of the rounds' ratios. Aim: within 1.05 times the
// reference's time.
// Usage: bench_editor [--vs BUILD] [--rounds 3] [--minutes 60] [--file F.ogg]
//        bench_editor --read FILE (one reading: prints its wall and CPU seconds)
#include "engines/EditorEngine.h"
#include "engines/Engines.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One reading in this process, as the editor's window opens a file.
int readChild(const QString &file)
{
    EditorEngine *editor = Engines::NewEditorEngine(nullptr);
    editor->resize(800, 300);
    bool done = false;
    QObject::connect(editor, &EditorEngine::OpenDone, [&] {
        done = true;
        QCoreApplication::quit();
    });
    QElapsedTimer wall;
    double cpu = 0;
    QTimer::singleShot(0, [&] {
        cpu = cpuSeconds();
        wall.start();
        editor->OpenFile(file);
    });
    QCoreApplication::exec();
    const double seconds = wall.nsecsElapsed() / 1e9;
    cpu = cpuSeconds() - cpu;
    editor->Release();
    delete editor;
    if (!done)
        return 1;
    std::printf("%.4f %.4f\n", seconds, cpu);
    return 0;
}

struct Reading {
    double wall = -1, cpu = -1;
};

Reading runChild(const QString &program, const QString &file)
{
    QProcess p;
    p.start(program, {QStringLiteral("--read"), file});
    Reading r;
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return r;
    }
    const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() == 2) {
        r.wall = figures[0].toDouble();
        r.cpu = figures[1].toDouble();
    }
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? -1 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Stereo pink noise (two sources, so the channels differ) as Ogg Vorbis of quality 4.
bool encode(const QString &path, int minutes)
{
    const QString noise = QStringLiteral("anoisesrc=d=%1:c=pink:r=44100:a=0.3:seed=%2");
    const QString graph = noise.arg(minutes * 60).arg(1) + QStringLiteral("[a];") + noise.arg(minutes * 60).arg(2)
        + QStringLiteral("[b];[a][b]amerge=inputs=2");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
             QStringLiteral("-q:a"), QStringLiteral("4"), path});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString option(const QStringList &args, const char *name, const QString &otherwise = QString())
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args[at + 1] : otherwise;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--read"))
        return readChild(args[2]);

    const int rounds = qMax(1, option(args, "--rounds", QStringLiteral("3")).toInt());
    const int minutes = qMax(1, option(args, "--minutes", QStringLiteral("60")).toInt());
    const QString vs = option(args, "--vs");
    QString reference;
    if (!vs.isEmpty()) {
        reference = QDir(vs).filePath(QStringLiteral("bench/editor/bench_editor"));
        if (!QFileInfo(reference).isExecutable()) {
            std::fprintf(stderr, "%s has no bench/editor/bench_editor\n", qPrintable(vs));
            return 2;
        }
    }
    QTemporaryDir dir;
    QString file = option(args, "--file");
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("long.ogg"));
        std::printf("encoding %d minutes of Ogg Vorbis...\n", minutes);
        std::fflush(stdout);
        if (!dir.isValid() || !encode(file, minutes)) {
            std::fprintf(stderr, "the ffmpeg program could not encode %s\n", qPrintable(file));
            return 2;
        }
    }
    std::printf("%s, %.1f MB; %d rounds, sides alternating\n", qPrintable(QFileInfo(file).fileName()),
                QFileInfo(file).size() / 1e6, rounds);
    std::vector<double> wall, cpu, refWall, refCpu, wallRatio, cpuRatio;
    for (int r = 0; r < rounds; ++r) {
        Reading ours, theirs;
        for (int side = 0; side < 2; ++side) {
            // the sides in turn, so a drift of the machine's speed hits both alike
            const bool ourTurn = (side == 0) == (r % 2 == 0);
            if (ourTurn)
                ours = runChild(QCoreApplication::applicationFilePath(), file);
            else if (!reference.isEmpty())
                theirs = runChild(reference, file);
        }
        if (ours.wall < 0 || (!reference.isEmpty() && theirs.wall < 0))
            return 1;
        wall.push_back(ours.wall);
        cpu.push_back(ours.cpu);
        if (!reference.isEmpty()) {
            refWall.push_back(theirs.wall);
            refCpu.push_back(theirs.cpu);
            wallRatio.push_back(ours.wall / theirs.wall);
            cpuRatio.push_back(ours.cpu / theirs.cpu);
        }
        std::printf("round %d: %.3f s wall, %.3f s CPU", r + 1, ours.wall, ours.cpu);
        if (!reference.isEmpty())
            std::printf("; reference %.3f s wall, %.3f s CPU", theirs.wall, theirs.cpu);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("the editor's reading, median: %.3f s wall, %.3f s CPU", median(wall), median(cpu));
    if (!reference.isEmpty())
        std::printf("; reference %.3f s wall, %.3f s CPU; ratio %.3f wall, %.3f CPU (aim: at most 1.05)",
                    median(refWall), median(refCpu), median(wallRatio), median(cpuRatio));
    std::printf("\n");
    return 0;
}
