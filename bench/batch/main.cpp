// 100 generated 20-second stereo WAV files converted to MP3 by the whole program, timed from
// launch (bench_batch_driver: start-up with the files as the first list, "Audio Converter",
// "Convert", the end at "Done."), against a loop of 100 ffmpeg program calls with the same
// settings and against the same calls run 8 at a time. The three alternate for --rounds rounds
// (default 3); each figure is the median of the rounds' ratios (program / ffmpeg).
#include "platform/RegistryHive.h"

#include "../common/BenchCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kFiles = 100;
constexpr int kSeconds = 20;
constexpr int kAtOnce = 8;

QStringList ffmpegArgs(const QString &source, const QString &outFolder)
{
    return {"-nostdin",   "-hide_banner",
            "-v",         "error",
            "-y",         "-i",
            source,       "-c:a",
            "libmp3lame", "-b:a",
            "128k",       "-ar",
            "44100",      "-compression_level",
            "5",          "-joint_stereo",
            "1",          outFolder + QFileInfo(source).completeBaseName() + ".mp3"};
}

// Seconds for the ffmpeg calls, `atOnce` of them running at a time; -1 when one failed.
double runFfmpeg(const QStringList &sources, const QString &outFolder, int atOnce, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QProcess>> running;
    int next = 0;
    while (next < sources.size() || !running.empty()) {
        while (next < sources.size() && int(running.size()) < atOnce) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("ffmpeg"), ffmpegArgs(sources.at(next++), outFolder));
            running.push_back(std::move(p));
        }
        // the oldest call ends first often enough; a wait on it keeps this simple
        QProcess &p = *running.front();
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
            if (error->isEmpty())
                *error = QStringLiteral("ffmpeg could not be run");
            return -1;
        }
        running.erase(running.begin());
    }
    return timer.nsecsElapsed() / 1e9;
}

int countFiles(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

} // namespace

int main(int argc, char **argv)
{
    // a settings world of its own: the user's settings, lists and history stay untouched
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvane-bench-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path() + QLatin1Char('/');
    bench::SettingsWorldOfItsOwn(home.path());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QCoreApplication app(argc, argv);
    int rounds = 3;
    const int at = app.arguments().indexOf(QStringLiteral("--rounds"));
    if (at > 0 && at + 1 < app.arguments().size())
        rounds = qMax(1, app.arguments().at(at + 1).toInt());

    for (const char *sub : {"General", "Events", "ID3 Tags", "Display", "Formats\\WAV", "Formats\\ACM", "Formats\\MP3",
                            "Formats\\WMA", "Formats\\OGG", "Formats\\APE"})
        platform::RegistryHive::CreateKey(platform::HKEY_LOCAL_MACHINE,
                                          QStringLiteral("SOFTWARE\\Pellmarsh\\Corvane\\") + QLatin1String(sub));

    // the files, and the program's first list holding them all, marked
    const QString sourceFolder = root + QStringLiteral("sources/");
    QDir().mkpath(sourceFolder);
    std::printf("Generating %d stereo 44100 Hz WAV files of %d s...\n", kFiles, kSeconds);
    std::fflush(stdout);
    QStringList sources;
    QString list;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("take%1.wav").arg(i + 1, 3, 10, QLatin1Char('0'));
        const QString path = sourceFolder + name;
        if (!bench::WriteMusicWav(path, kSeconds, 977u * quint32(i + 1)))
            return 2;
        sources << path;
        list += QStringLiteral("<ITEM><Inc>1</Inc><Type>Audio</Type><Item Name>") + name
            + QStringLiteral("</Item Name><COL_FILE>") + path
            + QStringLiteral("</COL_FILE><COL_RANGE_ALL>1</COL_RANGE_ALL></ITEM>");
    }
    const QString lists = root + QStringLiteral("CORVANE_HOME/Main/");
    QDir().mkpath(lists);
    QFile listFile(lists + QStringLiteral("Batch.flst"));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write((list + QStringLiteral("\r\n")).toUtf8()) < 0)
        return 2;
    listFile.close();

    const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_batch_driver");
    std::vector<double> vsLoop, vsParallel;
    std::printf("%-6s %12s %12s %12s %8s %8s\n", "round", "program (s)", "ffmpeg (s)", "ffmpeg x8 (s)", "p/loop",
                "p/x8");
    for (int round = 1; round <= rounds; ++round) {
        const QString programOut = root + QStringLiteral("program%1/").arg(round);
        const QString loopOut = root + QStringLiteral("loop%1/").arg(round);
        const QString parallelOut = root + QStringLiteral("parallel%1/").arg(round);
        for (const QString &f : {programOut, loopOut, parallelOut})
            QDir().mkpath(f);
        QString error;
        double program = 0, loop = 0, parallel = 0;
        // each round starts with another of the three
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0: program = bench::TimeProcess(driver, {programOut}, &error); break;
            case 1: loop = runFfmpeg(sources, loopOut, 1, &error); break;
            default: parallel = runFfmpeg(sources, parallelOut, kAtOnce, &error); break;
            }
        }
        if (program <= 0 || loop <= 0 || parallel <= 0) {
            std::printf("round %d failed: %s\n", round, qPrintable(error));
            return 1;
        }
        for (const QString &f : {programOut, loopOut, parallelOut}) {
            if (countFiles(f) != kFiles) {
                std::printf("round %d: %d files in %s\n", round, countFiles(f), qPrintable(f));
                return 1;
            }
        }
        vsLoop.push_back(program / loop);
        vsParallel.push_back(program / parallel);
        std::printf("%-6d %12.2f %12.2f %12.2f %8.2f %8.2f\n", round, program, loop, parallel, program / loop,
                    program / parallel);
        std::fflush(stdout);
    }
    std::printf("median ratio: program / ffmpeg loop %.2f, program / %d ffmpeg at once %.2f (%d cores)\n",
                bench::Median(vsLoop), kAtOnce, bench::Median(vsParallel), QThread::idealThreadCount());
    return 0;
}
